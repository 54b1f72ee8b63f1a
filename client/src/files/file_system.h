// The file system, the same on both systems. Paths and names are UTF-8, of any length.
// Whatever reaches the disk blocks, so it belongs on the blocking pool, a dedicated thread or the app's own.
#pragma once

#include <system_error>

#include "base/src/bytes.h"
#include "base/src/error.h"

namespace qn::files {

template <class T = void>
using IoResult = Result<T, std::error_code>;

/// `name` is taken literally: Windows neither trims it nor reads it as a device.
std::string join(const std::string& folder, std::string_view name);

bool is_absolute(std::string_view path);

/// Empty for a root, and for a path that ends in "..".
std::string_view last_component(std::string_view path);

/// The absolute path of what `path` finally leads to.
IoResult<std::string> canonical(const std::string& path);

/// Both are canonical. A path lies inside itself.
bool lies_inside(std::string_view path, std::string_view root);

/// What a path leads to, with links followed.
struct Metadata {
    enum class Kind { File, Folder, Other };

    Kind kind;
    bool hidden; ///< on Windows the hidden or system attribute, elsewhere a leading dot
    std::uint64_t size;
    std::uint64_t modified; ///< Unix seconds, 0 for earlier times
};

IoResult<Metadata> metadata(const std::string& path);
bool is_folder(const std::string& path);

/// An item as its folder holds it, with no link followed.
struct Item {
    std::string name; ///< as stored, never a short name
    bool link, hidden;
};

IoResult<Item> item_at(const std::string& path);

/// Leaves out the names that are not valid Unicode.
IoResult<std::vector<Item>> read_folder(const std::string& path);

/// With its missing parents. An existing folder is fine.
IoResult<> create_folders(const std::string& path);

/// Fails with `std::errc::file_exists` when anything is in the way.
IoResult<> rename_without_replacing(const std::string& from, const std::string& to);

void remove_file(const std::string& path);

/// An open file, which others may go on reading, writing and deleting.
class File {
public:
    /// For reading. Fails for anything but a regular file.
    static IoResult<File> open(const std::string& path);

    /// For writing. Fails when the name is taken.
    static IoResult<File> create_new(const std::string& path);

    File(File&& other) noexcept : handle_(std::exchange(other.handle_, closed)) {}
    File& operator=(File&&) = delete;
    ~File() { close(); }

    IoResult<std::uint64_t> size() const;

    /// The next `length` bytes; an earlier end is a failure.
    Result<Bytes> read_exactly(std::size_t length);

    IoResult<> write_all(ByteView data);
    IoResult<> flush_to_disk();
    void close();

private:
    static constexpr std::intptr_t closed = -1;

    explicit File(std::intptr_t handle) : handle_(handle) {}

    IoResult<std::size_t> read_some(std::span<std::uint8_t> buffer);
    IoResult<std::size_t> write_some(ByteView data);

    std::intptr_t handle_;
};

namespace detail {

/// The characters between the names of a path.
extern const std::string_view separators;

/// The length of the drive or network share that `path` begins with.
std::size_t prefix_length(std::string_view path);

} // namespace detail

} // namespace qn::files
