// `Viewer` and its delegate, as the app sees them.
#include "client/src/ffi/describe.h"
#include "client/src/viewer/viewer.h"

#define VIEWER_CALLBACK(...) QN_CALLBACK(ViewerDelegate, viewerdelegate, VIEWERDELEGATE, __VA_ARGS__)
#define VIEWER_METHOD(...) QN_METHOD(Viewer, viewer, VIEWER, __VA_ARGS__)

namespace qn::ffi {

QN_DELEGATE(ViewerDelegate, viewerdelegate, VIEWERDELEGATE, 14,
            "What a viewer tells its app. Calls come from any thread, also at the same time.");
VIEWER_CALLBACK(0, on_status, ON_STATUS, (status), "How connecting is going, as a text for the user.");
VIEWER_CALLBACK(1, on_connected, ON_CONNECTED, (direct, security_code),
                "The session is up and encrypted end to end, and the host shows the same code. `direct` is false "
                "through the relay.");
VIEWER_CALLBACK(2, on_frame, ON_FRAME, (frame), "One compressed frame of the host's screen.");
VIEWER_CALLBACK(3, on_rtt, ON_RTT, (milliseconds), "The round trip to the host, measured once a second.");
VIEWER_CALLBACK(
    4, on_closed, ON_CLOSED, (reason),
    "The session has ended, or connecting failed, and why. Also comes after `close`, when the host ended "
    "the session first: ignore it after `close`. Never comes for a session that a later `connect` replaced.");
VIEWER_CALLBACK(5, on_displays, ON_DISPLAYS, (displays, current),
                "The host's displays, and the id of the one being shown.");
VIEWER_CALLBACK(6, on_control_allowed, ON_CONTROL_ALLOWED, (allowed), "Whether the host takes mouse and keyboard now.");
VIEWER_CALLBACK(7, on_clipboard, ON_CLIPBOARD, (text), "The host's clipboard.");
VIEWER_CALLBACK(8, on_files_progress, ON_FILES_PROGRESS, (name, index, count, sent, total),
                "`send_files` is at file `index` of `count`. `sent` and `total` are bytes of all its files.");
VIEWER_CALLBACK(9, on_files_finished, ON_FILES_FINISHED, (sent, count, error),
                "`sent` of `count` files arrived. `error` says why it stopped early. Never comes when the session "
                "ends first.");
VIEWER_CALLBACK(10, on_dir_listing, ON_DIR_LISTING, (req, path, entries, error),
                "The answer to the `browse` that returned `req`: the entries, folders first, or an error.");
VIEWER_CALLBACK(11, on_download_progress, ON_DOWNLOAD_PROGRESS, (name, index, count, received, total),
                "`download` is at file `index` of `count`. `received` and `total` are bytes of all its files.");
VIEWER_CALLBACK(12, on_download_finished, ON_DOWNLOAD_FINISHED, (received, count, folder, error),
                "`received` of `count` files were saved in `folder`. `error` says why it stopped early. Never "
                "comes when the session ends first.");
VIEWER_CALLBACK(13, on_audio, ON_AUDIO, (on, error),
                "The host's sound is playing, or has stopped and perhaps why. May come inside `set_audio`.");

using ForeignViewerDelegate = Proxy<ViewerDelegate>;

static std::shared_ptr<Viewer> new_viewer(DelegateHandle<ViewerDelegate> delegate) {
    return std::make_shared<Viewer>(std::make_shared<ForeignViewerDelegate>(std::move(delegate)));
}

QN_OBJECT(Viewer, viewer, VIEWER,
          "The controlling side of a session. Commands never wait for the network, and are dropped when there is no "
          "session or no room. Closes when destroyed.");
QN_CONSTRUCTOR(Viewer, viewer, VIEWER, new_viewer, (delegate), "A viewer that is not connected yet.");
VIEWER_METHOD(new_session_key, NEW_SESSION_KEY, (),
              "Makes the key for the next `connect`, and gives its public half, of 32 bytes, to ask for a session "
              "token with.");
VIEWER_METHOD(set_supported_codecs, SET_SUPPORTED_CODECS, (codecs),
              "What the app can decode, preferred first, from the next `connect` on.");
VIEWER_METHOD(set_force_relay, SET_FORCE_RELAY, (force),
              "Whether to skip the direct attempts, from the next `connect` on.");
VIEWER_METHOD(connect, CONNECT, (server, session_token, host_key),
              "Closes the previous session and starts connecting to the host whose public identity key, of 32 "
              "bytes, is `host_key`. The delegate hears the outcome. Fails inside a callback of the core's workers. "
              "Fails, and closes nothing, for a session token too large to send: the server takes at most 16 MiB in "
              "one message.");
VIEWER_METHOD(close, CLOSE, (), "Ends the session.");
VIEWER_METHOD(connection_lost, CONNECTION_LOST, (), "Whether the session ended because its connection was lost.");
VIEWER_METHOD(request_keyframe, REQUEST_KEYFRAME, (), "Asks for a keyframe, when a frame could not be decoded.");
VIEWER_METHOD(select_display, SELECT_DISPLAY, (display_id), "Asks to see another display.");
VIEWER_METHOD(send_input, SEND_INPUT, (event), "Sends one event of the mouse or the keyboard.");
VIEWER_METHOD(send_clipboard, SEND_CLIPBOARD, (text),
              "Sends clipboard text. Fails for a text too large to send: a message to the host takes at most 16 MiB.");
VIEWER_METHOD(can_set_resolution, CAN_SET_RESOLUTION, (), "Whether the host can change its resolution.");
VIEWER_METHOD(remote_resolutions, REMOTE_RESOLUTIONS, (), "The sizes that the shown display can take.");
VIEWER_METHOD(set_resolution, SET_RESOLUTION, (width, height),
              "Asks for the mode closest to this size in pixels; 0 by 0 asks for the display's own.");
VIEWER_METHOD(can_play_audio, CAN_PLAY_AUDIO, (), "Whether the host offers its sound.");
VIEWER_METHOD(set_audio, SET_AUDIO, (on),
              "Turns the host's sound on or off. The answer comes through `on_audio`. Turning it on blocks while the "
              "sound device starts, for up to 5 s.");
VIEWER_METHOD(audio_packets_received, AUDIO_PACKETS_RECEIVED, (), "How many packets of sound came in this session.");
VIEWER_METHOD(send_files, SEND_FILES, (paths),
              "Starts sending up to 100 files to the host's incoming folder. Fails after `close`; once the host has "
              "ended the session it succeeds, and nothing follows.");
VIEWER_METHOD(cancel_files, CANCEL_FILES, (), "Stops the file being sent and those that wait.");
VIEWER_METHOD(can_browse, CAN_BROWSE, (), "Whether the host shares a folder.");
VIEWER_METHOD(browse_root_name, BROWSE_ROOT_NAME, (), "The name of the folder that the host shares.");
VIEWER_METHOD(browse, BROWSE, (path),
              "Asks what a folder holds, and gives the number that `on_dir_listing` will carry. A path has \"/\" "
              "between its names, and is empty for the shared folder itself. A path too large for the host's answer, "
              "a call after `close`, or one that finds too much waiting to be sent to the host, is answered with an "
              "error; once the host has ended the session no answer comes.");
VIEWER_METHOD(download, DOWNLOAD, (paths, folder),
              "Starts downloading up to 100 of the host's shared files into `folder`, which must not be empty, and is "
              "made when it is missing. Fails for a path too large to send, and after `close`; once the host has "
              "ended the session it succeeds, and nothing follows.");
VIEWER_METHOD(cancel_download, CANCEL_DOWNLOAD, (), "Stops the file being downloaded and those that wait.");

} // namespace qn::ffi
