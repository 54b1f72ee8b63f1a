// What a viewer and a host say to each other inside a session.
// The order of the variants and of their fields is the wire format: only ever add at the end.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "proto/src/records.h"

namespace qn {

using Bytes32 = std::array<std::uint8_t, 32>;

/// The value 2 has no name; it is carried like the others.
enum class TransferRefusal : std::uint8_t {
    Disabled = 0,
    ControlNotAllowed = 1,
    TooBig = 3,
    DiskFull = 4,
    SaveFailed = 5,
    Incomplete = 6,
};

// The argument only selects the overload. A new refusal added at the end must be returned here
// too, or it will not decode. With 6 as the last value, 7 is refused, while the unnamed 2 lies
// within the range.
constexpr TransferRefusal last_value(TransferRefusal) {
    return TransferRefusal::Incomplete;
}

/// A `Ping` with this time asks the host what it can do. Only an older host echoes it.
constexpr std::uint64_t capability_check = std::numeric_limits<std::uint64_t>::max();

struct ViewerToHost {
    struct Hello {
        std::string session_id;
        // Both have the same type, so exchanging them would still compile and yet change the wire
        // format.
        Bytes32 secret, key;
        std::vector<VideoCodec> codecs;
    };
    struct RequestKeyframe {};
    struct Ping {
        // The largest 64-bit value is taken by `capability_check`, so a real time has to stay
        // below it.
        std::uint64_t t;
    };
    struct Input {
        InputEvent event;
    };
    struct Clipboard {
        std::string text;
    };
    struct SelectDisplay {
        std::uint32_t display_id;
    };
    struct Close {};
    // The name and size are given only here; the chunk, end and cancel messages carry just an id.
    struct FileOffer {
        std::uint32_t id;
        std::string name;
        std::uint64_t size;
        std::uint32_t index, count;
    };
    // The encoded message as a whole, id and offset included, has to fit in a frame, so `data`
    // must stay somewhat below MAX_FRAME_LEN, and a sealed one leaves room for the tag as well.
    struct FileChunk {
        std::uint32_t id;
        std::uint64_t offset;
        Bytes data;
    };
    struct FileEnd {
        std::uint32_t id;
    };
    struct FileCancel {
        std::uint32_t id;
    };
    struct SetResolution {
        std::uint32_t width, height;
    };
    struct Browse {
        std::uint32_t req;
        std::string path;
    };
    struct DownloadRequest {
        std::uint32_t id;
        std::string path;
    };
    struct DownloadAck {
        std::uint32_t id;
        std::uint64_t received;
    };
    struct DownloadCancel {
        std::uint32_t id;
    };
    struct SetAudio {
        bool on;
    };

    // The position in this list counts, not the order of the structs above: Hello is 0 and
    // SetAudio is 16. A new message goes after SetAudio.
    std::variant<Hello, RequestKeyframe, Ping, Input, Clipboard, SelectDisplay, Close, FileOffer, FileChunk, FileEnd,
                 FileCancel, SetResolution, Browse, DownloadRequest, DownloadAck, DownloadCancel, SetAudio>
        value;
};

struct HostToViewer {
    struct Hello {
        Bytes32 ephemeral;
    };
    struct Frame {
        VideoFrame frame;
    };
    struct Pong {
        std::uint64_t t;
    };
    struct Displays {
        std::vector<DisplayInfo> displays;
        std::uint32_t current;
    };
    struct ControlAllowed {
        bool allowed;
    };
    struct Clipboard {
        std::string text;
    };
    struct Close {
        std::string reason;
    };
    struct FilesAnswer {
        std::uint64_t max_size;
        // Optional, so that no refusal differs from `Disabled`, whose number is 0.
        std::optional<TransferRefusal> refusal;
    };
    struct FileAck {
        std::uint32_t id;
        std::uint64_t received;
    };
    struct FileSaved {
        std::uint32_t id;
        std::string name;
    };
    struct FileRefused {
        std::uint32_t id;
        TransferRefusal code;
        std::string message;
    };
    // It has no fields: its arrival is all it says.
    struct ResolutionSupport {};
    struct ShareName {
        std::string name;
    };
    struct DirListing {
        std::uint32_t req;
        std::string path;
        std::vector<RemoteEntry> entries;
        // Kept apart from `entries`, so that an empty folder and a failed listing can be told from
        // each other.
        std::optional<std::string> error;
    };
    struct DownloadStart {
        std::uint32_t id;
        std::string name;
        std::uint64_t size;
    };
    struct DownloadChunk {
        std::uint32_t id;
        std::uint64_t offset;
        Bytes data;
    };
    struct DownloadEnd {
        std::uint32_t id;
    };
    struct DownloadRefused {
        std::uint32_t id;
        // Unlike the code in FileRefused this one may be absent, so a reader must manage with
        // `message` alone.
        std::optional<TransferRefusal> code;
        std::string message;
    };
    struct AudioAllowed {};
    struct AudioState {
        bool on;
        std::optional<std::string> error;
    };
    struct AudioPacket {
        std::uint32_t seq;
        Bytes data;
    };
    struct Resolutions {
        std::uint32_t display;
        std::vector<Resolution> sizes;
    };

    // Numbered separately from ViewerToHost: Clipboard is 5 here and 4 there. A reader that does
    // not know an added message gets an Authentic without a message from read_sealed, not an
    // error, which is why the end of the list can grow.
    std::variant<Hello, Frame, Pong, Displays, ControlAllowed, Clipboard, Close, FilesAnswer, FileAck, FileSaved,
                 FileRefused, ResolutionSupport, ShareName, DirListing, DownloadStart, DownloadChunk, DownloadEnd,
                 DownloadRefused, AudioAllowed, AudioState, AudioPacket, Resolutions>
        value;
};

} // namespace qn
