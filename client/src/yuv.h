// Converts and scales pictures in memory between BGRA and NV12, for computers without a GPU video processor.
// Usable from any thread.
#pragma once

#include "base/src/bytes.h"

namespace qn::yuv {

struct Size {
    std::uint32_t width, height;

    bool operator==(const Size&) const = default;
};

/// Right and bottom are exclusive.
struct Rect {
    std::int32_t left, top, right, bottom;

    bool operator==(const Rect&) const = default;
};

constexpr Rect whole(Size size) {
    return {0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
}

struct Source {
    ByteView bytes;
    Size size;
    std::size_t pitch; ///< bytes from one row to the next
};

// Each makes `scratch` a whole picture of `size`, without padding, that shows the part `from` of the source in `to`
// and is black elsewhere. Rectangles are clamped to their pictures, and a source that lacks pixels shows nothing.
// Where an odd width or height leaves NV12 no room for a chroma byte, it is not written, and reads as colourless.
void bgra_to_nv12(const Source& source, Rect from, Size size, Rect to, Bytes& scratch);
void nv12_to_bgra(const Source& source, Rect from, Size size, Rect to, Bytes& scratch);

} // namespace qn::yuv
