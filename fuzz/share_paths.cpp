// A viewer's path, resolved in a shared folder whose links lead in, out and in circles: it never gets outside.
#include <filesystem>

#include "client/src/share/paths.h"
#include "fuzz/target.h"

namespace qn::fuzz {

namespace {

namespace fs = std::filesystem;

// The names are short, since the fuzzer has to guess them.
const fs::path& shared_folder() {
    static const auto folder = [] {
        auto base = (fs::canonical(fs::temp_directory_path()) / "qn-fuzz-XXXXXX").string();
        require(mkdtemp(base.data()));
        auto root = fs::path(base) / "s";
        for (const auto* name : {"a/b", ".h/b", "../s2/b"})
            fs::create_directories(root / name);
        for (auto [link, target] : {std::pair{"i", "a"}, {"o", "../s2"}, {"u", ".."}, {"a/u", ".."}, {"l", "l"}})
            fs::create_symlink(target, root / link);
        std::atexit([] { fs::remove_all(shared_folder().parent_path()); });
        return root;
    }();
    return folder;
}

} // namespace

void try_input(ByteView input) {
    const auto& root = shared_folder();
    auto resolved = share::resolve_path(root, text_of(input));
    if (!resolved)
        return;
    require(fs::equivalent(resolved->target, root / text_of(input)));
    // "." for the folder itself, and ".." first for what is outside.
    auto inside = fs::relative(resolved->target, root).string();
    require(inside == "." || (!inside.empty() && !inside.starts_with('.') && !inside.contains("/.")));
}

} // namespace qn::fuzz
