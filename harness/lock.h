// A lock for what a harness thread records and the test's thread reads.
// winpthreads, under std::mutex, sets a mutex up on its first lock and waits
// on an event of its own when another thread holds it; under Wine both have
// failed here (std::system_error, EINVAL) as soon as two threads met at the
// lock often. The system's slim lock needs neither.
#pragma once

#include <windows.h>

namespace harness {

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    friend class Locked;
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class Locked {
public:
    explicit Locked(Lock& lock) : m_lock(lock.m_lock) { ::AcquireSRWLockExclusive(&m_lock); }
    ~Locked() { ::ReleaseSRWLockExclusive(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& m_lock;
};

}  // namespace harness
