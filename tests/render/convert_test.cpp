/*
 * Tests both ways in which the converter scales and converts between BGRA and NV12. On the CPU
 * path the video processor is hidden, and the resulting bytes are compared with those of the plain
 * `yuv` functions. On the GPU path the calls to the video device and context are patched to write
 * themselves into a list of strings, so the instructions are checked and not the pixels. The
 * patches sit on a shared device and are lifted with the fixture of each test.
 */
#include <fmt/ranges.h>

#include "testkit/win/fake.h"
#include "testkit/win/patch.h"
#include "testkit/win/shims.h"
#include "tests/render/textures.h"

namespace qn::test {
namespace {

using testkit::Patch;
using win::convert::Converter;

constexpr auto bgra = DXGI_FORMAT_B8G8R8A8_UNORM, nv12 = DXGI_FORMAT_NV12;

TEST(CpuConverter, ConvertsTheNamedSliceOfWhateverTextureItIsGiven) {
    // Has to come before the converter is made, since that is when it settles on the GPU or the
    // CPU.
    testkit::hide_video_processor();
    LogCapture log;
    constexpr yuv::Size out{50, 40};
    constexpr yuv::Rect from{2, 1, 60, 20}, to{3, 5, 47, 36};
    Converter converter(shared_device(), {70, 22}, out, true);
    EXPECT_EQ(converter.kind(), Converter::Kind::Cpu);
    EXPECT_TRUE(log.lines.take().ends_with("(0x80004001)); converting colour on the CPU"));

    // Noise in the destinations gives away any byte left unwritten outside `to`. Its 8,000 bytes
    // are more than the 3,000 that a 50x40 NV12 picture takes, so one buffer serves both formats.
    auto blank = noise(50 * 40 * 4);
    auto as_nv12 = make_texture(out, nv12, {blank}), as_bgra = make_texture(out, bgra, {blank});
    // The converter was made for 70x22, and the second texture has another size. `from` reaches to
    // column 60, past the 38 columns of that texture, so the clipping has to agree with the
    // reference too.
    for (yuv::Size in : {yuv::Size{70, 22}, {38, 30}}) {
        // Another seed than that of slice 0, so that reading the wrong slice shows.
        auto picture = noise(in.width * in.height * 4, 2);
        Bytes expected;
        ASSERT_TRUE(converter.convert(make_texture(in, bgra, {blank, picture}), 1, from, as_nv12, to));
        yuv::bgra_to_nv12({picture, in, in.width * 4}, from, out, to, expected);
        EXPECT_EQ(read_texture(as_nv12), expected);

        ASSERT_TRUE(converter.convert(make_texture(in, nv12, {blank, picture}), 1, from, as_bgra, to));
        yuv::nv12_to_bgra({picture, in, in.width}, from, out, to, expected);
        EXPECT_EQ(read_texture(as_bgra), expected);
    }
    // One texture as both source and destination is an error in either format.
    for (const auto& same : {as_nv12, as_bgra})
        EXPECT_EQ(converter.convert(same, 0, from, same, to).error().code(), E_INVALIDARG);
}

/// DXVK's video processor, with a note of what it is told in place of its faulty drawing.
class GpuConverter : public testing::Test {
protected:
    using Context = ID3D11VideoContext;
    using Enumerate = Patch<&ID3D11VideoDevice::CreateVideoProcessorEnumerator>;

    static std::string text(const RECT* rect) { return fmt::format("{}", std::bit_cast<std::array<int, 4>>(*rect)); }
    // The bit fields as one number: 20 is 4 + 16, the BT.709 matrix bit and the nominal range of
    // 16 to 235. The RGB side has 0.
    static int bits(const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* space) { return std::bit_cast<int>(*space); }

    void note(const auto&... words) { calls.push_back(fmt::format("{}", fmt::join(std::tie(words...), " "))); }

    // Declared before the patches that write to it: members are destroyed in reverse order, so the
    // patches are gone first.
    std::vector<std::string> calls;
    HRESULT blt_result = S_OK;
    // References to the views of the latest blit, held so that a test can count whether anyone
    // else still has them.
    win::Com<ID3D11VideoProcessorInputView> input;
    win::Com<ID3D11VideoProcessorOutputView> output;

    // The process-wide shim goes in first, so that these patches lie on top of it.
    win::Com<ID3D11VideoDevice> device =
        (testkit::hide_video_processor(), shared_device().device.try_query<ID3D11VideoDevice>());
    win::Com<Context> context = shared_device().context.try_query<Context>();

    // The one patch that also calls through, as the converter needs a real enumerator to go on
    // with.
    Enumerate enumerate{device.get(), [this](auto* self, auto* content, auto** made) {
                            note("content", content->InputWidth, content->InputHeight, content->OutputWidth,
                                 content->OutputHeight, "usage", int(content->Usage));
                            return Enumerate::original(self, content, made);
                        }};
    Patch<&Context::VideoProcessorSetStreamColorSpace> in_space{
        context.get(), [this](auto*, auto*, UINT stream, auto* space) { note("in", stream, bits(space)); }};
    Patch<&Context::VideoProcessorSetOutputColorSpace> out_space{
        context.get(), [this](auto*, auto*, auto* space) { note("out", bits(space)); }};
    Patch<&Context::VideoProcessorSetStreamAutoProcessingMode> automatic{
        context.get(), [this](auto*, auto*, UINT stream, BOOL on) { note("auto", stream, on); }};
    Patch<&Context::VideoProcessorSetOutputTargetRect> target{
        context.get(), [this](auto*, auto*, BOOL on, auto* rect) { note("target", on, text(rect)); }};
    Patch<&Context::VideoProcessorSetStreamSourceRect> from{
        context.get(),
        [this](auto*, auto*, UINT stream, BOOL on, auto* rect) { note("from", stream, on, text(rect)); }};
    Patch<&Context::VideoProcessorSetStreamDestRect> to{
        context.get(), [this](auto*, auto*, UINT stream, BOOL on, auto* rect) { note("to", stream, on, text(rect)); }};
    Patch<&Context::VideoProcessorSetOutputBackgroundColor> bars{
        context.get(), [this](auto*, auto*, BOOL ycbcr, auto* colour) {
            note("bars", ycbcr, std::bit_cast<std::array<float, 4>>(*colour));
        }};
    // Draws nothing and answers with `blt_result`, so that a test can make the blit fail.
    Patch<&Context::VideoProcessorBlt> blt{
        context.get(), [this](auto*, auto*, auto* view, UINT frame, UINT count, auto* streams) {
            input = decltype(input)::share(streams->pInputSurface);
            output = decltype(output)::share(view);
            D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC description;
            input->GetDesc(&description);
            note("blt", frame, count, streams->Enable, "slice", description.Texture2D.ArraySlice);
            return blt_result;
        }};
};

TEST_F(GpuConverter, ScalesInOnePassAndKeepsNoView) {
    auto blank = noise(64 * 48 * 4);
    auto source = make_texture({64, 48}, nv12, {blank, blank, blank}, D3D11_BIND_SHADER_RESOURCE);
    auto destination = make_texture({40, 40}, bgra, {blank}, D3D11_BIND_RENDER_TARGET);
    Converter converter(shared_device(), {64, 48}, {40, 40}, false);
    EXPECT_EQ(converter.kind(), Converter::Kind::Gpu);
    ASSERT_TRUE(converter.convert(source, 2, {0, 0, 60, 30}, destination, {0, 10, 40, 30}));
    // The first four entries come from the constructor, the other five from `convert`. The target
    // is the whole 40x40 output; the 60x30 source is scaled to 40x20, from row 10 to row 30, on
    // opaque black.
    EXPECT_EQ(calls, (std::vector<std::string>{"content 64 48 40 40 usage 1", "in 0 20", "out 0", "auto 0 0",
                                               "target 1 [0, 0, 40, 40]", "from 0 1 [0, 0, 60, 30]",
                                               "to 0 1 [0, 10, 40, 30]", "bars 0 [0, 0, 0, 1]", "blt 0 1 1 slice 2"}));

    // The views must be let go when the blit fails as well. A count of 1 is the fixture's own
    // reference.
    blt_result = DXGI_ERROR_DEVICE_REMOVED;
    EXPECT_EQ(converter.convert(source, 0, {}, destination, {}).error().code(), blt_result);
    EXPECT_EQ(testkit::reference_count(input.get()), 1u);
    EXPECT_EQ(testkit::reference_count(output.get()), 1u);
}

TEST_F(GpuConverter, SwapsTheColourSpacesForTheHost) {
    Converter converter(shared_device(), {64, 48}, {32, 24}, true);
    // The host converts from BGRA to NV12, so the YCbCr space, 20, moves from the input to the
    // output.
    EXPECT_EQ(calls, (std::vector<std::string>{"content 64 48 32 24 usage 1", "in 0 0", "out 20", "auto 0 0"}));
}

} // namespace
} // namespace qn::test
