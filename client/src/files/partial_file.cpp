/*
 * Receives a file under a partial name and gives it the final one once it is complete. create()
 * claims the partial name on the disk, and save() flushes, closes and renames in that order, so
 * nothing can be written after it. Until the rename succeeds, path_ stays set and the destructor
 * deletes the file it names.
 */
#include "client/src/files/partial_file.h"

#include <limits>

namespace qn::files {

IoResult<PartialFile> PartialFile::create(const std::string& folder, std::string_view wanted_name, UniqueNames& names) {
    QN_TRY(create_folders(folder));
    auto name = names.choose(folder, safe_file_name(wanted_name));
    auto path = join(folder, name + partial_suffix);
    auto file = QN_TRY(File::create_new(path));
    return PartialFile(std::move(file), folder, std::move(name), std::move(path));
}

PartialFile::PartialFile(File file, std::string folder, std::string name, std::string path)
    : file_(std::move(file)), folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)) {}

// Emptying the other's path_ keeps its destructor from deleting the file that now belongs here.
PartialFile::PartialFile(PartialFile&& other) noexcept
    : PartialFile(std::move(other.file_), std::move(other.folder_), std::move(other.name_),
                  std::exchange(other.path_, {})) {}

PartialFile::~PartialFile() {
    file_.close();
    if (!path_.empty())
        remove_file(path_);
}

IoResult<std::string> PartialFile::save() {
    QN_TRY(file_.flush_to_disk());
    file_.close();
    // Only the rename can tell that a name is free: another program may be quicker, and a dangling link looks free.
    auto name = name_;
    for (std::uint32_t number = 0;;) {
        auto renamed = rename_without_replacing(path_, join(folder_, name));
        if (renamed)
            break;
        if (renamed.error() != std::errc::file_exists || number == std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(renamed.error());
        // Searches past the number that was just refused, so each round moves on, until the
        // largest number ends the loop with the error.
        number = free_number(folder_, name_, number);
        name = numbered_name(name_, number);
    }
    path_.clear();
    return name;
}

} // namespace qn::files
