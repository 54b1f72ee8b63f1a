#include "client/src/audio/encoder.h"
#include "client/src/audio/player.h"
#include "tests/audio/tone.h"

namespace qn::test {
namespace {

using namespace audio;

constexpr std::size_t packet_samples = 1920;

struct Codec : testing::Test {
    Channel<HostToViewer> queue = make_channel<HostToViewer>(32);
    AudioEncoder encoder = must(AudioEncoder::create(queue.tx));

    std::vector<HostToViewer::AudioPacket> encode(std::span<const float> samples, std::uint32_t rate = 48000,
                                                  std::size_t channels = 2) {
        encoder.push(samples, rate, channels);
        std::vector<HostToViewer::AudioPacket> packets;
        while (auto message = queue.rx.try_recv())
            packets.push_back(std::get<HostToViewer::AudioPacket>(std::move(message->value)));
        return packets;
    }
};

TEST_F(Codec, MakesAPacketOfEvery20MsAlsoAcrossAChangeOfFormat) {
    EXPECT_EQ(encode(Samples(packet_samples - 2)).size(), 0);
    EXPECT_EQ(encode(Samples(1), 44100, 1).at(0).seq, 0);
    EXPECT_EQ(encode(Samples(packet_samples - 2)).size(), 0);
    EXPECT_EQ(encode(Samples(packet_samples + 2)).size(), 2);
}

TEST_F(Codec, PacketsThatFindNoRoomLeaveAGapInTheNumbers) {
    auto packets = encode(Samples(35 * packet_samples));
    EXPECT_EQ(packets.size(), 32);
    EXPECT_EQ(packets.back().seq, 31);
    EXPECT_EQ(encode(Samples(packet_samples)).at(0).seq, 35);
}

TEST_F(Codec, KeepsPitchLevelAndSidesAt96Kilobits) {
    constexpr Tone left{440, 0.5}, right{1000, 0.25};
    auto second = synthesize({left, right}, 44100, 44100);
    auto player = must(AudioPlayer::create());
    std::size_t bytes = 0;
    Samples heard;
    // Played as it comes, as by a device, and heard once the encoder has settled.
    for (std::span rest(second); !rest.empty(); rest = rest.subspan(200)) {
        for (const auto& [seq, data] : encode(rest.first(200), 44100)) {
            player.receive_packet(seq, data);
            bytes += data.size();
            heard.resize(heard.size() + packet_samples);
            player.buffer()->take(std::span(heard).last(packet_samples));
        }
    }
    EXPECT_NEAR(bytes * 8, 96000, 10000);
    auto settled = std::span(heard).last(48000);
    EXPECT_TRUE(sounds_like(measure(settled, 48000, 2, 0), left));
    EXPECT_TRUE(sounds_like(measure(settled, 48000, 2, 1), right));
}

TEST_F(Codec, ConcealsUpToThreeMissingPackets) {
    auto packet = encode(synthesize({{440, 0.5}}, 48000, 960), 48000, 1).at(0).data;
    struct Case {
        std::vector<std::uint32_t> numbers;
        std::size_t concealed;
    };
    for (const auto& [numbers, concealed] :
         {Case{{2}, 0}, Case{{10, 12}, 1}, Case{{10, 14}, 3}, Case{{10, 15}, 0}, Case{{10, 10}, 0},
          Case{{10, 9, 10}, 0}, Case{{10, 9, 11}, 1}, Case{{UINT32_MAX, 0}, 0}, Case{{UINT32_MAX - 1, 0}, 1}}) {
        auto player = must(AudioPlayer::create());
        for (auto seq : numbers)
            player.receive_packet(seq, packet);
        EXPECT_EQ(player.buffer()->size(), (numbers.size() + concealed) * packet_samples)
            << testing::PrintToString(numbers);
    }
}

// Sound that would be trimmed away as soon as it is decoded is not decoded: the packet first, and then as much of
// what is missing before it as still fits.
TEST_F(Codec, DecodesNoMoreThanTheBufferCanStillTake) {
    auto packet = encode(Samples(packet_samples)).at(0).data;
    struct Case {
        std::size_t queued;
        std::uint32_t missing;
        std::size_t decoded_packets;
    };
    for (auto [queued, missing, decoded_packets] :
         {Case{packet_samples, 3, 4}, Case{20000, 3, 2}, Case{22000, 3, 1}, Case{23000, 0, 0}}) {
        auto player = must(AudioPlayer::create());
        player.receive_packet(0, packet);
        player.buffer()->push(Samples(queued - packet_samples));
        player.receive_packet(missing + 1, packet);
        EXPECT_EQ(player.buffer()->size(), queued + decoded_packets * packet_samples) << queued;
    }
}

TEST_F(Codec, APacketThatDoesNotDecodeIsDroppedButCounts) {
    auto player = must(AudioPlayer::create());
    auto packet = encode(Samples(packet_samples)).at(0).data;
    player.receive_packet(0, packet);
    player.receive_packet(1, hex("FF FF"));
    player.receive_packet(2, packet);
    EXPECT_EQ(player.buffer()->size(), 2 * packet_samples);
}

} // namespace
} // namespace qn::test
