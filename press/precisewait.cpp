#include "precisewait.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A wake later than the system's coarsest tick is the thread waiting for a
// processor, not the timer: no spin ahead of time makes up for it, and
// learning it would spin every later wait that long.
const LONGLONG kCoarsestTickUs = 16000;
// Covers the late wakes not yet seen; what it costs is a few milliseconds of
// one thread per wait, against a landing missed. It is also as long as a spin
// keeps its processor beside a busy loop on every core under Linux, whose
// scheduler gives a thread of any Windows priority a slice of about 3 ms
// there: 5 ms spins ended 3 to 8 ms late in more than half the waits, 3 ms
// spins in 1 to 4 of 150.
const LONGLONG kLeastLeadUs = 3000;
// Where spins have lost their processor, the last sleep ends this far before
// the deadline. A wake there gives the thread a slice of its own, about 3 ms
// beside a busy loop on every core under Linux, and the spin and the button
// event sent at its end fall well within it. Spinning out the least lead
// used up that slice as the event went out, and the event then waited for a
// busy loop's turn on its way: button-ups of waits that had ended on time
// reached the first hook up to 7 ms late.
const LONGLONG kCrowdedLeadUs = 1500;
// Two looks at the clock this far apart in a spin: the thread lost its
// processor in between.
const LONGLONG kPreemptionUs = 1000;
// The worst lateness remembered is a sample: the next wake can be later still,
// by up to a quarter of it, plus the time a wake takes to be seen.
const LONGLONG kMarginUs = 250;
// Shorter sleeps are not worth the system call.
const LONGLONG kShortestSleepUs = 100;
const int kCalibrationSleeps = 16;
const LONGLONG kCalibrationSleepUs = 1000;
// A shorter tick is one that the least lead covers: it is not followed.
const LONGLONG kLeastTickUs = kLeastLeadUs;
// Where the timer may have become coarse, six short sleeps in a row show its
// tick five times, as a wait with room for them, a coarse tick each and one
// more, begins.
const int kTickLookSleeps = 6;
const LONGLONG kTickLookRoomUs = (kTickLookSleeps + 1) * (kCoarsestTickUs + kCalibrationSleepUs);
// The more ticks in a row, the better their length is known: a second of them
// where the wait has room.
const int kTickLookMostSleeps = 64;

LONGLONG Worst(const LONGLONG* pllLateUs, int nCount)
{
    return *std::max_element(pllLateUs, pllLateUs + nCount);
}

LONGLONG Usual(const LONGLONG* pllLateUs, int nCount)
{
    LONGLONG llLateUs[256];
    nCount = std::min(nCount, 256);
    std::copy(pllLateUs, pllLateUs + nCount, llLateUs);
    std::nth_element(llLateUs, llLateUs + nCount / 2, llLateUs + nCount);
    return llLateUs[nCount / 2];
}

// The lead that a remembered worst lateness calls for.
LONGLONG LeadFor(LONGLONG llWorstUs)
{
    return llWorstUs + llWorstUs / 4 + kMarginUs;
}

}  // namespace

void CPreciseWaiter::Calibrate(HANDLE hStop)
{
    LookForTick(kCalibrationSleeps, false, hStop);
}

LONGLONG CPreciseWaiter::SpinLeadUs() const
{
    // No spin longer than the coarsest tick, which is as late as the timer
    // wakes where no tick is known.
    return std::min(kCoarsestTickUs, std::max(kLeastLeadUs, LeadFor(Worst(m_llLateUs, kRememberedWakes))));
}

bool CPreciseWaiter::MaySleepCloser() const
{
    if (std::find(m_bSpinPreempted, m_bSpinPreempted + kRememberedSpins, true) == m_bSpinPreempted + kRememberedSpins)
        return false;
    // The usual wake, as the lead reckons the worst one, must leave the
    // crowded lead to spin: not so on a coarse timer, whose every wake is late.
    return LeadFor(Usual(m_llLateUs, kRememberedWakes)) < kCrowdedLeadUs;
}

LONGLONG CPreciseWaiter::TickLateUs() const
{
    return LeadFor(Worst(m_llTickLateUs, kRememberedWakes));
}

void CPreciseWaiter::NoteTickLate(LONGLONG llLateUs)
{
    m_llTickLateUs[m_nNextTickWake] = llLateUs;
    m_nNextTickWake = (m_nNextTickWake + 1) % kRememberedWakes;
}

void CPreciseWaiter::ForgetTick()
{
    m_llTickNs = 0;
    m_nOffTickWakes = 0;
    m_nPromptWakes = 0;
    std::fill(m_llTickLateUs, m_llTickLateUs + kRememberedWakes, 0);
}

bool CPreciseWaiter::LearnTick(const LONGLONG* pllWakes, int nWakes)
{
    if (nWakes < kTickLookSleeps || nWakes > kTickLookMostSleeps)
        return false;
    // Each gap a whole number of ticks, give or take how late each wake came:
    // most gaps between short sleeps in a row are one tick.
    LONGLONG llGapsUs[kTickLookMostSleeps];
    for (int i = 1; i < nWakes; ++i)
        llGapsUs[i - 1] = pllWakes[i] - pllWakes[i - 1];
    std::nth_element(llGapsUs, llGapsUs + (nWakes - 1) / 2, llGapsUs + nWakes - 1);
    LONGLONG llUnitUs = llGapsUs[(nWakes - 1) / 2];
    if (llUnitUs < kLeastTickUs)
        return false;
    // Most of them hardly differ: not so the wakes of a timer that is late
    // by chance, while a wake that waited for a processor moves two gaps.
    LONGLONG llTicks[kTickLookMostSleeps] = {};
    int nAlike = 0;
    for (int i = 1; i < nWakes; ++i) {
        LONGLONG llGapUs = pllWakes[i] - pllWakes[i - 1];
        LONGLONG llCount = (llGapUs + llUnitUs / 2) / llUnitUs;
        if (llCount < 1 || std::abs(llGapUs - llCount * llUnitUs) > llUnitUs / 3)
            return false;
        nAlike += std::abs(llGapUs - llCount * llUnitUs) <= llUnitUs / 8;
        llTicks[i] = llTicks[i - 1] + llCount;
    }
    if (nAlike < 3 || 2 * nAlike < nWakes - 1)
        return false;
    LONGLONG llAllTicks = llTicks[nWakes - 1];
    // The length that fits the wakes best: one from the first wake to the
    // last alone would be off by as much as those two differ in lateness. A
    // wake that waited for a processor is left out of it, as far later than
    // its tick than the usual wake as that one is than the least late.
    auto fitTick = [&](LONGLONG llLatestUs, LONGLONG llNs) {
        double dCount = 0, dMeanTicks = 0, dMeanUs = 0;
        auto fits = [&](int i) {
            return llLatestUs == LLONG_MAX || pllWakes[i] - pllWakes[0] - llTicks[i] * llNs / 1000 <= llLatestUs;
        };
        for (int i = 0; i < nWakes; ++i)
            if (fits(i)) {
                dCount += 1;
                dMeanTicks += static_cast<double>(llTicks[i]);
                dMeanUs += static_cast<double>(pllWakes[i] - pllWakes[0]);
            }
        dMeanTicks /= dCount;
        dMeanUs /= dCount;
        double dCovariance = 0, dVariance = 0;
        for (int i = 0; i < nWakes; ++i)
            if (fits(i)) {
                dCovariance += (llTicks[i] - dMeanTicks) * (pllWakes[i] - pllWakes[0] - dMeanUs);
                dVariance += (llTicks[i] - dMeanTicks) * (llTicks[i] - dMeanTicks);
            }
        return dVariance > 0 ? static_cast<LONGLONG>(dCovariance / dVariance * 1000 + 0.5) : llNs;
    };
    LONGLONG llTickNs = fitTick(LLONG_MAX, 0);
    if (llTickNs <= 0)
        return false;
    LONGLONG llOffsetsUs[kTickLookMostSleeps];
    for (int i = 0; i < nWakes; ++i)
        llOffsetsUs[i] = pllWakes[i] - pllWakes[0] - llTicks[i] * llTickNs / 1000;
    LONGLONG llLeastUs = *std::min_element(llOffsetsUs, llOffsetsUs + nWakes);
    std::nth_element(llOffsetsUs, llOffsetsUs + nWakes / 2, llOffsetsUs + nWakes);
    LONGLONG llUsualUs = llOffsetsUs[nWakes / 2];
    LONGLONG llFittingUs = llUsualUs + 2 * (llUsualUs - llLeastUs) + kMarginUs;
    llTickNs = fitTick(llFittingUs, llTickNs);
    if (llTickNs < kLeastTickUs * 1000)
        return false;
    // The tick lies at or before the least late of the wakes, each brought
    // forward to the last one's tick; its length is off by as much as the
    // wakes it was fitted to may come later than one another, over the ticks
    // counted.
    LONGLONG llTickAtUs = LLONG_MAX, llFittedAtUs = LLONG_MAX, llFittedLatestUs = LLONG_MIN;
    for (int i = 0; i < nWakes; ++i) {
        LONGLONG llUs = pllWakes[i] + (llAllTicks - llTicks[i]) * llTickNs / 1000;
        llTickAtUs = std::min(llTickAtUs, llUs);
        if (pllWakes[i] - pllWakes[0] - llTicks[i] * llTickNs / 1000 <= llFittingUs) {
            llFittedAtUs = std::min(llFittedAtUs, llUs);
            llFittedLatestUs = std::max(llFittedLatestUs, llUs);
        }
    }
    LONGLONG llSpreadUs = std::max(llFittedLatestUs - llFittedAtUs, 2 * Usual(m_llTickLateUs, kRememberedWakes));
    LONGLONG llSlackNs = (llSpreadUs + kMarginUs) * 1000 / llAllTicks;
    // How late each wake came, from the tick as these wakes place it.
    bool bSameTick = m_llTickNs != 0 && std::abs(llTickNs - m_llTickNs) <= llSlackNs + m_llTickSlackNs;
    if (!bSameTick) {
        // Another tick: how late the wakes came after the known one says
        // nothing of the new.
        ForgetTick();
    }
    for (int i = 0; i < nWakes; ++i)
        NoteTickLate(pllWakes[i] + (llAllTicks - llTicks[i]) * llTickNs / 1000 - llTickAtUs);
    if (bSameTick && m_llTickSlackNs < llSlackNs) {
        // The same tick, whose length is known the better for the ticks
        // counted before.
        llTickNs = m_llTickNs;
        llSlackNs = m_llTickSlackNs;
    }
    m_llTickNs = llTickNs;
    m_llTickSlackNs = llSlackNs;
    m_llTickAtUs = llTickAtUs;
    m_llCountedFromUs = pllWakes[0];
    m_llTicksCounted = m_llTicksMeasured = llAllTicks;
    return true;
}

void CPreciseWaiter::FollowTick(LONGLONG llDue, LONGLONG llWake)
{
    // The known tick at or before the wake, allowing for a wake earlier than
    // the ticks are placed by as much as they are unsure and a wake is late.
    LONGLONG llSinceNs = (llWake - m_llTickAtUs) * 1000;
    LONGLONG llTicks = std::max(0LL, llSinceNs / m_llTickNs);
    LONGLONG llUnsureUs = llTicks * m_llTickSlackNs / 1000;
    if (llUnsureUs > m_llTickNs / 4000) {
        // Too many ticks ago to count them: the ticks are placed and counted
        // again from this wake.
        m_llTickAtUs = m_llCountedFromUs = llWake;
        m_llTicksCounted = m_llTicksMeasured = 0;
        // Known from a few ticks only: a longer look tells it better.
        if (m_llTickSlackNs * kTickLookMostSleeps > (Worst(m_llTickLateUs, kRememberedWakes) + kMarginUs) * 1000)
            m_bTickSuspected = true;
        return;
    }
    LONGLONG llEarlyUs = llUnsureUs + TickLateUs();
    llTicks = std::max(0LL, (llSinceNs + llEarlyUs * 1000) / m_llTickNs);
    LONGLONG llTickUs = m_llTickAtUs + llTicks * m_llTickNs / 1000;
    if (llTickUs < llDue - llEarlyUs) {
        // Woken before the first tick after the sleep's end: the timer is finer now.
        ForgetTick();
        return;
    }
    LONGLONG llLateUs = llWake - llTickUs;
    if (llLateUs > m_llTickNs / 2000 || llWake - llDue > (m_llTickNs + 999) / 1000 + llEarlyUs) {
        // Far from the tick, or more than a tick after the sleep's end: once,
        // a wake that waited for a processor; twice in a row, ticks of
        // another phase or length.
        if (++m_nOffTickWakes >= 2) {
            ForgetTick();
            m_bTickSuspected = true;
        }
        return;
    }
    m_nOffTickWakes = 0;
    m_llTicksCounted += llTicks;
    if (m_llTicksCounted > 0 && m_llTicksCounted >= 2 * m_llTicksMeasured) {
        // Over twice the ticks, the length is known twice as well.
        LONGLONG llSlackNs = (Worst(m_llTickLateUs, kRememberedWakes) + kMarginUs) * 1000 / m_llTicksCounted;
        if (llSlackNs < m_llTickSlackNs) {
            m_llTickNs = (llWake - m_llCountedFromUs) * 1000 / m_llTicksCounted;
            m_llTickSlackNs = llSlackNs;
        }
        m_llTicksMeasured = m_llTicksCounted;
    }
    // How late a wake comes after its tick is told by short sleeps in a row,
    // which place the tick from many wakes: placed from the one before, it
    // lies as late as that wake came. So a wake tells only that it came
    // later than any remembered, and then by at least how much; short sleeps
    // in a row tell then whether it waited for a processor or the tick is
    // another now.
    if (llLateUs - llUnsureUs > Worst(m_llTickLateUs, kRememberedWakes)) {
        NoteTickLate(llLateUs - llUnsureUs);
        m_bTickSuspected = true;
    }
    m_llTickAtUs = llWake;
}

BOOL CPreciseWaiter::SleepAndLearn(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llStart = m_operations.pfnNow();
    if (!m_operations.pfnSleep(llUs, hStop))
        return FALSE;
    m_llLastWakeUs = m_operations.pfnNow();
    LONGLONG llLateUs = m_llLastWakeUs - llStart - llUs;
    if (m_llTickNs != 0) {
        // Where the ticks cannot be counted from wake to wake, a finer timer
        // still shows: on ticks, a wake as soon after its sleep's end as the
        // wake's own lateness comes once in many, two in a row seldom. Then
        // short sleeps in a row tell, as the wait has room for them.
        m_nPromptWakes = llLateUs < TickLateUs() ? m_nPromptWakes + 1 : 0;
        if (m_nPromptWakes >= 2)
            m_bTickSuspected = true;
        FollowTick(llStart + llUs, m_llLastWakeUs);
        if (m_llTickNs != 0)
            return TRUE;
    }
    // Later than the lead was ready for: the timer may have become coarse.
    if (llLateUs > SpinLeadUs())
        m_bTickSuspected = true;
    if (llLateUs > kCoarsestTickUs)
        return TRUE;
    m_llLateUs[m_nNextWake] = llLateUs > 0 ? llLateUs : 0;
    m_nNextWake = (m_nNextWake + 1) % kRememberedWakes;
    return TRUE;
}

BOOL CPreciseWaiter::LookForTick(int nSleeps, bool bUntilFine, HANDLE hStop)
{
    LONGLONG llWakes[kTickLookMostSleeps];
    int nWakes = 0;
    for (; nWakes < nSleeps && nWakes < kTickLookMostSleeps; ++nWakes) {
        if (!SleepAndLearn(kCalibrationSleepUs, hStop))
            return FALSE;
        llWakes[nWakes] = m_llLastWakeUs;
        // Two wakes closer than any tick followed: a fine timer.
        if (bUntilFine && nWakes > 0 && llWakes[nWakes] - llWakes[nWakes - 1] < kLeastTickUs) {
            ++nWakes;
            break;
        }
    }
    // Where a tick was known and the look shows none, the wakes during it
    // have told whether the timer is finer now.
    if (LearnTick(llWakes, nWakes)) {
        // The wakes remembered were late by the tick, which no spin of a
        // finer timer has to cover.
        std::fill(m_llLateUs, m_llLateUs + kRememberedWakes, 0);
    }
    m_bTickSuspected = false;
    return TRUE;
}

BOOL CPreciseWaiter::WaitUntil(LONGLONG llDeadline, HANDLE hStop)
{
    for (;;) {
        LONGLONG llLeftUs = llDeadline - m_operations.pfnNow();
        LONGLONG llSleepUs;
        if (m_bTickSuspected && llLeftUs >= kTickLookRoomUs) {
            // As many short sleeps as leave room for a coarse tick after them.
            LONGLONG llSleeps = (llLeftUs - kTickLookRoomUs) / (kCoarsestTickUs + kCalibrationSleepUs) + kTickLookSleeps;
            if (!LookForTick(static_cast<int>(std::min<LONGLONG>(llSleeps, kTickLookMostSleeps)), true, hStop))
                return FALSE;
            continue;
        }
        if (m_llTickNs != 0) {
            // A sleep asked to end a tick and the wake's lateness before the
            // deadline ends on the last tick that leaves that lateness.
            llSleepUs = llLeftUs - TickLateUs() - (m_llTickNs + m_llTickSlackNs + 999) / 1000;
            if (llSleepUs < kShortestSleepUs)
                break;
        } else {
            llSleepUs = llLeftUs - SpinLeadUs();
            if (llSleepUs < kShortestSleepUs) {
                // Where spins have lost their processor, a long one would lose it
                // again: the rest is slept down to the crowded lead, where the
                // timer usually wakes well within it. On Windows a time-critical
                // thread keeps its processor beside a game's threads, its spins
                // are not cut, and it spins the whole lead, which covers the rare
                // late wake.
                llSleepUs = llLeftUs - kCrowdedLeadUs;
                if (llSleepUs < kShortestSleepUs || !MaySleepCloser())
                    break;
            }
        }
        if (!SleepAndLearn(llSleepUs, hStop))
            return FALSE;
    }
    // A spin cut by the scheduler resumes, as a rule, after its deadline: the
    // look that ends it counts too.
    bool bPreempted = false;
    for (LONGLONG llLast = m_operations.pfnNow(), llNow;; llLast = llNow) {
        llNow = m_operations.pfnNow();
        if (llNow - llLast > kPreemptionUs)
            bPreempted = true;
        if (llNow >= llDeadline)
            break;
        YieldProcessor();
    }
    m_bSpinPreempted[m_nNextSpin] = bPreempted;
    m_nNextSpin = (m_nNextSpin + 1) % kRememberedSpins;
    return TRUE;
}
