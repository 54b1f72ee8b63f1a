#include "client/src/share/listing.h"

#include <algorithm>
#include <optional>
#include <ranges>

#include "client/src/share/lower_case.h"
#include "client/src/share/paths.h"

namespace qn::share {

namespace {

using Kind = files::Metadata::Kind;

constexpr std::size_t most_entries = 5000;

std::optional<RemoteEntry> entry_for(const files::Item& item, const ResolvedPath& folder) {
    if (item.hidden || !is_acceptable_name(item.name))
        return std::nullopt;
    auto path = files::join(folder.target, item.name);
    if (item.link) {
        auto target = files::canonical(path);
        if (!target || !files::lies_inside(*target, folder.root))
            return std::nullopt;
        path = *target;
    }
    auto found = files::metadata(path);
    if (!found || found->hidden || found->kind == Kind::Other)
        return std::nullopt;
    bool dir = found->kind == Kind::Folder;
    return RemoteEntry{item.name, dir, dir ? 0 : found->size, found->modified};
}

struct SortableEntry {
    RemoteEntry entry;
    std::string lower_name;

    auto key() const { return std::tuple(!entry.dir, std::string_view(lower_name), std::string_view(entry.name)); }
};

} // namespace

Result<std::vector<RemoteEntry>> list_folder(const std::string& root, std::string_view path) {
    auto folder = resolve_path(root, path);
    if (!folder)
        return fail(path_error_text(folder.error()));
    if (!files::is_folder(folder->target))
        return fail("No es una carpeta");
    auto items = files::read_folder(folder->target);
    if (!items)
        return fail(folder_unreadable_text);

    std::vector<SortableEntry> all;
    for (const auto& item : *items)
        if (auto entry = entry_for(item, *folder))
            all.push_back({*std::move(entry), lower_case(item.name)});
    // No two names of a folder are equal, so the order is total.
    std::ranges::sort(all, {}, &SortableEntry::key);

    std::vector<RemoteEntry> entries;
    for (auto& kept : std::views::take(all, most_entries))
        entries.push_back(std::move(kept.entry));
    return entries;
}

Result<OpenedFile> open_for_download(const std::string& root, std::string_view path) {
    auto resolved = resolve_path(root, path);
    if (!resolved)
        return fail(path_error_text(resolved.error()));
    auto found = files::metadata(resolved->target);
    if (!found)
        return fail(path_error_text(PathError::Gone));
    if (found->kind == Kind::Folder)
        return fail("Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos");
    if (found->kind == Kind::File)
        if (auto file = files::File::open(resolved->target))
            if (auto size = file->size())
                return OpenedFile{std::string(last_name(path)), *std::move(file), *size};
    return fail(file_unreadable_text);
}

} // namespace qn::share
