// A file that is still arriving. It bears a partial name until it is saved, and is otherwise deleted with its owner.
// Everything here blocks, the destructor too.
#pragma once

#include "client/src/files/file_system.h"
#include "client/src/files/names.h"

namespace qn::files {

class PartialFile {
public:
    /// Makes the folder if need be, and chooses a safe and free name from the one that the sender gave.
    static IoResult<PartialFile> create(const std::string& folder, std::string_view wanted_name, UniqueNames& names);

    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    ~PartialFile();

    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }

    IoResult<> write(ByteView data) { return file_.write_all(data); }

    /// Gives the final name, which is another than `name()` when something has taken that meanwhile.
    IoResult<std::string> save();

private:
    PartialFile(File file, std::string folder, std::string name, std::string path);

    File file_;
    std::string folder_, name_;
    std::string path_; ///< empty once there is nothing to delete
};

} // namespace qn::files
