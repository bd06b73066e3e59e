#include "oneinstance.h"

#include <algorithm>

LRESULT ReplyToTheFront(bool bMarked, bool bDialogShown)
{
    if (!bMarked)
        return kNotRunning;
    return bDialogShown ? kBroughtToTheFront : kComesToTheFrontOnceShown;
}

bool Outranks(bool bTheyElevated, DWORD dwTheirs, DWORD dwTheirProcessId, bool bWeElevated, DWORD dwOurs,
              DWORD dwOurProcessId)
{
    // Rights first, as a start takes the place of a copy without them; then
    // the copy that holds the mutex.
    if (bTheyElevated != bWeElevated)
        return bTheyElevated;
    if ((dwTheirs & kStandingLocked) != (dwOurs & kStandingLocked))
        return (dwTheirs & kStandingLocked) != 0;
    return dwTheirProcessId < dwOurProcessId;
}

namespace {

const DWORD kPollMs = 10;

HANDLE AsProp(DWORD dwValue)
{
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dwValue));
}

DWORD FromProp(HANDLE hData)
{
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hData));
}

struct CMarkedCopy {
    HWND hWnd;
    DWORD dwProcessId;
    DWORD dwStanding;
    bool bElevated;  // by its process's token, not by what it says
};

// A window marked as a running copy's; none (null) where it is not, or has gone.
CMarkedCopy MarkedCopyOf(const CStartSystem& system, HWND hWnd)
{
    DWORD dwProcessId = 0;
    system.pfnGetWindowThreadProcessId(hWnd, &dwProcessId);
    // A window that has gone has no properties.
    if (system.pfnGetProp(hWnd, kRunningCopyMark) == nullptr)
        return {};
    return { hWnd, dwProcessId, FromProp(system.pfnGetProp(hWnd, kRunningCopyStanding)),
             system.pfnIsElevated(dwProcessId) };
}

bool Outranks(const CMarkedCopy& theirs, const CMarkedCopy& ours)
{
    return ::Outranks(theirs.bElevated, theirs.dwStanding, theirs.dwProcessId, ours.bElevated, ours.dwStanding,
                    ours.dwProcessId);
}

// Windows that answered a request to the front as no copy does. Where more
// answer so than it holds, the first ones are asked again: that costs time,
// which the start's one bound holds.
struct CPassedOver {
    static const int kMost = 8;
    HWND windows[kMost];
    int nCount;

    bool Has(HWND hWnd) const
    {
        for (int i = 0; i < nCount; ++i)
            if (windows[i] == hWnd)
                return true;
        return false;
    }
    void Add(HWND hWnd)
    {
        if (nCount < kMost)
            windows[nCount++] = hWnd;
    }
};

template <typename Each>
struct CVisitor {
    const CStartSystem* pSystem;
    DWORD dwThisProcessId;
    Each* pEach;

    static BOOL CALLBACK Visit(HWND hWnd, LPARAM lParam)
    {
        CVisitor* pVisitor = reinterpret_cast<CVisitor*>(lParam);
        CMarkedCopy copy = MarkedCopyOf(*pVisitor->pSystem, hWnd);
        if (copy.hWnd != nullptr && copy.dwProcessId != pVisitor->dwThisProcessId)
            (*pVisitor->pEach)(copy);
        return TRUE;
    }
};

// Calls each(copy) for the top-level windows of other processes marked as a
// running copy's. What a window says of itself only delays a start, so a mark
// is taken as it stands.
template <typename Each>
void ForEachMarkedCopy(const CStartSystem& system, DWORD dwThisProcessId, Each each)
{
    CVisitor<Each> visitor = { &system, dwThisProcessId, &each };
    system.pfnEnumWindows(&CVisitor<Each>::Visit, reinterpret_cast<LPARAM>(&visitor));
}

}  // namespace

bool HandOverToRunningCopy(const CStartSystem& system)
{
    const DWORD dwThisProcessId = system.pfnGetCurrentProcessId();
    const bool bElevated = system.pfnIsElevated(dwThisProcessId);
    const DWORD dwStartedAt = system.pfnGetTickCount();
    CPassedOver passedOver = {};
    bool bLocked = false;
    for (;;) {
        const DWORD dwWait = system.pfnWaitForLock(kPollMs);
        bLocked = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
        const DWORD dwWaitedMs = system.pfnGetTickCount() - dwStartedAt;
        if (bLocked || dwWaitedMs >= kStartBoundMs)
            break;
        // Held by a copy, by a start at the same moment, or by something
        // that is neither: the copy that outranks the others is asked.
        CMarkedCopy first = {};
        ForEachMarkedCopy(system, dwThisProcessId, [&](const CMarkedCopy& copy) {
            if (!passedOver.Has(copy.hWnd) && (first.hWnd == nullptr || Outranks(copy, first)))
                first = copy;
        });
        if (first.hWnd == nullptr)
            continue;
        LRESULT lAnswer = 0;
        DWORD dwAnswerWaitMs = std::min(kAnswerWaitMs, kStartBoundMs - dwWaitedMs);
        // A window that does not answer may be a copy that hangs: asked
        // again, it stays in the way only until the bound.
        if (!system.pfnSendToTheFront(first.hWnd, dwAnswerWaitMs, &lAnswer))
            continue;
        if (lAnswer == kNotRunning)
            continue;  // it ends, and lets go of the mutex; or it has not yet begun
        if (lAnswer != kBroughtToTheFront && lAnswer != kComesToTheFrontOnceShown) {
            passedOver.Add(first.hWnd);
            continue;
        }
        if (!bElevated || first.bElevated)
            return true;
        // A copy without this start's rights reaches no game run as
        // administrator: it is asked to close, and lets go of the mutex as it
        // ends.
        system.pfnAskToClose(first.hWnd);
    }
    // With the mutex, by the kernel's word; without it, once the bound has
    // passed, whatever holds it. Every copy marked beside this one hears of
    // it, and of two copies that hear of each other the one outranked ends.
    system.pfnMark(kRunningCopyStanding, AsProp(bLocked ? kStandingLocked : 0));
    system.pfnMark(kRunningCopyMark, AsProp(dwThisProcessId));
    ForEachMarkedCopy(system, dwThisProcessId, [&](const CMarkedCopy& copy) { system.pfnTellOfThisCopy(copy.hWnd); });
    return false;
}

Heard HearOfCopy(const CStartSystem& system, HWND hOurs, HWND hTheirs)
{
    CMarkedCopy ours = MarkedCopyOf(system, hOurs);
    CMarkedCopy theirs = MarkedCopyOf(system, hTheirs);
    // Any program can post a notice, naming this copy's own window too.
    if (ours.hWnd == nullptr || theirs.hWnd == nullptr || hTheirs == hOurs)
        return Heard::Nothing;
    // This copy set its own standing, from the kernel's word: where it holds
    // the mutex, the other cannot, whatever its window says.
    if ((ours.dwStanding & kStandingLocked) != 0)
        theirs.dwStanding &= ~kStandingLocked;
    return Outranks(theirs, ours) ? Heard::Outranked : Heard::Outranks;
}

void UnmarkRunningCopy(const CStartSystem& system)
{
    system.pfnUnmark(kRunningCopyMark);
    system.pfnUnmark(kRunningCopyStanding);
}
