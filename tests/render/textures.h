// Real textures on a device that the tests of this suite share, and their bytes.
#pragma once

#include "client/src/win/convert.h"
#include "tests/support/helpers.h"

namespace qn::test {

using win::d3d::Texture;

const win::d3d::Device& shared_device();

/// A texture array with a slice for each picture, whose rows have no padding.
Texture make_texture(yuv::Size size, DXGI_FORMAT format, const std::vector<Bytes>& pictures, UINT bind_flags = 0);
Bytes read_texture(const Texture& texture);

} // namespace qn::test
