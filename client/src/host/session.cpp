#include "client/src/host/session.h"

#include "base/src/thread.h"
#include "base/src/utility.h"
#include "client/src/held_bytes.h"
#include "client/src/host/incoming_files.h"
#include "client/src/host/outbound.h"
#include "client/src/host/shared_folder.h"
#include "client/src/session_end.h"
#include "proto/src/framing.h"

namespace qn::host {

namespace {

namespace e2e = proto::e2e;
namespace framing = proto::framing;

constexpr std::size_t session_queue_capacity = 32;
// Room for a burst of the app's calls. A viewer that takes nothing holds no more than this.
constexpr std::size_t waiting_from_app = 256;
// What the texts and data of the messages in each of those queues may come to while the viewer reads nothing. A
// message of up to 16 MiB still goes in while less than this waits.
constexpr std::size_t most_queued_bytes = 8 << 20;
constexpr std::uint32_t largest_side = 16384;

// When the app hears that the session has ended after `Host::disconnect_viewer`. The writer goes on delivering the
// `Close` that tells the viewer, for `goodbye_deadline` at most.
constexpr auto close_grace = 150ms;

// Time for a replaced viewer to read its `Close` and leave.
constexpr auto replaced_grace = 2s;

struct Opening {
    ViewerToHost::Hello hello;
    SessionKeys keys;
};

Task<Result<ViewerToHost::Hello>> read_hello(quic::RecvStream& recv, Deadline deadline) {
    auto read = co_await unless(deadline, framing::read_msg<ViewerToHost>(recv, largest_hello_bytes));
    auto message = QN_CO_TRY(std::move(read).value_or(std::nullopt));
    if (!message || !std::holds_alternative<ViewerToHost::Hello>(message->value))
        co_return fail(no_hello_text);
    co_return std::get<ViewerToHost::Hello>(std::move(message->value));
}

// Each accepted request admits one session.
Result<> claim_request(const ViewerToHost::Hello& hello, HostShared& shared) {
    auto pending = shared.pending.lock();
    auto request = pending->find(hello.session_id);
    if (request == pending->end() || !request->second.accepted_with(hello.secret, hello.key))
        return fail("sesión no autorizada");
    pending->erase(request);
    return {};
}

Task<Result<Opening>> open_session(quic::BiStream& stream, HostShared& shared, const quic::Connection* direct,
                                   Deadline hello_by) {
    auto hello = QN_CO_TRY(co_await read_hello(stream.recv, hello_by));
    QN_CO_TRY(claim_request(hello, shared));
    stream.recv.trust();
    if (direct)
        direct->trust();
    auto ephemeral = e2e::random_secret();
    auto keys = QN_CO_TRY(e2e::derive_host(shared.credentials.identity_secret, ephemeral, hello.key, hello.session_id));
    QN_CO_TRY(co_await framing::write_msg(stream.send, HostToViewer{HostToViewer::Hello{e2e::public_key(ephemeral)}}));
    co_return Opening{std::move(hello), std::move(keys)};
}

// What a replaced viewer may still do: ask about its own session, and leave.
bool acts_on_host(const ViewerToHost& message) {
    if (const auto* audio = std::get_if<ViewerToHost::SetAudio>(&message.value))
        return audio->on;
    return !std::holds_alternative<ViewerToHost::Ping>(message.value) &&
           !std::holds_alternative<ViewerToHost::Hello>(message.value) &&
           !std::holds_alternative<ViewerToHost::Close>(message.value);
}

// The writer ends once the viewer has the goodbye, and its session queue closes with it. A direct connection then has
// nothing more to carry, and one whose viewer has not taken the goodbye in time is not held any longer.
Task<> see_off([[maybe_unused]] ScopedTask writer, [[maybe_unused]] ScopedTask forwarder, Sender<HostToViewer> queue,
               Deadline parted_by, std::optional<quic::Connection> direct) {
    co_await until([&](const Waker& waker) { return queue.closed(waker) || parted_by.ready(waker); });
    if (direct)
        direct->close(0, "session ended");
}

// Ready when the host ends the session although its viewer goes on.
class Ending {
public:
    explicit Ending(CurrentViewer& viewer) : viewer_(viewer) {}

    bool ready(const Waker& waker) {
        if (viewer_.disconnection->raised.ready(waker) || viewer_.writer_failed.ready(waker) ||
            viewer_.helper_failed.ready(waker))
            return true;
        if (!leave_by_ && viewer_.replaced.ready(waker))
            leave_by_ = Deadline::after(replaced_grace);
        return leave_by_ && leave_by_->ready(waker);
    }

private:
    CurrentViewer& viewer_;
    std::optional<Deadline> leave_by_;
};

// A listing's names are in its entries, up to some 4 MiB of them. A frame's data is not counted: frames keep to bounds
// of their own.
std::size_t queued_bytes(const HostToViewer& message) {
    auto bytes = held_bytes(message);
    if (const auto* listing = std::get_if<HostToViewer::DirListing>(&message.value))
        for (const auto& entry : listing->entries)
            bytes += entry.name.size();
    return bytes;
}

// An established session. However it ends, dropping it leaves the host's state as the session found it.
class Session {
public:
    Session(std::shared_ptr<HostShared> shared, const quic::Connection* direct, quic::BiStream stream,
            Opening& opening);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    /// Gives the reason for the end.
    Task<std::string> run(Opening& opening);

private:
    void become_current();
    Task<Result<>> serve_messages();
    Task<bool> reply(HostToViewer message) const { return viewer_->sender.send(std::move(message)); }
    Task<> answer_check();

    // Those that may have to wait for room in a queue are tasks.
    Task<> handle(ViewerToHost::Ping ping);
    void handle(ViewerToHost::RequestKeyframe);
    void handle(ViewerToHost::Input input);
    void handle(ViewerToHost::Clipboard clipboard);
    void handle(ViewerToHost::SelectDisplay display) { delegate_.on_select_display(display.display_id); }
    void handle(ViewerToHost::SetResolution size);
    Task<> handle(ViewerToHost::FileOffer offer);
    Task<> handle(AlternativeOf<IncomingFileMsg> auto part) { return forward_incoming_file(files_, {std::move(part)}); }
    Task<> handle(AlternativeOf<share::ShareRequest> auto request) {
        return share::dispatch_request(share_, {std::move(request)});
    }
    Task<> handle(ViewerToHost::SetAudio request);
    void handle(const ViewerToHost::Hello&) {}
    void handle(ViewerToHost::Close) {} // ends the loop before it gets here

    const std::shared_ptr<HostShared> shared_;
    HostDelegate& delegate_;
    const bool direct_;
    const std::optional<quic::Connection> connection_; ///< when direct
    quic::RecvStream recv_;
    SessionCipher cipher_;
    std::shared_ptr<CurrentViewer> viewer_;
    IncomingFilesLink files_;
    share::ShareLink share_;
    std::optional<ScopedTask> writer_, forwarder_;
    std::optional<Deadline> parted_by_; ///< once the app has ended the session
};

Session::Session(std::shared_ptr<HostShared> shared, const quic::Connection* direct, quic::BiStream stream,
                 Opening& opening)
    : shared_(std::move(shared)),
      delegate_(*shared_->delegate),
      direct_(direct != nullptr),
      connection_(direct ? std::optional(*direct) : std::nullopt),
      recv_(std::move(stream.recv)),
      cipher_(std::move(opening.keys.receive)) {
    auto queue = make_channel<HostToViewer>(most_queued_bytes, &queued_bytes, session_queue_capacity);
    auto downloads = make_channel<HostToViewer>(1);
    auto from_app = make_channel<HostToViewer>(most_queued_bytes, &queued_bytes, waiting_from_app);
    viewer_ = std::make_shared<CurrentViewer>(opening.hello.session_id, std::move(queue.tx), std::move(from_app.tx),
                                              stream.send.gauge());
    std::shared_ptr<Event> helper_failed(viewer_, &viewer_->helper_failed);
    files_ = {shared_->delegate, viewer_->sender, [shared = shared_] { return shared->control_allowed.load(); },
              helper_failed};
    share_ = make_share_link(shared_, viewer_->sender, std::move(downloads.tx), direct_, helper_failed);
    writer_.emplace(spawn(guarded(session_writer(std::move(queue.rx), std::move(downloads.rx), viewer_,
                                                 std::move(stream.send), std::move(opening.keys.send)),
                                  helper_failed)));
    forwarder_.emplace(spawn(guarded(forward_from_app(std::move(from_app.rx), viewer_->sender), helper_failed)));
}

Session::~Session() {
    if (auto current = shared_->viewer.lock(); *current == viewer_)
        current->reset();
    run_guarded([this] { stop_audio(*shared_, viewer_->session_id); });
    if (parted_by_)
        run_guarded([this] {
            spawn(see_off(*std::move(writer_), *std::move(forwarder_), viewer_->sender, *parted_by_, connection_));
        });
}

Task<std::string> Session::run(Opening& opening) {
    become_current();
    delegate_.on_viewer_connected(viewer_->session_id, direct_, opening.keys.security_code,
                                  std::move(opening.hello.codecs));
    delegate_.on_keyframe_requested();

    Ending ending(*viewer_);
    auto served = co_await unless(ending, serve_messages());
    if (const auto& disconnection = *viewer_->disconnection; disconnection.raised.is_set()) {
        parted_by_ = Deadline::after(goodbye_deadline);
        viewer_->from_app.post({HostToViewer::Close{disconnection.reason}}); // behind the app's earlier messages
        co_await sleep_for(close_grace);
        co_return "has cerrado la sesión";
    }
    if (viewer_->helper_failed.is_set())
        co_return unexpected_failure_text;
    // The viewer, which hears nothing more, would leave, and the end would look like its own.
    if (viewer_->writer_failed.is_set())
        co_return unsendable_text;
    if (!served)
        co_return replaced_text;
    co_return *served ? "la otra persona cerró la sesión" : served->error().text();
}

// A replaced session can no longer act on the host, and ends when its viewer does not leave in time. Its sound stops
// before its viewer is told to leave, so that nothing more follows that message.
void Session::become_current() {
    shared_->waiting_for_keyframe = true;
    if (auto replaced = greet_and_take_slot(*shared_, viewer_)) {
        stop_audio(*shared_, replaced->session_id);
        replaced->sender.offer({HostToViewer::Close{replaced_text}});
        logger.info("replaced by a new viewer", log::field("session", replaced->session_id));
    }
}

Task<Result<>> Session::serve_messages() {
    while (auto frame = QN_CO_TRY(co_await framing::read_sealed<ViewerToHost>(recv_, cipher_))) {
        if (viewer_->disconnection->raised.is_set() ||
            (frame->message && std::holds_alternative<ViewerToHost::Close>(frame->message->value)))
            break;
        if (!frame->message || (viewer_->replaced.is_set() && acts_on_host(*frame->message)))
            continue;
        auto dispatch = [this](auto& message) -> std::optional<Task<>> {
            if constexpr (std::is_void_v<decltype(handle(std::move(message)))>)
                return handle(std::move(message)), std::nullopt;
            else
                return handle(std::move(message));
        };
        if (auto rest = std::visit(dispatch, frame->message->value))
            co_await *rest;
    }
    co_return {};
}

Task<> Session::handle(ViewerToHost::Ping ping) {
    if (ping.t == capability_check)
        co_await answer_check();
    else
        viewer_->sender.offer({HostToViewer::Pong{ping.t}});
}

void Session::handle(ViewerToHost::RequestKeyframe) {
    shared_->waiting_for_keyframe = true;
    delegate_.on_keyframe_requested();
}

void Session::handle(ViewerToHost::Input input) {
    if (shared_->control_allowed)
        delegate_.on_input(input.event);
}

void Session::handle(ViewerToHost::Clipboard clipboard) {
    if (shared_->control_allowed)
        delegate_.on_clipboard(std::move(clipboard.text));
}

void Session::handle(ViewerToHost::SetResolution size) {
    if (shared_->control_allowed)
        delegate_.on_set_resolution(std::min(size.width, largest_side), std::min(size.height, largest_side));
}

Task<> Session::handle(ViewerToHost::FileOffer offer) {
    return consider_file_offer(files_, direct_, std::move(offer));
}

Task<> Session::handle(ViewerToHost::SetAudio request) {
    HostToViewer::AudioState state{.on = false};
    if (request.on && delegate_.audio_allowed()) {
        auto started = co_await start_audio(shared_, *viewer_);
        state.on = started.has_value();
        if (!started)
            state.error = started.error().text();
    } else {
        // Also on a refusal: a viewer that hears that the sound is off will not ask for it to stop.
        stop_audio(*shared_, viewer_->session_id);
        if (request.on)
            state.error = "El otro equipo no permite oír su sonido";
    }
    co_await reply({std::move(state)});
}

Task<> Session::answer_check() {
    co_await reply(files_answer_message(delegate_, shared_->control_allowed, direct_));
    viewer_->check_answered = true;
    if (delegate_.can_change_resolution()) {
        co_await reply({HostToViewer::ResolutionSupport{}});
        if (auto sizes = resolutions_message(*shared_))
            co_await reply(*std::move(sizes));
    }
    if (auto name = share_name_message(delegate_))
        co_await reply(*std::move(name));
    if (delegate_.audio_allowed())
        co_await reply({HostToViewer::AudioAllowed{}});
}

} // namespace

Task<Result<>> host_session(quic::BiStream stream, std::shared_ptr<HostShared> shared, const quic::Connection* direct,
                            Deadline hello_by) {
    auto opening = QN_CO_TRY(co_await open_session(stream, *shared, direct, hello_by));
    auto reason = co_await guarded(Session(shared, direct, std::move(stream), opening).run(opening),
                                   std::string(unexpected_failure_text));
    shared->delegate->on_viewer_disconnected(std::move(opening.hello.session_id), std::move(reason));
    co_return {};
}

} // namespace qn::host
