#include "client/src/win/capture_loop.h"

#include <algorithm>

#include "client/src/win/capture.h"
#include "client/src/win/convert.h"
#include "client/src/win/desktop.h"
#include "client/src/win/encoder.h"
#include "client/src/win/sleep.h"

namespace qn::win::streamer {

namespace {

using capture::CaptureSource;
using convert::Converter;
using encoder::Encoder;

constexpr auto shortest_wait = 1ms, longest_wait = 100ms;
constexpr auto pause_after_error = 250ms;
constexpr double fallback_width_pixels = 1920;

/// NV12 has one colour sample for each 2 x 2 pixels.
std::uint32_t even_pixels(double length) {
    return std::max(saturate<std::uint32_t>(length) & ~1u, 2u);
}

WinResult<Encoder> open_encoder(const d3d::Device& d3d, const DisplayRecord& display, std::uint32_t fps,
                                std::uint32_t bitrate) {
    auto scaled_by = [&](double scale) {
        return encoder::Settings{even_pixels(display.width() * scale), even_pixels(display.height() * scale), fps,
                                 bitrate};
    };
    if (auto full_size = Encoder::open(d3d, scaled_by(1), true))
        return full_size;
    return Encoder::open(d3d, scaled_by(std::min(fallback_width_pixels / display.width(), 1.0)), false);
}

/// The objects of one run, from the screen to the sink.
struct Pipeline {
    WinResult<> run_pass();
    void follow_input_desktop();
    WinResult<> recover_from(const WindowsError& error);
    WinResult<bool> send_frame();
    void hand_over(std::vector<encoder::EncodedFrame> frames);

    StreamerCells& cells;
    CaptureSource source;
    yuv::Size captured, encoded;
    Converter converter;
    d3d::TexturePool pool;
    Encoder encoder;
    FrameSink sink;
    Duration interval;

    Instant due = Clock::now();
    bool dirty = true;
    std::uint64_t sequence = 0;
};

// An asynchronous encoder finishes a picture on its own time, also when no other follows: while it may, the screen is
// looked at only briefly, so that the picture goes out as soon as it is done.
WinResult<> Pipeline::run_pass() {
    auto wait = std::clamp(floor<std::chrono::milliseconds>(due - Clock::now()), shortest_wait, longest_wait);
    if (encoder.awaits_output())
        wait = shortest_wait;
    follow_input_desktop();
    auto changed = source.capture(wait);
    if (!changed)
        return recover_from(changed.error());

    dirty |= *changed;
    bool is_due = cells.keyframe_requested || (dirty && Clock::now() >= due);
    if (is_due && QN_TRY(send_frame())) {
        // A picture that a stalled encoder left out stays due: the screen may stay still from now on.
        dirty = !encoder.took_picture();
        if (!dirty)
            due = Clock::now() + interval;
    } else {
        hand_over(QN_TRY(encoder.take_finished()));
    }
    return {};
}

void Pipeline::follow_input_desktop() {
    if (desktop::follow_input_desktop(false)) {
        source.drop_duplication();
        cells.keyframe_requested = true;
    }
}

// The usual cause is a switch of desktops that is still under way.
WinResult<> Pipeline::recover_from(const WindowsError& error) {
    if (!source.can_go_on(error))
        return std::unexpected(error);
    logger.warn("capture interrupted", log::field("error", error));
    sleep_precisely(pause_after_error);
    if (desktop::follow_input_desktop(true))
        cells.keyframe_requested = true;
    return {};
}

// False while the encoder still reads the most input textures that there may be: the picture, and a keyframe asked
// for, then stay due.
WinResult<bool> Pipeline::send_frame() {
    const auto* picture = QN_TRY(pool.next([this](const auto& texture) { return !encoder.holds(texture); }));
    if (!picture)
        return false;
    bool force_keyframe = cells.keyframe_requested.exchange(false);
    std::uint32_t bitrate = cells.bitrate;
    QN_TRY(converter.convert(source.texture(), 0, whole(captured), *picture, whole(encoded)));
    hand_over(QN_TRY(encoder.encode(*picture, now_us(), force_keyframe, bitrate)));
    return true;
}

void Pipeline::hand_over(std::vector<encoder::EncodedFrame> frames) {
    for (auto& frame : frames) {
        // A host that has to drop the frame asks for a keyframe by itself.
        sink({.sequence = ++sequence,
              .keyframe = frame.keyframe,
              .codec = VideoCodec::H264,
              .width = encoded.width,
              .height = encoded.height,
              .parameter_sets = std::move(frame.parameter_sets),
              .data = std::move(frame.data),
              .capture_us = frame.capture_us});
    }
}

WinResult<Pipeline> open_pipeline(const DisplayRecord& display, FrameSink sink, std::uint32_t fps,
                                  StreamerCells& cells) {
    auto source = QN_TRY(CaptureSource::open(display));
    yuv::Size captured{display.width(), display.height()};
    logger.info("capturing", log::field("gdi", source.is_gdi()), log::field("width", captured.width),
                log::field("height", captured.height));

    auto d3d = source.device();
    auto encoder = QN_TRY(open_encoder(d3d, display, fps, cells.bitrate));
    cells.hardware = encoder.hardware();
    yuv::Size encoded{encoder.width(), encoder.height()};
    Converter converter(d3d, captured, encoded, true);
    bool on_gpu = converter.kind() == Converter::Kind::Gpu;
    auto pool =
        QN_TRY(d3d::TexturePool::create(d3d, encoded.width, encoded.height, on_gpu, encoder.input_bind_flags()));
    return Pipeline{.cells = cells,
                    .source = std::move(source),
                    .captured = captured,
                    .encoded = encoded,
                    .converter = std::move(converter),
                    .pool = std::move(pool),
                    .encoder = std::move(encoder),
                    .sink = std::move(sink),
                    .interval = 1'000'000us / fps};
}

} // namespace

WinResult<> capture_loop(const DisplayRecord& display, FrameSink sink, std::uint32_t fps, const std::atomic<bool>& stop,
                         StreamerCells& cells) {
    desktop::use_physical_pixels();
    join_multithreaded_apartment();
    mf::startup_once();
    desktop::follow_input_desktop(true);
    OnExit leave_desktop(desktop::stop_following);

    auto pipeline = QN_TRY(open_pipeline(display, std::move(sink), fps, cells));
    while (!stop)
        QN_TRY(pipeline.run_pass());
    return {};
}

} // namespace qn::win::streamer
