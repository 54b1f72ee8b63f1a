// A host whose sound packets ask for far more sound than plays: the viewer decodes only what its buffer can take,
// and the session goes on.
#include <iostream>

#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

std::atomic<std::uint64_t> decoded_frames = 0;

// 250 ms at 48 kHz, what the playback buffer holds before it trims.
constexpr std::uint64_t buffer_frames = 12000;

constexpr std::uint32_t hostile_packets = 1000;

} // namespace
} // namespace qn::test

struct OpusDecoder;

extern "C" int __real_opus_decode_float(OpusDecoder*, const unsigned char*, std::int32_t, float*, int, int);

extern "C" int __wrap_opus_decode_float(OpusDecoder* decoder, const unsigned char* data, std::int32_t size, float* pcm,
                                        int frame_size, int decode_fec) {
    auto frames = __real_opus_decode_float(decoder, data, size, pcm, frame_size, decode_fec);
    if (frames > 0)
        qn::test::decoded_frames += static_cast<std::uint64_t>(frames);
    return frames;
}

namespace qn::test {
namespace {

// With no device nothing plays, so the buffer takes 250 ms and no more. Each packet is two bytes that ask for six
// lost frames of 20 ms, and three numbers are missing before it, so decoding it whole would make 180 ms.
TEST(HostSound, CostsTheViewerNoMoreDecodingThanItsBufferTakes) {
    EnvironmentVariable to_nowhere("QN_NULL_AUDIO", "");
    Scene scene;
    ScriptedHost peer(scene);
    peer.open();
    peer.send({HostToViewer::AudioAllowed{}});
    ASSERT_TRUE(eventually([&] { return scene.viewer->can_play_audio(); }));
    scene.viewer->set_audio(true);
    EXPECT_TRUE(peer.expect<ViewerToHost::SetAudio>().on);

    auto before = decoded_frames.load();
    for (std::uint32_t packet = 0; packet < hostile_packets; ++packet)
        peer.send({HostToViewer::AudioPacket{packet * 4, hex("FF 06")}});
    peer.send({HostToViewer::Clipboard{"after the sound"}});
    EXPECT_EQ(scene.viewer_app->clipboard.take(), "after the sound");
    EXPECT_EQ(scene.viewer->audio_packets_received(), hostile_packets);
    auto decoded = decoded_frames - before;
    EXPECT_LE(decoded, buffer_frames);
    std::cout << hostile_packets << " packets had " << decoded / 48 << " ms of sound decoded\n";
}

} // namespace
} // namespace qn::test
