// Saves an image for people to look at. Usable from any thread.
#pragma once

#include <filesystem>

#include "testkit/win/window.h"

namespace qn::testkit {

/// Makes the file's folder if need be. A failure is thrown.
void save_png(Image image, const std::filesystem::path& path);

} // namespace qn::testkit
