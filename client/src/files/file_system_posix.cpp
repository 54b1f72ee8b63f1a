/*
 * Implements the file interface on POSIX calls, plus Linux's renameat2. Paths pass through
 * native() on their way to the system, and failed calls come back as errno wrapped in an error
 * code, which must be read before another call can change it. An open File holds a bare
 * descriptor; opening, reading, writing and flushing go through uninterrupted(), which repeats a
 * call that a signal broke off.
 */
#include "client/src/files/file_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/src/text.h"
#include "base/src/utility.h"

namespace qn::files {

namespace {

std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

// The system would cut a path at a null character, and so reach another file. The empty path reaches none.
const char* native(const std::string& path) {
    return path.contains('\0') ? "" : path.c_str();
}

IoResult<std::size_t> uninterrupted(auto call) {
    for (;;) {
        if (auto result = call(); result >= 0)
            return result;
        if (errno != EINTR)
            return last_error();
    }
}

IoResult<struct stat> status_of(std::intptr_t descriptor) {
    struct stat status{};
    if (fstat(descriptor, &status) != 0)
        return last_error();
    return status;
}

bool is_hidden(std::string_view path) {
    return last_component(path).starts_with('.');
}

// A hard link refuses to replace too. Without those, the name is claimed with an empty file that we may replace.
IoResult<> rename_in_two_steps(const std::string& from, const std::string& to) {
    // The file has both names for a moment, and removing the old one completes the move. Any
    // failure of link, a taken name included, goes on to the claim below.
    if (link(native(from), native(to)) == 0) {
        remove_file(from);
        return {};
    }
    // Exclusive creation fails when the name exists, and that failure is returned before rename is
    // reached, which would replace the target silently.
    QN_TRY(File::create_new(to));
    if (rename(native(from), native(to)) == 0)
        return {};
    // Taken before remove_file, whose unlink may set errno anew.
    auto error = last_error();
    remove_file(to);
    return error;
}

} // namespace

constexpr std::string_view detail::separators = "/";

std::size_t detail::prefix_length(std::string_view) {
    return 0;
}

std::string join(const std::string& folder, std::string_view name) {
    return fmt::format("{}{}{}", folder, folder.ends_with('/') ? "" : "/", name);
}

bool is_absolute(std::string_view path) {
    return path.starts_with('/');
}

IoResult<std::string> canonical(const std::string& path) {
    // Given a null buffer, realpath allocates its result with malloc, hence free as the deleter.
    Owned<char, free> real(realpath(native(path), nullptr));
    if (!real)
        return last_error();
    return real.get();
}

IoResult<Metadata> metadata(const std::string& path) {
    using enum Metadata::Kind;
    struct stat status{};
    if (stat(native(path), &status) != 0)
        return last_error();
    auto kind = S_ISREG(status.st_mode) ? File : S_ISDIR(status.st_mode) ? Folder : Other;
    // A time before 1970 is negative and would become a huge number in the cast, so it is raised
    // to 0 first.
    return Metadata{kind, is_hidden(path), static_cast<std::uint64_t>(status.st_size),
                    static_cast<std::uint64_t>(std::max<time_t>(status.st_mtime, 0))};
}

IoResult<Item> item_at(const std::string& path) {
    struct stat status{};
    // lstat describes a link itself, where stat would describe its target.
    if (lstat(native(path), &status) != 0)
        return last_error();
    return Item{std::string(last_component(path)), S_ISLNK(status.st_mode), is_hidden(path)};
}

IoResult<std::vector<Item>> read_folder(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator entry(native(path), error);
    if (error)
        return std::unexpected(error);
    std::vector<Item> items;
    for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename();
        bool link = entry->is_symlink(error);
        if (!error && !find_utf8_error(name))
            items.push_back({name, link, is_hidden(name)});
    }
    return items;
}

IoResult<> create_folders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(native(path), error);
    if (error)
        return std::unexpected(error);
    return {};
}

IoResult<> rename_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, native(from), AT_FDCWD, native(to), RENAME_NOREPLACE) == 0)
        return {};
    // These errors can mean that the kernel or the file system does not offer the flag. A taken
    // name gives EEXIST instead, which is returned and compares equal to std::errc::file_exists.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return rename_in_two_steps(from, to);
    return last_error();
}

void remove_file(const std::string& path) {
    unlink(native(path));
}

IoResult<File> File::open(const std::string& path) {
    // Without O_NONBLOCK, a pipe that took the file's place would hold this thread until somebody writes to it.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    File file(QN_TRY(uninterrupted([&] { return ::open(native(path), flags); })));
    // Asks about the open descriptor, not the path, so the answer concerns the very file that will
    // be read. On rejection the destructor of File closes the descriptor.
    if (auto status = QN_TRY(status_of(file.handle_)); !S_ISREG(status.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return file;
}

IoResult<File> File::create_new(const std::string& path) {
    // O_CREAT with O_EXCL refuses any existing name, even that of a dangling link.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    return File(QN_TRY(uninterrupted([&] { return ::open(native(path), flags, DEFFILEMODE); })));
}

IoResult<std::uint64_t> File::size() const {
    return QN_TRY(status_of(handle_)).st_size;
}

IoResult<std::size_t> File::read_some(std::span<std::uint8_t> buffer) {
    // May give fewer bytes than asked for, and gives 0 at the end of the file, which read_exactly
    // turns into a failure.
    return uninterrupted([&] { return read(handle_, buffer.data(), buffer.size()); });
}

IoResult<std::size_t> File::write_some(ByteView data) {
    return uninterrupted([&] { return write(handle_, data.data(), data.size()); });
}

IoResult<> File::flush_to_disk() {
    QN_TRY(uninterrupted([&] { return fsync(handle_); }));
    return {};
}

void File::close() {
    // The exchange makes a second call, such as the destructor's after an explicit close, do
    // nothing. Otherwise it could close a descriptor that the system has since given to another
    // file.
    if (handle_ != closed)
        ::close(std::exchange(handle_, closed));
}

} // namespace qn::files
