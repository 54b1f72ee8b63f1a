/*
 * Plays encoded H.264 through the whole video renderer and compares what a window shows with the
 * colours that went in. `record` encodes a short stream whose quarters move on each turn, so the
 * picture tells which frame is on screen. The fixture joins a fake panel to a renderer: `render`
 * takes frames and answers false when it needs a keyframe, while `attach` and `resize` say where
 * and how large to draw. Later tests break the input, the decoder, the presenting or the device,
 * then check that the picture comes back and that nothing is left behind.
 */
#include "client/src/win/render.h"

#include <algorithm>
#include <thread>

#include <wmcodecdsp.h>

#include "client/src/win/encoder.h"
#include "testkit/win/panel.h"
#include "testkit/win/patch.h"
#include "tests/render/textures.h"

// The import slot through which the program calls D3D11CreateDevice; replacing it lets a test
// count the devices made.
extern "C" decltype(&D3D11CreateDevice) __imp_D3D11CreateDevice;

namespace qn::test {
namespace {

using testkit::Image;

constexpr std::array<std::uint32_t, 4> colours{0xE02020, 0x20C040, 0x3040F0, 0xF0F0F0};

/// Four coloured quarters, which move on by one place with each turn.
std::uint32_t quarter_colour(bool right, bool lower, int turn) {
    // The lower right quarter at turn 2 gives 1 + 2 + 2 = 5, which wraps to colour 1, the green
    // one.
    return colours[(right + 2 * lower + turn) % colours.size()];
}

/// What a host would send for so many turns.
std::vector<VideoFrame> record(yuv::Size size, int turns) {
    int width = size.width, height = size.height;
    auto encoder =
        win::encoder::Encoder::open(shared_device(), {size.width, size.height, 30, 2'000'000}, false).value();
    std::vector<VideoFrame> frames;
    for (int turn = 0; turn < turns; ++turn) {
        auto image = Image::painted(
            width, height, [&](int x, int y) { return quarter_colour(x >= width / 2, y >= height / 2, turn); });
        // On a little-endian machine 0xRRGGBB lies in memory as blue, green, red and a spare byte,
        // which is BGRA order.
        ByteView bgra(reinterpret_cast<const std::uint8_t*>(image.pixels.data()), image.pixels.size() * 4);
        Bytes nv12;
        yuv::bgra_to_nv12({bgra, size, size.width * 4}, whole(size), size, whole(size), nv12);
        // Steps of 33,333 microseconds match the 30 frames a second that the encoder was opened
        // with.
        std::uint64_t time_us = turn * 33'333;
        auto encoded = encoder.encode(make_texture(size, DXGI_FORMAT_NV12, {nv12}), time_us, false, 2'000'000).value();
        for (auto& [parameter_sets, data, keyframe, capture_us] : encoded)
            frames.push_back({frames.size() + 1, keyframe, VideoCodec::H264, size.width, size.height, parameter_sets,
                              data, capture_us});
    }
    // One frame out for each one in: the tests take the position of a frame as its turn, which an
    // encoder that held frames back would upset.
    EXPECT_EQ(frames.size(), std::size_t(turns));
    return frames;
}

class Renderer : public testing::Test {
protected:
    /// The quarters of that turn fill `place` to the pixel, and the rest is black. The encoder shifts the colours a
    /// little, and blurs where they meet.
    static testing::AssertionResult matches(const Image& image, yuv::Rect place, int turn) {
        int middle_x = (place.left + place.right) / 2, middle_y = (place.top + place.bottom) / 2;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                bool inside = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
                if (inside && (std::abs(x - middle_x) < 8 || std::abs(y - middle_y) < 8))
                    continue;
                auto expected = inside ? quarter_colour(x >= middle_x, y >= middle_y, turn) : 0;
                // The picture may be off by up to 64, but the bars must be exactly black, so a
                // picture that spills one row or column over its place is caught.
                if (testkit::colour_distance(image.at(x, y), expected) > (inside ? 64 : 0))
                    return testing::AssertionFailure() << fmt::format("{},{} is {:06X}", x, y, image.at(x, y));
            }
        return testing::AssertionSuccess();
    }

    testing::AssertionResult shows(yuv::Rect place, int turn) {
        auto match = testing::AssertionFailure();
        // What was presented may reach the screen a little later, so this polls. `match` keeps the
        // last comparison, whose message names the first pixel that differed.
        std::ignore = eventually([&] { return bool(match = matches(panel->window.on_screen(), place, turn)); });
        return match;
    }

    // An empty place has no inside, so the whole window must be exactly black.
    testing::AssertionResult shows_black() { return shows({}, 0); }

    void attach() { ASSERT_TRUE(renderer->attach(panel->native(), 400, 300)); }

    void resize(int width, int height) {
        panel->resize(width, height);
        ASSERT_TRUE(renderer->resize(width, height));
    }

    void play(std::span<const VideoFrame> frames) {
        LogCapture log;
        for (const auto& frame : frames)
            ASSERT_TRUE(renderer->render(frame)) << log.wait_for("decode failed");
    }

    DXGI_SWAP_CHAIN_DESC1 swap_chain() const {
        DXGI_SWAP_CHAIN_DESC1 description{};
        panel->swap_chain()->GetDesc1(&description);
        return description;
    }

    // On Windows the panel would refuse them, and the picture would not change.
    void TearDown() override { EXPECT_EQ(panel->calls_off_its_thread, 0); }

    // 180 rows are no whole number of macroblocks, so the decoder's texture is taller than the picture.
    const std::vector<VideoFrame> wide = record({320, 180}, 3);
    // 320x180 scaled by 1.25 is 400x225. The 75 rows left over make bars of 37.5, cut to 37 at the
    // top, so the picture ends at 37 + 225 = 262.
    static constexpr yuv::Rect wide_place{0, 37, 400, 262};

    win::Com<testkit::Panel> panel = testkit::make_fake<testkit::Panel>(RECT{40, 40, 440, 340});
    std::shared_ptr<VideoRenderer> renderer = VideoRenderer::create().value();
};

TEST_F(Renderer, ShowsEachFrameAtOnceInALetterboxAndRedrawsItOnResize) {
    // White beforehand, so that the black which follows must come from the renderer.
    panel->window.show(Image::painted(400, 300, [](int, int) { return 0xFFFFFF; }));
    attach();
    EXPECT_TRUE(shows_black());
    for (int turn = 0; const auto& frame : wide) {
        ASSERT_TRUE(renderer->render(frame));
        // Checked before the next frame is sent, so a renderer that lags one frame behind fails.
        EXPECT_TRUE(shows(wide_place, turn++));
    }
    // No frame is sent for these resizes; the last one is drawn again. 501 - 320 leaves 181
    // columns, so the left bar is 90. At 160x200 the picture is 160x90 and starts at (200 - 90) /
    // 2 = 55.
    resize(501, 180);
    EXPECT_TRUE(shows({90, 0, 410, 180}, 2));
    resize(160, 200);
    EXPECT_TRUE(shows({0, 55, 160, 145}, 2));
}

TEST_F(Renderer, KeepsAFrameThatCameBeforeThePanelUntilTheSizeChanges) {
    play(wide);
    EXPECT_TRUE(renderer->resize(10, 10));
    attach();
    // The size is the one given to `attach`, so nothing is redrawn and the panel stays black. The
    // 320x180 below is a real change.
    resize(400, 300);
    EXPECT_TRUE(shows_black());
    resize(320, 180);
    EXPECT_TRUE(shows({0, 0, 320, 180}, 2));
}

TEST_F(Renderer, FollowsAStreamThatChangesItsSize) {
    attach();
    play(wide);
    // Wine's decoder copes with a new size only when it is as far from whole macroblocks as the old one.
    play(record({176, 228}, 2));
    // 300 / 228 scales the width of 176 to about 232, which leaves bars of 84. Like 180, 228 is 4
    // rows more than a multiple of 16.
    EXPECT_TRUE(shows({84, 0, 316, 300}, 1));
    play(wide);
    EXPECT_TRUE(shows(wide_place, 2));
}

TEST_F(Renderer, RecoversFromCorruptFramesAtTheNextKeyframe) {
    attach();
    play(wide);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        auto frame = wide[seed % wide.size()];
        // The first `seed % 8` bytes survive, from none at seeds 8 and 16 to seven at 7 and 15, so
        // the damage starts at different depths of the frame.
        auto damage = noise(frame.data.size() - seed % 8, seed);
        std::ranges::copy_backward(damage, frame.data.end());
        // What is said about the frame is wrong as well: the width is 0 or the largest possible,
        // and the times start at the largest possible.
        frame.width = seed % 2 ? UINT32_MAX : 0;
        frame.capture_us = UINT64_MAX / seed;
        renderer->render(frame);
    }
    // `play` wants success from each frame, so the first one must already decode after the damage.
    play(wide);
    EXPECT_TRUE(shows(wide_place, 2));
}

TEST_F(Renderer, AsksForAKeyframeWhenItCannotDecodeOrPresent) {
    attach();
    LogCapture log;
    auto hevc = wide[0];
    hevc.codec = VideoCodec::Hevc;
    EXPECT_FALSE(renderer->render(hevc));
    EXPECT_TRUE(log.lines.empty());
    {
        // The decoder is made for the first H.264 frame, so an override set this late still
        // catches it. It ends with the block, after which the next `render` can make a decoder.
        testkit::ClassOverride no_decoder(CLSID_CMSH264DecoderMFT, [](auto&&...) { return E_ACCESSDENIED; });
        EXPECT_FALSE(renderer->render(wide[0]));
        EXPECT_TRUE(log.wait_for("qn_client::win::streamer: decode failed error=").ends_with("(0x80070005)"));
    }
    {
        // Only the presenting fails here; the frame itself is decoded and kept.
        testkit::Patch<&IDXGISwapChain::Present> lost(panel->swap_chain().get(),
                                                      [](auto...) { return DXGI_ERROR_DEVICE_REMOVED; });
        EXPECT_FALSE(renderer->render(wide[0]));
        EXPECT_EQ(renderer->resize(50, 50).error().kind, CoreError::Kind::Network);
    }
    // The frame whose presenting failed is still held, so a resize alone brings it up.
    ASSERT_TRUE(renderer->resize(400, 300));
    EXPECT_TRUE(shows(wide_place, 0));
}

win::Com<ID3D11Device> device_of(IDXGISwapChain* swap_chain) {
    win::Com<ID3D11Device> device;
    swap_chain->GetDevice(IID_PPV_ARGS(device.put()));
    return device;
}

/// While this lives, the device of the panel's swap chain reports that it was removed, as after a driver reset. It
/// knows the device by a mark, so that it keeps the device no longer alive than the renderer does.
class LostDevice {
public:
    // Both patches let devices without the mark through, so the new one that the renderer makes
    // works while the old one counts as lost.
    explicit LostDevice(testkit::Panel& panel)
        : reason_(device_of(panel.swap_chain().get()).get(),
                  [](ID3D11Device* device) {
                      return is_removed(device) ? DXGI_ERROR_DEVICE_REMOVED : Reason::original(device);
                  }),
          present_(panel.swap_chain().get(), [](IDXGISwapChain* swap_chain, UINT interval, UINT flags) {
              return is_removed(device_of(swap_chain).get()) ? DXGI_ERROR_DEVICE_REMOVED
                                                             : Present::original(swap_chain, interval, flags);
          }) {
        BOOL removed = TRUE;
        // Set once both patches are in place. Direct3D copies the value, so the local may go.
        device_of(panel.swap_chain().get())->SetPrivateData(removed_mark, sizeof removed, &removed);
    }

    static bool is_removed(ID3D11Device* device) {
        BOOL removed = FALSE;
        UINT size = sizeof removed;
        // Without the mark GetPrivateData fails, which counts as not removed.
        return SUCCEEDED(device->GetPrivateData(removed_mark, &size, &removed)) && removed;
    }

private:
    using Reason = testkit::Patch<&ID3D11Device::GetDeviceRemovedReason>;
    using Present = testkit::Patch<&IDXGISwapChain::Present>;

    static constexpr GUID removed_mark{0x0b6c2d9e, 0x4f1a, 0x4c37, {0x8e, 0x52, 0x71, 0xa9, 0x3d, 0x04, 0xe6, 0x1b}};

    Reason reason_;
    Present present_;
};

// Frames come on the thread of `on_frame`, where the panel refuses a new swap chain. Each loss is met by one frame.
TEST_F(Renderer, AfterItsDeviceIsRemovedOneNewDeviceShowsTheNextKeyframeInTheSamePanel) {
    attach();
    play(wide);
    // Atomic, as the renderer may make its device on the thread started below.
    std::atomic<int> devices_made = 0;
    using Create = testkit::ImportPatch<&__imp_D3D11CreateDevice>;
    Create count([&](auto... arguments) {
        auto code = Create::original(arguments...);
        devices_made += SUCCEEDED(code);
        return code;
    });
    auto surface = panel->surface();
    std::atomic<bool> fail_once = false;
    using Make = testkit::Patch<&IDXGIFactoryMedia::CreateSwapChainForCompositionSurfaceHandle>;
    Make make(testkit::media_factory().get(), [&](auto... arguments) {
        // `exchange` disarms the failure as it is used, so only the first creation after arming
        // fails.
        return fail_once.exchange(false) ? E_OUTOFMEMORY : Make::original(arguments...);
    });
    for (bool first_swap_chain_fails : {false, true}) {
        SCOPED_TRACE(first_swap_chain_fails ? "the new device's first swap chain fails" : "a plain loss");
        devices_made = 0;
        fail_once = first_swap_chain_fails;
        LostDevice lost(*panel);
        std::vector<bool> answers;
        // `join` comes before `answers` is read, so the vector needs no lock.
        std::thread([&] {
            answers.push_back(renderer->render(wide[0]));
            for (int keyframes = 0; keyframes < 3; ++keyframes)
                for (const auto& frame : wide)
                    answers.push_back(renderer->render(frame));
        }).join();
        // One false among ten answers, even when the first swap chain fails too: the renderer gets
        // over that without asking for a second keyframe or making a second device.
        EXPECT_EQ(std::ranges::count(answers, false), 1);
        EXPECT_EQ(devices_made, 1);
        // The new swap chain went to the surface that the panel already had, so the panel did not
        // have to be given another from the wrong thread.
        EXPECT_EQ(panel->surface(), surface);
        EXPECT_FALSE(LostDevice::is_removed(device_of(panel->swap_chain().get()).get()));
        EXPECT_TRUE(shows(wide_place, 2));
    }
}

TEST_F(Renderer, AFailedAttachLeavesThePreviousPanelInUse) {
    attach();
    auto not_a_panel = testkit::make_fake<testkit::Fake<IUnknown>>();
    // E_POINTER for no object at all, then E_NOINTERFACE for one that is not a panel.
    EXPECT_TRUE(renderer->attach(0, 10, 10).error().message.contains("0x80004003"));
    EXPECT_TRUE(renderer->attach(std::uint64_t(not_a_panel.get()), 10, 10).error().message.contains("0x80004002"));
    play(wide);
    EXPECT_TRUE(shows(wide_place, 2));

    auto previous = panel->swap_chain();
    ASSERT_TRUE(renderer->attach(panel->native(), 0, 0));
    // A size of zero becomes 1x1, as a composition swap chain must have a width and a height.
    EXPECT_EQ(swap_chain().Width * swap_chain().Height, 1u);
    // Only the test holds the old swap chain and the panel now: the renderer has let go of the one
    // and keeps no reference to the other.
    EXPECT_EQ(testkit::reference_count(previous.get()), 1u);
    EXPECT_EQ(testkit::reference_count(panel.get()), 1u);
}

TEST_F(Renderer, AThousandFramesAndTwentyRestartsLeaveNothingBehind) {
    // 50 frames in each of 20 restarts make the thousand; the run before them comes on top.
    auto frames = record({320, 180}, 50);
    auto run_once = [&] {
        renderer = VideoRenderer::create().value();
        attach();
        play(frames);
        win::Com<ID3D11Device> device;
        panel->swap_chain()->GetDevice(IID_PPV_ARGS(device.put()));
        // Both the renderer and the swap chain in the panel hold the device, so both have to go
        // before the count.
        renderer = nullptr;
        panel->clear();
        // Every texture, view and swap chain refers to its device.
        EXPECT_EQ(testkit::reference_count(device.get()), 1u);
    };
    // A run ahead of the count, so that threads which libraries start once and keep are part of
    // the baseline.
    run_once();
    auto threads = thread_count();
    for (int restart = 0; restart < 20; ++restart)
        run_once();
    EXPECT_TRUE(eventually([&] { return thread_count() <= threads; }));
    EXPECT_EQ(testkit::open_surface_handles(), 0u);
}

} // namespace
} // namespace qn::test
