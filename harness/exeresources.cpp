#include "exeresources.h"

#include <string.h>

namespace harness {

ExeResources::ExeResources(const std::wstring& path)
    : m_hModule(::LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
}

ExeResources::~ExeResources()
{
    if (m_hModule != nullptr)
        ::FreeLibrary(m_hModule);
}

std::vector<BYTE> ExeResources::Find(LPCWSTR type, LPCWSTR name, WORD language) const
{
    HRSRC hInfo = ::FindResourceExW(m_hModule, type, name, language);
    if (hInfo == nullptr)
        return {};
    HGLOBAL hData = ::LoadResource(m_hModule, hInfo);
    const BYTE* p = static_cast<const BYTE*>(::LockResource(hData));
    if (p == nullptr)
        return {};
    return std::vector<BYTE>(p, p + ::SizeofResource(m_hModule, hInfo));
}

namespace {
class Reader {
public:
    Reader(const std::vector<BYTE>& data) : m_data(data) {}
    bool ok() const { return m_ok; }
    template <class T>
    T Get()
    {
        T value = {};
        if (m_pos + sizeof(T) > m_data.size()) {
            m_ok = false;
            return value;
        }
        memcpy(&value, &m_data[m_pos], sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    std::wstring String()
    {
        std::wstring s;
        for (WORD ch; (ch = Get<WORD>()) != 0 && m_ok;)
            s += static_cast<wchar_t>(ch);
        return s;
    }
    std::wstring StringOrOrdinal()
    {
        WORD first = Get<WORD>();
        if (first == 0)
            return L"";
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Get<WORD>());
        std::wstring s(1, static_cast<wchar_t>(first));
        return s + String();
    }
    void AlignDword() { m_pos = (m_pos + 3) & ~size_t(3); }
    void Skip(size_t n) { m_pos += n; }

private:
    const std::vector<BYTE>& m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};
}  // namespace

bool ExeResources::ReadDialog(int id, WORD language, DialogTemplate* d) const
{
    std::vector<BYTE> data = Find(RT_DIALOG, MAKEINTRESOURCEW(id), language);
    if (data.empty())
        return false;
    Reader r(data);
    if (r.Get<WORD>() != 1 || r.Get<WORD>() != 0xFFFF)
        return false;  // not an extended template
    r.Get<DWORD>();    // help id
    d->exStyle = r.Get<DWORD>();
    d->style = r.Get<DWORD>();
    WORD count = r.Get<WORD>();
    d->x = r.Get<short>();
    d->y = r.Get<short>();
    d->cx = r.Get<short>();
    d->cy = r.Get<short>();
    d->menu = r.StringOrOrdinal();
    d->windowClass = r.StringOrOrdinal();
    d->title = r.String();
    d->pointSize = d->weight = 0;
    d->italic = d->charset = 0;
    if (d->style & (DS_SETFONT | DS_SHELLFONT)) {
        d->pointSize = r.Get<WORD>();
        d->weight = r.Get<WORD>();
        d->italic = r.Get<BYTE>();
        d->charset = r.Get<BYTE>();
        d->typeface = r.String();
    }
    d->items.clear();
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        TemplateItem item;
        r.Get<DWORD>();  // help id
        item.exStyle = r.Get<DWORD>();
        item.style = r.Get<DWORD>();
        item.x = r.Get<short>();
        item.y = r.Get<short>();
        item.cx = r.Get<short>();
        item.cy = r.Get<short>();
        item.id = static_cast<int>(r.Get<DWORD>());
        item.windowClass = r.StringOrOrdinal();
        item.title = r.StringOrOrdinal();
        r.Skip(r.Get<WORD>());
        d->items.push_back(item);
    }
    return r.ok();
}

}  // namespace harness
