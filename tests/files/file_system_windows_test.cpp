/*
 * Checks what is particular to Windows: hidden and system attributes, short names, the error codes
 * of a full disk and the many forms of a path. The share tests set up real files through the
 * Windows API and then ask the share for them. The path tests compare results for fixed texts.
 */
#include <windows.h>

#include "base/src/wide.h"
#include "client/src/files/transfer.h"
#include "client/src/share/listing.h"
#include "tests/files/disk.h"

namespace qn::test {
namespace {

constexpr auto gone = "Ya no existe o no se puede abrir";

TEST(SharedFolder, KeepsHiddenAndSystemItemsOutOfReach) {
    TempFolder share;
    for (auto* item : {"hidden/file", "system", "Plain.txt"})
        put_file(share, item);
    ASSERT_TRUE(SetFileAttributesW(widen(share.text("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(widen(share.text("system")).c_str(), FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(listed(share.text(), ""), Names{"Plain.txt"});
    // "hidden/file" has no attribute of its own and is refused because of the folder above it.
    for (auto* path : {"hidden", "hidden/file", "system"})
        expect_refused(share.text(), path, gone);
    // Windows finds the file whatever the case, and the name given back is the one asked for, not
    // the one on the disk.
    EXPECT_EQ(must(share::open_for_download(share.text(), "PLAIN.TXT")).name, "PLAIN.TXT");
}

TEST(SharedFolder, AShortNameDoesNotReachADotNamedItem) {
    TempFolder share;
    auto short_name = [&](std::string_view name) {
        // The zeroed record gives an empty text both when the item has no short name and when it
        // is not found.
        WIN32_FIND_DATAW found{};
        FindClose(FindFirstFileW(widen(share.text(name)).c_str(), &found));
        return narrow(found.cAlternateFileName);
    };
    put_file(share, ".ssh/key");
    put_file(share, "a long name/key");
    // Clears the attributes, so that the refusal below can come from nothing but the dot in the
    // name.
    ASSERT_TRUE(SetFileAttributesW(widen(share.text(".ssh")).c_str(), FILE_ATTRIBUTE_NORMAL));
    if (short_name(".ssh").empty())
        GTEST_SKIP() << "this disk has no short names";
    // Short names work as such, and the item found through this one does not count as hidden. The
    // refusal therefore depends on the share looking at the item's real name.
    EXPECT_TRUE(share::open_for_download(share.text(), short_name("a long name") + "/key"));
    EXPECT_FALSE(files::item_at(share.text(short_name(".ssh"))).value().hidden);
    expect_refused(share.text(), short_name(".ssh") + "/key", gone);
}

TEST(SaveError, KnowsBothCodesOfAFullDisk) {
    for (int code : {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL})
        EXPECT_EQ(files::save_error_text({code, std::system_category()}).code, TransferRefusal::DiskFull);
}

TEST(FileSystem, KnowsDrivesSharesAndVerbatimPaths) {
    struct Case {
        std::string path, last;
        bool absolute;
    };
    // "C:a" depends on the current folder of drive C and "\a" on the current drive, so neither is
    // absolute. A server with its share is a root, like "C:\", and has no last component.
    for (const auto& [path, last, absolute] : {Case{R"(C:\a\b\)", "b", true},
                                               {"C:/a", "a", true},
                                               {R"(C:\)", "", true},
                                               {"C:a", "a", false},
                                               {R"(\a)", "a", false},
                                               {R"(\\server\share)", "", true},
                                               {R"(\\server\share\a)", "a", true},
                                               {R"(\\?\C:\)", "", true},
                                               {R"(\\?\UNC\server\share\)", "", true}}) {
        EXPECT_EQ(files::last_component(path), last) << path;
        EXPECT_EQ(files::is_absolute(path), absolute) << path;
    }
    EXPECT_EQ(files::join("C:/a/../b/", "COM¹"), R"(\\?\C:\b\COM¹)");
    EXPECT_EQ(files::join(R"(\\server\share)", "a"), R"(\\?\UNC\server\share\a)");
    EXPECT_TRUE(files::lies_inside(R"(\\?\C:\a)", R"(\\?\C:\)"));
}

} // namespace
} // namespace qn::test
