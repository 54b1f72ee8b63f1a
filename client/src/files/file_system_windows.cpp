/*
 * Implements the file interface on the wide-character Windows calls. A path is first made absolute
 * and verbatim by to_verbatim(), then widened, so that Windows neither limits its length nor
 * reinterprets its names. Questions about an existing item are answered through a handle opened
 * without read access, from which information_of() and final_path() take what they need. Handles
 * are held by owners that close them on every early return, until a File takes over the raw value.
 */
#include "client/src/files/file_system.h"

#include <algorithm>

#include <windows.h>

#include "base/src/utility.h"
#include "base/src/wide.h"

namespace qn::files {

namespace {

using Handle = Owned<void, CloseHandle>;

// Windows takes a path in these forms as it stands, and at any length.
constexpr std::string_view verbatim = R"(\\?\)";
constexpr std::string_view verbatim_share = R"(\\?\UNC\)";

// To be called straight after the failure, since a later call may change what GetLastError gives.
std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

IoResult<> check(BOOL succeeded) {
    if (!succeeded)
        return last_error();
    return {};
}

// For the calls that answer with the length written, or with the room needed when it does not fit.
IoResult<std::string> path_from(auto call) {
    // On success the length leaves out the closing null, so it is below the buffer size; otherwise
    // it is the room needed, null included. A path of 300 characters answers 301, the buffer grows
    // to 302, and the second call answers 300. It is a loop because the path may have grown
    // between two calls.
    for (std::wstring buffer(MAX_PATH, L'\0');;) {
        DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return last_error();
        if (length < buffer.size())
            return narrow({buffer.data(), length});
        buffer.resize(length + 1);
    }
}

// Windows would cut a path at a null character, and so reach another file. The empty path reaches none.
std::string to_verbatim(const std::string& path) {
    if (path.contains('\0'))
        return {};
    if (path.starts_with(verbatim))
        return path;
    // Windows does not resolve relative parts, "." and "..", or forward slashes in a verbatim
    // path, so GetFullPathNameW has to do it before the prefix is added.
    auto full = path_from([wide = widen(path)](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
    if (!full)
        return {};
    // Both prefixes are four characters long, so one replacement serves either: "\\.\X" becomes
    // "\\?\X", and a path that is already verbatim stays the same.
    if (full->starts_with(verbatim) || full->starts_with(R"(\\.\)"))
        return full->replace(0, verbatim.size(), verbatim);
    // "\\server\share\a" gives up its two backslashes and becomes "\\?\UNC\server\share\a", while
    // "C:\a" becomes "\\?\C:\a".
    return full->starts_with(R"(\\)") ? full->replace(0, 2, verbatim_share) : full->insert(0, verbatim);
}

std::wstring native(const std::string& path) {
    return widen(to_verbatim(path));
}

IoResult<Handle> open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    // Sharing all three kinds of access lets other programs go on reading, writing, deleting and
    // renaming the file while it is open here.
    HANDLE handle = CreateFileW(native(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, disposition, flags, nullptr);
    // CreateFileW reports failure with this value and not with null, so it must be sorted out
    // before an owner takes the handle.
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    return Handle(handle);
}

// Also opens folders, and what we may not read.
IoResult<Handle> open_to_inspect(const std::string& path, DWORD flags = 0) {
    return open_handle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags);
}

IoResult<std::string> final_path(const Handle& handle) {
    return path_from([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(handle.get(), buffer, size, FILE_NAME_NORMALIZED);
    });
}

struct Attributes {
    DWORD bits, reparse_tag;

    bool hidden() const { return bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM); }
    // Not every reparse point is a link. Only a tag marked as a name surrogate stands for another
    // item, as symbolic links and junctions do; others belong to ordinary files and folders.
    bool link() const { return (bits & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparse_tag); }
};

struct Information {
    Attributes attributes;
    std::uint64_t size, written;
};

IoResult<Information> information_of(const Handle& handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    QN_TRY(check(GetFileInformationByHandle(handle.get(), &info)));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        QN_TRY(check(GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)));
    // The parameters are 64 bits wide so that the shift keeps the high half: high 1 and low 5 make
    // 4294967301.
    auto whole = [](std::uint64_t high, std::uint64_t low) { return high << 32 | low; };
    return Information{{info.dwFileAttributes, tag.ReparseTag},
                       whole(info.nFileSizeHigh, info.nFileSizeLow),
                       whole(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

std::uint64_t unix_seconds(std::uint64_t file_time) {
    constexpr std::uint64_t ticks_per_second = 10'000'000, seconds_from_1601_to_1970 = 11'644'473'600;
    // File times count units of 100 nanoseconds from 1601. Raising the seconds to the offset
    // before subtracting keeps an earlier time from wrapping round: 11644473601 seconds give 1,
    // and anything before 1970 gives 0.
    return std::max(file_time / ticks_per_second, seconds_from_1601_to_1970) - seconds_from_1601_to_1970;
}

bool is_separator_at(std::string_view path, std::size_t index) {
    return index < path.size() && detail::separators.contains(path[index]);
}

bool names_a_share(std::string_view path) {
    return is_separator_at(path, 0) && is_separator_at(path, 1);
}

DWORD at_most_a_dword(std::size_t size) {
    // The calls take a 32-bit length. A larger buffer is served in part, and the loops in
    // read_exactly and write_all ask for the rest.
    return std::min<std::size_t>(size, MAXDWORD);
}

HANDLE as_handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

constexpr std::string_view detail::separators = "\\/";

std::size_t detail::prefix_length(std::string_view path) {
    if (!names_a_share(path))
        return path.size() >= 2 && path[1] == ':' ? 2 : 0;
    // A verbatim drive has the shape of a share on the server "?".
    auto server_end = path.find_first_of(separators, path.starts_with(verbatim_share) ? verbatim_share.size() : 2);
    // The prefix runs to the separator after the second name, or to the end if there is none.
    // "\\server\share\a" gives 14, "\\?\C:\a" gives 6, and "\\?\UNC\server\share\a" gives 20,
    // since there the search for the server starts behind the eight characters of the verbatim
    // prefix.
    return server_end == path.npos ? path.size()
                                   : std::min(path.find_first_of(separators, server_end + 1), path.size());
}

std::string join(const std::string& folder, std::string_view name) {
    auto path = to_verbatim(folder);
    // An empty result means that the folder's path was unusable. Appending to it would give
    // "\name", a path on the current drive.
    if (path.empty())
        return path;
    // The name is added after the conversion, so GetFullPathNameW never sees it and cannot trim or
    // reinterpret it.
    return path.append(path.ends_with('\\') ? "" : "\\").append(name);
}

bool is_absolute(std::string_view path) {
    auto prefix = detail::prefix_length(path);
    // "C:a" has a prefix but no separator behind it: it depends on the current folder of drive C,
    // and so is not absolute. Neither is "\a", which depends on the current drive.
    return names_a_share(path) || (prefix > 0 && is_separator_at(path, prefix));
}

IoResult<std::string> canonical(const std::string& path) {
    return final_path(QN_TRY(open_to_inspect(path)));
}

IoResult<Metadata> metadata(const std::string& path) {
    using enum Metadata::Kind;
    auto handle = QN_TRY(open_to_inspect(path));
    auto [attributes, size, written] = QN_TRY(information_of(handle));
    auto kind = attributes.bits & FILE_ATTRIBUTE_DIRECTORY ? Folder : File;
    if (attributes.link() || GetFileType(handle.get()) != FILE_TYPE_DISK)
        kind = Other;
    return Metadata{kind, attributes.hidden(), size, unix_seconds(written)};
}

IoResult<Item> item_at(const std::string& path) {
    // The flag opens a link itself instead of its target, so the attributes and the name below are
    // the link's own.
    auto handle = QN_TRY(open_to_inspect(path, FILE_FLAG_OPEN_REPARSE_POINT));
    auto attributes = QN_TRY(information_of(handle)).attributes;
    // The name comes from the handle because `path` may spell it in another case or by its short
    // form.
    auto stored = QN_TRY(final_path(handle));
    return Item{std::string(last_component(stored)), attributes.link(), attributes.hidden()};
}

IoResult<std::vector<Item>> read_folder(const std::string& path) {
    std::vector<Item> items;
    WIN32_FIND_DATAW found{};
    HANDLE first = FindFirstFileExW(native(join(path, "*")).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // The root of an empty drive has not even the two dot entries.
    if (first == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? IoResult<std::vector<Item>>() : last_error();
    Owned<void, FindClose> search(first);
    do {
        // dwReserved0 holds the reparse tag only when the attribute for it is set, which link()
        // tests first.
        Attributes attributes{found.dwFileAttributes, found.dwReserved0};
        auto name = narrow(found.cFileName);
        // An unpaired surrogate does not survive the way to UTF-8 and back, so comparing with the
        // original finds the names that are not valid Unicode.
        if (name != "." && name != ".." && widen(name) == found.cFileName)
            items.push_back({name, attributes.link(), attributes.hidden()});
    } while (FindNextFileW(search.get(), &found));
    return items;
}

IoResult<> create_folders(const std::string& path) {
    auto full = to_verbatim(path);
    auto create = [&] { return check(CreateDirectoryW(widen(full).c_str(), nullptr)); };
    auto created = create();
    auto name = last_component(full);
    // Only a missing parent leads to the recursion, and a root, whose last component is empty,
    // ends it.
    if (!created && created.error().value() == ERROR_PATH_NOT_FOUND && !name.empty()) {
        // `name` is a view into `full`, so the distance between their pointers is the length of
        // the parent's path: 9 for "\\?\C:\a\b", which leaves "\\?\C:\a\".
        QN_TRY(create_folders(full.substr(0, name.data() - full.data())));
        created = create();
    }
    // Creating a folder that exists is an error to Windows. Looking at what is there now turns it
    // into success, also when another program made the folder in the meantime.
    return created || is_folder(full) ? IoResult<>() : created;
}

IoResult<> rename_without_replacing(const std::string& from, const std::string& to) {
    // With no flags, MoveFileExW fails when the target exists, and does not fall back on copying
    // to another volume.
    return check(MoveFileExW(native(from).c_str(), native(to).c_str(), 0));
}

void remove_file(const std::string& path) {
    DeleteFileW(native(path).c_str());
}

IoResult<File> File::open(const std::string& path) {
    auto handle = QN_TRY(open_handle(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    // Until release() below, the owner closes the handle if this test rejects it.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return File(reinterpret_cast<std::intptr_t>(handle.release()));
}

IoResult<File> File::create_new(const std::string& path) {
    // A dangling link counts as taken, instead of leading the new file elsewhere.
    auto handle = QN_TRY(open_handle(path, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT));
    return File(reinterpret_cast<std::intptr_t>(handle.release()));
}

IoResult<std::uint64_t> File::size() const {
    LARGE_INTEGER size{};
    QN_TRY(check(GetFileSizeEx(as_handle(handle_), &size)));
    return size.QuadPart;
}

IoResult<std::size_t> File::read_some(std::span<std::uint8_t> buffer) {
    DWORD read = 0;
    // At the end of a file ReadFile succeeds with 0 bytes, which read_exactly takes as an early
    // end.
    QN_TRY(check(ReadFile(as_handle(handle_), buffer.data(), at_most_a_dword(buffer.size()), &read, nullptr)));
    return read;
}

IoResult<std::size_t> File::write_some(ByteView data) {
    DWORD written = 0;
    QN_TRY(check(WriteFile(as_handle(handle_), data.data(), at_most_a_dword(data.size()), &written, nullptr)));
    return written;
}

IoResult<> File::flush_to_disk() {
    return check(FlushFileBuffers(as_handle(handle_)));
}

void File::close() {
    if (handle_ != closed)
        CloseHandle(as_handle(std::exchange(handle_, closed)));
}

} // namespace qn::files
