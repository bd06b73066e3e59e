// A kernel handle closed when its owner goes or is given another, on every
// path out; never copied.
#pragma once

#include <windows.h>

class COwnedHandle {
public:
    COwnedHandle() = default;
    explicit COwnedHandle(HANDLE h) : m_h(h) {}
    ~COwnedHandle() { Reset(); }
    COwnedHandle(const COwnedHandle&) = delete;
    COwnedHandle& operator=(const COwnedHandle&) = delete;

    HANDLE Get() const { return m_h; }
    void Reset(HANDLE h = nullptr)
    {
        if (m_h != nullptr)
            ::CloseHandle(m_h);
        m_h = h;
    }
    HANDLE Release()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }

private:
    HANDLE m_h = nullptr;
};
