// The system-wide low-level mouse hook, on a thread of its own that does
// nothing else, so that every mouse event of the desktop, the program's own
// presses among them, passes it at once, however busy the dialog is.
#pragma once

#include <windows.h>

struct CJumpOperations;

extern HHOOK g_hMouseHook;
// What the callback hands each middle-button release to: the operations of
// the last installation, or those of a test that installs the callback in
// hooks of its own.
extern const CJumpOperations* g_pJumpOperations;

// hInstance: the program's module, which the system asks of a hook that
// watches every thread of the desktop. operations: the jump's, which outlive
// the hook. FALSE too while the thread of a hook that could not be removed
// still runs.
BOOL InstallMouseHook(HINSTANCE hInstance, const CJumpOperations& operations);
// Waits for the hook's thread a while, never for good: FALSE where there was
// no hook, where the system did not remove it, or where the thread has not
// ended in time, which keeps its hook until it does.
BOOL RemoveMouseHook();
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// A screen point that one thread writes while another reads it, whole: one
// 64-bit word, each write and read of it a single interlocked operation, so
// that no reader sees the x of one point with the y of another. The hook
// keeps the place of its last event in one, which its watch writes too.
class CSharedPoint {
public:
    void Store(POINT pt) { ::InterlockedExchange64(&m_llPoint, Pack(pt)); }
    POINT Load() { return Unpack(::InterlockedCompareExchange64(&m_llPoint, 0, 0)); }

private:
    static LONGLONG Pack(POINT pt)
    {
        return static_cast<LONGLONG>(static_cast<ULONGLONG>(static_cast<ULONG>(pt.y)) << 32
                                     | static_cast<ULONG>(pt.x));
    }
    static POINT Unpack(LONGLONG ll)
    {
        ULONGLONG ull = static_cast<ULONGLONG>(ll);
        return { static_cast<LONG>(static_cast<ULONG>(ull)), static_cast<LONG>(static_cast<ULONG>(ull >> 32)) };
    }

    alignas(8) LONGLONG m_llPoint = 0;
};
