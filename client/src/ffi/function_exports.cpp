// The free functions, as the app sees them.
#include "client/src/ffi/describe.h"
#include "client/src/identity.h"
#include "client/src/wake/network_info.h"
#include "client/src/wake/wake.h"
#include "client/src/win/display_tools.h"
#include "client/src/win/plain/scancodes.h"

namespace qn::ffi {

QN_FUNCTION(core_version, CORE_VERSION, (), "The version of the library and of its protocol, as a text for the user.");
QN_FUNCTION(generate_identity_key, GENERATE_IDENTITY_KEY, (), "A new identity for this computer.");
QN_FUNCTION(identity_public_key, IDENTITY_PUBLIC_KEY, (secret), "The public half of an identity's 32-byte secret.");

QN_FUNCTION(network_info, NETWORK_INFO, (),
            "This computer's network cards and router. On Windows it may block for seconds while the system asks "
            "the network for the router's address.");
QN_FUNCTION(wake, WAKE, (server, wake_token),
            "Has a computer woken by the hosts on its network, and gives how many were told to. Blocks for up to "
            "15 s, and fails inside a callback of the core's workers. Fails for a token too large to send: the server "
            "takes at most 16 MiB in one message.");

QN_FUNCTION(windows_displays, WINDOWS_DISPLAYS, (), "The displays of the desktop, the main one first.");
QN_FUNCTION(windows_virtual_display, WINDOWS_VIRTUAL_DISPLAY, (), "The id of a virtual display, if there is one.");
QN_FUNCTION(windows_make_primary, WINDOWS_MAKE_PRIMARY, (display_id),
            "Makes a display the main one, and saves that. False when it already is. Blocks while Windows changes the "
            "layout.");
QN_FUNCTION(windows_set_resolution, WINDOWS_SET_RESOLUTION, (display_id, width, height),
            "Puts a display in the mode that best fits the size in pixels, without saving it. Gives the display as it "
            "is now, or nothing when it already was in that mode. Blocks while Windows changes the mode.");
QN_FUNCTION(windows_restore_resolution, WINDOWS_RESTORE_RESOLUTION, (display_id),
            "Gives a display its saved mode back. Blocks while Windows changes the mode.");
QN_FUNCTION(windows_input_desktop, WINDOWS_INPUT_DESKTOP, (),
            "The name of the desktop that receives input now, such as \"Default\" or \"Winlogon\".");
QN_FUNCTION(hid_from_windows_scancode, HID_FROM_WINDOWS_SCANCODE, (scan_code, extended),
            "The USB HID usage of a key, for `InputEvent`; 0 when it is unknown.");

} // namespace qn::ffi
