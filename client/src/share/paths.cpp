#include "client/src/share/paths.h"

#include <algorithm>
#include <ranges>

#include "client/src/files/file_system.h"

namespace qn::share {

using namespace std::string_view_literals;

namespace {

// No system opens a longer path, and walking one of millions of names would hold a thread for hours.
constexpr std::size_t most_path_bytes = 3 * 32767;

// None for the empty path.
auto path_components(std::string_view path) {
    return std::views::split(path, '/') |
           std::views::transform([](auto name) { return std::string_view(name.begin(), name.end()); });
}

} // namespace

std::string path_error_text(PathError error) {
    switch (error) {
    case PathError::InvalidPath: return "La ruta no es válida";
    case PathError::Gone: return "Ya no existe o no se puede abrir";
    case PathError::OutsideShare: return "Está fuera de la carpeta compartida";
    case PathError::ShareUnavailable: return "La carpeta compartida no está disponible en el otro equipo";
    }
    std::unreachable();
}

bool is_acceptable_name(std::string_view name) {
    return !name.empty() && !name.starts_with('.') && name.find_first_of("/\\:\0"sv) == name.npos;
}

std::string_view last_name(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

Result<ResolvedPath, PathError> resolve_path(const std::string& root, std::string_view path) {
    if (!std::ranges::all_of(path_components(path), is_acceptable_name))
        return std::unexpected(PathError::InvalidPath);
    if (!files::is_absolute(root))
        return std::unexpected(PathError::ShareUnavailable);
    auto real_root = files::canonical(root);
    if (!real_root || !files::is_folder(*real_root))
        return std::unexpected(PathError::ShareUnavailable);

    if (path.size() > most_path_bytes)
        return std::unexpected(PathError::Gone);
    auto joined = *real_root;
    for (auto name : path_components(path)) {
        joined = files::join(joined, name);
        // The stored name counts too: on Windows, the short name "SSH~1" reaches ".ssh".
        if (auto item = files::item_at(joined); item && (item->hidden || !is_acceptable_name(item->name)))
            return std::unexpected(PathError::Gone);
    }

    auto target = files::canonical(joined);
    if (!target)
        return std::unexpected(PathError::Gone);
    if (!files::lies_inside(*target, *real_root))
        return std::unexpected(PathError::OutsideShare);
    return ResolvedPath{*std::move(real_root), *std::move(target)};
}

} // namespace qn::share
