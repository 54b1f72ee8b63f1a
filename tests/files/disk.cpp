/*
 * Writes files for the tests, reads back what is on the disk, and turns the share's answers into
 * plain values that a test can compare. Paths come in as UTF-8 strings and are converted just
 * before the standard library needs them.
 */
#include "tests/files/disk.h"

#include <algorithm>
#include <fstream>

#include "client/src/share/listing.h"

namespace qn::test {

namespace {

// Going through char8_t makes the text be read as UTF-8. Windows would read plain chars in its own
// code page, and a name such as "ñandú" would come out wrong.
std::filesystem::path os_path(std::string_view text) {
    return std::u8string(text.begin(), text.end());
}

} // namespace

std::string put_file(const TempFolder& folder, std::string_view item, ByteView content) {
    auto path = os_path(folder.text(item));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text_of(content);
    return folder.text(item);
}

std::string put_sparse_file(const TempFolder& folder, std::string_view item, std::uint64_t size) {
    auto path = put_file(folder, item, {});
    // Opening empties the file, and one byte written at size - 1 then sets its length. The size
    // must be at least 1, since 0 would wrap around.
    std::ofstream(os_path(path), std::ios::binary).seekp(size - 1).put('\0');
    return path;
}

Bytes content_of(const std::string& path) {
    auto file = files::File::open(path).value();
    return must(file.read_exactly(file.size().value()));
}

Names names_in(const std::string& folder) {
    Names names;
    auto items = files::read_folder(folder).value();
    for (const auto& item : items)
        names.push_back(item.name);
    // A disk gives its items in no fixed order, so comparing needs a sorted list.
    std::ranges::sort(names);
    return names;
}

Names listed(const std::string& root, std::string_view path) {
    Names names;
    for (const auto& entry : must(share::list_folder(root, path)))
        names.push_back(entry.name + (entry.dir ? "/" : ""));
    return names;
}

void expect_refused(const std::string& root, std::string_view path, std::string_view text) {
    // The path is cut because one test passes a path of 2 MiB, which would flood the report.
    EXPECT_EQ(error_of(share::list_folder(root, path)), text) << root << ", " << path.substr(0, 80);
    EXPECT_EQ(error_of(share::open_for_download(root, path)), text) << root << ", " << path.substr(0, 80);
}

std::string fixture(std::string_view item) {
    const char* folder = std::getenv("QN_FILE_FIXTURES");
    if (!folder)
        throw std::runtime_error("this test must be run through tests/files/with-fixtures");
    return files::join(folder, item);
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

} // namespace qn::test
