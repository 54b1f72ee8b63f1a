#include "client/src/yuv_rows.h"

#include <algorithm>

#include <immintrin.h>

namespace qn::yuv {

namespace {

std::uint8_t luma_of(const std::uint8_t* bgra) {
    return ((47 * bgra[2] + 157 * bgra[1] + 16 * bgra[0] + 128) >> 8) + 16;
}

void convert_portably(RowsToNv12 rows, std::size_t x, std::size_t width) {
    for (; x < width; x += 2) {
        const auto *upper = rows.upper + 4 * x, *lower = rows.lower + 4 * x;
        auto mean = [&](int channel) {
            return (upper[channel] + upper[channel + 4] + lower[channel] + lower[channel + 4]) / 4;
        };
        int b = mean(0), g = mean(1), r = mean(2);
        // These stay between 15 and 240, so they need no clamp.
        rows.chroma[x] = ((-26 * r - 87 * g + 112 * b + 128) >> 8) + 128;
        rows.chroma[x + 1] = ((112 * r - 102 * g - 10 * b + 128) >> 8) + 128;
        for (std::size_t i : {0, 1}) {
            rows.upper_luma[x + i] = luma_of(upper + 4 * i);
            rows.lower_luma[x + i] = luma_of(lower + 4 * i);
        }
    }
}

void convert_portably(RowToBgra row, std::size_t x, std::size_t width) {
    auto channel = [](int sum) { return std::clamp((sum + 128) >> 8, 0, 255); };
    for (; x < width; x += 2) {
        int d = row.chroma[x] - 128, e = row.chroma[x + 1] - 128;
        for (std::size_t i : {x, x + 1}) {
            int c = row.luma[i] - 16;
            row.pixels[4 * i] = channel(298 * c + 541 * d);
            row.pixels[4 * i + 1] = channel(298 * c - 55 * d - 136 * e);
            row.pixels[4 * i + 2] = channel(298 * c + 459 * e);
            row.pixels[4 * i + 3] = 255;
        }
    }
}

#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)

constexpr std::size_t avx2_pixels = 32;

using Words = std::int16_t __attribute__((vector_size(32)));

__m256i load(const std::uint8_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

void store(std::uint8_t* to, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
}

__m256i in_each_half(__m128i bytes) {
    return _mm256_broadcastsi128_si256(bytes);
}

__m256i weights(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return _mm256_set1_epi32(b | g << 8 | r << 16);
}

/// Packing works in each half of a register apart, which leaves groups of four bytes in alternate halves.
__m256i merge_halves(__m256i packed) {
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

/// The opposite, ahead of unpacking.
__m256i deal_to_halves(__m256i bytes) {
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

/// A word for each of 16 pixels.
__m256i luma_words(const std::uint8_t* pixels) {
    // One factor must be a signed byte, and 157 is none. So the pixels are centred on 0, which `bias` makes up for.
    auto weigh = [](__m256i bgra) { return _mm256_maddubs_epi16(weights(16, 157, 47), bgra ^ _mm256_set1_epi8(-128)); };
    constexpr std::int16_t bias = (16 + 157 + 47) * 128 + 128 + (16 << 8);
    auto sums = _mm256_hadd_epi16(weigh(load(pixels)), weigh(load(pixels + 32)));
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(bias)), 8);
}

/// The mean B, G, R and A of each of 4 blocks, as words.
__m256i block_means(const std::uint8_t* upper, const std::uint8_t* lower) {
    auto add_neighbours = [](__m256i bgra) {
        auto side_by_side = in_each_half(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
        return _mm256_maddubs_epi16(_mm256_shuffle_epi8(bgra, side_by_side), _mm256_set1_epi8(1));
    };
    return _mm256_srli_epi16(_mm256_add_epi16(add_neighbours(load(upper)), add_neighbours(load(lower))), 2);
}

/// The U and V of each of 8 blocks, as words.
__m256i chroma_words(const std::uint8_t* upper, const std::uint8_t* lower) {
    auto means = _mm256_packus_epi16(block_means(upper, lower), block_means(upper + 32, lower + 32));
    auto u = _mm256_maddubs_epi16(means, weights(112, -87, -26));
    auto v = _mm256_maddubs_epi16(means, weights(-10, -102, 112));
    auto sums = _mm256_blend_epi16(_mm256_add_epi16(u, _mm256_srli_epi32(u, 16)),
                                   _mm256_add_epi16(v, _mm256_slli_epi32(v, 16)), 0b1010'1010);
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(128 - (128 << 8))), 8);
}

/// Says how many pixels it converted.
std::size_t convert_with_avx2(RowsToNv12 rows, std::size_t width) {
    auto pack = [](__m256i first, __m256i second) { return merge_halves(_mm256_packus_epi16(first, second)); };
    std::size_t x = 0;
    for (; x + avx2_pixels <= width; x += avx2_pixels) {
        const auto *upper = rows.upper + 4 * x, *lower = rows.lower + 4 * x;
        auto upper_luma = pack(luma_words(upper), luma_words(upper + 64));
        auto lower_luma = pack(luma_words(lower), luma_words(lower + 64));
        store(rows.chroma + x, pack(chroma_words(upper, lower), chroma_words(upper + 64, lower + 64)));
        store(rows.upper_luma + x, upper_luma);
        store(rows.lower_luma + x, lower_luma);
    }
    return x;
}

Words add_saturating(Words a, Words b) {
    return Words(_mm256_adds_epi16(__m256i(a), __m256i(b)));
}

/// One channel of 32 pixels, from the halved sums of the even and of the odd pixels.
__m256i channel_bytes(Words even, Words odd) {
    auto in_turn = in_each_half(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    return _mm256_shuffle_epi8(_mm256_packus_epi16(__m256i(even >> 7), __m256i(odd >> 7)), in_turn);
}

void store_pixels(std::uint8_t* to, __m256i b, __m256i g, __m256i r) {
    auto a = _mm256_set1_epi8(-1);
    auto bg_low = _mm256_unpacklo_epi8(b, g), bg_high = _mm256_unpackhi_epi8(b, g);
    auto ra_low = _mm256_unpacklo_epi8(r, a), ra_high = _mm256_unpackhi_epi8(r, a);
    store(to, _mm256_unpacklo_epi16(bg_low, ra_low));
    store(to + 32, _mm256_unpackhi_epi16(bg_low, ra_low));
    store(to + 64, _mm256_unpacklo_epi16(bg_high, ra_high));
    store(to + 96, _mm256_unpackhi_epi16(bg_high, ra_high));
}

// The sums need 18 bits. But 298 is even, so each can be halved without changing its result, and then it overflows
// a word just where the result is clamped to 255 anyway. `shift` moves from the luma term to the chroma term, so
// that each of them fits a word.
std::size_t convert_with_avx2(RowToBgra row, std::size_t width) {
    constexpr std::int16_t shift = 149 * (255 - 16) - INT16_MAX, bias = 128 / 2 + shift;
    std::size_t x = 0;
    for (; x + avx2_pixels <= width; x += avx2_pixels) {
        auto luma = Words(deal_to_halves(load(row.luma + x)));
        auto chroma = Words(deal_to_halves(load(row.chroma + x)));
        Words even = 149 * ((luma & 255) - 128) + (149 * (128 - 16) - shift);
        Words odd = 149 * ((luma >> 8 & 255) - 128) + (149 * (128 - 16) - shift);
        Words d = (chroma & 255) - 128, e = (chroma >> 8 & 255) - 128;
        // Half of 541 D is too much for a word, and goes in two steps.
        Words b_most = 256 * d, b_rest = (29 * d >> 1) + bias;
        Words g = ((-55 * d - 136 * e) >> 1) + bias;
        Words r = 229 * e + (e >> 1) + bias;
        store_pixels(row.pixels + 4 * x,
                     channel_bytes(add_saturating(add_saturating(even, b_most), b_rest),
                                   add_saturating(add_saturating(odd, b_most), b_rest)),
                     channel_bytes(add_saturating(even, g), add_saturating(odd, g)),
                     channel_bytes(add_saturating(even, r), add_saturating(odd, r)));
    }
    return x;
}

#pragma clang attribute pop

bool has_avx2() {
    static const bool found = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return found;
}

} // namespace

void run_to_nv12(RowsToNv12 rows, std::size_t width) {
    convert_portably(rows, has_avx2() ? convert_with_avx2(rows, width) : 0, width);
}

void run_to_bgra(RowToBgra row, std::size_t width) {
    convert_portably(row, has_avx2() ? convert_with_avx2(row, width) : 0, width);
}

} // namespace qn::yuv
