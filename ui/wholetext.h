// Labels that show their whole text in whatever font the system gives the
// dialog: the templates leave a label barely wider than its text, and a
// scaled screen or another language's font makes the text a pixel or two
// wider, which cuts its last characters off onto a line that does not show.
#pragma once

#include <windows.h>

// Widens each text label of the dialog that is narrower than its text into the
// free space to its right, up to the next control on its line or the dialog's
// margin, and, where that is not enough, into the free space to its left, up
// to the control or the margin there; where even that is not enough, the
// dialog grows by the rest. Labels that fit keep their template size.
void WidenLabelsToTheirText(HWND hDialog);
