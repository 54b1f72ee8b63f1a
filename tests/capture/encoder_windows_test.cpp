/*
 * Drives the H.264 encoder wrapper against scripted transforms and compares the calls they
 * recorded, the log lines and the frames that come out. A test changes the hardware or software
 * script, opens an encoder through the fixture, encodes the one shared picture and then reads the
 * script back. Opening and encoding run the fake, which uses the same locked script, so a guard
 * held in a variable is let go before either call.
 */
#include "base/src/clock.h"
#include "tests/capture/fake_encoder.h"

namespace qn::test {
namespace {

using namespace win;
using encoder::EncodedFrame;
using Frames = std::vector<EncodedFrame>;

// Media Foundation counts in units of 100 ns, so the transform sees this as 12'345'670.
constexpr std::uint64_t picture_time_us = 1'234'567;

// Parameter sets are held apart, without start codes. The slice has a four-byte big-endian length
// in place of its start code: 00000002, then the two bytes 65 01.
const EncodedFrame keyframe{{hex("67AA"), hex("68BB")}, hex("00000002 6501"), true, picture_time_us};

EncodedFrame slice(std::string_view unit, std::uint64_t capture_us = picture_time_us) {
    return {{}, hex(fmt::format("00000002 {}", unit)), false, capture_us};
}

class Encoder : public testing::Test {
protected:
    // A width at which the rows of a mapped texture are padded.
    static constexpr encoder::Settings settings{.width = 50, .height = 20, .fps = 60, .bitrate = 5'000'000};

    // The encoder goes first because it still calls into the fakes. Only when both are gone can
    // the count of live fakes show a reference that was never released.
    ~Encoder() override {
        opened.reset();
        fakes.reset();
        EXPECT_EQ(testkit::live_fakes, 0);
    }

    // The new encoder is opened before `emplace` destroys the former one, so for a moment both may
    // exist on the same script. The calls recorded while opening are taken out, and a later
    // `take_calls` starts from an empty list.
    Calls open(bool prefer_hardware = true) {
        opened.emplace(encoder::Encoder::open(d3d, settings, prefer_hardware).value());
        return take_calls();
    }

    WinResult<Frames> encode(bool force_keyframe = false, std::uint32_t bitrate = settings.bitrate) {
        return opened->encode(picture, picture_time_us, force_keyframe, bitrate);
    }

    Locked<EncoderScript>::Guard hardware() { return fakes->hardware.lock(); }
    Locked<EncoderScript>::Guard software() { return fakes->software.lock(); }
    Calls take_calls() { return std::exchange((opened->hardware() ? hardware() : software())->calls, {}); }

    std::optional<FakeEncoders> fakes{std::in_place, 3};
    d3d::Device d3d = d3d::create_device_on_adapter(nullptr).value();
    d3d::Texture picture = d3d::create_gpu_texture(d3d, settings.width, settings.height, DXGI_FORMAT_NV12).value();
    std::optional<encoder::Encoder> opened;
    LogCapture log;
};

// Of the three listed encoders the first fails to activate and the second works, so the count
// stops at 2 and the third is left alone.
TEST_F(Encoder, TheFirstHardwareOneThatActivatesIsSetUpForLowLatency) {
    EXPECT_EQ(open(),
              (Calls{"message 2", "set low latency true", "set rate control 0", "set bitrate 5000000", "set GOP 36000",
                     "set B pictures 0", "output type H264 50x20 60/1 bitrate 5000000 profile 77",
                     "input type NV12 50x20 60/1", "message 10000000", "message 10000003"}));
    EXPECT_EQ(log.lines.take(),
              "qn_client::win::encoder: H.264 encoder ready hardware=true is_async=true width=50 height=20");
    EXPECT_EQ(fakes->activations, 2);
    for (const auto& activation : fakes->listed)
        EXPECT_EQ(testkit::reference_count(activation.get()), 1u);

    EXPECT_EQ(encode().value(), Frames{keyframe});
    auto input = hardware()->inputs.at(0);
    // One frame at 60 fps lasts 10'000'000 / 60 units, cut down to 166'666.
    EXPECT_EQ(std::tuple(input.texture, input.time, input.duration), std::tuple(picture.get(), 12'345'670, 166'666));
    // NV12 takes one and a half bytes a pixel, here 1500; padded rows may make the buffer longer.
    EXPECT_GE(input.length, 50u * 20 * 3 / 2);
    // The fixture's own reference is the one that remains once the encoder has let go of the input
    // sample.
    EXPECT_TRUE(eventually([&] { return testkit::reference_count(picture.get()) == 1; }));
}

// The card on the other adapter is listed first, yet one activation is enough: it is passed over
// without being activated.
TEST_F(Encoder, OfTwoGraphicsCardsTheOneThatCapturesEncodes) {
    fakes.reset();
    fakes.emplace(std::vector{LUID{.LowPart = 0x51, .HighPart = 7}, FakeEncoders::capture_adapter()});
    open();
    EXPECT_TRUE(opened->hardware());
    EXPECT_EQ(fakes->activations, 1);
    EXPECT_EQ(log.lines.take(),
              "qn_client::win::encoder: H.264 encoder ready hardware=true is_async=true width=50 height=20");
}

TEST_F(Encoder, AHardwareOneThatRefusesAStepGivesWayToSoftware) {
    // The first listed encoder never activates and the second refuses the step, which makes 2
    // activations. The third is not tried before software is. The calls that `open` returns are
    // then those of the software script, which starts with a codec property because it is sent no
    // device.
    for (auto step : {"message 2", "output type", "input type", "message 10000000", "message 10000003"}) {
        hardware()->failing_call = step;
        fakes->activations = 0;
        EXPECT_EQ(open().front(), "set low latency true") << step;
        EXPECT_EQ(log.lines.take(), "qn_client::win::encoder: hardware H.264 encoder unavailable error=" +
                                        WindowsError(E_ACCESSDENIED).text());
        EXPECT_TRUE(log.lines.take().contains("ready hardware=false is_async=false"));
        EXPECT_EQ(fakes->activations, 2);
    }
    // With the last hardware step still failing as well, no encoder is left and the error reaches
    // the caller.
    software()->failing_call = "input type";
    EXPECT_EQ(encoder::Encoder::open(d3d, settings, true).error().code(), E_ACCESSDENIED);
}

// Only a transform that says it is Direct3D-aware may be sent the device.
TEST_F(Encoder, AHardwareOneThatIsNotDirect3DAwareIsPassedOver) {
    // The first listed encoder fails to activate in both cases. With one unaware transform the
    // third encoder is used; with two, hardware runs out and software takes over. Either way all
    // three are activated.
    for (auto [unaware, on_hardware] : {std::pair{1, true}, {2, false}}) {
        hardware()->unaware = unaware;
        fakes->activations = 0;
        open();
        EXPECT_EQ(log.lines.take(), fmt::format("qn_client::win::encoder: H.264 encoder ready hardware={0} "
                                                "is_async={0} width=50 height=20",
                                                on_hardware));
        EXPECT_EQ(fakes->activations, 3);
    }
}

TEST_F(Encoder, TheSoftwareOneGetsThePixelsWithoutPadding) {
    // 50 * 30 is the NV12 size of a 50x20 picture: 20 rows of luma and 10 of interleaved chroma.
    auto pixels = noise(50 * 30);
    d3d.context->UpdateSubresource(picture.get(), 0, nullptr, pixels.data(), 50, 0);
    open(false);
    EXPECT_EQ(fakes->activations, 0);
    EXPECT_EQ(encode().value(), Frames{keyframe});
    EXPECT_EQ(software()->inputs.at(0).pixels, pixels);

    // The prefix also matches "input type", but that call was made while opening, so here it is
    // the picture itself that is refused.
    software()->failing_call = "input";
    EXPECT_EQ(encode().error().code(), E_ACCESSDENIED);
}

TEST_F(Encoder, ABitrateIsSetOnceAndCodecPropertiesAreOptional) {
    hardware()->failing_call = "set";
    open();
    // The first picture keeps the opening bitrate and sets nothing, the second changes it to 700
    // and asks for a keyframe, and the third repeats 700 without another call. The refusal of each
    // "set" does not stop the encoding.
    for (auto [force_keyframe, bitrate] : {std::pair{false, settings.bitrate}, {true, 700}, {false, 700}})
        EXPECT_TRUE(encode(force_keyframe, bitrate));
    EXPECT_EQ(take_calls(), (Calls{"input", "set bitrate 700", "set keyframe 1", "input", "input"}));

    software()->has_codec_api = false;
    EXPECT_TRUE(open(false).front().starts_with("output type"));
    EXPECT_TRUE(encode(true, 700));
    EXPECT_EQ(take_calls(), Calls{"input"});
}

TEST_F(Encoder, AKeyframeWithoutParameterSetsGetsTheLatestOnes) {
    // The first two answers hold no slice and so give no frame, but the sets of the second, 67AA
    // and 68BB, replace those of the first. The 09 unit is an access unit delimiter and does not
    // appear in the result.
    software()->answers = {{hex("000001 67EE 000001 68FF")},
                           {hex("000001 09F0 000001 67AA 000001 68BB")},
                           {hex("000001 4107"), hex("000001 6501")}};
    open(false);
    EXPECT_EQ(encode().value(), Frames{});
    EXPECT_EQ(encode().value(), Frames{});
    EXPECT_EQ(encode().value(), (Frames{slice("4107"), keyframe}));
}

TEST_F(Encoder, ParameterSetsThatTheStreamLacksComeFromTheOutputType) {
    for (bool on_hardware : {true, false}) {
        (on_hardware ? hardware() : software())->sequence_header = hex("00000001 67AA 00000001 68BB");
        open(on_hardware);
        EXPECT_EQ(encode().value(), Frames{keyframe}) << on_hardware;
    }
}

// An asynchronous one does not announce again the output that the change held back.
TEST_F(Encoder, AStreamChangeRenewsTheOutputTypeAndWhoProvidesTheSamples) {
    for (bool on_hardware : {true, false}) {
        open(on_hardware);
        {
            auto script = on_hardware ? hardware() : software();
            script->answers = {{EncoderScript::stream_change, hex("000001 4107")}};
            // Flipping who provides the samples makes the stream information read at opening
            // stale. Unless it is read again, the fake refuses the next output, or finds the
            // buffer smaller than the new 2 MiB.
            script->provides_samples = !script->provides_samples;
            script->buffer_size = 2 << 20;
        }
        EXPECT_EQ(encode().value(), Frames{slice("4107")});
        EXPECT_TRUE(take_calls().back().starts_with("output type H264"));
    }
}

TEST_F(Encoder, AnAsynchronousOneMayAnnounceTheHeldBackOutputAgainAfterAStreamChange) {
    // Asked for output too early, a transform may give either code, and neither may end the
    // encoding.
    for (auto early_answer : {MF_E_TRANSFORM_NEED_MORE_INPUT, E_UNEXPECTED}) {
        open();
        {
            auto script = hardware();
            script->answers = {{EncoderScript::stream_change, hex("000001 4107")}};
            script->announces_again = true;
            script->unannounced_answer = early_answer;
        }
        auto frames = encode();
        ASSERT_TRUE(frames) << WindowsError(early_answer).text() << ": " << frames.error().text();
        EXPECT_EQ(*frames, Frames{slice("4107")});
    }
}

TEST_F(Encoder, AnAsynchronousOneThatIsLateCostsAPictureButNoOutput) {
    hardware()->asks_for_input = false;
    hardware()->answers = {{}};
    open();

    // Time 10 is in units of 100 ns, which makes 1 microsecond in the frame.
    hardware()->produce(hex("000001 4107"), 10);
    auto began = Clock::now();
    EXPECT_EQ(encode().value(), Frames{slice("4107", 1)});
    EXPECT_GE(Clock::now() - began, 500ms);
    // No request for input came, so the picture was never handed over, while the waiting output
    // was still collected.
    EXPECT_EQ(take_calls(), Calls{});
    EXPECT_TRUE(eventually([&] { return !opened->holds(picture); }));

    // The unknown event has to be skipped to reach the request. The picture then goes in, but its
    // scripted answer is empty, so the call ends without a frame.
    hardware()->events = {MEUnknown, METransformNeedInput};
    began = Clock::now();
    EXPECT_EQ(encode().value(), Frames{});
    EXPECT_GE(Clock::now() - began, 100ms);

    // The second request is kept for the call after this one.
    hardware()->produce(hex("000001 4108"), 20);
    // The output for this picture is announced behind the second request, so the encoder must read
    // past that request to reach it. No further request follows, and the last call works only if
    // this one was remembered.
    hardware()->events = {METransformHaveOutput, METransformNeedInput, METransformNeedInput};
    EXPECT_EQ(encode().value(), (Frames{slice("4108", 2), slice("4102")}));
    EXPECT_EQ(encode().value(), Frames{slice("4102")});
}

} // namespace
} // namespace qn::test
