// A scripted H.264 encoder transform, for the hardware and asynchronous encoders and the codec properties that Wine
// lacks. It writes down each call, and fails the test when one breaks the rules of the real thing.
#pragma once

#include <deque>
#include <thread>

#include "base/src/locked.h"
#include "client/src/win/encoder.h"
#include "testkit/win/fake.h"
#include "tests/capture/imports.h"
#include "tests/support/helpers.h"

namespace qn::test {

using Calls = std::vector<std::string>;

/// How a transform behaves, and what it saw. The test may use it while the capture thread runs.
struct EncoderScript {
    struct Input {
        LONGLONG time, duration;
        ID3D11Texture2D* texture; ///< for a hardware transform; valid while the run lasts
        Bytes pixels;             ///< for the software one
        DWORD length;             ///< of the buffer
        std::uint8_t luma;        ///< of the picture's top left pixel, when it was handed over
    };

    struct Output {
        Bytes bytes;
        LONGLONG time; ///< of the input that it stands for
    };

    /// An output of no bytes stands for a stream change.
    static inline const Bytes stream_change;

    bool asynchronous = false;
    bool has_codec_api = true;
    /// So many of the next transforms made by this script say that they are not Direct3D-aware, and refuse a device.
    int unaware = 0;
    std::string failing_call; ///< the calls that begin like this give `E_ACCESSDENIED`
    bool provides_samples = false;
    DWORD buffer_size = 0;
    UINT32 bind_flags = 0; ///< that input textures must have, stated on the input stream
    /// Where the parameter sets are when the stream lacks them; the stream has them when this is empty.
    Bytes sequence_header;

    /// What comes out for each next input. After those it is one slice for each, an IDR one when that was asked for.
    std::deque<std::vector<Bytes>> answers;
    bool asks_for_input = true; ///< at the start and after each input
    int inputs_ahead = 1;       ///< requests at the start, kept up by one after each input
    /// An encoder that looks ahead finishes a picture only once this many later inputs have come, and keeps the
    /// picture's sample until then.
    std::size_t inputs_before_output = 0;
    /// Zero has the output ready before the input call returns. Hardware takes a while, on a thread of its own, and
    /// keeps the input sample until then: it reads the picture only when it finishes it.
    std::chrono::milliseconds output_delay{0};
    /// The slices that the transform makes end with the luma of their picture's top left pixel, as it read it.
    bool shows_pictures = false;
    /// After a stream change an asynchronous transform may announce the held-back output again, and answer a call
    /// for output that comes before the announcement with `unannounced_answer`.
    bool announces_again = false;
    HRESULT unannounced_answer = E_UNEXPECTED;
    HRESULT error_status = E_FAIL; ///< of an `MEError` event

    std::deque<MediaEventType> events;
    std::deque<Output> outputs;

    Calls calls;
    std::vector<Input> inputs;

    /// An asynchronous transform announces a stream change with the output that follows it.
    void produce(Bytes output, LONGLONG time = 0) {
        if (output != stream_change)
            events.push_back(METransformHaveOutput);
        outputs.push_back({std::move(output), time});
    }
};

/// Takes the place of the computer's H.264 encoders.
class FakeEncoders {
public:
    /// The first of the hardware encoders cannot be activated, the second follows `hardware`.
    explicit FakeEncoders(UINT32 hardware_count = 0);

    /// Hardware encoders on these adapters, all of which activate. One on another adapter than the capture's refuses
    /// the capture device.
    explicit FakeEncoders(std::vector<LUID> adapters);

    /// Of the adapter that every display of the tests is on.
    static LUID capture_adapter();

    Locked<EncoderScript> hardware{{.asynchronous = true, .provides_samples = true}};
    Locked<EncoderScript> software;

    int activations = 0;
    std::vector<win::Com<IMFActivate>> listed;

private:
    HRESULT list(UINT32 count, IMFActivate*** found);

    std::vector<LUID> adapters_;

    testkit::ClassOverride software_class_;
    testkit::ImportPatch<&__imp_MFTEnumEx> enumeration_;
    testkit::Patch<&IMFActivate::ActivateObject> activation_;
};

} // namespace qn::test
