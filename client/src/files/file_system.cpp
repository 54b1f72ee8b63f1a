/*
 * Works on paths as text and builds whole reads and writes out of the partial ones that each
 * platform supplies, with the separators and the drive prefix taken from detail.
 */
#include "client/src/files/file_system.h"

namespace qn::files {

std::string_view last_component(std::string_view path) {
    path.remove_prefix(detail::prefix_length(path));
    for (;;) {
        // When only separators are left, find_last_not_of gives npos, and npos + 1 is 0, so a root
        // ends as an empty name. "/a/b/./" loses its slash, then the ".", and yields "b".
        path = path.substr(0, path.find_last_not_of(detail::separators) + 1);
        auto name = path.substr(path.find_last_of(detail::separators) + 1);
        if (name != ".")
            return name == ".." ? "" : name;
        path.remove_suffix(name.size());
    }
}

bool lies_inside(std::string_view path, std::string_view root) {
    // The character after the root must be a separator, or "/home/ana" would lie inside
    // "/home/an".
    return path.starts_with(root) && (path.size() == root.size() || detail::separators.contains(root.back()) ||
                                      detail::separators.contains(path[root.size()]));
}

bool is_folder(const std::string& path) {
    auto found = metadata(path);
    return found && found->kind == Metadata::Kind::Folder;
}

Result<Bytes> File::read_exactly(std::size_t length) {
    Bytes data(length);
    for (std::span rest(data); !rest.empty();) {
        auto read = read_some(rest);
        if (!read)
            return fail(read.error().message());
        if (*read == 0)
            return fail("the file ended early");
        rest = rest.subspan(*read);
    }
    return data;
}

IoResult<> File::write_all(ByteView data) {
    while (!data.empty()) {
        auto written = QN_TRY(write_some(data));
        if (written == 0)
            return std::unexpected(std::make_error_code(std::errc::io_error));
        data = data.subspan(written);
    }
    return {};
}

} // namespace qn::files
