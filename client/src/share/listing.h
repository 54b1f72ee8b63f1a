// What a viewer may see and fetch of the shared folder. Both calls block, and fail with the text to show.
#pragma once

#include "client/src/files/file_system.h"
#include "proto/src/records.h"

namespace qn::share {

constexpr auto folder_unreadable_text = "No se ha podido abrir la carpeta";
constexpr auto file_unreadable_text = "El otro equipo no ha podido leer el archivo";

/// Folders first, then by name whatever its case, and at most 5000.
Result<std::vector<RemoteEntry>> list_folder(const std::string& root, std::string_view path);

struct OpenedFile {
    std::string name; ///< in the viewer's spelling
    files::File file;
    std::uint64_t size;
};

Result<OpenedFile> open_for_download(const std::string& root, std::string_view path);

} // namespace qn::share
