// The program's presses, and a crash in the middle of a hold: what the
// process still does as it ends, for the button that its press put down.
// Exits with 3 where the hold never began; with the crash's code otherwise.
#include <windows.h>

#include "../../press/programpresser.h"

int main()
{
    StartPrimaryPresses();
    QueuePrimaryPress(60000);
    for (int i = 0; i < 5000 && (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; ++i)
        ::Sleep(2);
    if ((::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0)
        return 3;
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
