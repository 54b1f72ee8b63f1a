// The records, the enumerations and the error of the interface.
#include "client/src/ffi/describe.h"
#include "client/src/identity.h"
#include "client/src/net/server_info.h"
#include "client/src/wake/network_info.h"

namespace qn::ffi {

// clang-format off
QN_RECORD(DisplayInfo, DISPLAYINFO, "One display of a computer.",
          {"id", "Names the display in other calls."},
          {"name", "To show to the user."},
          {"width", "In pixels."},
          {"height", "In pixels."});

QN_RECORD(IdentityKey, IDENTITYKEY, "The long-term X25519 key by which viewers know this computer.",
          {"secret", "32 bytes for the app's key store."},
          {"public", "32 bytes to register with the service's API."});

QN_RECORD(NetworkCard, NETWORKCARD, "A physical network card with one of its IPv4 addresses.",
          {"mac", "As \"aa:bb:cc:dd:ee:ff\"."},
          {"ipv4", "As \"192.168.1.20\"."},
          {"prefix", "The length of the network prefix, in bits."},
          {"wired", "Whether it is connected by cable."});

QN_RECORD(NetworkInfo, NETWORKINFO, "What the service's API needs in order to wake this computer.",
          {"cards", "In the system's order."},
          {"gateway_mac", "Of the default router. Computers with the same one share a network."});

QN_RECORD(RemoteEntry, REMOTEENTRY, "One item of the host's shared folder.",
          {"name", "Without its folder."},
          {"dir", "Whether it is a folder."},
          {"size", "In bytes; 0 for a folder."},
          {"modified", "In Unix seconds; 0 when unknown."});

QN_RECORD(Resolution, RESOLUTION, "A size that a display can take.",
          {"width", "In pixels."},
          {"height", "In pixels."});

QN_RECORD(ServerInfo, SERVERINFO, "Where the rendezvous and relay server is.",
          {"host", "A name or an address."},
          {"port", "Its UDP port."},
          {"cert_sha256", "The SHA-256 of its certificate, in 64 hex digits; other characters are ignored."});

QN_RECORD(VideoFrame, VIDEOFRAME, "One compressed frame, as the encoder made it.",
          {"sequence", "The frame's number."},
          {"keyframe", "Whether it decodes without earlier frames."},
          {"codec", "How it is compressed."},
          {"width", "In pixels."},
          {"height", "In pixels."},
          {"parameter_sets", "What a decoder needs in order to start at a keyframe."},
          {"data", "The compressed picture."},
          {"capture_us", "When it was captured, in microseconds on the host's clock."});

constexpr Field from_left{"x", "From 0 at the display's left edge to 1 at its right."};
constexpr Field from_top{"y", "From 0 at the display's top edge to 1 at its bottom."};
constexpr Field pressed{"down", "Pressed, or else released."};

QN_ENUM(InputEvent, INPUTEVENT, "What the viewer's user did with the mouse or the keyboard.",
        {"MouseMove", "The pointer moved.", {from_left, from_top}},
        {"MouseButton", "A button changed.",
         {{"button", "Which one."}, pressed, from_left, from_top, {"clicks", "2 in a double click."}}},
        {"Scroll", "The wheel turned.", {{"dx", "Sideways."}, {"dy", "Up or down."}}},
        {"Key", "A key changed.", {{"hid", "Its USB HID usage."}, pressed}});

QN_ENUM(MouseButton, MOUSEBUTTON, "A button of the mouse.",
        {"Left", "The main button."},
        {"Right", "The menu button."},
        {"Middle", "The wheel."});

QN_ENUM(VideoCodec, VIDEOCODEC, "A way of compressing frames.",
        {"Hevc", "H.265."},
        {"H264", "H.264."});

constexpr Field message{"message", "In Spanish, for the user."};

QN_ERROR(CoreError, COREERROR, "Why a call was refused or failed.",
         {"InvalidArgument", "An argument or a change of display mode was refused.", {message}},
         {"Network", "The network or the platform failed.", {message}});
// clang-format on

} // namespace qn::ffi
