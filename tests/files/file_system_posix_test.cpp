/*
 * Checks the file code against what a POSIX disk can hold: symbolic links, pipes, names that are
 * not UTF-8 and times before 1970. Switches at the top make two system functions fail on demand,
 * so that each way of saving a file without replacing another gets its turn. The remaining tests
 * build a folder and compare what the share or the file functions say about it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "client/src/files/partial_file.h"
#include "client/src/share/listing.h"
#include "tests/files/disk.h"

// These two stand in for the C library's, so that this disk can play one that lacks them.
namespace {
// Each thread has its own switches, so the saving must happen on the thread that sets them.
thread_local bool lacks_no_replace = false, lacks_hard_links = false;
}

// Goes straight to the kernel, since calling renameat2 by name would call this function again.
// EINVAL is the kernel's answer when a file system does not know the flag.
extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) noexcept {
    return lacks_no_replace ? (errno = EINVAL, -1) : syscall(SYS_renameat2, from_folder, from, to_folder, to, flags);
}

// linkat does the same work under another name, and EPERM is what a file system without hard links
// gives.
extern "C" int link(const char* from, const char* to) noexcept {
    return lacks_hard_links ? (errno = EPERM, -1) : linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace qn::test {
namespace {

using std::filesystem::create_symlink;

TEST(PartialFile, ReplacesNeitherFilesNorDanglingLinksOnAnyKindOfDisk) {
    // The last pair turns both switches off, which also leaves them off for later tests on this
    // thread.
    for (auto lacks : {std::pair{true, true}, {true, false}, {false, false}}) {
        std::tie(lacks_no_replace, lacks_hard_links) = lacks;
        TempFolder folder;
        // A check that follows links would find nothing behind these two and take their names as
        // free. Both names count as taken, so the file becomes "a (2)".
        create_symlink("nowhere", folder.path() / "a");
        create_symlink("nowhere", folder.path() / "a (1)");
        files::UniqueNames names;
        auto partial = files::PartialFile::create(folder.text(), "a", names).value();
        EXPECT_TRUE(partial.write(bytes_of("new")));
        EXPECT_EQ(partial.save(), "a (2)");
        EXPECT_EQ(names_in(folder.text()), (Names{"a", "a (1)", "a (2)"}));
        EXPECT_EQ(text_of(content_of(folder.text("a (2)"))), "new");

        EXPECT_EQ(files::rename_without_replacing(put_file(folder, "b"), folder.text("a (2)")).error(),
                  std::errc::file_exists);
    }
}

TEST(SharedFolder, ListsOnlyFilesFoldersAndLinksThatStayInside) {
    TempFolder share;
    for (auto* name : {"b", "A", "a", ".hidden", "not-utf8-\xFF", "back\\slash"})
        ASSERT_TRUE(files::File::create_new(files::join(share.text(), name)));
    std::filesystem::create_directory(share.path() / "sub");
    // The first two lead to a file in the share and to the share itself, so they are listed. The
    // others lead to a hidden item and to nothing, and are left out.
    create_symlink("../a", share.path() / "sub/to-file");
    create_symlink("..", share.path() / "sub/to-root");
    create_symlink("../.hidden", share.path() / "sub/to-hidden");
    create_symlink("nowhere", share.path() / "sub/dangling");
    // Opening a pipe to read normally waits for a writer, so a plain open would hang here instead
    // of failing.
    ASSERT_EQ(mkfifo(share.text("pipe").c_str(), 0600), 0);

    EXPECT_EQ(listed(share.text(), ""), (Names{"sub/", "A", "a", "b"}));
    EXPECT_EQ(listed(share.text(), "sub"), (Names{"to-root/", "to-file"}));
    EXPECT_EQ(listed(fixture("Share"), ""), Names{});
    EXPECT_EQ(must(share::open_for_download(share.text(), "sub/to-file")).name, "to-file");
    EXPECT_EQ(error_of(share::open_for_download(share.text(), "pipe")), "El otro equipo no ha podido leer el archivo");
    EXPECT_FALSE(files::File::open(share.text("pipe")));
    // The whole disk is the share here. The leading '/' is dropped because paths within a share
    // are relative.
    EXPECT_EQ(listed("/", share.text("sub").substr(1)), (Names{"to-root/", "to-file"}));
}

// Not under Wine, where making the files takes seconds.
TEST(SharedFolder, KeepsThe5000EntriesThatSortFirst) {
    TempFolder share;
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(files::File::create_new(share.text(fmt::format("{:04}", i))));
    // This makes 5001 entries. Folders sort first, so "z/" leads the list and "4999" is the one
    // left out.
    put_file(share, "z/inside");
    auto names = listed(share.text(), "");
    ASSERT_EQ(names.size(), 5000);
    EXPECT_EQ(names.front(), "z/");
    EXPECT_EQ(names.back(), "4998");
}

TEST(FileSystem, TimesBefore1970ReadAsZero) {
    TempFolder folder;
    auto path = put_file(folder, "old");
    // Almost five years before 1970, for both the access and the modification time.
    timespec times[] = {{-150'000'000, 0}, {-150'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(files::metadata(path).value().modified, 0);
}

TEST(FileSystem, FindsTheLastComponent) {
    // A backslash is an ordinary character in a name here, while a path that ends in ".." or is
    // the root has no name to give.
    for (auto [path, name] : {std::pair{"/a/b", "b"}, {"/a/b/./", "b"}, {"a\\b", "a\\b"}, {"/a/..", ""}, {"/", ""}})
        EXPECT_EQ(files::last_component(path), name) << path;
}

} // namespace
} // namespace qn::test
