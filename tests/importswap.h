// Points the test exe's import of a system function at a fake while it lives:
// the one way to make the system do what a test needs of one call, as the
// program's own code in the exe reaches the system through the same imports.
#pragma once

#include <windows.h>

class ImportSwap {
public:
    ImportSwap(const char* pszFunction, void* pFake)
    {
        BYTE* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
        const IMAGE_NT_HEADERS* nt
            = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* pDll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             pDll->Name != 0 && m_pSlot == nullptr; ++pDll) {
            auto* pName = reinterpret_cast<IMAGE_THUNK_DATA*>(base + pDll->OriginalFirstThunk);
            auto* pSlot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + pDll->FirstThunk);
            for (; pName->u1.AddressOfData != 0; ++pName, ++pSlot) {
                if (IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal))
                    continue;
                auto* pByName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + pName->u1.AddressOfData);
                if (::lstrcmpA(reinterpret_cast<const char*>(pByName->Name), pszFunction) == 0) {
                    m_pSlot = reinterpret_cast<void**>(&pSlot->u1.Function);
                    break;
                }
            }
        }
        if (m_pSlot != nullptr)
            m_pReal = Write(pFake);
    }
    ~ImportSwap()
    {
        if (m_pSlot != nullptr)
            Write(m_pReal);
    }
    ImportSwap(const ImportSwap&) = delete;
    ImportSwap& operator=(const ImportSwap&) = delete;
    bool Swapped() const { return m_pSlot != nullptr; }

private:
    void* Write(void* p)
    {
        DWORD dwOld;
        ::VirtualProtect(m_pSlot, sizeof(void*), PAGE_READWRITE, &dwOld);
        void* pWas = ::InterlockedExchangePointer(m_pSlot, p);
        ::VirtualProtect(m_pSlot, sizeof(void*), dwOld, &dwOld);
        return pWas;
    }

    void** m_pSlot = nullptr;
    void* m_pReal = nullptr;
};
