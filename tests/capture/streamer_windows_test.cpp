#include "client/src/win/streamer.h"

#include <algorithm>
#include <set>

#include "client/src/win/decoder.h"
#include "client/src/win/display_tools.h"
#include "testkit/win/shims.h"
#include "testkit/win/window.h"
#include "tests/capture/fake_encoder.h"
#include "tests/capture/fake_screen.h"

namespace qn::test {
namespace {

using namespace win;
using Colour = DuplicationScript::Colour;

constexpr std::uint32_t bitrate = 4'000'000;

class Streamer : public testing::Test {
protected:
    Streamer() { testkit::hide_video_processor(); }

    CoreResult<> start(std::uint32_t fps = 120, std::uint32_t display_id = 1) {
        return streamer.start([this](VideoFrame frame) { return frames.put(std::move(frame)), false; }, display_id, fps,
                              bitrate);
    }

    LogCapture log;
    Inbox<VideoFrame> frames;
    ScreenStreamer streamer;
};

TEST_F(Streamer, TheRealScreenComesOutOfARealDecoder) {
    testkit::Window window({100, 100, 300, 200});
    ASSERT_TRUE(start());
    auto d3d = d3d::create_device_on_adapter(nullptr).value();
    auto decoder = decoder::Decoder::create(d3d).value();
    auto staging = d3d::create_texture(d3d, 1280, 720, DXGI_FORMAT_NV12).value();

    std::uint64_t sequence = 0;
    auto next_luma = [&] {
        auto frame = frames.take();
        EXPECT_EQ(std::tuple(frame.sequence, frame.codec, frame.width, frame.height),
                  std::tuple(++sequence, VideoCodec::H264, 1280u, 720u));
        EXPECT_TRUE(sequence > 1 || (frame.keyframe && frame.parameter_sets.size() == 2));
        if (auto picture = decoder.decode(h264::join_annexb(frame.parameter_sets, frame.data), 0).value())
            d3d.context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, picture->texture.get(), picture->index,
                                               nullptr);
        auto mapped = d3d::MappedTexture::read(d3d, staging).value();
        return mapped.data()[150 * mapped.row_pitch() + 200];
    };
    for (auto [rgb, luma] : {std::pair{0xFF0000, 63}, {0x00FF00, 172}, {0xFFFFFF, 235}}) {
        window.show(testkit::Image::painted(200, 100, [&](int, int) { return rgb; }));
        EXPECT_TRUE(eventually([&] { return std::abs(next_luma() - luma) <= 2; })) << luma;
    }
    streamer.stop();
    EXPECT_EQ(streamer.last_error(), std::nullopt);
    EXPECT_EQ(log.wait_for("streamer"), "qn_client::win::streamer: capturing gdi=true width=1280 height=720");
}

// A copy of the old rectangle would show part of the display, or part of its neighbour.
TEST_F(Streamer, ADisplayThatTakesAnotherSizeOrPlaceEndsAGdiRun) {
    using Placement = testkit::ImportPatch<&__imp_GetMonitorInfoW>;
    std::atomic<LONG> moved_by = 0;
    Placement placement([&](HMONITOR monitor, MONITORINFO* info) {
        auto found = Placement::original(monitor, info);
        OffsetRect(&info->rcMonitor, moved_by, 0);
        return found;
    });
    auto id = windows_displays().at(0).id;
    auto resize = [&] { EXPECT_TRUE(windows_set_resolution(id, 1024, 768).value()); };
    auto restore = [&] { EXPECT_TRUE(windows_restore_resolution(id)); };
    auto move_right = [&] { moved_by = 1280; }; // of a display that came to its left
    auto move_back = [&] { moved_by = 0; };

    using Step = std::function<void()>;
    for (auto [change, undo] : {std::pair<Step, Step>{resize, restore}, {move_right, move_back}}) {
        ASSERT_TRUE(start());
        frames.take();
        change();
        EXPECT_TRUE(eventually([&] { return streamer.last_error().has_value(); }));
        EXPECT_EQ(streamer.last_error(), WindowsError(DXGI_ERROR_MODE_CHANGE_IN_PROGRESS).text());
        streamer.stop();
        undo();
        while (!frames.empty())
            frames.take();
    }
}

/// A small display with duplication and a hardware encoder, which asks for inputs well ahead and finishes each picture
/// a little later on its own. The screen is still unless a test changes it.
class ScriptedStreamer : public Streamer {
protected:
    ScriptedStreamer() {
        auto hardware = encoders.hardware.lock();
        hardware->inputs_ahead = 3;
        hardware->output_delay = 5ms;
    }

    ~ScriptedStreamer() override { streamer.stop(); }

    void change_screen(std::uint32_t rgb = 0) { duplication.script.lock()->frames.emplace_back(Colour{rgb}); }

    /// Pictures of greys of their own, each given while the encoder is still at work on the ones before: it finishes
    /// each a long while after it took it, and asks for the next one at once.
    std::vector<VideoFrame> frames_of_pictures_given_ahead(std::size_t count) {
        encoders.hardware.lock()->output_delay = 100ms;
        return frames_of_pictures(count);
    }

    /// The frames of `count` pictures of greys of their own, each given once the encoder took the one before, and of
    /// as many more as the encoder looks ahead.
    std::vector<VideoFrame> frames_of_pictures(std::size_t count) {
        FakeCursor cursor;
        cursor.showing = false;
        encoders.hardware.lock()->shows_pictures = true;
        auto given = count + encoders.hardware.lock()->inputs_before_output;
        EXPECT_TRUE(start(500));
        for (std::size_t picture = 1; picture < given; ++picture) {
            if (!eventually([&] { return encoders.hardware.lock()->inputs.size() >= picture; })) {
                ADD_FAILURE() << "the encoder took no more than " << picture - 1 << " pictures";
                return {};
            }
            change_screen(0x141414 * picture);
        }
        std::vector<VideoFrame> sent;
        while (sent.size() < count)
            sent.push_back(frames.take());
        streamer.stop();
        return sent;
    }

    /// A new picture each time the encoder took the one before, until `enough`.
    void give_pictures_until(const std::function<bool()>& enough) {
        for (std::size_t taken = 1; !enough(); ++taken) {
            ASSERT_TRUE(eventually([&] { return enough() || encoders.hardware.lock()->inputs.size() >= taken; }));
            change_screen();
        }
    }

    void wait_for_passes(std::size_t count) {
        auto passes = [&] { return duplication.script.lock()->waits_ms.size(); };
        ASSERT_TRUE(eventually([&, enough = passes() + count] { return passes() >= enough; }));
    }

    FakeDisplays displays{RECT{0, 0, 65, 33}};
    FakeDuplication duplication{65, 33};
    FakeEncoders encoders{2};
};

TEST_F(ScriptedStreamer, AStillScreenSendsOnlyTheKeyframesThatAreAskedFor) {
    EXPECT_FALSE(streamer.is_hardware());
    ASSERT_TRUE(start(0));
    auto first = frames.take();
    EXPECT_EQ(
        first,
        (VideoFrame{
            1, true, VideoCodec::H264, 64, 32, {hex("67AA"), hex("68BB")}, hex("00000002 6501"), first.capture_us}));
    EXPECT_TRUE(streamer.is_hardware());
    EXPECT_EQ(encoders.hardware.lock()->inputs.at(0).duration, 10'000'000);

    Clock::advance(5s);
    wait_for_passes(5);
    EXPECT_TRUE(frames.empty());

    streamer.request_keyframe();
    auto second = frames.take();
    EXPECT_TRUE(second.keyframe && second.sequence == 2);
    EXPECT_GE(second.capture_us - first.capture_us, 5'000'000u);

    auto script = duplication.script.lock();
    EXPECT_EQ(std::ranges::min(script->waits_ms), 1u);
    EXPECT_LE(std::ranges::max(script->waits_ms), 100u);
}

TEST_F(ScriptedStreamer, AChangingScreenIsPacedAndTakesFourTexturesInTurn) {
    ASSERT_TRUE(start(500));
    auto previous = frames.take();
    for (int change = 0; change < 7; ++change) {
        change_screen();
        auto frame = frames.take();
        EXPECT_FALSE(frame.keyframe);
        EXPECT_GE(frame.capture_us - previous.capture_us, 8333u);
        previous = frame;
    }
    auto inputs = encoders.hardware.lock()->inputs;
    EXPECT_EQ(inputs.at(0).duration, 83'333);
    EXPECT_EQ((std::set{inputs[0].texture, inputs[1].texture, inputs[2].texture, inputs[3].texture}).size(), 4u);
    for (int turn = 0; turn < 4; ++turn)
        EXPECT_EQ(inputs.at(turn + 4).texture, inputs[turn].texture);
}

TEST_F(ScriptedStreamer, EveryPictureReachesTheHostAlsoWhenTheScreenThenStaysStill) {
    ASSERT_TRUE(start(1));
    EXPECT_TRUE(frames.take().keyframe);

    Clock::advance(1s);
    auto changed = std::chrono::steady_clock::now();
    change_screen();
    auto frame = frames.take();
    EXPECT_TRUE(frame.sequence == 2 && !frame.keyframe);
    EXPECT_LT(std::chrono::steady_clock::now() - changed, 1s);

    streamer.request_keyframe();
    EXPECT_TRUE(frames.take().keyframe);
}

// Else the viewer keeps the older picture for as long as the screen then stays still.
TEST_F(ScriptedStreamer, APictureThatAStalledEncoderLeftOutGoesOutWhenItTakesInputAgain) {
    encoders.hardware.lock()->asks_for_input = false;
    ASSERT_TRUE(start());
    for (bool first : {true, false}) {
        if (!first)
            change_screen();
        ASSERT_TRUE(eventually([&] {
            auto script = duplication.script.lock();
            return script->frames.empty() && !script->waits_ms.empty();
        }));
        Clock::advance(1s); // past the encoder's patience with the picture
        wait_for_passes(1);
        encoders.hardware.lock()->events.push_back(METransformNeedInput);
        auto frame = frames.take();
        EXPECT_EQ(std::pair(frame.sequence, frame.keyframe), std::pair(std::uint64_t{first ? 1u : 2u}, first));
    }
}

// A texture that the encoder has not let go of yet is not written over.
TEST_F(ScriptedStreamer, EachFrameShowsThePictureThatWasGivenForIt) {
    auto sent = frames_of_pictures_given_ahead(8);
    auto inputs = encoders.hardware.lock()->inputs;
    ASSERT_EQ(inputs.size(), sent.size());
    for (std::size_t picture = 0; picture < sent.size(); ++picture)
        EXPECT_EQ(sent[picture].data.back(), inputs[picture].luma) << picture;
}

TEST_F(ScriptedStreamer, AFrameThatComesOutLateHasTheCaptureTimeOfItsOwnPicture) {
    auto sent = frames_of_pictures_given_ahead(6);
    auto inputs = encoders.hardware.lock()->inputs;
    ASSERT_EQ(inputs.size(), sent.size());
    for (std::size_t picture = 0; picture < sent.size(); ++picture)
        EXPECT_EQ(sent[picture].capture_us * 10, std::uint64_t(inputs[picture].time)) << picture;
}

// An encoder that looks ahead keeps each picture until it has seen several of the next ones.
TEST_F(ScriptedStreamer, AnEncoderThatLooksFurtherAheadThanFourTexturesStillSendsEveryPicture) {
    encoders.hardware.lock()->inputs_before_output = 6;
    auto sent = frames_of_pictures(6);
    auto inputs = encoders.hardware.lock()->inputs;
    ASSERT_EQ(inputs.size(), 12u);
    for (std::size_t picture = 0; picture < sent.size(); ++picture) {
        EXPECT_EQ(sent[picture].data.back(), inputs[picture].luma) << picture;
        EXPECT_EQ(sent[picture].capture_us * 10, std::uint64_t(inputs[picture].time)) << picture;
    }
}

// The pool grows during the run, so a texture that it cannot make then ends the run, as one at the start does.
TEST_F(ScriptedStreamer, ATextureThatThePoolCannotAddEndsTheRunWithTheReason) {
    using Creation = testkit::Patch<&ID3D11Device::CreateTexture2D>;
    std::atomic<bool> refusing = false;
    auto d3d = d3d::create_device_on_adapter(nullptr).value();
    Creation refusal(
        d3d.device.get(), [&](auto* device, const D3D11_TEXTURE2D_DESC* description, auto* data, auto** texture) {
            bool input = description->Format == DXGI_FORMAT_NV12 && description->Usage == D3D11_USAGE_DEFAULT;
            return refusing && input ? E_OUTOFMEMORY : Creation::original(device, description, data, texture);
        });
    encoders.hardware.lock()->inputs_before_output = d3d::TexturePool::most_textures;
    ASSERT_TRUE(start(500));
    ASSERT_TRUE(eventually([&] { return !encoders.hardware.lock()->inputs.empty(); }));
    refusing = true;
    give_pictures_until([&] { return streamer.last_error().has_value(); });
    EXPECT_EQ(streamer.last_error(), WindowsError(E_OUTOFMEMORY).text());
}

TEST_F(ScriptedStreamer, InputTexturesAreBoundForTheVideoProcessorAndAsTheEncoderAsks) {
    auto bind_flags_of_a_run = [&](UINT asked) {
        encoders.hardware.lock()->bind_flags = asked;
        EXPECT_TRUE(start());
        frames.take();
        D3D11_TEXTURE2D_DESC description{};
        encoders.hardware.lock()->inputs.back().texture->GetDesc(&description);
        streamer.stop();
        return description.BindFlags;
    };
    EXPECT_EQ(bind_flags_of_a_run(0), 0u);
    EXPECT_EQ(bind_flags_of_a_run(D3D11_BIND_SHADER_RESOURCE), UINT{D3D11_BIND_SHADER_RESOURCE});

    using Processor = testkit::Patch<&ID3D11VideoDevice::CreateVideoProcessorEnumerator>;
    auto d3d = d3d::create_device_on_adapter(nullptr).value();
    Processor offered(d3d.device.try_query<ID3D11VideoDevice>().get(), Processor::original);
    EXPECT_EQ(bind_flags_of_a_run(0), UINT{D3D11_BIND_RENDER_TARGET});
    EXPECT_EQ(bind_flags_of_a_run(D3D11_BIND_SHADER_RESOURCE),
              UINT{D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE});
}

TEST_F(ScriptedStreamer, ANewBitrateReachesTheEncoderBeforeTheNextFrameAndUntilTheNextStart) {
    ASSERT_TRUE(start());
    frames.take();
    encoders.hardware.lock()->calls.clear();
    streamer.set_bitrate(900'000);
    for (int change = 0; change < 2; ++change) {
        change_screen();
        frames.take();
    }
    EXPECT_EQ(encoders.hardware.lock()->calls, (Calls{"set bitrate 900000", "input", "input"}));

    ASSERT_TRUE(start());
    EXPECT_EQ(frames.take().sequence, 1u);
    EXPECT_EQ(std::ranges::count(encoders.hardware.lock()->calls, "set bitrate 4000000"), 1);
}

TEST_F(ScriptedStreamer, OutputsAroundAStreamChangeAreAllSentWithOneCaptureTime) {
    encoders.hardware.lock()->answers = {{hex("000001 6501"), EncoderScript::stream_change, hex("000001 4102")}};
    ASSERT_TRUE(start());
    auto first = frames.take(), second = frames.take();
    EXPECT_EQ(std::tuple(second.sequence, second.capture_us), std::tuple(2u, first.capture_us));
}

TEST_F(ScriptedStreamer, AnotherDesktopGetsANewDuplicationAndAKeyframe) {
    ASSERT_TRUE(start());
    frames.take();
    {
        SignInScreen sign_in;
        EXPECT_TRUE(frames.take().keyframe);
    }
    EXPECT_TRUE(frames.take().keyframe);
    EXPECT_EQ(duplication.script.lock()->made_on, (std::vector<std::string>{"Default", "Winlogon", "Default"}));
}

// Without an end, the viewer would see a frozen picture, or none, while the app learns nothing.
TEST_F(ScriptedStreamer, WhatTheRunCannotSurviveEndsItWithTheReason) {
    auto lose_the_device = [&] {
        auto script = duplication.script.lock();
        script->frames = {DXGI_ERROR_DEVICE_REMOVED};
        script->refusal = DXGI_ERROR_DEVICE_REMOVED;
    };
    auto fail_the_encoder = [&] {
        auto hardware = encoders.hardware.lock();
        hardware->error_status = DXGI_ERROR_DEVICE_HUNG;
        hardware->events.push_back(MEError); // while the screen is still
    };
    auto change_the_mode = [&] {
        duplication.script.lock()->width = 80;
        change_screen();
    };
    // As any change of mode, it ends the duplication; the next one keeps the size and reports the turn.
    auto turn_the_display = [&](DXGI_MODE_ROTATION rotation) {
        return [&, rotation] {
            auto script = duplication.script.lock();
            script->rotation = rotation;
            script->frames = {DXGI_ERROR_ACCESS_LOST};
        };
    };
    for (auto [cause, code] : {std::pair<std::function<void()>, HRESULT>{lose_the_device, DXGI_ERROR_DEVICE_REMOVED},
                               {fail_the_encoder, DXGI_ERROR_DEVICE_HUNG},
                               {turn_the_display(DXGI_MODE_ROTATION_ROTATE90), DXGI_ERROR_MODE_CHANGE_IN_PROGRESS},
                               {turn_the_display(DXGI_MODE_ROTATION_ROTATE180), DXGI_ERROR_MODE_CHANGE_IN_PROGRESS},
                               {change_the_mode, DXGI_ERROR_MODE_CHANGE_IN_PROGRESS}}) {
        *duplication.script.lock() = {.width = 65, .height = 33};
        ASSERT_TRUE(start());
        frames.take();
        cause();
        ASSERT_TRUE(eventually([&] { return streamer.last_error().has_value(); })) << WindowsError(code).text();
        EXPECT_EQ(streamer.last_error(), WindowsError(code).text());
    }
}

TEST_F(ScriptedStreamer, ALostDuplicationOnlyPausesTheStream) {
    ASSERT_TRUE(start());
    frames.take();
    duplication.script.lock()->refusal = E_ACCESSDENIED;
    duplication.script.lock()->frames = {DXGI_ERROR_ACCESS_LOST, Colour{}};
    EXPECT_EQ(log.wait_for("interrupted"),
              "qn_client::win::streamer: capture interrupted error=" + WindowsError(DXGI_ERROR_ACCESS_LOST).text());
    EXPECT_TRUE(log.wait_for("interrupted").ends_with("(0x80070005)"));
    EXPECT_TRUE(frames.empty());

    duplication.script.lock()->refusal = S_OK;
    auto frame = frames.take();
    EXPECT_TRUE(frame.sequence == 2 && !frame.keyframe);
    EXPECT_EQ(streamer.last_error(), std::nullopt);
}

TEST_F(ScriptedStreamer, ASizeThatNoEncoderTakesIsScaledDownForTheSoftwareOne) {
    FakeDisplays wide(RECT{0, 0, 3000, 205});
    encoders.hardware.lock()->failing_call = encoders.software.lock()->failing_call = "output type H264 3000x204";
    ASSERT_TRUE(start());
    auto frame = frames.take();
    EXPECT_EQ(std::pair(frame.width, frame.height), std::pair(1920u, 130u));
    EXPECT_FALSE(streamer.is_hardware());
    streamer.stop();
}

TEST_F(ScriptedStreamer, AnEncoderThatFailsEndsTheRunAndIsRememberedUntilTheNextStart) {
    ASSERT_TRUE(start());
    frames.take();
    encoders.hardware.lock()->failing_call = "input";
    change_screen();
    auto error = WindowsError(E_ACCESSDENIED).text();
    EXPECT_EQ(log.wait_for("stopped"), "qn_client::win::streamer: screen streaming stopped error=" + error);
    streamer.stop();
    EXPECT_FALSE(start(30, 99));
    EXPECT_EQ(streamer.last_error(), error);

    ASSERT_TRUE(start());
    EXPECT_EQ(streamer.last_error(), std::nullopt);
    frames.take();
    EXPECT_FALSE(streamer.is_hardware());
}

TEST_F(ScriptedStreamer, AStartThatFailsLeavesNothingRunning) {
    ASSERT_TRUE(start());
    frames.take();
    EXPECT_EQ(start(30, 99), network_error("esa pantalla ya no está"));
    EXPECT_FALSE(duplication.script.lock()->live);

    displays.description_answer = E_ACCESSDENIED;
    EXPECT_EQ(start(), network_error(WindowsError(E_ACCESSDENIED).text()));
}

TEST_F(ScriptedStreamer, ARestartFromTheSinkStillGetsTheDuplication) {
    ASSERT_TRUE(streamer.start([this](VideoFrame) { return start().has_value(); }, 1, 30, bitrate));
    frames.take();
    EXPECT_EQ(duplication.script.lock()->made_on.size(), 2u);
}

} // namespace
} // namespace qn::test
