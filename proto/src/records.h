// The values that both the app and the peer see. They cross the C interface and travel inside peer messages,
// so the order of their fields and variants is part of both formats.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/src/bytes.h"

namespace qn {

enum class MouseButton { Left, Right, Middle };
enum class VideoCodec { Hevc, H264 };

/// Each enumeration that is encoded names its last value, beyond which nothing decodes.
constexpr MouseButton last_value(MouseButton) {
    return MouseButton::Middle;
}

constexpr VideoCodec last_value(VideoCodec) {
    return VideoCodec::H264;
}

/// Positions are fractions, 0 to 1, of the shared display.
struct InputEvent {
    struct MouseMove {
        float x, y;
    };
    struct MouseButton {
        qn::MouseButton button;
        bool down;
        float x, y;
        std::uint8_t clicks;
    };
    struct Scroll {
        float dx, dy;
    };
    struct Key {
        std::uint16_t hid; ///< USB HID usage
        bool down;
    };

    std::variant<MouseMove, MouseButton, Scroll, Key> value;
};

struct VideoFrame {
    std::uint64_t sequence;
    bool keyframe;
    VideoCodec codec;
    std::uint32_t width, height;
    std::vector<Bytes> parameter_sets;
    Bytes data;
    std::uint64_t capture_us;

    bool operator==(const VideoFrame&) const = default;
};

struct DisplayInfo {
    std::uint32_t id;
    std::string name;
    std::uint32_t width, height;

    bool operator==(const DisplayInfo&) const = default;
};

struct Resolution {
    std::uint32_t width, height;

    bool operator==(const Resolution&) const = default;
};

struct RemoteEntry {
    std::string name;
    bool dir;
    std::uint64_t size;     ///< 0 for a folder
    std::uint64_t modified; ///< Unix seconds, 0 when unknown

    bool operator==(const RemoteEntry&) const = default;
};

} // namespace qn
