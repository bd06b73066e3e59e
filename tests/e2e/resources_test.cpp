// The resources that Quorvel.exe carries, read back from the built file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../harness/harness.h"

using namespace harness;

namespace {

const WORD kChinese = 0x0804;
const WORD kEnglish = 0x0409;

std::vector<BYTE> VersionBlock()
{
    std::wstring path = QuorvelPath();
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> block(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        block.clear();
    return block;
}

std::wstring VersionString(std::vector<BYTE>& block, const wchar_t* name)
{
    std::wstring query = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr)
        return L"<missing>";
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

struct ResourceId {
    std::wstring type;
    std::wstring name;
    WORD language;
};

std::wstring IdText(LPCWSTR id)
{
    return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id)) : std::wstring(id);
}

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param)
{
    reinterpret_cast<std::vector<ResourceId>*>(param)->push_back({ IdText(type), IdText(name), language });
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    ::EnumResourceLanguagesW(module, type, name, &OnLanguage, param);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    ::EnumResourceNamesW(module, type, &OnName, param);
    return TRUE;
}

#pragma pack(push, 1)
struct IconDirEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

}  // namespace

TEST(VersionBlock, FixedPart)
{
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0x1u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 0x1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
}

TEST(VersionBlock, StringsAndTranslation)
{
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(VersionString(block, L"FileDescription"), L"Quorvel");
    EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.1");
    EXPECT_EQ(VersionString(block, L"InternalName"), L"Quorvel.exe");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Quorvel.exe");
    EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.0.0.1");
    for (const wchar_t* present : { L"CompanyName", L"ProductName", L"LegalCopyright" })
        EXPECT_NE(VersionString(block, present), L"<missing>") << present;

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<LPVOID*>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);
}

TEST(IconGroup, HoldsThirteenImagesInOrder)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    std::vector<BYTE> group = exe.Find(RT_GROUP_ICON, MAKEINTRESOURCEW(128), kChinese);
    ASSERT_GE(group.size(), 6u);
    const WORD* header = reinterpret_cast<const WORD*>(group.data());
    EXPECT_EQ(header[1], 1);  // icons, not cursors
    ASSERT_EQ(header[2], 13);
    ASSERT_EQ(group.size(), 6 + 13 * sizeof(IconDirEntry));
    const IconDirEntry* entries = reinterpret_cast<const IconDirEntry*>(group.data() + 6);

    const struct { int size; int bits; } kImages[] = {
        { 48, 4 }, { 32, 4 }, { 24, 4 }, { 16, 4 }, { 48, 8 }, { 32, 8 }, { 24, 8 }, { 16, 8 },
        { 256, 32 }, { 48, 32 }, { 32, 32 }, { 24, 32 }, { 16, 32 },
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(testing::Message() << "image #" << i + 1);
        const IconDirEntry& e = entries[i];
        EXPECT_EQ(e.width == 0 ? 256 : e.width, kImages[i].size);
        EXPECT_EQ(e.height == 0 ? 256 : e.height, kImages[i].size);
        EXPECT_EQ(e.bitCount, kImages[i].bits);
        // The image itself says the same.
        std::vector<BYTE> image = exe.Find(RT_ICON, MAKEINTRESOURCEW(e.id), kChinese);
        ASSERT_EQ(image.size(), e.bytes);
        if (image.size() >= 8 && memcmp(image.data(), "\x89PNG", 4) == 0) {
            EXPECT_EQ(kImages[i].size, 256);
            continue;
        }
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        const BITMAPINFOHEADER* bih = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
        EXPECT_EQ(bih->biWidth, kImages[i].size);
        EXPECT_EQ(bih->biHeight, 2 * kImages[i].size);
        EXPECT_EQ(bih->biBitCount, kImages[i].bits);
    }
}

TEST(Manifest, AsksForCommonControls6AndNoElevationAndIsDpiAware)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    EXPECT_TRUE(exe.Find(RT_MANIFEST, MAKEINTRESOURCEW(1), kChinese).empty());
    std::vector<BYTE> bytes = exe.Find(RT_MANIFEST, MAKEINTRESOURCEW(1), kEnglish);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(memcmp(bytes.data(), "\xEF\xBB\xBF", 3), 0) << "no byte-order mark";
    std::string text(bytes.begin(), bytes.end());
    for (const char* part : {
             "manifestVersion=\"1.0\"",
             "name=\"Microsoft.Windows.Common-Controls\"",
             "version=\"6.0.0.0\"",
             "processorArchitecture=\"x86\"",
             "language=\"*\"",
             "level=\"asInvoker\"",
             "uiAccess=\"false\"",
             ">true</dpiAware>",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(DialogLayout, OfTheMainDialogIsEmpty)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    std::vector<BYTE> layout = exe.Find(L"AFX_DIALOG_LAYOUT", MAKEINTRESOURCEW(102), kChinese);
    EXPECT_EQ(layout, (std::vector<BYTE>{ 0, 0 }));
}

TEST(Resources, AreAllInChineseButTheManifest)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    std::vector<ResourceId> all;
    ::EnumResourceTypesW(exe.Module(), &OnType, reinterpret_cast<LONG_PTR>(&all));
    ASSERT_FALSE(all.empty());
    std::vector<std::wstring> inventory;
    for (const ResourceId& r : all) {
        bool manifest = r.type == L"#24";
        EXPECT_EQ(r.language, manifest ? kEnglish : kChinese) << testing::PrintToString(r.type + L"/" + r.name);
        if (r.type != L"#3")  // the icon images, one a size and depth
            inventory.push_back(r.type + L"/" + r.name);
    }
    std::sort(inventory.begin(), inventory.end());
    EXPECT_EQ(inventory, (std::vector<std::wstring>{ L"#14/#128", L"#16/#1", L"#24/#1", L"#5/#100", L"#5/#102",
                                                     L"#6/#7", L"AFX_DIALOG_LAYOUT/#102" }));
}
