// `Host` and its delegate, as the app sees them.
#include "client/src/ffi/describe.h"
#include "client/src/host/host.h"

#define HOST_CALLBACK(...) QN_CALLBACK(HostDelegate, hostdelegate, HOSTDELEGATE, __VA_ARGS__)
#define HOST_METHOD(...) QN_METHOD(Host, host, HOST, __VA_ARGS__)

namespace qn::ffi {

QN_DELEGATE(HostDelegate, hostdelegate, HOSTDELEGATE, 18,
            "What a host tells and asks its app. Calls come from any thread, also at the same time.");
HOST_CALLBACK(0, on_registered, ON_REGISTERED, (remote_id),
              "The host can now be reached under this id. Comes inside `start`.");
HOST_CALLBACK(1, on_incoming, ON_INCOMING, (session_id, user_id, unattended),
              "Someone asks to connect; `user_id` is the label to show. Answer with `accept` or `reject`.");
HOST_CALLBACK(2, on_viewer_connected, ON_VIEWER_CONNECTED, (session_id, direct, security_code, codecs),
              "The session is up and encrypted end to end, and the viewer shows the same code. Encode with the first "
              "of `codecs` that you support.");
HOST_CALLBACK(3, on_viewer_disconnected, ON_VIEWER_DISCONNECTED, (session_id, reason),
              "That session has ended. Its last `on_files_received` and `on_files_downloaded` may still follow.");
HOST_CALLBACK(4, on_keyframe_requested, ON_KEYFRAME_REQUESTED, (),
              "The next frame must be a keyframe. May come inside `send_frame`.");
HOST_CALLBACK(5, on_error, ON_ERROR, (message), "The server reported an error, or a relayed session failed.");
HOST_CALLBACK(6, on_disconnected, ON_DISCONNECTED, (reason), "The connection to the server has ended.");
HOST_CALLBACK(7, on_input, ON_INPUT, (event), "The viewer's mouse or keyboard, while control is allowed.");
HOST_CALLBACK(8, on_clipboard, ON_CLIPBOARD, (text), "The viewer's clipboard, while control is allowed.");
HOST_CALLBACK(9, on_select_display, ON_SELECT_DISPLAY, (display_id), "The viewer wants to see another display.");
HOST_CALLBACK(10, can_change_resolution, CAN_CHANGE_RESOLUTION, (),
              "Whether the viewer may change the resolution. May come inside `set_displays` and `set_resolutions`.");
HOST_CALLBACK(11, on_set_resolution, ON_SET_RESOLUTION, (width, height),
              "The viewer wants the mode closest to this size; 0 by 0 asks for the display's own. Restore it when "
              "the viewer leaves.");
HOST_CALLBACK(12, incoming_files_folder, INCOMING_FILES_FOLDER, (),
              "Where to save the viewer's files, or nothing to refuse them. Asked for every file.");
HOST_CALLBACK(13, on_files_received, ON_FILES_RECEIVED, (folder, names),
              "These files of the viewer were saved. May come after `on_viewer_disconnected` of their session.");
HOST_CALLBACK(14, shared_files_root, SHARED_FILES_ROOT, (),
              "The absolute path of the folder that the viewer may browse, or nothing. Asked for every request.");
HOST_CALLBACK(15, on_files_downloaded, ON_FILES_DOWNLOADED, (names),
              "The viewer downloaded these files from the shared folder. May come after `on_viewer_disconnected` of "
              "their session.");
HOST_CALLBACK(16, audio_allowed, AUDIO_ALLOWED, (), "Whether the viewer may hear this computer.");
HOST_CALLBACK(17, on_audio_sending, ON_AUDIO_SENDING, (sending),
              "Sound is now being sent, or no longer. An app that captures it starts or stops calling `push_audio`.");

using ForeignHostDelegate = Proxy<HostDelegate>;

static std::shared_ptr<Host> new_host(DelegateHandle<HostDelegate> delegate) {
    return std::make_shared<Host>(std::make_shared<ForeignHostDelegate>(std::move(delegate)));
}

QN_OBJECT(Host, host, HOST, "Makes this computer reachable, and serves one viewer at a time. Stops when destroyed.");
QN_CONSTRUCTOR(Host, host, HOST, new_host, (delegate), "A host that is not started yet.");
HOST_METHOD(start, START, (server, device_token, identity_secret, api_keys, issuer),
            "Stops a running host and registers with the server. `identity_secret` and each of `api_keys` are 32 "
            "bytes, and there is at least one key: session tokens must come from `issuer`, signed with one of them. "
            "Blocks until the server answers (20 s at most once connected), and fails inside a callback of the "
            "core's workers. Fails, and stops nothing, for a device token too large to send: the server takes at "
            "most 16 MiB in one message.");
HOST_METHOD(stop, STOP, (), "Ends the session and leaves the server.");
HOST_METHOD(accept, ACCEPT, (session_id), "Lets in the viewer that `on_incoming` announced.");
HOST_METHOD(reject, REJECT, (session_id, reason),
            "Turns away the viewer that `on_incoming` announced. Fails, and the request still waits, for a reason too "
            "large to send: the server takes at most 16 MiB in one message.");
HOST_METHOD(has_viewer, HAS_VIEWER, (), "Whether a viewer is connected.");
HOST_METHOD(disconnect_viewer, DISCONNECT_VIEWER, (reason),
            "Ends the session, and tells the viewer why: a reason too large to send is cut to what fits.");
HOST_METHOD(send_frame, SEND_FRAME, (frame),
            "Queues a frame without waiting. False when it was dropped, or is too large to send (its message would "
            "pass 16 MiB); after a drop only a keyframe is taken.");
HOST_METHOD(set_displays, SET_DISPLAYS, (displays, current),
            "Tells the viewer which displays there are, and the id of the one being shown. Fails, and changes "
            "nothing, for a list too large to send, or when the sizes given to `set_resolutions`, which go out "
            "again under the new id, would then be too large: a message to the viewer takes at most 16 MiB.");
HOST_METHOD(set_resolutions, SET_RESOLUTIONS, (sizes),
            "Tells the viewer which sizes the shown display can take. Fails, and changes nothing, for a list too "
            "large to send.");
HOST_METHOD(send_clipboard, SEND_CLIPBOARD, (text),
            "Sends clipboard text, while control is allowed. Fails for a text too large to send.");
HOST_METHOD(set_control_allowed, SET_CONTROL_ALLOWED, (allowed),
            "Whether the viewer may use mouse, keyboard, clipboard, resolution and files. True after each `start`.");
HOST_METHOD(push_audio, PUSH_AUDIO, (samples, sample_rate, channels),
            "Feeds interleaved samples that the app captured itself, `sample_rate` in hertz and `channels` of them. "
            "Ignored while no sound is being sent.");

} // namespace qn::ffi
