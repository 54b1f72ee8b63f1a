// The core of QuillNest: hosts and viewers of a remote desktop.
// The interface in C++17, which embedding.md in share/doc/QuillNest explains. Any call may throw `UnexpectedFailure`.
// Generated from the built library by `./dev bindings`. Do not edit.
#pragma once

#include "qn_client_support.hpp"

namespace qn_client {

inline bool detail::library_matches() {
#define QN_CLIENT_AND_MATCHES(function, value) &&function() == value
    return qn_client_contract_version() == QN_CLIENT_CONTRACT_VERSION QN_CLIENT_CHECKSUMS(QN_CLIENT_AND_MATCHES);
#undef QN_CLIENT_AND_MATCHES
}

/// Why a call was refused or failed.
class CoreError : public std::runtime_error {
public:
    enum class Kind : std::int32_t {
        InvalidArgument = 1, ///< An argument or a change of display mode was refused.
        Network = 2, ///< The network or the platform failed.
    };

    CoreError(Kind its_kind, const std::string& message) : std::runtime_error(message), kind(its_kind) {}

    Kind kind;
};

inline void detail::throw_declared_error(std::string_view encoded) {
    auto kind = read<CoreError::Kind>(encoded);
    throw CoreError(kind, read<std::string>(encoded));
}

/// A button of the mouse.
enum class MouseButton : std::int32_t {
    Left = 1, ///< The main button.
    Right = 2, ///< The menu button.
    Middle = 3, ///< The wheel.
};

/// A way of compressing frames.
enum class VideoCodec : std::int32_t {
    Hevc = 1, ///< H.265.
    H264 = 2, ///< H.264.
};

/// What the viewer's user did with the mouse or the keyboard.
struct InputEvent {
    /// The pointer moved.
    struct MouseMove {
        float x; ///< From 0 at the display's left edge to 1 at its right.
        float y; ///< From 0 at the display's top edge to 1 at its bottom.
    };
    /// A button changed.
    struct MouseButton {
        qn_client::MouseButton button; ///< Which one.
        bool down; ///< Pressed, or else released.
        float x; ///< From 0 at the display's left edge to 1 at its right.
        float y; ///< From 0 at the display's top edge to 1 at its bottom.
        std::uint8_t clicks; ///< 2 in a double click.
    };
    /// The wheel turned.
    struct Scroll {
        float dx; ///< Sideways.
        float dy; ///< Up or down.
    };
    /// A key changed.
    struct Key {
        std::uint16_t hid; ///< Its USB HID usage.
        bool down; ///< Pressed, or else released.
    };

    std::variant<MouseMove, MouseButton, Scroll, Key> value;
};

template <>
struct detail::Fields<InputEvent::MouseMove> {
    static auto members() {
        return std::make_tuple(&InputEvent::MouseMove::x, &InputEvent::MouseMove::y);
    }
};

template <>
struct detail::Fields<InputEvent::MouseButton> {
    static auto members() {
        return std::make_tuple(&InputEvent::MouseButton::button, &InputEvent::MouseButton::down,
                &InputEvent::MouseButton::x, &InputEvent::MouseButton::y, &InputEvent::MouseButton::clicks);
    }
};

template <>
struct detail::Fields<InputEvent::Scroll> {
    static auto members() {
        return std::make_tuple(&InputEvent::Scroll::dx, &InputEvent::Scroll::dy);
    }
};

template <>
struct detail::Fields<InputEvent::Key> {
    static auto members() {
        return std::make_tuple(&InputEvent::Key::hid, &InputEvent::Key::down);
    }
};

template <>
struct detail::Fields<InputEvent> {
    static auto members() {
        return std::make_tuple(&InputEvent::value);
    }
};

/// One display of a computer.
struct DisplayInfo {
    std::uint32_t id; ///< Names the display in other calls.
    std::string name; ///< To show to the user.
    std::uint32_t width; ///< In pixels.
    std::uint32_t height; ///< In pixels.
};

template <>
struct detail::Fields<DisplayInfo> {
    static auto members() {
        return std::make_tuple(&DisplayInfo::id, &DisplayInfo::name, &DisplayInfo::width, &DisplayInfo::height);
    }
};

/// The long-term X25519 key by which viewers know this computer.
struct IdentityKey {
    Bytes secret; ///< 32 bytes for the app's key store.
    Bytes public_; ///< 32 bytes to register with the service's API.
};

template <>
struct detail::Fields<IdentityKey> {
    static auto members() {
        return std::make_tuple(&IdentityKey::secret, &IdentityKey::public_);
    }
};

/// A physical network card with one of its IPv4 addresses.
struct NetworkCard {
    std::string mac; ///< As "aa:bb:cc:dd:ee:ff".
    std::string ipv4; ///< As "192.168.1.20".
    std::uint8_t prefix; ///< The length of the network prefix, in bits.
    bool wired; ///< Whether it is connected by cable.
};

template <>
struct detail::Fields<NetworkCard> {
    static auto members() {
        return std::make_tuple(&NetworkCard::mac, &NetworkCard::ipv4, &NetworkCard::prefix, &NetworkCard::wired);
    }
};

/// What the service's API needs in order to wake this computer.
struct NetworkInfo {
    std::vector<NetworkCard> cards; ///< In the system's order.
    std::optional<std::string> gateway_mac; ///< Of the default router. Computers with the same one share a network.
};

template <>
struct detail::Fields<NetworkInfo> {
    static auto members() {
        return std::make_tuple(&NetworkInfo::cards, &NetworkInfo::gateway_mac);
    }
};

/// One item of the host's shared folder.
struct RemoteEntry {
    std::string name; ///< Without its folder.
    bool dir; ///< Whether it is a folder.
    std::uint64_t size; ///< In bytes; 0 for a folder.
    std::uint64_t modified; ///< In Unix seconds; 0 when unknown.
};

template <>
struct detail::Fields<RemoteEntry> {
    static auto members() {
        return std::make_tuple(&RemoteEntry::name, &RemoteEntry::dir, &RemoteEntry::size, &RemoteEntry::modified);
    }
};

/// A size that a display can take.
struct Resolution {
    std::uint32_t width; ///< In pixels.
    std::uint32_t height; ///< In pixels.
};

template <>
struct detail::Fields<Resolution> {
    static auto members() {
        return std::make_tuple(&Resolution::width, &Resolution::height);
    }
};

/// Where the rendezvous and relay server is.
struct ServerInfo {
    std::string host; ///< A name or an address.
    std::uint16_t port; ///< Its UDP port.
    std::string cert_sha256; ///< The SHA-256 of its certificate, in 64 hex digits; other characters are ignored.
};

template <>
struct detail::Fields<ServerInfo> {
    static auto members() {
        return std::make_tuple(&ServerInfo::host, &ServerInfo::port, &ServerInfo::cert_sha256);
    }
};

/// One compressed frame, as the encoder made it.
struct VideoFrame {
    std::uint64_t sequence; ///< The frame's number.
    bool keyframe; ///< Whether it decodes without earlier frames.
    VideoCodec codec; ///< How it is compressed.
    std::uint32_t width; ///< In pixels.
    std::uint32_t height; ///< In pixels.
    std::vector<Bytes> parameter_sets; ///< What a decoder needs in order to start at a keyframe.
    Bytes data; ///< The compressed picture.
    std::uint64_t capture_us; ///< When it was captured, in microseconds on the host's clock.
};

template <>
struct detail::Fields<VideoFrame> {
    static auto members() {
        return std::make_tuple(&VideoFrame::sequence, &VideoFrame::keyframe, &VideoFrame::codec, &VideoFrame::width,
                &VideoFrame::height, &VideoFrame::parameter_sets, &VideoFrame::data, &VideoFrame::capture_us);
    }
};

/// What a host tells and asks its app. Calls come from any thread, also at the same time.
/// An operation that is not overridden does nothing, or answers no. A delegate must not own its `Host`, nor
/// anything that keeps one alive: the two would keep each other alive for ever.
class HostDelegate {
public:
    virtual ~HostDelegate() = 0;

    /// The host can now be reached under this id. Comes inside `start`.
    virtual void on_registered(std::string /*remote_id*/) {}

    /// Someone asks to connect; `user_id` is the label to show. Answer with `accept` or `reject`.
    virtual void on_incoming(std::string /*session_id*/, std::string /*user_id*/, bool /*unattended*/) {}

    /// The session is up and encrypted end to end, and the viewer shows the same code. Encode with the first of
    /// `codecs` that you support.
    virtual void on_viewer_connected(std::string /*session_id*/, bool /*direct*/, std::string /*security_code*/,
            std::vector<VideoCodec> /*codecs*/) {}

    /// That session has ended. Its last `on_files_received` and `on_files_downloaded` may still follow.
    virtual void on_viewer_disconnected(std::string /*session_id*/, std::string /*reason*/) {}

    /// The next frame must be a keyframe. May come inside `send_frame`.
    virtual void on_keyframe_requested() {}

    /// The server reported an error, or a relayed session failed.
    virtual void on_error(std::string /*message*/) {}

    /// The connection to the server has ended.
    virtual void on_disconnected(std::string /*reason*/) {}

    /// The viewer's mouse or keyboard, while control is allowed.
    virtual void on_input(InputEvent /*event*/) {}

    /// The viewer's clipboard, while control is allowed.
    virtual void on_clipboard(std::string /*text*/) {}

    /// The viewer wants to see another display.
    virtual void on_select_display(std::uint32_t /*display_id*/) {}

    /// Whether the viewer may change the resolution. May come inside `set_displays` and `set_resolutions`.
    virtual bool can_change_resolution() { return {}; }

    /// The viewer wants the mode closest to this size; 0 by 0 asks for the display's own. Restore it when the viewer
    /// leaves.
    virtual void on_set_resolution(std::uint32_t /*width*/, std::uint32_t /*height*/) {}

    /// Where to save the viewer's files, or nothing to refuse them. Asked for every file.
    virtual std::optional<std::string> incoming_files_folder() { return {}; }

    /// These files of the viewer were saved. May come after `on_viewer_disconnected` of their session.
    virtual void on_files_received(std::string /*folder*/, std::vector<std::string> /*names*/) {}

    /// The absolute path of the folder that the viewer may browse, or nothing. Asked for every request.
    virtual std::optional<std::string> shared_files_root() { return {}; }

    /// The viewer downloaded these files from the shared folder. May come after `on_viewer_disconnected` of their
    /// session.
    virtual void on_files_downloaded(std::vector<std::string> /*names*/) {}

    /// Whether the viewer may hear this computer.
    virtual bool audio_allowed() { return {}; }

    /// Sound is now being sent, or no longer. An app that captures it starts or stops calling `push_audio`.
    virtual void on_audio_sending(bool /*sending*/) {}
};

inline HostDelegate::~HostDelegate() = default;

template <>
inline void detail::register_table<HostDelegate>() {
    static constexpr QnHostDelegateVTable table{
        Callback<decltype(&HostDelegate::on_registered), &HostDelegate::on_registered>::entry,
        Callback<decltype(&HostDelegate::on_incoming), &HostDelegate::on_incoming>::entry,
        Callback<decltype(&HostDelegate::on_viewer_connected), &HostDelegate::on_viewer_connected>::entry,
        Callback<decltype(&HostDelegate::on_viewer_disconnected), &HostDelegate::on_viewer_disconnected>::entry,
        Callback<decltype(&HostDelegate::on_keyframe_requested), &HostDelegate::on_keyframe_requested>::entry,
        Callback<decltype(&HostDelegate::on_error), &HostDelegate::on_error>::entry,
        Callback<decltype(&HostDelegate::on_disconnected), &HostDelegate::on_disconnected>::entry,
        Callback<decltype(&HostDelegate::on_input), &HostDelegate::on_input>::entry,
        Callback<decltype(&HostDelegate::on_clipboard), &HostDelegate::on_clipboard>::entry,
        Callback<decltype(&HostDelegate::on_select_display), &HostDelegate::on_select_display>::entry,
        Callback<decltype(&HostDelegate::can_change_resolution), &HostDelegate::can_change_resolution>::entry,
        Callback<decltype(&HostDelegate::on_set_resolution), &HostDelegate::on_set_resolution>::entry,
        Callback<decltype(&HostDelegate::incoming_files_folder), &HostDelegate::incoming_files_folder>::entry,
        Callback<decltype(&HostDelegate::on_files_received), &HostDelegate::on_files_received>::entry,
        Callback<decltype(&HostDelegate::shared_files_root), &HostDelegate::shared_files_root>::entry,
        Callback<decltype(&HostDelegate::on_files_downloaded), &HostDelegate::on_files_downloaded>::entry,
        Callback<decltype(&HostDelegate::audio_allowed), &HostDelegate::audio_allowed>::entry,
        Callback<decltype(&HostDelegate::on_audio_sending), &HostDelegate::on_audio_sending>::entry,
        DelegateHandle<HostDelegate>::drop,
    };
    qn_client_fn_init_callback_vtable_hostdelegate(&table);
}

/// What a viewer tells its app. Calls come from any thread, also at the same time.
/// An operation that is not overridden does nothing, or answers no. A delegate must not own its `Viewer`, nor
/// anything that keeps one alive: the two would keep each other alive for ever.
class ViewerDelegate {
public:
    virtual ~ViewerDelegate() = 0;

    /// How connecting is going, as a text for the user.
    virtual void on_status(std::string /*status*/) {}

    /// The session is up and encrypted end to end, and the host shows the same code. `direct` is false through the
    /// relay.
    virtual void on_connected(bool /*direct*/, std::string /*security_code*/) {}

    /// One compressed frame of the host's screen.
    virtual void on_frame(VideoFrame /*frame*/) {}

    /// The round trip to the host, measured once a second.
    virtual void on_rtt(double /*milliseconds*/) {}

    /// The session has ended, or connecting failed, and why. Also comes after `close`, when the host ended the session
    /// first: ignore it after `close`. Never comes for a session that a later `connect` replaced.
    virtual void on_closed(std::string /*reason*/) {}

    /// The host's displays, and the id of the one being shown.
    virtual void on_displays(std::vector<DisplayInfo> /*displays*/, std::uint32_t /*current*/) {}

    /// Whether the host takes mouse and keyboard now.
    virtual void on_control_allowed(bool /*allowed*/) {}

    /// The host's clipboard.
    virtual void on_clipboard(std::string /*text*/) {}

    /// `send_files` is at file `index` of `count`. `sent` and `total` are bytes of all its files.
    virtual void on_files_progress(std::string /*name*/, std::uint32_t /*index*/, std::uint32_t /*count*/,
            std::uint64_t /*sent*/, std::uint64_t /*total*/) {}

    /// `sent` of `count` files arrived. `error` says why it stopped early. Never comes when the session ends first.
    virtual void on_files_finished(std::uint32_t /*sent*/, std::uint32_t /*count*/,
            std::optional<std::string> /*error*/) {}

    /// The answer to the `browse` that returned `req`: the entries, folders first, or an error.
    virtual void on_dir_listing(std::uint32_t /*req*/, std::string /*path*/, std::vector<RemoteEntry> /*entries*/,
            std::optional<std::string> /*error*/) {}

    /// `download` is at file `index` of `count`. `received` and `total` are bytes of all its files.
    virtual void on_download_progress(std::string /*name*/, std::uint32_t /*index*/, std::uint32_t /*count*/,
            std::uint64_t /*received*/, std::uint64_t /*total*/) {}

    /// `received` of `count` files were saved in `folder`. `error` says why it stopped early. Never comes when the
    /// session ends first.
    virtual void on_download_finished(std::uint32_t /*received*/, std::uint32_t /*count*/, std::string /*folder*/,
            std::optional<std::string> /*error*/) {}

    /// The host's sound is playing, or has stopped and perhaps why. May come inside `set_audio`.
    virtual void on_audio(bool /*on*/, std::optional<std::string> /*error*/) {}
};

inline ViewerDelegate::~ViewerDelegate() = default;

template <>
inline void detail::register_table<ViewerDelegate>() {
    static constexpr QnViewerDelegateVTable table{
        Callback<decltype(&ViewerDelegate::on_status), &ViewerDelegate::on_status>::entry,
        Callback<decltype(&ViewerDelegate::on_connected), &ViewerDelegate::on_connected>::entry,
        Callback<decltype(&ViewerDelegate::on_frame), &ViewerDelegate::on_frame>::entry,
        Callback<decltype(&ViewerDelegate::on_rtt), &ViewerDelegate::on_rtt>::entry,
        Callback<decltype(&ViewerDelegate::on_closed), &ViewerDelegate::on_closed>::entry,
        Callback<decltype(&ViewerDelegate::on_displays), &ViewerDelegate::on_displays>::entry,
        Callback<decltype(&ViewerDelegate::on_control_allowed), &ViewerDelegate::on_control_allowed>::entry,
        Callback<decltype(&ViewerDelegate::on_clipboard), &ViewerDelegate::on_clipboard>::entry,
        Callback<decltype(&ViewerDelegate::on_files_progress), &ViewerDelegate::on_files_progress>::entry,
        Callback<decltype(&ViewerDelegate::on_files_finished), &ViewerDelegate::on_files_finished>::entry,
        Callback<decltype(&ViewerDelegate::on_dir_listing), &ViewerDelegate::on_dir_listing>::entry,
        Callback<decltype(&ViewerDelegate::on_download_progress), &ViewerDelegate::on_download_progress>::entry,
        Callback<decltype(&ViewerDelegate::on_download_finished), &ViewerDelegate::on_download_finished>::entry,
        Callback<decltype(&ViewerDelegate::on_audio), &ViewerDelegate::on_audio>::entry,
        DelegateHandle<ViewerDelegate>::drop,
    };
    qn_client_fn_init_callback_vtable_viewerdelegate(&table);
}

/// Makes this computer reachable, and serves one viewer at a time. Stops when destroyed.
/// A copy refers to the same object.
class Host {
public:
    using Handle = detail::Handle<QnHost, qn_client_fn_clone_host, qn_client_fn_free_host>;

    /// A host that is not started yet.
    explicit Host(const std::shared_ptr<HostDelegate>& delegate)
        : handle_(detail::call<Handle>(qn_client_fn_constructor_host_new, delegate)) {}

    /// Lets in the viewer that `on_incoming` announced.
    void accept(std::string_view session_id) const {
        return detail::call<void>(qn_client_fn_method_host_accept, handle_, session_id);
    }

    /// Ends the session, and tells the viewer why: a reason too large to send is cut to what fits.
    void disconnect_viewer(std::string_view reason) const {
        return detail::call<void>(qn_client_fn_method_host_disconnect_viewer, handle_, reason);
    }

    /// Whether a viewer is connected.
    bool has_viewer() const {
        return detail::call<bool>(qn_client_fn_method_host_has_viewer, handle_);
    }

    /// Feeds interleaved samples that the app captured itself, `sample_rate` in hertz and `channels` of them. Ignored
    /// while no sound is being sent.
    void push_audio(const std::vector<float>& samples, std::uint32_t sample_rate, std::uint32_t channels) const {
        return detail::call<void>(qn_client_fn_method_host_push_audio, handle_, samples, sample_rate, channels);
    }

    /// Turns away the viewer that `on_incoming` announced. Fails, and the request still waits, for a reason too large
    /// to send: the server takes at most 16 MiB in one message.
    /// Throws `CoreError`.
    void reject(std::string_view session_id, std::string_view reason) const {
        return detail::call<void>(qn_client_fn_method_host_reject, handle_, session_id, reason);
    }

    /// Sends clipboard text, while control is allowed. Fails for a text too large to send.
    /// Throws `CoreError`.
    void send_clipboard(std::string_view text) const {
        return detail::call<void>(qn_client_fn_method_host_send_clipboard, handle_, text);
    }

    /// Queues a frame without waiting. False when it was dropped, or is too large to send (its message would pass 16
    /// MiB); after a drop only a keyframe is taken.
    bool send_frame(const VideoFrame& frame) const {
        return detail::call<bool>(qn_client_fn_method_host_send_frame, handle_, frame);
    }

    /// Whether the viewer may use mouse, keyboard, clipboard, resolution and files. True after each `start`.
    void set_control_allowed(bool allowed) const {
        return detail::call<void>(qn_client_fn_method_host_set_control_allowed, handle_, allowed);
    }

    /// Tells the viewer which displays there are, and the id of the one being shown. Fails, and changes nothing, for a
    /// list too large to send, or when the sizes given to `set_resolutions`, which go out again under the new id, would
    /// then be too large: a message to the viewer takes at most 16 MiB.
    /// Throws `CoreError`.
    void set_displays(const std::vector<DisplayInfo>& displays, std::uint32_t current) const {
        return detail::call<void>(qn_client_fn_method_host_set_displays, handle_, displays, current);
    }

    /// Tells the viewer which sizes the shown display can take. Fails, and changes nothing, for a list too large to
    /// send.
    /// Throws `CoreError`.
    void set_resolutions(const std::vector<Resolution>& sizes) const {
        return detail::call<void>(qn_client_fn_method_host_set_resolutions, handle_, sizes);
    }

    /// Stops a running host and registers with the server. `identity_secret` and each of `api_keys` are 32 bytes, and
    /// there is at least one key: session tokens must come from `issuer`, signed with one of them. Blocks until the
    /// server answers (20 s at most once connected), and fails inside a callback of the core's workers. Fails, and
    /// stops nothing, for a device token too large to send: the server takes at most 16 MiB in one message.
    /// Throws `CoreError`.
    void start(const ServerInfo& server, std::string_view device_token, const Bytes& identity_secret,
            const std::vector<Bytes>& api_keys, std::string_view issuer) const {
        return detail::call<void>(qn_client_fn_method_host_start, handle_, server, device_token, identity_secret,
                api_keys, issuer);
    }

    /// Ends the session and leaves the server.
    void stop() const {
        return detail::call<void>(qn_client_fn_method_host_stop, handle_);
    }

    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

/// Applies the viewer's mouse and keyboard to this computer.
/// A copy refers to the same object.
class InputInjector {
public:
    using Handle = detail::Handle<QnInputInjector, qn_client_fn_clone_inputinjector, qn_client_fn_free_inputinjector>;

    /// An injector whose positions lie on that display. An unknown display is no error.
    explicit InputInjector(std::uint32_t display_id)
        : handle_(detail::call<Handle>(qn_client_fn_constructor_inputinjector_new, display_id)) {}

    /// The answer to `on_input`.
    void inject(const InputEvent& event) const {
        return detail::call<void>(qn_client_fn_method_inputinjector_inject, handle_, event);
    }

    /// Positions lie on that display from now on.
    void set_display(std::uint32_t display_id) const {
        return detail::call<void>(qn_client_fn_method_inputinjector_set_display, handle_, display_id);
    }

    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

/// Captures a display, encodes it as H.264 and feeds it to a host, on a thread of its own, which keeps that host alive
/// until it ends. `fps` is in frames per second, from 1 to 120, and `bitrate` in bits per second. `start`, `stop` and
/// dropping the last reference block until the capture thread has ended.
/// A copy refers to the same object.
class ScreenStreamer {
public:
    using Handle = detail::Handle<QnScreenStreamer, qn_client_fn_clone_screenstreamer, qn_client_fn_free_screenstreamer>;

    /// A streamer that is not started yet.
    ScreenStreamer()
        : handle_(detail::call<Handle>(qn_client_fn_constructor_screenstreamer_new)) {}

    /// Whether the GPU's hardware encoder is in use.
    bool is_hardware() const {
        return detail::call<bool>(qn_client_fn_method_screenstreamer_is_hardware, handle_);
    }

    /// Last error of the capture thread, if it stopped.
    std::optional<std::string> last_error() const {
        return detail::call<std::optional<std::string>>(qn_client_fn_method_screenstreamer_last_error, handle_);
    }

    /// The answer to `on_keyframe_requested`.
    void request_keyframe() const {
        return detail::call<void>(qn_client_fn_method_screenstreamer_request_keyframe, handle_);
    }

    /// In bits per second, from the next frame on.
    void set_bitrate(std::uint32_t bitrate) const {
        return detail::call<void>(qn_client_fn_method_screenstreamer_set_bitrate, handle_, bitrate);
    }

    /// Starts (or restarts on another display) streaming `display_id`.
    /// Throws `CoreError`.
    void start(const Host& host, std::uint32_t display_id, std::uint32_t fps, std::uint32_t bitrate) const {
        return detail::call<void>(qn_client_fn_method_screenstreamer_start, handle_, host.handle(), display_id, fps,
                bitrate);
    }

    /// Blocks until the capture thread has ended.
    void stop() const {
        return detail::call<void>(qn_client_fn_method_screenstreamer_stop, handle_);
    }

    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

/// Shows the remote screen in a WinUI `SwapChainPanel`.
/// A copy refers to the same object.
class VideoRenderer {
public:
    using Handle = detail::Handle<QnVideoRenderer, qn_client_fn_clone_videorenderer, qn_client_fn_free_videorenderer>;

    /// A renderer without a panel yet.
    /// Throws `CoreError`.
    VideoRenderer()
        : handle_(detail::call<Handle>(qn_client_fn_constructor_videorenderer_new)) {}

    /// On the UI thread: `panel` is the panel's native pointer, and its size is in physical pixels.
    /// Throws `CoreError`.
    void attach(std::uint64_t panel, std::uint32_t width, std::uint32_t height) const {
        return detail::call<void>(qn_client_fn_method_videorenderer_attach, handle_, panel, width, height);
    }

    /// Decodes and shows a frame, from any thread. False when a keyframe is needed first or the codec is not H.264: ask
    /// the host for a keyframe then.
    bool render(const VideoFrame& frame) const {
        return detail::call<bool>(qn_client_fn_method_videorenderer_render, handle_, frame);
    }

    /// Follows the panel to a new size, in physical pixels. From any thread, and waits for a `render` under way.
    /// Throws `CoreError`.
    void resize(std::uint32_t width, std::uint32_t height) const {
        return detail::call<void>(qn_client_fn_method_videorenderer_resize, handle_, width, height);
    }

    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

/// The controlling side of a session. Commands never wait for the network, and are dropped when there is no session or
/// no room. Closes when destroyed.
/// A copy refers to the same object.
class Viewer {
public:
    using Handle = detail::Handle<QnViewer, qn_client_fn_clone_viewer, qn_client_fn_free_viewer>;

    /// A viewer that is not connected yet.
    explicit Viewer(const std::shared_ptr<ViewerDelegate>& delegate)
        : handle_(detail::call<Handle>(qn_client_fn_constructor_viewer_new, delegate)) {}

    /// How many packets of sound came in this session.
    std::uint32_t audio_packets_received() const {
        return detail::call<std::uint32_t>(qn_client_fn_method_viewer_audio_packets_received, handle_);
    }

    /// Asks what a folder holds, and gives the number that `on_dir_listing` will carry. A path has "/" between its
    /// names, and is empty for the shared folder itself. A path too large for the host's answer, a call after `close`,
    /// or one that finds too much waiting to be sent to the host, is answered with an error; once the host has ended
    /// the session no answer comes.
    std::uint32_t browse(std::string_view path) const {
        return detail::call<std::uint32_t>(qn_client_fn_method_viewer_browse, handle_, path);
    }

    /// The name of the folder that the host shares.
    std::optional<std::string> browse_root_name() const {
        return detail::call<std::optional<std::string>>(qn_client_fn_method_viewer_browse_root_name, handle_);
    }

    /// Whether the host shares a folder.
    bool can_browse() const {
        return detail::call<bool>(qn_client_fn_method_viewer_can_browse, handle_);
    }

    /// Whether the host offers its sound.
    bool can_play_audio() const {
        return detail::call<bool>(qn_client_fn_method_viewer_can_play_audio, handle_);
    }

    /// Whether the host can change its resolution.
    bool can_set_resolution() const {
        return detail::call<bool>(qn_client_fn_method_viewer_can_set_resolution, handle_);
    }

    /// Stops the file being downloaded and those that wait.
    void cancel_download() const {
        return detail::call<void>(qn_client_fn_method_viewer_cancel_download, handle_);
    }

    /// Stops the file being sent and those that wait.
    void cancel_files() const {
        return detail::call<void>(qn_client_fn_method_viewer_cancel_files, handle_);
    }

    /// Ends the session.
    void close() const {
        return detail::call<void>(qn_client_fn_method_viewer_close, handle_);
    }

    /// Closes the previous session and starts connecting to the host whose public identity key, of 32 bytes, is
    /// `host_key`. The delegate hears the outcome. Fails inside a callback of the core's workers. Fails, and closes
    /// nothing, for a session token too large to send: the server takes at most 16 MiB in one message.
    /// Throws `CoreError`.
    void connect(const ServerInfo& server, std::string_view session_token, const Bytes& host_key) const {
        return detail::call<void>(qn_client_fn_method_viewer_connect, handle_, server, session_token, host_key);
    }

    /// Whether the session ended because its connection was lost.
    bool connection_lost() const {
        return detail::call<bool>(qn_client_fn_method_viewer_connection_lost, handle_);
    }

    /// Starts downloading up to 100 of the host's shared files into `folder`, which must not be empty, and is made when
    /// it is missing. Fails for a path too large to send, and after `close`; once the host has ended the session it
    /// succeeds, and nothing follows.
    /// Throws `CoreError`.
    void download(const std::vector<std::string>& paths, std::string_view folder) const {
        return detail::call<void>(qn_client_fn_method_viewer_download, handle_, paths, folder);
    }

    /// Makes the key for the next `connect`, and gives its public half, of 32 bytes, to ask for a session token with.
    Bytes new_session_key() const {
        return detail::call<Bytes>(qn_client_fn_method_viewer_new_session_key, handle_);
    }

    /// The sizes that the shown display can take.
    std::vector<Resolution> remote_resolutions() const {
        return detail::call<std::vector<Resolution>>(qn_client_fn_method_viewer_remote_resolutions, handle_);
    }

    /// Asks for a keyframe, when a frame could not be decoded.
    void request_keyframe() const {
        return detail::call<void>(qn_client_fn_method_viewer_request_keyframe, handle_);
    }

    /// Asks to see another display.
    void select_display(std::uint32_t display_id) const {
        return detail::call<void>(qn_client_fn_method_viewer_select_display, handle_, display_id);
    }

    /// Sends clipboard text. Fails for a text too large to send: a message to the host takes at most 16 MiB.
    /// Throws `CoreError`.
    void send_clipboard(std::string_view text) const {
        return detail::call<void>(qn_client_fn_method_viewer_send_clipboard, handle_, text);
    }

    /// Starts sending up to 100 files to the host's incoming folder. Fails after `close`; once the host has ended the
    /// session it succeeds, and nothing follows.
    /// Throws `CoreError`.
    void send_files(const std::vector<std::string>& paths) const {
        return detail::call<void>(qn_client_fn_method_viewer_send_files, handle_, paths);
    }

    /// Sends one event of the mouse or the keyboard.
    void send_input(const InputEvent& event) const {
        return detail::call<void>(qn_client_fn_method_viewer_send_input, handle_, event);
    }

    /// Turns the host's sound on or off. The answer comes through `on_audio`. Turning it on blocks while the sound
    /// device starts, for up to 5 s.
    void set_audio(bool on) const {
        return detail::call<void>(qn_client_fn_method_viewer_set_audio, handle_, on);
    }

    /// Whether to skip the direct attempts, from the next `connect` on.
    void set_force_relay(bool force) const {
        return detail::call<void>(qn_client_fn_method_viewer_set_force_relay, handle_, force);
    }

    /// Asks for the mode closest to this size in pixels; 0 by 0 asks for the display's own.
    void set_resolution(std::uint32_t width, std::uint32_t height) const {
        return detail::call<void>(qn_client_fn_method_viewer_set_resolution, handle_, width, height);
    }

    /// What the app can decode, preferred first, from the next `connect` on.
    void set_supported_codecs(const std::vector<VideoCodec>& codecs) const {
        return detail::call<void>(qn_client_fn_method_viewer_set_supported_codecs, handle_, codecs);
    }

    const Handle& handle() const { return handle_; }

private:
    Handle handle_;
};

/// The version of the library and of its protocol, as a text for the user.
inline std::string core_version() {
    return detail::call<std::string>(qn_client_fn_func_core_version);
}

/// A new identity for this computer.
inline IdentityKey generate_identity_key() {
    return detail::call<IdentityKey>(qn_client_fn_func_generate_identity_key);
}

/// The USB HID usage of a key, for `InputEvent`; 0 when it is unknown.
inline std::uint16_t hid_from_windows_scancode(std::uint16_t scan_code, bool extended) {
    return detail::call<std::uint16_t>(qn_client_fn_func_hid_from_windows_scancode, scan_code, extended);
}

/// The public half of an identity's 32-byte secret.
/// Throws `CoreError`.
inline Bytes identity_public_key(const Bytes& secret) {
    return detail::call<Bytes>(qn_client_fn_func_identity_public_key, secret);
}

/// This computer's network cards and router. On Windows it may block for seconds while the system asks the network for
/// the router's address.
inline NetworkInfo network_info() {
    return detail::call<NetworkInfo>(qn_client_fn_func_network_info);
}

/// Has a computer woken by the hosts on its network, and gives how many were told to. Blocks for up to 15 s, and fails
/// inside a callback of the core's workers. Fails for a token too large to send: the server takes at most 16 MiB in one
/// message.
/// Throws `CoreError`.
inline std::uint32_t wake(const ServerInfo& server, std::string_view wake_token) {
    return detail::call<std::uint32_t>(qn_client_fn_func_wake, server, wake_token);
}

/// The displays of the desktop, the main one first.
inline std::vector<DisplayInfo> windows_displays() {
    return detail::call<std::vector<DisplayInfo>>(qn_client_fn_func_windows_displays);
}

/// The name of the desktop that receives input now, such as "Default" or "Winlogon".
inline std::optional<std::string> windows_input_desktop() {
    return detail::call<std::optional<std::string>>(qn_client_fn_func_windows_input_desktop);
}

/// Makes a display the main one, and saves that. False when it already is. Blocks while Windows changes the layout.
/// Throws `CoreError`.
inline bool windows_make_primary(std::uint32_t display_id) {
    return detail::call<bool>(qn_client_fn_func_windows_make_primary, display_id);
}

/// Gives a display its saved mode back. Blocks while Windows changes the mode.
/// Throws `CoreError`.
inline void windows_restore_resolution(std::uint32_t display_id) {
    return detail::call<void>(qn_client_fn_func_windows_restore_resolution, display_id);
}

/// Puts a display in the mode that best fits the size in pixels, without saving it. Gives the display as it is now, or
/// nothing when it already was in that mode. Blocks while Windows changes the mode.
/// Throws `CoreError`.
inline std::optional<DisplayInfo> windows_set_resolution(std::uint32_t display_id, std::uint32_t width,
        std::uint32_t height) {
    return detail::call<std::optional<DisplayInfo>>(qn_client_fn_func_windows_set_resolution, display_id, width,
            height);
}

/// The id of a virtual display, if there is one.
inline std::optional<std::uint32_t> windows_virtual_display() {
    return detail::call<std::optional<std::uint32_t>>(qn_client_fn_func_windows_virtual_display);
}

} // namespace qn_client
