// Presses of the primary button, held for an exact time on a thread of their own,
// so that no caller ever waits for one. Presses run one after another in the
// order they were asked for; none overlaps another and none is dropped while
// the program runs, unless the user starts over.
#pragma once

#include <windows.h>

#include <atomic>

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
    // a Stop, anew. FALSE, and no thread, where the presser has no events to
    // wait on: its thread would find every wait failing at once and spin.
    bool Start();
    void Queue(int nHoldMs);
    // Drops the presses not yet begun and lets go at once of a button that is
    // held; later presses run as usual. It never waits for the press thread:
    // a press that the thread has claimed before it may still send its
    // button-down after it returns, and then lets go at once. No press is
    // claimed after it returns.
    void Cancel();
    // As Cancel, and returns once the press thread has ended; nothing presses
    // after, until the next Start.
    void Stop();
    // Sends the button-up for the button that a press has put down and not yet
    // let go of, if any, once: for a process that is about to end, from any
    // thread, as the press thread may never send it.
    void LetGoOfTheHeldButton();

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
    // The press thread's claim of the press it has taken, and its button-down;
    // false where a cancel or the stop claimed it first.
    bool BeginPress(LONGLONG* pllDown);

    Operations m_operations;
    // Held by Start and by Stop throughout, so that a thread starts only once
    // the last one has ended; the press thread never takes it.
    CRITICAL_SECTION m_runLock;
    // Never held across a call that sends input: the button-down waits for
    // every low-level hook of the desktop, each up to its time-out.
    CRITICAL_SECTION m_lock;
    Press* m_pFirst = nullptr;  // the presses not yet begun, oldest first
    Press* m_pLast = nullptr;
    bool m_bStopping = false;
    const COwnedHandle m_work;       // auto-reset: a press was queued
    const COwnedHandle m_interrupt;  // manual-reset: a cancel or the stop, for the press under way
    // The press taken last: armed by the press thread as it takes it, under
    // m_lock; then either begun by the press thread, just before its
    // button-down, or cancelled by a cancel or the stop, under m_lock, with
    // m_interrupt. Whichever moves it from armed first has it, and neither
    // waits for the other.
    enum Claim { kNone, kArmed, kBegun, kCancelled };
    std::atomic<int> m_claim{ kNone };
    // The button-up for the button that a press holds down, from just before
    // its down goes out until its up does; 0 while none is held. Taken by
    // whichever sends the up.
    std::atomic<DWORD> m_heldUpFlags{ 0 };
    COwnedHandle m_thread;
};
