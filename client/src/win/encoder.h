// Turns NV12 textures into H.264 with a Media Foundation transform, the GPU's where there is one.
// It lives on the capture thread: even an asynchronous transform is polled there, so no callback reaches it but the
// notice that a transform has let go of an input texture, which comes on a thread of Media Foundation's.
#pragma once

#include <memory>

#include "base/src/clock.h"
#include "base/src/locked.h"
#include "client/src/h264.h"
#include "client/src/win/mf.h"

#include <mfidl.h>
#include <strmif.h>

// MinGW declares this interface without its id.
__CRT_UUID_DECL(ICodecAPI, 0x901db4c7, 0x31ce, 0x41a2, 0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda)

namespace qn::win::encoder {

/// The adapter of a hardware transform, as its activation object tells it. MinGW lacks this attribute.
inline constexpr GUID enum_adapter_luid{0x1d39518c, 0xe220, 0x4da8, {0xa0, 0x7f, 0xba, 0x17, 0x25, 0x52, 0xd6, 0xb1}};

struct EncodedFrame {
    std::vector<Bytes> parameter_sets;
    Bytes data;
    bool keyframe = false;
    std::uint64_t capture_us = 0; ///< of its picture, which its sample carried through the encoder

    bool operator==(const EncodedFrame&) const = default;
};

struct Settings {
    std::uint32_t width, height; ///< even
    std::uint32_t fps;           ///< at least 1
    std::uint32_t bitrate;       ///< bits per second
};

class Encoder {
public:
    /// A hardware encoder that is missing, is not Direct3D-aware or refuses the settings gives way to the software one.
    static WinResult<Encoder> open(const d3d::Device& d3d, Settings settings, bool prefer_hardware);

    Encoder(Encoder&&) = default;
    ~Encoder();

    /// Feeds one picture, and gives the frames that are ready: there may be none, or some of earlier pictures.
    /// A hardware encoder may go on reading `texture` afterwards, for as long as it `holds` it.
    WinResult<std::vector<EncodedFrame>> encode(const d3d::Texture& texture, std::uint64_t capture_us,
                                                bool force_keyframe, std::uint32_t bitrate);

    /// The frames that an asynchronous encoder finished since, without waiting for any.
    WinResult<std::vector<EncodedFrame>> take_finished();

    /// Whether a picture that an asynchronous encoder took may still come out soon.
    bool awaits_output() const;

    /// False when an asynchronous encoder asked for no input in time, and left out the picture of the latest `encode`.
    bool took_picture() const { return took_picture_; }

    /// Whether the encoder may still read a texture that `encode` gave it, which must not be written over until then.
    bool holds(const d3d::Texture& texture) const;

    std::uint32_t width() const { return settings_.width; }
    std::uint32_t height() const { return settings_.height; }
    bool hardware() const { return static_cast<bool>(device_manager_); }

    /// What a texture given to `encode` must be bound to, besides what its writer needs.
    UINT input_bind_flags() const { return input_bind_flags_; }

private:
    using Frames = std::vector<EncodedFrame>;
    using HeldTextures = Locked<std::vector<ID3D11Texture2D*>>;

    Encoder(d3d::Device d3d, mf::Transform transform, Settings settings)
        : d3d_(std::move(d3d)), transform_(std::move(transform)), settings_(settings) {}

    // In encoder_setup.cpp.
    static WinResult<Encoder> configure(const d3d::Device& d3d, mf::Transform transform, bool hardware,
                                        Settings settings);
    WinResult<bool> unlock_if_asynchronous();
    WinResult<> share_device();
    UINT asked_bind_flags() const;
    void tune_for_streaming();
    WinResult<> set_media_types();
    void set_property(const GUID& property, std::uint32_t value);

    WinResult<mf::Sample> input_sample(const d3d::Texture& texture, std::uint64_t capture_us);
    WinResult<Bytes> read_back(const d3d::Texture& texture);
    WinResult<> run_synchronous(const mf::Sample& input, Frames& frames);
    WinResult<> run_asynchronous(const mf::Sample& input, Frames& frames);
    WinResult<bool> pump_events(Frames& frames);
    WinResult<bool> collect_output(Frames& frames);
    WinResult<> reset_output_type();
    WinResult<> take_output(const mf::Sample& sample, Frames& frames);
    std::uint64_t capture_us_of(const mf::Sample& sample) const;
    std::vector<Bytes> parameter_sets_of_output_type() const;

    d3d::Device d3d_;
    Com<IMFDXGIDeviceManager> device_manager_; ///< of a hardware transform
    d3d::Texture staging_;                     ///< of the software transform
    mf::Transform transform_;
    Com<IMFMediaEventGenerator> events_; ///< of an asynchronous transform
    Com<ICodecAPI> codec_api_;           ///< where the transform has one
    Settings settings_;
    mf::OutputStreamInfo output_;
    UINT input_bind_flags_ = 0;
    std::uint32_t need_input_ = 0;      ///< requests of an asynchronous transform that are still unanswered
    std::uint32_t pictures_inside_ = 0; ///< taken by an asynchronous transform and not yet out
    Instant last_input_;
    bool took_picture_ = false;
    std::uint64_t newest_capture_us_ = 0;
    /// By samples that a hardware transform has not let go of yet. Shared with their notices of release, which may
    /// come after the encoder is gone.
    std::shared_ptr<HeldTextures> held_ = std::make_shared<HeldTextures>();
    std::vector<Bytes> parameter_sets_; ///< the latest, for a keyframe that comes without its own
};

} // namespace qn::win::encoder
