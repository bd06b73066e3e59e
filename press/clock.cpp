#include "clock.h"

namespace {

LONGLONG ReadCounterFrequency()
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// Made during the program's static initialisation, before any of its threads.
const LONGLONG s_llCounterFrequency = ReadCounterFrequency();

}  // namespace

LONGLONG QueryMicroseconds()
{
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart / s_llCounterFrequency * 1000000LL
        + counter.QuadPart % s_llCounterFrequency * 1000000LL / s_llCounterFrequency;
}
