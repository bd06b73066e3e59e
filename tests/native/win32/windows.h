// The few types and calls of Windows that the start's logic, the two-point
// sequence, the waiter, their fakes and their tests name, for their build on Linux with the sanitizers.
// Only that build reads this header; nothing that ships is built from it.
// Fibers are ucontext's, with AddressSanitizer told of each switch of stacks.
#pragma once

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <ucontext.h>

#include <mutex>

#include <sanitizer/asan_interface.h>

typedef uint32_t DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef long long LONGLONG;  // as on Windows, where int64_t and long long are one type
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* HANDLE;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef const wchar_t* LPCWSTR;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;

#define TRUE 1
#define FALSE 0
#define WINAPI
#define CALLBACK
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u

inline void YieldProcessor() {}

typedef int32_t LONG;
struct POINT {
    LONG x;
    LONG y;
};

// The sequence's lock: one thread at a time, as the system's slim lock.
struct SRWLOCK {
    std::mutex mutex;
};
#define SRWLOCK_INIT \
    {}
inline void AcquireSRWLockExclusive(SRWLOCK* lock) { lock->mutex.lock(); }
inline void ReleaseSRWLockExclusive(SRWLOCK* lock) { lock->mutex.unlock(); }

typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef void(WINAPI* LPFIBER_START_ROUTINE)(LPVOID);

namespace native_fibers {

struct Fiber {
    ucontext_t context;
    void* stack = nullptr;
    size_t stackSize = 0;
    LPFIBER_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

inline Fiber*& Current()
{
    static thread_local Fiber* current = nullptr;
    return current;
}

// The fiber switched from: a thread's own stack is learnt as it is first left.
inline Fiber*& Previous()
{
    static thread_local Fiber* previous = nullptr;
    return previous;
}

inline void FinishSwitch(void* fakeStack)
{
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    if (Previous()->stack == nullptr) {
        Previous()->stack = const_cast<void*>(bottom);
        Previous()->stackSize = size;
    }
}

// AddressSanitizer follows a switch of stacks only when told of it.
inline void SwitchTo(Fiber* to)
{
    Fiber* from = Current();
    Current() = to;
    Previous() = from;
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, to->stack, to->stackSize);
    swapcontext(&from->context, &to->context);
    FinishSwitch(fakeStack);
}

inline void Run(unsigned low, unsigned high)
{
    FinishSwitch(nullptr);
    Fiber* self = reinterpret_cast<Fiber*>((static_cast<uintptr_t>(high) << 32) | low);
    self->start(self->parameter);
    abort();  // a fiber's routine never returns: it switches away for good
}

}  // namespace native_fibers

inline LPVOID ConvertThreadToFiber(LPVOID)
{
    native_fibers::Current() = new native_fibers::Fiber;
    return native_fibers::Current();
}

inline BOOL ConvertFiberToThread()
{
    delete native_fibers::Current();
    native_fibers::Current() = nullptr;
    return TRUE;
}

inline LPVOID CreateFiber(size_t stackSize, LPFIBER_START_ROUTINE start, LPVOID parameter)
{
    auto* fiber = new native_fibers::Fiber;
    // Larger than on Windows: the sanitizers' frames are larger.
    fiber->stackSize = stackSize * 4;
    fiber->stack = malloc(fiber->stackSize);
    fiber->start = start;
    fiber->parameter = parameter;
    getcontext(&fiber->context);
    fiber->context.uc_stack.ss_sp = fiber->stack;
    fiber->context.uc_stack.ss_size = fiber->stackSize;
    fiber->context.uc_link = nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(fiber);
    makecontext(&fiber->context, reinterpret_cast<void (*)()>(&native_fibers::Run), 2,
                static_cast<unsigned>(address & 0xFFFFFFFFu), static_cast<unsigned>(address >> 32));
    return fiber;
}

inline void SwitchToFiber(LPVOID fiber)
{
    native_fibers::SwitchTo(static_cast<native_fibers::Fiber*>(fiber));
}

inline void DeleteFiber(LPVOID fiber)
{
    auto* f = static_cast<native_fibers::Fiber*>(fiber);
    free(f->stack);
    delete f;
}
