/*
 * Checks the change between H.264 streams with start codes and units with four-byte lengths, in
 * both directions, on ordinary and on broken input.
 */
#include "client/src/h264.h"

#include "tests/support/helpers.h"

namespace qn::test {
namespace {

TEST(H264, SplitsAStreamIntoParameterSetsAndUnitsWithLengths) {
    struct Case {
        std::string_view stream;
        h264::Split split;
    };
    // The low five bits of a unit's first byte give its type: 67 and 27 are type 7, 68 and 28 type
    // 8, both parameter sets. The delimiter 09 is dropped, as are bytes before the first start
    // code and zeros after a unit.
    for (const auto& [stream, split] : {
             Case{"00000001 67AA 00000001 68BB 00000001 65CCDD",
                  {{hex("67AA"), hex("68BB")}, hex("00000003 65CCDD"), true}},
             Case{"FF01 000001 41AA 0000 00000001 06 01 0001 000001", {{}, hex("00000002 41AA 00000004 06010001")}},
             Case{"000001 09F0 000001 27 000001 28", {{hex("27"), hex("28")}}},
             Case{"000001 000001 00 000001 01 0000", {{}, hex("00000001 01")}},
             Case{"65 0001 000002 0000", {}},
             Case{"", {}},
         })
        EXPECT_EQ(h264::split_annexb(hex(stream)), split) << stream;
}

TEST(H264, JoiningUndoesSplitting) {
    auto stream = hex("00000001 6742 00000001 68CE 00000001 65");
    // Four-byte start codes throughout, as joining writes no others. The last unit has 1 + 299 =
    // 300 bytes, or 0x012C, which shows the length's byte order.
    stream.resize(stream.size() + 299, 0x77);
    auto split = h264::split_annexb(stream);
    EXPECT_EQ(to_bytes(ByteView(split.data).first(5)), hex("0000012C 65"));
    EXPECT_EQ(h264::join_annexb(split.parameter_sets, split.data), stream);
}

TEST(H264, JoiningTrustsNoLength) {
    // A length beyond the end takes what is left, a zero length gives an empty unit, and a tail
    // too short for a length is dropped.
    for (auto [data, stream] : {std::pair{"FFFFFFFF 41AA", "00000001 41AA"},
                                {"00000001 41 000000", "00000001 41"},
                                {"00000000 00000009", "00000001 00000001"},
                                {"0000", ""}})
        EXPECT_EQ(h264::join_annexb({}, hex(data)), hex(stream)) << data;
}

} // namespace
} // namespace qn::test
