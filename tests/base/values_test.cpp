/*
 * Feeds fixed inputs to UTF-8 checking and repair, Unicode trimming, saturating number conversion
 * and address lookup, and compares the results with known answers.
 */
#include <algorithm>
#include <cmath>

#include "base/src/address.h"
#include "base/src/text.h"
#include "base/src/utility.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

TEST(Utf8, FindsTheFirstFaultySequence) {
    struct Case {
        std::string_view bytes;
        std::size_t index, length;
    };
    // A length of 0 goes with input that ends inside a sequence, as `61 C3` does. In `C3 B1 F0 9F
    // 98 41` the fault starts at index 2, after a sound two-byte character, and spans 3 bytes
    // because 41 cannot continue it.
    for (auto [bytes, index, length] :
         {Case{"C3 28", 0, 1}, Case{"61 C3", 1, 0}, Case{"C0 80", 0, 1}, Case{"ED A0 80", 0, 1}, Case{"E0 9F 80", 0, 1},
          Case{"F4 90 80 80", 0, 1}, Case{"C3 B1 F0 9F 98 41", 2, 3}, Case{"F0 9F 98", 0, 0}}) {
        auto error = find_utf8_error(text_of(hex(bytes)));
        ASSERT_TRUE(error) << bytes;
        EXPECT_EQ(std::pair(error->index, error->length), std::pair(index, length)) << bytes;
    }
    EXPECT_FALSE(find_utf8_error("año 😀 \U0010FFFF"));
    // The cut-off pair E2 82 becomes one replacement character, not two.
    EXPECT_EQ(to_valid_utf8("a\xFFz\xE2\x82"), "a\uFFFDz\uFFFD");
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\u3000\t a ñ\u00A0\n"), "a ñ");
    EXPECT_TRUE(is_blank("\u2003 "));
    // U+200B is invisible but has no White_Space property in Unicode.
    EXPECT_FALSE(is_blank("\u200B"));
}

TEST(Saturate, StopsAtTheEnds) {
    EXPECT_EQ(saturate<std::int32_t>(3e9F), INT32_MAX);
    EXPECT_EQ(saturate<std::int32_t>(-INFINITY), INT32_MIN);
    EXPECT_EQ(saturate<std::int32_t>(-1.9), -1);
    // NaN has no nearest end, so it gets a fixed result.
    EXPECT_EQ(saturate<std::int32_t>(NAN), 0);
    EXPECT_EQ(saturate<std::uint8_t>(-4.0), 0);
}

TEST(Resolve, TakesLiteralsAndNames) {
    EXPECT_EQ(format_as(must(block_on(resolve("::1", 9))).at(0)), "[::1]:9");
    auto found = must(block_on(resolve("localhost", 9)));
    EXPECT_NE(std::ranges::find(found, SocketAddress{localhost, 9}), found.end());
    EXPECT_FALSE(block_on(resolve("", 9)));
}

} // namespace
} // namespace qn::test
