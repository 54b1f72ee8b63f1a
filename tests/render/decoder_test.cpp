/*
 * Drives the H.264 decoder with a scripted Media Foundation transform in place of the system's. A
 * class override makes `Decoder::create` receive the fake, whose queues then settle how its input
 * and output calls are answered; the fake ignores the bytes, so the tests pass none to `decode`.
 * The scripts are filled after the decoder is opened and before `decode` is called. The tests then
 * look at the messages it sent, the picture it hands out and the references it leaves behind.
 */
#include "client/src/win/decoder.h"

#include <deque>

#include <wmcodecdsp.h>

#include "testkit/win/fake_transform.h"
#include "tests/render/textures.h"

namespace qn::test {
namespace {

using win::decoder::Decoder;
using win::mf::Sample;

/// Answers from two scripts. When they have run out, it accepts all input and has no output.
struct ScriptedDecoder : testkit::FakeTransform<> {
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
        messages.push_back(message);
        // The offer of a device manager is the one message that a test can have refused.
        return message == MFT_MESSAGE_SET_D3D_MANAGER ? manager_answer : S_OK;
    }

    HRESULT GetOutputAvailableType(DWORD, DWORD index, IMFMediaType** out) override {
        if (index > 1)
            return MF_E_NO_MORE_TYPES;
        // The first type on offer has the wrong format and width, so a decoder that took index 0
        // without looking would get the wrong layout.
        auto type = win::mf::video_media_type(index ? MFVideoFormat_NV12 : MFVideoFormat_YV12, index ? size.width : 2,
                                              size.height, 0)
                        .value();
        // A negative stride is stored as its unsigned bit pattern.
        if (stride)
            type->SetUINT32(MF_MT_DEFAULT_STRIDE, *stride);
        *out = type.detach();
        return S_OK;
    }

    // The transform supplies the samples itself, so the caller passes none and has to release what
    // it is given.
    HRESULT GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
        *info = {.dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES};
        return S_OK;
    }

    HRESULT ProcessInput(DWORD, IMFSample*, DWORD) override { return next(inputs, S_OK); }

    HRESULT ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* buffer, DWORD*) override {
        auto output = next(outputs, MF_E_TRANSFORM_NEED_MORE_INPUT);
        if (auto* code = std::get_if<HRESULT>(&output))
            return *code;
        // Gives the reference away: from here the decoder owns the sample.
        buffer->pSample = std::get<Sample>(output).detach();
        return S_OK;
    }

    template <class T>
    static T next(std::deque<T>& script, std::type_identity_t<T> afterwards) {
        // The script alone fixes `T`, so a bare HRESULT can also be the closing answer for the
        // variants in `outputs`.
        if (script.empty())
            return afterwards;
        T step = std::move(script.front());
        script.pop_front();
        return step;
    }

    std::deque<HRESULT> inputs;
    std::deque<std::variant<HRESULT, Sample>> outputs;
    HRESULT manager_answer = S_OK;
    yuv::Size size{4, 2};
    std::optional<UINT32> stride;
    std::vector<MFT_MESSAGE_TYPE> messages;
};

class DecoderTest : public testing::Test {
protected:
    static Decoder open() { return Decoder::create(shared_device()).value(); }
    static Sample in_memory(ByteView bytes) { return win::mf::sample_from_bytes(bytes, 0, 0).value(); }
    // Only for scripts that yield a picture: the first `value()` unwraps the error, the second the
    // lack of a picture.
    static Bytes next_picture(Decoder& decoder) { return read_texture(decoder.decode({}, 0).value().value().texture); }

    // Declared before the override, which reaches it through `this` and so has to go first.
    win::Com<ScriptedDecoder> transform = testkit::make_fake<ScriptedDecoder>();
    testkit::ClassOverride replaced{CLSID_CMSH264DecoderMFT,
                                    [this](REFIID id, void** object) { return transform->QueryInterface(id, object); }};
};

TEST_F(DecoderTest, UsesTheDeviceOnlyWhereTheTransformTakesIt) {
    struct Case {
        bool aware;
        HRESULT answer;
        bool dxva;
    };
    LogCapture log;
    // A transform that is not aware of Direct3D 11 is not offered the device. One that is aware
    // may still refuse it, and the decoder then opens without.
    for (auto [aware, answer, dxva] : {Case{false, S_OK, false}, Case{true, E_FAIL, false}, Case{true, S_OK, true}}) {
        transform->attributes->SetUINT32(MF_SA_D3D11_AWARE, aware);
        transform->manager_answer = answer;
        open();
        EXPECT_EQ(log.lines.take(), fmt::format("qn_client::win::decoder: H.264 decoder ready dxva={}", dxva));
        std::vector expected{MFT_MESSAGE_SET_D3D_MANAGER, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
                             MFT_MESSAGE_NOTIFY_START_OF_STREAM};
        // Skips the manager message when `aware` is false, and empties the list for the next case.
        EXPECT_EQ(std::exchange(transform->messages, {}), std::vector(expected.begin() + !aware, expected.end()));
    }
    UINT32 low_latency = 0;
    transform->attributes->GetUINT32(MF_LOW_LATENCY, &low_latency);
    EXPECT_EQ(low_latency, 1u);
    // Each decoder was dropped at once, so only the fixture's own reference may be left.
    EXPECT_EQ(testkit::reference_count(transform.get()), 1u);
}

TEST_F(DecoderTest, UploadsPicturesFromMemoryByTheLayoutOfTheLatestStreamChange) {
    auto decoder = open();
    transform->outputs = {in_memory(noise(12))};
    EXPECT_EQ(next_picture(decoder), noise(12));
    // A 4x2 NV12 picture takes 8 bytes of luma and 4 of chroma, so 11 are one too few.
    transform->outputs = {in_memory(noise(11, 2))};
    EXPECT_EQ(next_picture(decoder), noise(12)) << "a short buffer leaves the picture as it was";

    transform->size = {2, 2};
    // With a stride of 4, the two luma rows start at 0 and 4 and the chroma at 8. The other
    // strides are zero, narrower than the 2 columns, negative or too large, so the rows are taken
    // as packed: bytes 0 to 5.
    for (auto [stride, uploaded] : {std::pair{4, "0001 0405 0809"},
                                    {0, "0001 0203 0405"},
                                    {1, "0001 0203 0405"},
                                    {-4, "0001 0203 0405"},
                                    {65'537, "0001 0203 0405"}}) {
        transform->stride = stride;
        // The layout is read at the stream change, which therefore has to come before the sample.
        transform->outputs = {MF_E_TRANSFORM_STREAM_CHANGE, in_memory(hex("00010203 04050607 08090A0B"))};
        EXPECT_EQ(next_picture(decoder), hex(uploaded)) << stride;
    }
}

TEST_F(DecoderTest, HandsOutTheNewestSliceAndReturnsEverySampleToItsPool) {
    auto decoder = open();
    auto surfaces = make_texture({4, 2}, DXGI_FORMAT_NV12, {noise(12), noise(12), noise(12)});
    std::array<Sample, 3> samples;
    for (UINT slice = 0; auto& sample : samples) {
        sample = win::obtain<IMFSample>(MFCreateSample).value();
        sample->AddBuffer(win::obtain<IMFMediaBuffer>(MFCreateDXGISurfaceBuffer, __uuidof(ID3D11Texture2D),
                                                      surfaces.get(), slice++, FALSE)
                              ->get());
    }
    // One call to `decode` has to get past two refusals of its input and through all three
    // samples, of which only the last, in slice 2, is handed out.
    transform->inputs = {MF_E_NOTACCEPTING, MF_E_NOTACCEPTING};
    transform->outputs = {samples[0], MF_E_TRANSFORM_NEED_MORE_INPUT, samples[1], samples[2]};

    auto picture = decoder.decode({}, 0).value().value();
    EXPECT_EQ(picture.texture.get(), surfaces.get());
    EXPECT_EQ(picture.index, 2u);
    // A count of 1 is the array's own. The picture keeps the texture alive, but no sample.
    for (const auto& sample : samples)
        EXPECT_EQ(testkit::reference_count(sample.get()), 1u);
}

TEST_F(DecoderTest, AFailingOrStuckTransformFailsOnlyTheFrame) {
    auto decoder = open();
    auto expect_failure = [&](auto& script, HRESULT code) {
        // A decoder that retried without limit would use up the 1000 answers and then succeed, so
        // the expected error also shows that it gives up.
        script.assign(1000, code);
        auto decoded = decoder.decode({}, 0);
        EXPECT_TRUE(!decoded && decoded.error().code() == code) << std::hex << code;
        // With an empty script the fake takes input and has no output, so the same decoder must
        // now report neither an error nor a picture.
        script.clear();
        EXPECT_FALSE(decoder.decode({}, 0).value());
    };
    expect_failure(transform->inputs, E_FAIL);
    expect_failure(transform->inputs, MF_E_NOTACCEPTING);
    expect_failure(transform->outputs, E_OUTOFMEMORY);
    expect_failure(transform->outputs, MF_E_TRANSFORM_STREAM_CHANGE);
}

} // namespace
} // namespace qn::test
