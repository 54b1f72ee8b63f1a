#include "proto/src/framing.h"
#include "tests/proto/allocation_peak.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

// The largest body that a peer can seal.
constexpr std::size_t largest_body = proto::framing::MAX_FRAME_LEN - SessionCipher::tag_size;

Bytes varint(std::uint64_t value) {
    return proto::encode(value);
}

// `head`, a count, and then as many `element`s as the rest of a largest body holds, before `tail`.
Bytes filled_list(Bytes head, Bytes element, Bytes tail) {
    auto count = (largest_body - head.size() - tail.size() - 4) / element.size();
    auto body = head;
    append(body, varint(count));
    for (std::size_t i = 0; i < count; ++i)
        append(body, element);
    append(body, tail);
    return body;
}

// Each empty parameter set is one byte on the wire and a vector in memory.
Bytes frame_of_empty_parameter_sets() {
    return filled_list(hex("01 00 00 01 01 01"), {0x00}, hex("00 00"));
}

// Each entry with no name, no size and no time is four bytes on the wire, and a string and three numbers in memory.
Bytes listing_of_empty_entries() {
    return filled_list(hex("0D 00 00"), hex("00 00 00 00"), hex("00"));
}

Bytes largest_frame() {
    VideoFrame frame{.keyframe = true, .codec = VideoCodec::H264, .parameter_sets = {Bytes(20, 0x67)}};
    frame.data.resize(largest_body - proto::encoded_size(HostToViewer{HostToViewer::Frame{frame}}) - 3);
    return proto::encode(HostToViewer{HostToViewer::Frame{std::move(frame)}});
}

// Our host's largest listing, of short names whose times are unknown: little on the wire for what it holds.
Bytes largest_listing() {
    HostToViewer::DirListing listing;
    for (int i = 0; i < 5000; ++i)
        listing.entries.push_back({fmt::format("{}", i), true, 0, 0});
    return proto::encode(HostToViewer{std::move(listing)});
}

TEST(DecodingMemory, StaysWithinFourTimesTheMessageOrAMebibyte) {
    struct Case {
        const char* name;
        Bytes body;
        bool taken;
    };
    for (const auto& [name, body, taken] : {
             Case{"frame of empty parameter sets", frame_of_empty_parameter_sets(), false},
             Case{"listing of empty entries", listing_of_empty_entries(), false},
             Case{"largest frame", largest_frame(), true},
             Case{"largest listing", largest_listing(), true},
         }) {
        ASSERT_LE(body.size(), largest_body) << name;
        bool decoded = false;
        auto peak = allocation_peak([&] { decoded = proto::decode<HostToViewer>(body).has_value(); });
        EXPECT_EQ(decoded, taken) << name;
        EXPECT_LE(peak, std::max<std::size_t>(1 << 20, 4 * body.size())) << name;
        if (taken) // or the count would miss allocations
            EXPECT_GE(peak, body.size() / 2) << name;
    }
}

} // namespace
} // namespace qn::test
