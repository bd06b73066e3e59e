#include "afxwin.h"

#include <stdlib.h>

// The framework's entry: the one application object, constructed during static
// initialisation, runs the program from its InitInstance.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return -1;
    pApp->m_hInstance = hInstance;
    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd != nullptr && pApp->m_pMainWnd->m_hWnd != nullptr)
            ::DestroyWindow(pApp->m_pMainWnd->m_hWnd);
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

// The program's allocations are a few small objects; one that fails ends the
// program at once, as the standard allocator would without exceptions, and
// keeps the C++ library's exception machinery out of the exe.
void* operator new(size_t nSize)
{
    void* p = ::malloc(nSize != 0 ? nSize : 1);
    if (p == nullptr)
        ::FatalAppExitW(0, L"Out of memory");
    return p;
}

void* operator new[](size_t nSize)
{
    return operator new(nSize);
}

void operator delete(void* p) noexcept
{
    ::free(p);
}

void operator delete[](void* p) noexcept
{
    ::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    ::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    ::free(p);
}
