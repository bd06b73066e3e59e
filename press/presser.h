// Presses of the primary button, held for an exact time on a thread of their own,
// so that no caller ever waits for one. Presses run one after another in the
// order they were asked for; none overlaps another and none is dropped while
// the program runs, unless the user starts over.
#pragma once

#include <windows.h>

#include "../base/ownedhandle.h"

// A press starts this long after it is asked for, so the game sees the
// middle-button release settle first.
const int kSettleMs = 30;

class CButtonPresser {
public:
    // What a press needs of the system; times are in microseconds.
    struct Operations {
        // One event of the mouse's buttons: MOUSEEVENTF_LEFTDOWN and the like,
        // which name the physical buttons.
        void (*pfnSendButton)(DWORD dwFlags);
        // TRUE while the user has made the right button the primary one.
        BOOL (*pfnButtonsSwapped)();
        LONGLONG (*pfnNow)();
        // Waits until the deadline; FALSE when hInterrupt was signalled first.
        // A signal in the wait's last stretch may go unseen (TRUE).
        BOOL (*pfnWaitUntil)(LONGLONG llDeadline, HANDLE hInterrupt);
        // Runs first on the press thread; may be null.
        void (*pfnPrepareThread)(HANDLE hInterrupt);
    };

    explicit CButtonPresser(const Operations& operations);
    ~CButtonPresser();
    CButtonPresser(const CButtonPresser&) = delete;
    CButtonPresser& operator=(const CButtonPresser&) = delete;

    // Starts the press thread, so that asking for a press never has to; after
    // a Stop, anew.
    void Start();
    void Queue(int nHoldMs);
    // Drops the presses not yet begun and lets go at once of a button that is
    // held; later presses run as usual. No press begins after it returns.
    void Cancel();
    // As Cancel, and returns once the press thread has ended; nothing presses
    // after, until the next Start.
    void Stop();

private:
    struct Press {
        LONGLONG llAskedAt;
        int nHoldMs;
        Press* pNext;
    };
    enum class Next { Press, Nothing, Stopping };

    static DWORD WINAPI ThreadProc(LPVOID lpParameter);
    void Run();
    Next TakeNext(Press* pPress);
    void DropQueued();  // with m_lock held

    void Interrupt(bool bStop);
    // The press thread's last look at the interrupt and its button-down, as one
    // step that a cancel or the stop waits for.
    // The button-up that ends it, for the physical button that went down.
    bool BeginPress(LONGLONG* pllDown, DWORD* pdwUpFlags);

    Operations m_operations;
    // Held by Start and by Stop throughout, so that a thread starts only once
    // the last one has ended; the press thread never takes it.
    CRITICAL_SECTION m_runLock;
    // Taken before m_lock where both are; never by the hook's thread, whose
    // every event the button-down may wait for.
    CRITICAL_SECTION m_beginLock;
    CRITICAL_SECTION m_lock;
    Press* m_pFirst = nullptr;  // the presses not yet begun, oldest first
    Press* m_pLast = nullptr;
    bool m_bStopping = false;
    const COwnedHandle m_work;       // auto-reset: a press was queued
    const COwnedHandle m_interrupt;  // manual-reset: a cancel or the stop, for the press under way
    // Set with m_interrupt under both locks, cleared with it by the press thread
    // under m_lock, read by it under m_beginLock.
    bool m_bInterrupted = false;
    COwnedHandle m_thread;
};
