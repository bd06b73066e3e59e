#include "sequence.h"

#include <limits.h>
#include <math.h>


CQuorvelDlg* g_pMainDlg = nullptr;
int g_nStep = 0;
POINT g_ptFirst = { 0, 0 };
POINT g_ptSecond = { 0, 0 };

namespace {

SRWLOCK s_sequenceLock = SRWLOCK_INIT;

}  // namespace

CSequenceLock::CSequenceLock()
{
    ::AcquireSRWLockExclusive(&s_sequenceLock);
}

CSequenceLock::~CSequenceLock()
{
    ::ReleaseSRWLockExclusive(&s_sequenceLock);
}

int ComputeHoldTime(POINT ptFrom, POINT ptTo, double dCoefficient)
{
    // In doubles, where the differences of 32-bit coordinates and their squares
    // do not overflow; below 2^53 the sum is exact, as it would be in integers.
    double dx = static_cast<double>(ptFrom.x) - ptTo.x;
    double dy = static_cast<double>(ptFrom.y) - ptTo.y;
    double dHold = sqrt(dx * dx + dy * dy) * dCoefficient;
    if (!(dHold < static_cast<double>(INT_MAX)))
        return dHold > 0 ? INT_MAX : 0;
    return static_cast<int>(dHold);
}

void HandleMiddleButtonUp(POINT pt, const CJumpOperations& operations)
{
    int nHoldMs = -1;
    {
        CSequenceLock lock;
        if (g_nStep == 1) {
            g_ptFirst = pt;
            g_nStep = 2;
        } else if (g_nStep == 2) {
            // The coefficient in force at the second release times this jump.
            double dCoefficient;
            if (operations.pfnGetCoefficient(&dCoefficient)) {
                g_ptSecond = pt;
                nHoldMs = ComputeHoldTime(g_ptFirst, g_ptSecond, dCoefficient);
                g_nStep = 1;
            }
        }
        operations.pfnRefreshDisplay();
    }
    // Queued outside the lock: the queue allocates, and the dialog's thread
    // waits on the lock.
    if (nHoldMs >= 0)
        operations.pfnStartPress(nHoldMs);
}

void StartSequenceOver(const CJumpOperations& operations)
{
    {
        CSequenceLock lock;
        g_nStep = 1;
    }
    operations.pfnCancelPresses();
}
