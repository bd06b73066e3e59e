// An exe's resources as stored in it: raw bytes and dialog templates.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// A dialog template as stored in an exe's resources.
struct TemplateItem {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    int id;
    std::wstring windowClass;  // "#128" for an ordinal
    std::wstring title;        // "#128" for an ordinal
};
struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::wstring menu, windowClass, title;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    std::wstring typeface;
    std::vector<TemplateItem> items;
};

class ExeResources {
public:
    explicit ExeResources(const std::wstring& path);
    ~ExeResources();
    ExeResources(const ExeResources&) = delete;
    ExeResources& operator=(const ExeResources&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }
    HMODULE Module() const { return m_hModule; }
    // The resource's bytes in that language; empty when it is not there.
    std::vector<BYTE> Find(LPCWSTR type, LPCWSTR name, WORD language) const;
    bool ReadDialog(int id, WORD language, DialogTemplate* dialog) const;

private:
    HMODULE m_hModule;
};

}  // namespace harness
