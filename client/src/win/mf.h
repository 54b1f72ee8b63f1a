// The Media Foundation steps that the H.264 encoder and decoder share. Times are in units of 100 ns.
// Usable from any thread.
#pragma once

#include <functional>
#include <variant>

#include "base/src/bytes.h"
#include "client/src/win/d3d.h"

#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>

namespace qn::win::mf {

using Sample = Com<IMFSample>;
using Transform = Com<IMFTransform>;

/// Media Foundation is never shut down. If it cannot start, the first use of a transform fails.
void startup_once();

/// Progressive BT.709 video of studio range. A `width` or `fps` of 0 leaves the size or the rate to the stream.
WinResult<Com<IMFMediaType>> video_media_type(const GUID& subtype, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t fps);

WinResult<Bytes> sample_bytes(const Sample& sample);
WinResult<Sample> sample_from_bytes(ByteView bytes, std::int64_t time, std::int64_t duration);

/// The sample refers to the texture itself; nothing is copied. A transform may go on reading the texture until it lets
/// go of the sample: `released` runs then, on any thread.
WinResult<Sample> sample_from_texture(const d3d::Texture& texture, std::int64_t time, std::int64_t duration,
                                      std::function<void()> released);

/// What lets a transform work on this device.
WinResult<Com<IMFDXGIDeviceManager>> dxgi_device_manager(const d3d::Device& d3d);

/// Whether the transform says that it works with Direct3D 11. Only then may it be sent the device manager.
bool is_d3d11_aware(const Transform& transform);

struct OutputStreamInfo {
    bool provides_samples = false;
    std::uint32_t buffer_size = 0; ///< the smallest output buffer that the transform accepts
};

WinResult<OutputStreamInfo> output_stream_info(const Transform& transform);

struct NeedMoreInput {};
struct StreamChange {}; ///< the output type must be set again before output goes on
using OutputResult = std::variant<Sample, NeedMoreInput, StreamChange>;

WinResult<OutputResult> process_output(const Transform& transform, OutputStreamInfo stream);

} // namespace qn::win::mf
