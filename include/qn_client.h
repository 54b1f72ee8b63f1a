// The core of QuillNest: hosts and viewers of a remote desktop.
// The interface in plain C: the encoding of values, then each call. The rules that hold for all calls, and the calls
// that block, are in embedding.md, which the package installs in share/doc/QuillNest.
// Generated from the built library by `./dev bindings`. Do not edit.
#ifndef QN_CLIENT_H
#define QN_CLIENT_H

// Values
//
// A number crosses as its C type, a bool as an int8_t that must be 0 or 1 (any other byte fails the call), an object as
// its handle, and a delegate as the uint64_t that names it. Every other value crosses in a QnByteBuffer, whose type the
// note in brackets gives:
//   - a string that is by itself an argument, a result or a callback's argument is its UTF-8 bytes and nothing more:
//     no count in front, no zero at the end;
//   - anything else holds exactly one value in this encoding, with nothing between its parts and nothing after them:
//       u8, i8               1 byte
//       u16 to u64, i16 ...  2, 4 or 8 bytes, big-endian (the most significant byte first)
//       f32, f64             the bits of the IEEE 754 value, as a big-endian u32 or u64
//       bool                 1 byte, 0 or 1
//       string, bytes        the count of bytes as a big-endian i32, then the bytes; a string inside a record, a list
//                            or an optional always has its count
//       list<T>              the count of items as a big-endian i32, then each item
//       optional<T>          the tag byte 0 when there is none; or the tag byte 1, then the T
//       enum, error          the variant's number as a big-endian i32, counted from 1 in the order below, then the
//                            variant's fields in order
//       record               its fields in the order below
// For example: the Resolution 1920 by 1080 is 00 00 07 80 00 00 04 38; an absent optional<string> is 00; the
// InputEvent Key with hid 4, pressed, is 00 00 00 04 00 04 01; the CoreError Network with the message "abc" is
// 00 00 00 02 00 00 00 03 61 62 63; and the string "abc" as an argument by itself is 61 62 63.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QN_CLIENT_CONTRACT_VERSION 29

/// Bytes in the library's memory. Whoever is given a buffer owns it: a call takes over its arguments, even when it
/// fails, and the app frees the results of calls and the arguments of callbacks.
typedef struct QnByteBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
} QnByteBuffer;

/// Bytes that the app lends for the length of one call.
typedef struct QnBorrowedBytes {
    int32_t len;
    const uint8_t* data;
} QnBorrowedBytes;

enum {
    QN_CALL_SUCCESS = 0,
    QN_CALL_DECLARED_ERROR = 1,    ///< `error_buf` holds the encoded error.
    QN_CALL_UNEXPECTED_FAILURE = 2 ///< `error_buf` holds a message in UTF-8.
};

/// How a call ended. The caller zeroes it before, and frees `error_buf` after a failure.
typedef struct QnCallStatus {
    int8_t code;
    QnByteBuffer error_buf;
} QnCallStatus;

/// Must equal QN_CLIENT_CONTRACT_VERSION.
uint32_t qn_client_contract_version(void);

/// A buffer of `size` zeros.
QnByteBuffer qn_client_buffer_alloc(uint64_t size, QnCallStatus* call_status);
/// A buffer with a copy of `bytes`.
QnByteBuffer qn_client_buffer_from_bytes(QnBorrowedBytes bytes, QnCallStatus* call_status);
/// Takes over `buffer`, and gives its bytes back with room for `additional` more.
QnByteBuffer qn_client_buffer_reserve(QnByteBuffer buffer, uint64_t additional, QnCallStatus* call_status);
/// Frees a buffer that the library gave you: a result, the `error_buf` of a failed call, or an argument of a callback.
/// Never one that you passed to a call, which took it over.
void qn_client_buffer_free(QnByteBuffer buffer, QnCallStatus* call_status);

// enum InputEvent. What the viewer's user did with the mouse or the keyboard.
//   1 MouseMove. The pointer moved.
//       x: f32. From 0 at the display's left edge to 1 at its right.
//       y: f32. From 0 at the display's top edge to 1 at its bottom.
//   2 MouseButton. A button changed.
//       button: MouseButton. Which one.
//       down: bool. Pressed, or else released.
//       x: f32. From 0 at the display's left edge to 1 at its right.
//       y: f32. From 0 at the display's top edge to 1 at its bottom.
//       clicks: u8. 2 in a double click.
//   3 Scroll. The wheel turned.
//       dx: f32. Sideways.
//       dy: f32. Up or down.
//   4 Key. A key changed.
//       hid: u16. Its USB HID usage.
//       down: bool. Pressed, or else released.

// enum MouseButton. A button of the mouse.
//   1 Left. The main button.
//   2 Right. The menu button.
//   3 Middle. The wheel.

// enum VideoCodec. A way of compressing frames.
//   1 Hevc. H.265.
//   2 H264. H.264.

// record DisplayInfo. One display of a computer.
//   id: u32. Names the display in other calls.
//   name: string. To show to the user.
//   width: u32. In pixels.
//   height: u32. In pixels.

// record IdentityKey. The long-term X25519 key by which viewers know this computer.
//   secret: bytes. 32 bytes for the app's key store.
//   public: bytes. 32 bytes to register with the service's API.

// record NetworkCard. A physical network card with one of its IPv4 addresses.
//   mac: string. As "aa:bb:cc:dd:ee:ff".
//   ipv4: string. As "192.168.1.20".
//   prefix: u8. The length of the network prefix, in bits.
//   wired: bool. Whether it is connected by cable.

// record NetworkInfo. What the service's API needs in order to wake this computer.
//   cards: list<NetworkCard>. In the system's order.
//   gateway_mac: optional<string>. Of the default router. Computers with the same one share a network.

// record RemoteEntry. One item of the host's shared folder.
//   name: string. Without its folder.
//   dir: bool. Whether it is a folder.
//   size: u64. In bytes; 0 for a folder.
//   modified: u64. In Unix seconds; 0 when unknown.

// record Resolution. A size that a display can take.
//   width: u32. In pixels.
//   height: u32. In pixels.

// record ServerInfo. Where the rendezvous and relay server is.
//   host: string. A name or an address.
//   port: u16. Its UDP port.
//   cert_sha256: string. The SHA-256 of its certificate, in 64 hex digits; other characters are ignored.

// record VideoFrame. One compressed frame, as the encoder made it.
//   sequence: u64. The frame's number.
//   keyframe: bool. Whether it decodes without earlier frames.
//   codec: VideoCodec. How it is compressed.
//   width: u32. In pixels.
//   height: u32. In pixels.
//   parameter_sets: list<bytes>. What a decoder needs in order to start at a keyframe.
//   data: bytes. The compressed picture.
//   capture_us: u64. When it was captured, in microseconds on the host's clock.

// error CoreError. Why a call was refused or failed.
//   1 InvalidArgument. An argument or a change of display mode was refused.
//       message: string. In Spanish, for the user.
//   2 Network. The network or the platform failed.
//       message: string. In Spanish, for the user.

/// What a host tells and asks its app. Calls come from any thread, also at the same time.
/// Set every entry. An entry is called on the thread that needs it, with the delegate's number as `self`. It owns the
/// buffers that it is given, and frees each with qn_client_buffer_free or passes it on to a call. It reports a failure
/// by setting `call_status->code` to 2 and `call_status->error_buf` to a buffer with a message in UTF-8, which the
/// library frees. Without a result, `result` points to a byte to be left alone.
typedef struct QnHostDelegateVTable {
    /// The host can now be reached under this id. Comes inside `start`.
    /// [remote_id: string]
    void (*on_registered)(uint64_t self, QnByteBuffer remote_id, void* result, QnCallStatus* call_status);
    /// Someone asks to connect; `user_id` is the label to show. Answer with `accept` or `reject`.
    /// [session_id: string; user_id: string; unattended: bool, 0 or 1]
    void (*on_incoming)(uint64_t self, QnByteBuffer session_id, QnByteBuffer user_id, int8_t unattended, void* result,
            QnCallStatus* call_status);
    /// The session is up and encrypted end to end, and the viewer shows the same code. Encode with the first of
    /// `codecs` that you support.
    /// [session_id: string; direct: bool, 0 or 1; security_code: string; codecs: list<VideoCodec>]
    void (*on_viewer_connected)(uint64_t self, QnByteBuffer session_id, int8_t direct, QnByteBuffer security_code,
            QnByteBuffer codecs, void* result, QnCallStatus* call_status);
    /// That session has ended. Its last `on_files_received` and `on_files_downloaded` may still follow.
    /// [session_id: string; reason: string]
    void (*on_viewer_disconnected)(uint64_t self, QnByteBuffer session_id, QnByteBuffer reason, void* result,
            QnCallStatus* call_status);
    /// The next frame must be a keyframe. May come inside `send_frame`.
    void (*on_keyframe_requested)(uint64_t self, void* result, QnCallStatus* call_status);
    /// The server reported an error, or a relayed session failed.
    /// [message: string]
    void (*on_error)(uint64_t self, QnByteBuffer message, void* result, QnCallStatus* call_status);
    /// The connection to the server has ended.
    /// [reason: string]
    void (*on_disconnected)(uint64_t self, QnByteBuffer reason, void* result, QnCallStatus* call_status);
    /// The viewer's mouse or keyboard, while control is allowed.
    /// [event: InputEvent]
    void (*on_input)(uint64_t self, QnByteBuffer event, void* result, QnCallStatus* call_status);
    /// The viewer's clipboard, while control is allowed.
    /// [text: string]
    void (*on_clipboard)(uint64_t self, QnByteBuffer text, void* result, QnCallStatus* call_status);
    /// The viewer wants to see another display.
    void (*on_select_display)(uint64_t self, uint32_t display_id, void* result, QnCallStatus* call_status);
    /// Whether the viewer may change the resolution. May come inside `set_displays` and `set_resolutions`.
    /// [gives bool, 0 or 1]
    /// Store 0 or 1 in `*result`, which holds 0 before the call.
    void (*can_change_resolution)(uint64_t self, int8_t* result, QnCallStatus* call_status);
    /// The viewer wants the mode closest to this size; 0 by 0 asks for the display's own. Restore it when the viewer
    /// leaves.
    void (*on_set_resolution)(uint64_t self, uint32_t width, uint32_t height, void* result, QnCallStatus* call_status);
    /// Where to save the viewer's files, or nothing to refuse them. Asked for every file.
    /// [gives optional<string>]
    /// Store in `*result` a buffer from qn_client_buffer_alloc, _from_bytes or _reserve holding the optional<string> as
    /// encoded above; the library frees it. It is empty before the call, and left so it fails the callback.
    void (*incoming_files_folder)(uint64_t self, QnByteBuffer* result, QnCallStatus* call_status);
    /// These files of the viewer were saved. May come after `on_viewer_disconnected` of their session.
    /// [folder: string; names: list<string>]
    void (*on_files_received)(uint64_t self, QnByteBuffer folder, QnByteBuffer names, void* result,
            QnCallStatus* call_status);
    /// The absolute path of the folder that the viewer may browse, or nothing. Asked for every request.
    /// [gives optional<string>]
    /// Store in `*result` a buffer from qn_client_buffer_alloc, _from_bytes or _reserve holding the optional<string> as
    /// encoded above; the library frees it. It is empty before the call, and left so it fails the callback.
    void (*shared_files_root)(uint64_t self, QnByteBuffer* result, QnCallStatus* call_status);
    /// The viewer downloaded these files from the shared folder. May come after `on_viewer_disconnected` of their
    /// session.
    /// [names: list<string>]
    void (*on_files_downloaded)(uint64_t self, QnByteBuffer names, void* result, QnCallStatus* call_status);
    /// Whether the viewer may hear this computer.
    /// [gives bool, 0 or 1]
    /// Store 0 or 1 in `*result`, which holds 0 before the call.
    void (*audio_allowed)(uint64_t self, int8_t* result, QnCallStatus* call_status);
    /// Sound is now being sent, or no longer. An app that captures it starts or stops calling `push_audio`.
    /// [sending: bool, 0 or 1]
    void (*on_audio_sending)(uint64_t self, int8_t sending, void* result, QnCallStatus* call_status);
    /// The library is done with this delegate: it comes once for each number that a constructor was given, when the
    /// object is gone and its last task has ended. It never comes if the process exits first, or if a thread was ended
    /// inside one of the delegate's callbacks.
    void (*free)(uint64_t self);
} QnHostDelegateVTable;

/// Serves every HostDelegate of the process: call it before making the first Host. The table is not copied, and must
/// stay valid.
void qn_client_fn_init_callback_vtable_hostdelegate(const QnHostDelegateVTable* table);

/// What a viewer tells its app. Calls come from any thread, also at the same time.
/// Set every entry. An entry is called on the thread that needs it, with the delegate's number as `self`. It owns the
/// buffers that it is given, and frees each with qn_client_buffer_free or passes it on to a call. It reports a failure
/// by setting `call_status->code` to 2 and `call_status->error_buf` to a buffer with a message in UTF-8, which the
/// library frees. Without a result, `result` points to a byte to be left alone.
typedef struct QnViewerDelegateVTable {
    /// How connecting is going, as a text for the user.
    /// [status: string]
    void (*on_status)(uint64_t self, QnByteBuffer status, void* result, QnCallStatus* call_status);
    /// The session is up and encrypted end to end, and the host shows the same code. `direct` is false through the
    /// relay.
    /// [direct: bool, 0 or 1; security_code: string]
    void (*on_connected)(uint64_t self, int8_t direct, QnByteBuffer security_code, void* result,
            QnCallStatus* call_status);
    /// One compressed frame of the host's screen.
    /// [frame: VideoFrame]
    void (*on_frame)(uint64_t self, QnByteBuffer frame, void* result, QnCallStatus* call_status);
    /// The round trip to the host, measured once a second.
    void (*on_rtt)(uint64_t self, double milliseconds, void* result, QnCallStatus* call_status);
    /// The session has ended, or connecting failed, and why. Also comes after `close`, when the host ended the session
    /// first: ignore it after `close`. Never comes for a session that a later `connect` replaced.
    /// [reason: string]
    void (*on_closed)(uint64_t self, QnByteBuffer reason, void* result, QnCallStatus* call_status);
    /// The host's displays, and the id of the one being shown.
    /// [displays: list<DisplayInfo>]
    void (*on_displays)(uint64_t self, QnByteBuffer displays, uint32_t current, void* result,
            QnCallStatus* call_status);
    /// Whether the host takes mouse and keyboard now.
    /// [allowed: bool, 0 or 1]
    void (*on_control_allowed)(uint64_t self, int8_t allowed, void* result, QnCallStatus* call_status);
    /// The host's clipboard.
    /// [text: string]
    void (*on_clipboard)(uint64_t self, QnByteBuffer text, void* result, QnCallStatus* call_status);
    /// `send_files` is at file `index` of `count`. `sent` and `total` are bytes of all its files.
    /// [name: string]
    void (*on_files_progress)(uint64_t self, QnByteBuffer name, uint32_t index, uint32_t count, uint64_t sent,
            uint64_t total, void* result, QnCallStatus* call_status);
    /// `sent` of `count` files arrived. `error` says why it stopped early. Never comes when the session ends first.
    /// [error: optional<string>]
    void (*on_files_finished)(uint64_t self, uint32_t sent, uint32_t count, QnByteBuffer error, void* result,
            QnCallStatus* call_status);
    /// The answer to the `browse` that returned `req`: the entries, folders first, or an error.
    /// [path: string; entries: list<RemoteEntry>; error: optional<string>]
    void (*on_dir_listing)(uint64_t self, uint32_t req, QnByteBuffer path, QnByteBuffer entries, QnByteBuffer error,
            void* result, QnCallStatus* call_status);
    /// `download` is at file `index` of `count`. `received` and `total` are bytes of all its files.
    /// [name: string]
    void (*on_download_progress)(uint64_t self, QnByteBuffer name, uint32_t index, uint32_t count, uint64_t received,
            uint64_t total, void* result, QnCallStatus* call_status);
    /// `received` of `count` files were saved in `folder`. `error` says why it stopped early. Never comes when the
    /// session ends first.
    /// [folder: string; error: optional<string>]
    void (*on_download_finished)(uint64_t self, uint32_t received, uint32_t count, QnByteBuffer folder,
            QnByteBuffer error, void* result, QnCallStatus* call_status);
    /// The host's sound is playing, or has stopped and perhaps why. May come inside `set_audio`.
    /// [on: bool, 0 or 1; error: optional<string>]
    void (*on_audio)(uint64_t self, int8_t on, QnByteBuffer error, void* result, QnCallStatus* call_status);
    /// The library is done with this delegate: it comes once for each number that a constructor was given, when the
    /// object is gone and its last task has ended. It never comes if the process exits first, or if a thread was ended
    /// inside one of the delegate's callbacks.
    void (*free)(uint64_t self);
} QnViewerDelegateVTable;

/// Serves every ViewerDelegate of the process: call it before making the first Viewer. The table is not copied, and
/// must stay valid.
void qn_client_fn_init_callback_vtable_viewerdelegate(const QnViewerDelegateVTable* table);

/// Makes this computer reachable, and serves one viewer at a time. Stops when destroyed.
typedef struct QnHost QnHost;

/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
QnHost* qn_client_fn_clone_host(QnHost* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_host(QnHost* self, QnCallStatus* call_status);

/// A host that is not started yet.
QnHost* qn_client_fn_constructor_host_new(uint64_t delegate, QnCallStatus* call_status);

/// Lets in the viewer that `on_incoming` announced.
/// [session_id: string]
void qn_client_fn_method_host_accept(QnHost* self, QnByteBuffer session_id, QnCallStatus* call_status);

/// Ends the session, and tells the viewer why: a reason too large to send is cut to what fits.
/// [reason: string]
void qn_client_fn_method_host_disconnect_viewer(QnHost* self, QnByteBuffer reason, QnCallStatus* call_status);

/// Whether a viewer is connected.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_host_has_viewer(QnHost* self, QnCallStatus* call_status);

/// Feeds interleaved samples that the app captured itself, `sample_rate` in hertz and `channels` of them. Ignored while
/// no sound is being sent.
/// [samples: list<f32>]
void qn_client_fn_method_host_push_audio(QnHost* self, QnByteBuffer samples, uint32_t sample_rate, uint32_t channels,
        QnCallStatus* call_status);

/// Turns away the viewer that `on_incoming` announced. Fails, and the request still waits, for a reason too large to
/// send: the server takes at most 16 MiB in one message.
/// [session_id: string; reason: string; may fail with CoreError]
void qn_client_fn_method_host_reject(QnHost* self, QnByteBuffer session_id, QnByteBuffer reason,
        QnCallStatus* call_status);

/// Sends clipboard text, while control is allowed. Fails for a text too large to send.
/// [text: string; may fail with CoreError]
void qn_client_fn_method_host_send_clipboard(QnHost* self, QnByteBuffer text, QnCallStatus* call_status);

/// Queues a frame without waiting. False when it was dropped, or is too large to send (its message would pass 16 MiB);
/// after a drop only a keyframe is taken.
/// [frame: VideoFrame; gives bool, 0 or 1]
int8_t qn_client_fn_method_host_send_frame(QnHost* self, QnByteBuffer frame, QnCallStatus* call_status);

/// Whether the viewer may use mouse, keyboard, clipboard, resolution and files. True after each `start`.
/// [allowed: bool, 0 or 1]
void qn_client_fn_method_host_set_control_allowed(QnHost* self, int8_t allowed, QnCallStatus* call_status);

/// Tells the viewer which displays there are, and the id of the one being shown. Fails, and changes nothing, for a list
/// too large to send, or when the sizes given to `set_resolutions`, which go out again under the new id, would then be
/// too large: a message to the viewer takes at most 16 MiB.
/// [displays: list<DisplayInfo>; may fail with CoreError]
void qn_client_fn_method_host_set_displays(QnHost* self, QnByteBuffer displays, uint32_t current,
        QnCallStatus* call_status);

/// Tells the viewer which sizes the shown display can take. Fails, and changes nothing, for a list too large to send.
/// [sizes: list<Resolution>; may fail with CoreError]
void qn_client_fn_method_host_set_resolutions(QnHost* self, QnByteBuffer sizes, QnCallStatus* call_status);

/// Stops a running host and registers with the server. `identity_secret` and each of `api_keys` are 32 bytes, and there
/// is at least one key: session tokens must come from `issuer`, signed with one of them. Blocks until the server
/// answers (20 s at most once connected), and fails inside a callback of the core's workers. Fails, and stops nothing,
/// for a device token too large to send: the server takes at most 16 MiB in one message.
/// [server: ServerInfo; device_token: string; identity_secret: bytes; api_keys: list<bytes>; issuer: string; may fail
/// with CoreError]
void qn_client_fn_method_host_start(QnHost* self, QnByteBuffer server, QnByteBuffer device_token,
        QnByteBuffer identity_secret, QnByteBuffer api_keys, QnByteBuffer issuer, QnCallStatus* call_status);

/// Ends the session and leaves the server.
void qn_client_fn_method_host_stop(QnHost* self, QnCallStatus* call_status);

/// Applies the viewer's mouse and keyboard to this computer.
typedef struct QnInputInjector QnInputInjector;

/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
QnInputInjector* qn_client_fn_clone_inputinjector(QnInputInjector* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_inputinjector(QnInputInjector* self, QnCallStatus* call_status);

/// An injector whose positions lie on that display. An unknown display is no error.
QnInputInjector* qn_client_fn_constructor_inputinjector_new(uint32_t display_id, QnCallStatus* call_status);

/// The answer to `on_input`.
/// [event: InputEvent]
void qn_client_fn_method_inputinjector_inject(QnInputInjector* self, QnByteBuffer event, QnCallStatus* call_status);

/// Positions lie on that display from now on.
void qn_client_fn_method_inputinjector_set_display(QnInputInjector* self, uint32_t display_id,
        QnCallStatus* call_status);

/// Captures a display, encodes it as H.264 and feeds it to a host, on a thread of its own, which keeps that host alive
/// until it ends. `fps` is in frames per second, from 1 to 120, and `bitrate` in bits per second. `start`, `stop` and
/// dropping the last reference block until the capture thread has ended.
typedef struct QnScreenStreamer QnScreenStreamer;

/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
QnScreenStreamer* qn_client_fn_clone_screenstreamer(QnScreenStreamer* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_screenstreamer(QnScreenStreamer* self, QnCallStatus* call_status);

/// A streamer that is not started yet.
QnScreenStreamer* qn_client_fn_constructor_screenstreamer_new(QnCallStatus* call_status);

/// Whether the GPU's hardware encoder is in use.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_screenstreamer_is_hardware(QnScreenStreamer* self, QnCallStatus* call_status);

/// Last error of the capture thread, if it stopped.
/// [gives optional<string>]
QnByteBuffer qn_client_fn_method_screenstreamer_last_error(QnScreenStreamer* self, QnCallStatus* call_status);

/// The answer to `on_keyframe_requested`.
void qn_client_fn_method_screenstreamer_request_keyframe(QnScreenStreamer* self, QnCallStatus* call_status);

/// In bits per second, from the next frame on.
void qn_client_fn_method_screenstreamer_set_bitrate(QnScreenStreamer* self, uint32_t bitrate,
        QnCallStatus* call_status);

/// Starts (or restarts on another display) streaming `display_id`.
/// [host: consumed like the handle of the call, so pass a clone; may fail with CoreError]
void qn_client_fn_method_screenstreamer_start(QnScreenStreamer* self, QnHost* host, uint32_t display_id, uint32_t fps,
        uint32_t bitrate, QnCallStatus* call_status);

/// Blocks until the capture thread has ended.
void qn_client_fn_method_screenstreamer_stop(QnScreenStreamer* self, QnCallStatus* call_status);

/// Shows the remote screen in a WinUI `SwapChainPanel`.
typedef struct QnVideoRenderer QnVideoRenderer;

/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
QnVideoRenderer* qn_client_fn_clone_videorenderer(QnVideoRenderer* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_videorenderer(QnVideoRenderer* self, QnCallStatus* call_status);

/// A renderer without a panel yet.
/// [may fail with CoreError]
QnVideoRenderer* qn_client_fn_constructor_videorenderer_new(QnCallStatus* call_status);

/// On the UI thread: `panel` is the panel's native pointer, and its size is in physical pixels.
/// [may fail with CoreError]
void qn_client_fn_method_videorenderer_attach(QnVideoRenderer* self, uint64_t panel, uint32_t width, uint32_t height,
        QnCallStatus* call_status);

/// Decodes and shows a frame, from any thread. False when a keyframe is needed first or the codec is not H.264: ask the
/// host for a keyframe then.
/// [frame: VideoFrame; gives bool, 0 or 1]
int8_t qn_client_fn_method_videorenderer_render(QnVideoRenderer* self, QnByteBuffer frame, QnCallStatus* call_status);

/// Follows the panel to a new size, in physical pixels. From any thread, and waits for a `render` under way.
/// [may fail with CoreError]
void qn_client_fn_method_videorenderer_resize(QnVideoRenderer* self, uint32_t width, uint32_t height,
        QnCallStatus* call_status);

/// The controlling side of a session. Commands never wait for the network, and are dropped when there is no session or
/// no room. Closes when destroyed.
typedef struct QnViewer QnViewer;

/// Adds a reference. Every call consumes the reference that it is given, so pass each one a clone.
QnViewer* qn_client_fn_clone_viewer(QnViewer* self, QnCallStatus* call_status);
/// Drops a reference. The object goes with the last one, on the thread that drops it.
void qn_client_fn_free_viewer(QnViewer* self, QnCallStatus* call_status);

/// A viewer that is not connected yet.
QnViewer* qn_client_fn_constructor_viewer_new(uint64_t delegate, QnCallStatus* call_status);

/// How many packets of sound came in this session.
uint32_t qn_client_fn_method_viewer_audio_packets_received(QnViewer* self, QnCallStatus* call_status);

/// Asks what a folder holds, and gives the number that `on_dir_listing` will carry. A path has "/" between its names,
/// and is empty for the shared folder itself. A path too large for the host's answer, a call after `close`, or one that
/// finds too much waiting to be sent to the host, is answered with an error; once the host has ended the session no
/// answer comes.
/// [path: string]
uint32_t qn_client_fn_method_viewer_browse(QnViewer* self, QnByteBuffer path, QnCallStatus* call_status);

/// The name of the folder that the host shares.
/// [gives optional<string>]
QnByteBuffer qn_client_fn_method_viewer_browse_root_name(QnViewer* self, QnCallStatus* call_status);

/// Whether the host shares a folder.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_viewer_can_browse(QnViewer* self, QnCallStatus* call_status);

/// Whether the host offers its sound.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_viewer_can_play_audio(QnViewer* self, QnCallStatus* call_status);

/// Whether the host can change its resolution.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_viewer_can_set_resolution(QnViewer* self, QnCallStatus* call_status);

/// Stops the file being downloaded and those that wait.
void qn_client_fn_method_viewer_cancel_download(QnViewer* self, QnCallStatus* call_status);

/// Stops the file being sent and those that wait.
void qn_client_fn_method_viewer_cancel_files(QnViewer* self, QnCallStatus* call_status);

/// Ends the session.
void qn_client_fn_method_viewer_close(QnViewer* self, QnCallStatus* call_status);

/// Closes the previous session and starts connecting to the host whose public identity key, of 32 bytes, is `host_key`.
/// The delegate hears the outcome. Fails inside a callback of the core's workers. Fails, and closes nothing, for a
/// session token too large to send: the server takes at most 16 MiB in one message.
/// [server: ServerInfo; session_token: string; host_key: bytes; may fail with CoreError]
void qn_client_fn_method_viewer_connect(QnViewer* self, QnByteBuffer server, QnByteBuffer session_token,
        QnByteBuffer host_key, QnCallStatus* call_status);

/// Whether the session ended because its connection was lost.
/// [gives bool, 0 or 1]
int8_t qn_client_fn_method_viewer_connection_lost(QnViewer* self, QnCallStatus* call_status);

/// Starts downloading up to 100 of the host's shared files into `folder`, which must not be empty, and is made when it
/// is missing. Fails for a path too large to send, and after `close`; once the host has ended the session it succeeds,
/// and nothing follows.
/// [paths: list<string>; folder: string; may fail with CoreError]
void qn_client_fn_method_viewer_download(QnViewer* self, QnByteBuffer paths, QnByteBuffer folder,
        QnCallStatus* call_status);

/// Makes the key for the next `connect`, and gives its public half, of 32 bytes, to ask for a session token with.
/// [gives bytes]
QnByteBuffer qn_client_fn_method_viewer_new_session_key(QnViewer* self, QnCallStatus* call_status);

/// The sizes that the shown display can take.
/// [gives list<Resolution>]
QnByteBuffer qn_client_fn_method_viewer_remote_resolutions(QnViewer* self, QnCallStatus* call_status);

/// Asks for a keyframe, when a frame could not be decoded.
void qn_client_fn_method_viewer_request_keyframe(QnViewer* self, QnCallStatus* call_status);

/// Asks to see another display.
void qn_client_fn_method_viewer_select_display(QnViewer* self, uint32_t display_id, QnCallStatus* call_status);

/// Sends clipboard text. Fails for a text too large to send: a message to the host takes at most 16 MiB.
/// [text: string; may fail with CoreError]
void qn_client_fn_method_viewer_send_clipboard(QnViewer* self, QnByteBuffer text, QnCallStatus* call_status);

/// Starts sending up to 100 files to the host's incoming folder. Fails after `close`; once the host has ended the
/// session it succeeds, and nothing follows.
/// [paths: list<string>; may fail with CoreError]
void qn_client_fn_method_viewer_send_files(QnViewer* self, QnByteBuffer paths, QnCallStatus* call_status);

/// Sends one event of the mouse or the keyboard.
/// [event: InputEvent]
void qn_client_fn_method_viewer_send_input(QnViewer* self, QnByteBuffer event, QnCallStatus* call_status);

/// Turns the host's sound on or off. The answer comes through `on_audio`. Turning it on blocks while the sound device
/// starts, for up to 5 s.
/// [on: bool, 0 or 1]
void qn_client_fn_method_viewer_set_audio(QnViewer* self, int8_t on, QnCallStatus* call_status);

/// Whether to skip the direct attempts, from the next `connect` on.
/// [force: bool, 0 or 1]
void qn_client_fn_method_viewer_set_force_relay(QnViewer* self, int8_t force, QnCallStatus* call_status);

/// Asks for the mode closest to this size in pixels; 0 by 0 asks for the display's own.
void qn_client_fn_method_viewer_set_resolution(QnViewer* self, uint32_t width, uint32_t height,
        QnCallStatus* call_status);

/// What the app can decode, preferred first, from the next `connect` on.
/// [codecs: list<VideoCodec>]
void qn_client_fn_method_viewer_set_supported_codecs(QnViewer* self, QnByteBuffer codecs, QnCallStatus* call_status);

/// The version of the library and of its protocol, as a text for the user.
/// [gives string]
QnByteBuffer qn_client_fn_func_core_version(QnCallStatus* call_status);

/// A new identity for this computer.
/// [gives IdentityKey]
QnByteBuffer qn_client_fn_func_generate_identity_key(QnCallStatus* call_status);

/// The USB HID usage of a key, for `InputEvent`; 0 when it is unknown.
/// [extended: bool, 0 or 1]
uint16_t qn_client_fn_func_hid_from_windows_scancode(uint16_t scan_code, int8_t extended, QnCallStatus* call_status);

/// The public half of an identity's 32-byte secret.
/// [secret: bytes; gives bytes; may fail with CoreError]
QnByteBuffer qn_client_fn_func_identity_public_key(QnByteBuffer secret, QnCallStatus* call_status);

/// This computer's network cards and router. On Windows it may block for seconds while the system asks the network for
/// the router's address.
/// [gives NetworkInfo]
QnByteBuffer qn_client_fn_func_network_info(QnCallStatus* call_status);

/// Has a computer woken by the hosts on its network, and gives how many were told to. Blocks for up to 15 s, and fails
/// inside a callback of the core's workers. Fails for a token too large to send: the server takes at most 16 MiB in one
/// message.
/// [server: ServerInfo; wake_token: string; may fail with CoreError]
uint32_t qn_client_fn_func_wake(QnByteBuffer server, QnByteBuffer wake_token, QnCallStatus* call_status);

/// The displays of the desktop, the main one first.
/// [gives list<DisplayInfo>]
QnByteBuffer qn_client_fn_func_windows_displays(QnCallStatus* call_status);

/// The name of the desktop that receives input now, such as "Default" or "Winlogon".
/// [gives optional<string>]
QnByteBuffer qn_client_fn_func_windows_input_desktop(QnCallStatus* call_status);

/// Makes a display the main one, and saves that. False when it already is. Blocks while Windows changes the layout.
/// [gives bool, 0 or 1; may fail with CoreError]
int8_t qn_client_fn_func_windows_make_primary(uint32_t display_id, QnCallStatus* call_status);

/// Gives a display its saved mode back. Blocks while Windows changes the mode.
/// [may fail with CoreError]
void qn_client_fn_func_windows_restore_resolution(uint32_t display_id, QnCallStatus* call_status);

/// Puts a display in the mode that best fits the size in pixels, without saving it. Gives the display as it is now, or
/// nothing when it already was in that mode. Blocks while Windows changes the mode.
/// [gives optional<DisplayInfo>; may fail with CoreError]
QnByteBuffer qn_client_fn_func_windows_set_resolution(uint32_t display_id, uint32_t width, uint32_t height,
        QnCallStatus* call_status);

/// The id of a virtual display, if there is one.
/// [gives optional<u32>]
QnByteBuffer qn_client_fn_func_windows_virtual_display(QnCallStatus* call_status);

/// Applies X to each checksum function and the value that it must give.
#define QN_CLIENT_CHECKSUMS(X) \
    X(qn_client_checksum_func_core_version, 58965) \
    X(qn_client_checksum_func_generate_identity_key, 20322) \
    X(qn_client_checksum_func_hid_from_windows_scancode, 23955) \
    X(qn_client_checksum_func_identity_public_key, 65038) \
    X(qn_client_checksum_func_network_info, 49510) \
    X(qn_client_checksum_func_wake, 57695) \
    X(qn_client_checksum_func_windows_displays, 11041) \
    X(qn_client_checksum_func_windows_input_desktop, 15743) \
    X(qn_client_checksum_func_windows_make_primary, 11804) \
    X(qn_client_checksum_func_windows_restore_resolution, 47370) \
    X(qn_client_checksum_func_windows_set_resolution, 44999) \
    X(qn_client_checksum_func_windows_virtual_display, 42264) \
    X(qn_client_checksum_constructor_host_new, 26762) \
    X(qn_client_checksum_method_host_accept, 3768) \
    X(qn_client_checksum_method_host_disconnect_viewer, 49983) \
    X(qn_client_checksum_method_host_has_viewer, 11779) \
    X(qn_client_checksum_method_host_push_audio, 43834) \
    X(qn_client_checksum_method_host_reject, 6767) \
    X(qn_client_checksum_method_host_send_clipboard, 14158) \
    X(qn_client_checksum_method_host_send_frame, 16734) \
    X(qn_client_checksum_method_host_set_control_allowed, 56512) \
    X(qn_client_checksum_method_host_set_displays, 30021) \
    X(qn_client_checksum_method_host_set_resolutions, 26309) \
    X(qn_client_checksum_method_host_start, 17290) \
    X(qn_client_checksum_method_host_stop, 35811) \
    X(qn_client_checksum_method_hostdelegate_on_registered, 63051) \
    X(qn_client_checksum_method_hostdelegate_on_incoming, 49568) \
    X(qn_client_checksum_method_hostdelegate_on_viewer_connected, 34569) \
    X(qn_client_checksum_method_hostdelegate_on_viewer_disconnected, 6470) \
    X(qn_client_checksum_method_hostdelegate_on_keyframe_requested, 32585) \
    X(qn_client_checksum_method_hostdelegate_on_error, 7112) \
    X(qn_client_checksum_method_hostdelegate_on_disconnected, 5612) \
    X(qn_client_checksum_method_hostdelegate_on_input, 35979) \
    X(qn_client_checksum_method_hostdelegate_on_clipboard, 34267) \
    X(qn_client_checksum_method_hostdelegate_on_select_display, 19500) \
    X(qn_client_checksum_method_hostdelegate_can_change_resolution, 32889) \
    X(qn_client_checksum_method_hostdelegate_on_set_resolution, 13289) \
    X(qn_client_checksum_method_hostdelegate_incoming_files_folder, 25622) \
    X(qn_client_checksum_method_hostdelegate_on_files_received, 31937) \
    X(qn_client_checksum_method_hostdelegate_shared_files_root, 48737) \
    X(qn_client_checksum_method_hostdelegate_on_files_downloaded, 2731) \
    X(qn_client_checksum_method_hostdelegate_audio_allowed, 5084) \
    X(qn_client_checksum_method_hostdelegate_on_audio_sending, 42597) \
    X(qn_client_checksum_constructor_inputinjector_new, 22424) \
    X(qn_client_checksum_method_inputinjector_inject, 44885) \
    X(qn_client_checksum_method_inputinjector_set_display, 4870) \
    X(qn_client_checksum_constructor_screenstreamer_new, 33784) \
    X(qn_client_checksum_method_screenstreamer_is_hardware, 30220) \
    X(qn_client_checksum_method_screenstreamer_last_error, 1971) \
    X(qn_client_checksum_method_screenstreamer_request_keyframe, 7170) \
    X(qn_client_checksum_method_screenstreamer_set_bitrate, 56458) \
    X(qn_client_checksum_method_screenstreamer_start, 64563) \
    X(qn_client_checksum_method_screenstreamer_stop, 21225) \
    X(qn_client_checksum_constructor_videorenderer_new, 59171) \
    X(qn_client_checksum_method_videorenderer_attach, 57421) \
    X(qn_client_checksum_method_videorenderer_render, 27268) \
    X(qn_client_checksum_method_videorenderer_resize, 54349) \
    X(qn_client_checksum_constructor_viewer_new, 54877) \
    X(qn_client_checksum_method_viewer_audio_packets_received, 8162) \
    X(qn_client_checksum_method_viewer_browse, 3559) \
    X(qn_client_checksum_method_viewer_browse_root_name, 61122) \
    X(qn_client_checksum_method_viewer_can_browse, 26152) \
    X(qn_client_checksum_method_viewer_can_play_audio, 16223) \
    X(qn_client_checksum_method_viewer_can_set_resolution, 34655) \
    X(qn_client_checksum_method_viewer_cancel_download, 47526) \
    X(qn_client_checksum_method_viewer_cancel_files, 18680) \
    X(qn_client_checksum_method_viewer_close, 8637) \
    X(qn_client_checksum_method_viewer_connect, 30760) \
    X(qn_client_checksum_method_viewer_connection_lost, 51972) \
    X(qn_client_checksum_method_viewer_download, 53525) \
    X(qn_client_checksum_method_viewer_new_session_key, 36447) \
    X(qn_client_checksum_method_viewer_remote_resolutions, 17267) \
    X(qn_client_checksum_method_viewer_request_keyframe, 52949) \
    X(qn_client_checksum_method_viewer_select_display, 46978) \
    X(qn_client_checksum_method_viewer_send_clipboard, 27698) \
    X(qn_client_checksum_method_viewer_send_files, 18205) \
    X(qn_client_checksum_method_viewer_send_input, 39806) \
    X(qn_client_checksum_method_viewer_set_audio, 38951) \
    X(qn_client_checksum_method_viewer_set_force_relay, 53648) \
    X(qn_client_checksum_method_viewer_set_resolution, 53287) \
    X(qn_client_checksum_method_viewer_set_supported_codecs, 19185) \
    X(qn_client_checksum_method_viewerdelegate_on_status, 50768) \
    X(qn_client_checksum_method_viewerdelegate_on_connected, 62319) \
    X(qn_client_checksum_method_viewerdelegate_on_frame, 29456) \
    X(qn_client_checksum_method_viewerdelegate_on_rtt, 45149) \
    X(qn_client_checksum_method_viewerdelegate_on_closed, 54089) \
    X(qn_client_checksum_method_viewerdelegate_on_displays, 9117) \
    X(qn_client_checksum_method_viewerdelegate_on_control_allowed, 17867) \
    X(qn_client_checksum_method_viewerdelegate_on_clipboard, 58890) \
    X(qn_client_checksum_method_viewerdelegate_on_files_progress, 11238) \
    X(qn_client_checksum_method_viewerdelegate_on_files_finished, 4280) \
    X(qn_client_checksum_method_viewerdelegate_on_dir_listing, 15206) \
    X(qn_client_checksum_method_viewerdelegate_on_download_progress, 14488) \
    X(qn_client_checksum_method_viewerdelegate_on_download_finished, 28661) \
    X(qn_client_checksum_method_viewerdelegate_on_audio, 39556)

#define QN_CLIENT_DECLARE_CHECKSUM(function, value) uint16_t function(void);
QN_CLIENT_CHECKSUMS(QN_CLIENT_DECLARE_CHECKSUM)
#undef QN_CLIENT_DECLARE_CHECKSUM

#ifdef __cplusplus
}
#endif

#endif
