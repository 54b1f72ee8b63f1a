/*
 * Compares the conversions between BGRA and NV12 with a plain model of them, byte for byte. A
 * Conversion holds one set of arguments: `run` passes them to the real routine, while the
 * `expected_` methods work out the result pixel by pixel, sharing `each_pixel` for clipping and
 * scaling. The tests feed it known colours, a dense grid of colours, random shapes and a source
 * that is too short.
 */
#include "client/src/yuv.h"

#include <algorithm>
#include <random>

#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using yuv::Rect;
using yuv::Size;

/// One conversion, and the slow and obvious way to its result.
struct Conversion {
    Bytes bytes;
    Size source_size;
    // Bytes from one row to the next, not pixels. In NV12 the chroma rows use it too and follow
    // directly after the luma rows.
    std::uint32_t pitch;
    Rect from;
    Size size;
    Rect to;

    Bytes run(auto convert) const {
        // The output starts as noise of another size, so a routine that leaves a byte unwritten or
        // forgets to resize gives a wrong result.
        auto scratch = noise(100'000);
        convert({bytes, source_size, pitch}, from, size, to, scratch);
        return scratch;
    }

    /// Calls `visit(x, y, source_x, source_y)` for each pixel that is shown.
    void each_pixel(auto visit) const {
        // Gives a start and a length. An edge outside moves the rectangle in rather than cropping
        // it: -3 to 5 within 10 gives start 0 and length 8. Reversed edges give length 0. The 64
        // bits hold INT32_MAX - INT32_MIN.
        auto clamp = [](std::int64_t first, std::int64_t end, std::int64_t limit) {
            auto start = std::clamp<std::int64_t>(first, 0, limit);
            return std::pair{start, std::min(limit - start, std::max<std::int64_t>(end - first, 0))};
        };
        auto [sx, sw] = clamp(from.left, from.right, source_size.width);
        auto [sy, sh] = clamp(from.top, from.bottom, source_size.height);
        auto [dx, dw] = clamp(to.left, to.right, size.width);
        auto [dy, dh] = clamp(to.top, to.bottom, size.height);
        // Each target pixel takes the source pixel under its centre. From 4 to 2 pixels, x = 0
        // reads 1 * 4 / 4 = 1 and x = 1 reads 3 * 4 / 4 = 3. The loop conditions also rule out a
        // division by zero.
        for (std::int64_t y = 0; y < dh && sh > 0; ++y)
            for (std::int64_t x = 0; x < dw && sw > 0; ++x)
                visit(dx + x, dy + y, sx + (2 * x + 1) * sw / (2 * dw), sy + (2 * y + 1) * sh / (2 * dh));
    }

    Bytes expected_nv12() const {
        auto [width, height] = size;
        // Luma 16 and chroma 128 are black, which is what remains wherever no pixel is shown.
        Bytes out(width * height, 16);
        out.resize(width * height * 3 / 2, 128);
        std::vector<std::array<int, 4>> sums(width * height);
        each_pixel([&](auto x, auto y, auto sx, auto sy) {
            const auto* pixel = &bytes[sy * pitch + sx * 4];
            out[y * width + x] = ((47 * pixel[2] + 157 * pixel[1] + 16 * pixel[0] + 128) >> 8) + 16;
            // Each 2x2 block adds up in the slot of its U byte. The count covers only the pixels
            // shown, so a block at the rectangle's edge is not mixed with black.
            auto& [b, g, r, count] = sums[y / 2 * width + x / 2 * 2];
            b += pixel[0], g += pixel[1], r += pixel[2], ++count;
        });
        for (std::size_t i = 0, at = width * height; at < out.size(); ++i, ++at) {
            // Counted within the row, so with an odd width each row starts with U again and ends
            // on a U without its V.
            bool is_v = i % width % 2;
            if (auto [b, g, r, n] = sums[i - is_v]; n > 0) {
                b /= n, g /= n, r /= n;
                // The shift rounds down, also below zero. For white, U is (-255 + 128) >> 8 = -1,
                // which gives 127 and not 128.
                int sum = is_v ? 112 * r - 102 * g - 10 * b : -26 * r - 87 * g + 112 * b;
                out[at] = std::clamp(((sum + 128) >> 8) + 128, 0, 255);
            }
        }
        return out;
    }

    Bytes expected_bgra() const {
        Bytes out(size.width * size.height * 4);
        // Opaque black wherever no pixel is shown.
        for (std::size_t i = 3; i < out.size(); i += 4)
            out[i] = 255;
        each_pixel([&](auto x, auto y, auto sx, auto sy) {
            // Chroma that the source lacks counts as neutral. With width and pitch 3, the last
            // column's V would be at column 3, which already belongs to the next row. An odd
            // height can lack the last chroma row in the same way.
            auto chroma = [&](std::size_t column) {
                auto at = (source_size.height + sy / 2) * pitch + column;
                return column < pitch && at < bytes.size() ? bytes[at] - 128 : 0;
            };
            int c = bytes[sy * pitch + sx] - 16, d = chroma(sx & ~1), e = chroma(sx | 1);
            auto* pixel = &out[(y * size.width + x) * 4];
            // In the order blue, green, red. White has c = 235 - 16 = 219, and (298 * 219 + 128)
            // >> 8 = 255.
            for (int sum : {298 * c + 541 * d, 298 * c - 55 * d - 136 * e, 298 * c + 459 * e})
                *pixel++ = std::clamp((sum + 128) >> 8, 0, 255);
        });
        return out;
    }
};

TEST(Yuv, GivesTheStandardValuesOfThePrimaries) {
    // Pure red gives luma ((47 * 255 + 128) >> 8) + 16 = 63, or 3F. The alpha byte varies, and
    // must not matter.
    for (auto [bgra, nv12] : {std::pair{"000000FF", "10101010 8080"},
                              {"FFFFFF00", "EBEBEBEB 7F80"},
                              {"0000FFFF", "3F3F3F3F 66F0"},
                              {"00FF00FF", "ACACACAC 291A"},
                              {"FF0000FF", "20202020 F076"}}) {
        Conversion doubling{hex(bgra), {1, 1}, 4, {0, 0, 1, 1}, {2, 2}, {0, 0, 2, 2}};
        EXPECT_EQ(doubling.run(yuv::bgra_to_nv12), hex(nv12)) << bgra;
    }
    Conversion black_and_white{hex("10EB 10EB 8080"), {2, 2}, 2, {0, 0, 2, 2}, {2, 1}, {0, 0, 2, 1}};
    EXPECT_EQ(black_and_white.run(yuv::nv12_to_bgra), hex("000000FF FFFFFFFF"));
}

// The vector routines work in 16 bits, where an overflow would spoil only a few colours.
TEST(Yuv, IsExactForEveryColour) {
    constexpr Size size{512, 512};
    Conversion to_nv12{Bytes(512 * 512 * 4), size, 512 * 4, whole(size), size, whole(size)};
    Conversion to_bgra{Bytes(512 * 512 * 3 / 2), size, 512, whole(size), size, whole(size)};
    for (int third = 0; third < 256; third += 4) {
        for (std::size_t i = 0; i < 512 * 512; ++i) {
            // `first` follows the column and `second` the row, both in steps of two pixels, so
            // each 2x2 block has one colour and averaging loses nothing. `corner` numbers the
            // block's pixels from 0 to 3.
            std::uint8_t first = i % 512 / 2, second = i / 1024, corner = i % 2 + i / 512 % 2 * 2;
            // Blue and green take all 256 x 256 pairs in each round. Red takes 64 values, and
            // third / 64 stretches them to reach 255, as 252 + 3.
            std::ranges::copy(std::array<std::uint8_t, 3>{first, second, std::uint8_t(third + third / 64)},
                              &to_nv12.bytes[i * 4]);
            // With the corner added, the 64 rounds cover every luma value with every chroma pair.
            to_bgra.bytes[i] = third + corner;
            to_bgra.bytes[512 * (512 + second) + i % 512] = i % 2 ? second : first;
        }
        // Not ASSERT_EQ, which would print both large buffers on a failure.
        ASSERT_TRUE(to_nv12.run(yuv::bgra_to_nv12) == to_nv12.expected_nv12()) << third;
        ASSERT_TRUE(to_bgra.run(yuv::nv12_to_bgra) == to_bgra.expected_bgra()) << third;
    }
}

TEST(Yuv, IsExactAndInBoundsForAnySizePitchAndRectangle) {
    auto seed = std::random_device()();
    // A failure shows the seed, with which the same rounds can be run again.
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto below = [&](std::uint32_t limit) { return std::uint32_t(random() % limit); };
    auto any_rect = [&](Size size) {
        auto edge = [&](std::uint32_t limit) {
            // Mostly from 3 before the start to 2 past the limit; one time in twenty an extreme,
            // to provoke overflows.
            return below(20) ? int(below(limit + 6)) - 3 : below(2) ? INT32_MIN : INT32_MAX;
        };
        auto [left, right] = std::minmax({edge(size.width), edge(size.width)});
        // Left and right are in order, but top and bottom may be reversed, which must show
        // nothing.
        return below(3) ? Rect{left, edge(size.height / 2), right, edge(size.height * 2)} : whole(size);
    };
    for (int round = 0; round < 3000; ++round) {
        // The source has at least one pixel, while the target may have no width or no height. Half
        // the rounds keep the source's size, and a third reuse its rectangle.
        Size source{below(100) + 1, below(9) + 1}, size = below(2) ? source : Size{below(100), below(9)};
        auto from = any_rect(source), to = below(3) ? any_rect(size) : from;
        auto pitch = source.width + below(3);
        // The last row ends with its last pixel, without the padding that the pitch gives the
        // others.
        Conversion to_nv12{
            noise((pitch * (source.height - 1) + source.width) * 4, random()), source, pitch * 4, from, size, to};
        Conversion to_bgra{noise(pitch * (source.height + source.height / 2), random()), source, pitch, from, size, to};
        ASSERT_EQ(to_nv12.run(yuv::bgra_to_nv12), to_nv12.expected_nv12()) << round;
        ASSERT_EQ(to_bgra.run(yuv::nv12_to_bgra), to_bgra.expected_bgra()) << round;
    }
}

TEST(Yuv, ASourceThatLacksPixelsShowsNothing) {
    // The two luma rows alone would need 8 bytes. One byte too few makes the whole picture black,
    // at its full size.
    Conversion conversion{noise(7), {4, 2}, 4, {0, 0, 4, 2}, {2, 2}, {0, 0, 2, 2}};
    EXPECT_EQ(conversion.run(yuv::bgra_to_nv12), hex("10101010 8080"));
    EXPECT_EQ(conversion.run(yuv::nv12_to_bgra), hex("000000FF 000000FF 000000FF 000000FF"));
}

} // namespace
} // namespace qn::test
