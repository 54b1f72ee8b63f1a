#include "client/src/win/cursor.h"
#include "testkit/win/window.h"
#include "tests/capture/fake_screen.h"

namespace qn::test {
namespace {

using namespace win;
using capture::CaptureSource;
using Colour = DuplicationScript::Colour;

constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;

/// A display away from the origin, whose left half is green and whose right half is blue.
class Source : public testing::Test {
protected:
    Source() {
        window.show(testkit::Image::painted(200, 100, [](int x, int) { return x < 100 ? green : blue; }));
        cursor.showing = false;
    }

    static CaptureSource open() { return CaptureSource::open(list_displays().value().at(0)).value(); }

    static std::uint32_t colour_at(const CaptureSource& source, int x, int y) {
        const auto& d3d = source.device();
        auto staging = d3d::create_texture(d3d, 200, 100, DXGI_FORMAT_B8G8R8A8_UNORM).value();
        d3d.context->CopyResource(staging.get(), source.texture().get());
        auto mapped = d3d::MappedTexture::read(d3d, staging).value();
        return reinterpret_cast<const std::uint32_t*>(mapped.data() + y * mapped.row_pitch())[x] & white;
    }

    static constexpr RECT place{300, 200, 500, 300};
    testkit::Window window{place};
    FakeDisplays displays{place};
    FakeDuplication duplication{200, 100};
    FakeCursor cursor;
    LogCapture log;
};

TEST_F(Source, WithoutDuplicationGdiCopiesTheDisplayAndTheCursor) {
    duplication.script.lock()->refusal = E_ACCESSDENIED;
    auto source = open();
    EXPECT_EQ(log.lines.take(), "qn_client::win::capture: no desktop duplication here; capturing with GDI error=" +
                                    WindowsError(E_ACCESSDENIED).text());

    cursor.showing = true;
    cursor.position = {place.left + 53, place.top + 25};
    EXPECT_TRUE(source.capture(1ms).value());
    for (auto [x, y, colour] :
         {std::tuple{0, 0, green}, {199, 99, blue}, {49, 20, green}, {50, 19, green}, {50, 20, white}, {65, 35, white}})
        EXPECT_EQ(colour_at(source, x, y), colour) << x << ", " << y;

    cursor.showing = false;
    ASSERT_TRUE(eventually([&] { return source.capture(100ms).value(); }));
    EXPECT_EQ(colour_at(source, 50, 20), green);
}

TEST_F(Source, GdiGrabsAtMostEvery33Milliseconds) {
    duplication.script.lock()->refusal = E_FAIL;
    auto source = open();
    auto began = Clock::now();
    for (int grabs = 0; grabs < 4;)
        grabs += source.capture(5ms).value();
    EXPECT_GE(Clock::now() - began, 3 * 33ms);
}

TEST_F(Source, ADisplayWithoutAnOutputOrARotatedOneIsCapturedWithGdi) {
    EXPECT_TRUE(CaptureSource::open({.rect = place}).value().is_gdi());

    auto portrait = FakeDisplays::attached(place);
    portrait.Rotation = DXGI_MODE_ROTATION_ROTATE90;
    FakeDisplays rotated(FakeDisplays::Adapters{{portrait}});
    EXPECT_TRUE(open().is_gdi());
}

TEST_F(Source, TheCursorIsLeftOutWhenItIsOnAnotherDisplay) {
    cursor.showing = true;
    for (auto [x, y, drawn] : {std::tuple{-64, -64, true},
                               {200, 100, true},
                               {-65, 0, false},
                               {0, -65, false},
                               {201, 0, false},
                               {0, 101, false}}) {
        cursor.position = {place.left + 3 + x, place.top + 5 + y};
        EXPECT_EQ(capture::cursor_info(place).has_value(), drawn) << x << ", " << y;
    }
}

TEST_F(Source, ADuplicationKeepsItsImageUnderAMovingCursor) {
    duplication.script.lock()->frames = {Colour{red}, DuplicationScript::CursorMoved{}};
    auto source = open();
    EXPECT_FALSE(source.is_gdi());

    cursor.showing = true;
    cursor.position = {place.left + 3, place.top + 5};
    EXPECT_TRUE(source.capture(7ms).value());
    EXPECT_EQ(colour_at(source, 0, 0), white);
    EXPECT_EQ(colour_at(source, 100, 50), red);

    cursor.position = {place.left + 103, place.top + 55};
    EXPECT_TRUE(source.capture(8ms).value());
    EXPECT_EQ(colour_at(source, 0, 0), red);
    EXPECT_EQ(colour_at(source, 100, 50), white);

    EXPECT_FALSE(source.capture(9ms).value());
    EXPECT_EQ(duplication.script.lock()->waits_ms, (std::vector<UINT>{7, 8, 9}));
}

TEST_F(Source, ALostDuplicationIsMadeAgainUntilItIsUnsupported) {
    duplication.script.lock()->frames = {DXGI_ERROR_ACCESS_LOST, Colour{red}};
    auto source = open();
    EXPECT_EQ(source.capture(1ms).error().code(), DXGI_ERROR_ACCESS_LOST);

    duplication.script.lock()->refusal = E_ACCESSDENIED;
    EXPECT_EQ(source.capture(1ms).error().code(), E_ACCESSDENIED);

    duplication.script.lock()->refusal = S_OK;
    EXPECT_TRUE(source.capture(1ms).value());
    EXPECT_EQ(colour_at(source, 0, 0), red);

    duplication.script.lock()->refusal = DXGI_ERROR_UNSUPPORTED;
    source.drop_duplication();
    EXPECT_TRUE(source.capture(1ms).value());
    EXPECT_EQ(colour_at(source, 0, 0), green);

    duplication.script.lock()->refusal = S_OK;
    EXPECT_TRUE(source.capture(1ms));
    EXPECT_FALSE(duplication.script.lock()->live);
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace qn::test
