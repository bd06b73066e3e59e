// Presses of the left button, held for an exact time on a thread of their own,
// so that no caller ever waits for one. Presses run one after another in the
// order they were asked for; none overlaps another and none is dropped while
// the program runs.
#pragma once

#include <windows.h>

// A press starts this long after it is asked for, so the game sees the
// middle-button release settle first.
const int kSettleMs = 30;

class CLeftButtonPresser {
public:
    // What a press needs of the system; times are in microseconds.
    struct Operations {
        void (*pfnButtonDown)();
        void (*pfnButtonUp)();
        LONGLONG (*pfnNow)();
        // Waits until the deadline; FALSE when hStop was signalled first. A
        // signal in the wait's last few milliseconds may go unseen (TRUE).
        BOOL (*pfnWaitUntil)(LONGLONG llDeadline, HANDLE hStop);
    };

    explicit CLeftButtonPresser(const Operations& operations);
    ~CLeftButtonPresser();
    CLeftButtonPresser(const CLeftButtonPresser&) = delete;
    CLeftButtonPresser& operator=(const CLeftButtonPresser&) = delete;

    void Queue(int nHoldMs);
    // Releases a button that is held (at once, or at the end of its hold if
    // that is a few milliseconds away), drops the presses not yet begun and
    // returns once the press thread has ended.
    void Stop();

private:
    struct Press {
        LONGLONG llAskedAt;
        int nHoldMs;
        Press* pNext;
    };

    static DWORD WINAPI ThreadProc(LPVOID lpParameter);
    void Run();
    bool TakeNext(Press* pPress);

    Operations m_operations;
    CRITICAL_SECTION m_lock;
    Press* m_pFirst = nullptr;  // the presses not yet begun, oldest first
    Press* m_pLast = nullptr;
    HANDLE m_hWork;  // auto-reset: a press was queued
    HANDLE m_hStop;  // manual-reset
    HANDLE m_hThread = nullptr;
};

// The program's presser, on the real mouse and clock.
void QueueLeftPress(int nHoldMs);
void StopLeftPresses();
