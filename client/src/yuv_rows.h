// The colour arithmetic of `yuv`, on runs of whole chroma blocks: BT.709 at studio range, in 8-bit fixed point.
// The portable and the AVX2 routines give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::yuv {

/// Two rows of BGRA pixels, and the rows of luma and chroma that they become.
struct RowsToNv12 {
    const std::uint8_t *upper, *lower;
    std::uint8_t *upper_luma, *lower_luma, *chroma;
};

struct RowToBgra {
    const std::uint8_t *luma, *chroma;
    std::uint8_t* pixels;
};

/// `width` is even.
void run_to_nv12(RowsToNv12 rows, std::size_t width);
void run_to_bgra(RowToBgra row, std::size_t width);

} // namespace qn::yuv
