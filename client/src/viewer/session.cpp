#include "client/src/viewer/session.h"

#include "base/src/utility.h"
#include "client/src/session_end.h"
#include "client/src/viewer/sound.h"
#include "client/src/viewer/writer.h"
#include "proto/src/framing.h"

namespace qn::viewer {

namespace {

using Authentic = proto::framing::Authentic<HostToViewer>;

// A live host echoes a probe every second.
constexpr auto liveness_deadline = 10s;
constexpr std::size_t most_resolutions = 64;

class Session {
public:
    Session(PeerLink link, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
            std::shared_ptr<ViewerShared> shared);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    Task<Result<std::string>> run();

private:
    Task<Result<std::string>> serve();
    Task<Result<std::optional<Authentic>>> read();

    void handle(HostToViewer::Frame message) { delegate_->on_frame(std::move(message.frame)); }
    void handle(HostToViewer::Pong pong);
    void handle(HostToViewer::Displays message) {
        delegate_->on_displays(std::move(message.displays), message.current);
    }
    void handle(HostToViewer::ControlAllowed message) { delegate_->on_control_allowed(message.allowed); }
    void handle(HostToViewer::Clipboard clipboard) { delegate_->on_clipboard(std::move(clipboard.text)); }
    void handle(HostToViewer::ResolutionSupport) { shared_->can_set_resolution = true; }
    void handle(HostToViewer::Resolutions message);
    void handle(HostToViewer::AudioAllowed) { shared_->can_play_audio = true; }
    void handle(HostToViewer::AudioState state);
    void handle(HostToViewer::AudioPacket packet);
    void handle(HostToViewer::FilesAnswer answer);
    void handle(HostToViewer::ShareName share);
    void handle(HostToViewer::DirListing listing);
    // The file tasks' queues are bounded, and what a host sends past them is dropped: the loop never waits for them.
    void handle(AlternativeOf<SendEvent> auto event) { send_events_.offer({std::move(event)}); }
    void handle(AlternativeOf<DownloadEvent> auto event) { download_events_.offer({std::move(event)}); }
    void handle(HostToViewer::Hello) {}
    void handle(const HostToViewer::Close&) {} // ends the loop before it gets here

    const std::shared_ptr<ViewerDelegate> delegate_;
    const std::shared_ptr<ViewerShared> shared_;
    PeerLink link_;
    Sender<SendEvent> send_events_;
    Sender<DownloadEvent> download_events_;
    bool check_answer_open_ = false;
    const std::shared_ptr<Event> writer_failed_ = std::make_shared<Event>();
    const std::shared_ptr<Event> helper_failed_ = std::make_shared<Event>();
    std::optional<ScopedTask> downloader_, file_sender_;
    TaskHandle writer_;
};

Session::Session(PeerLink link, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
                 std::shared_ptr<ViewerShared> shared)
    : delegate_(std::move(delegate)), shared_(std::move(shared)), link_(std::move(link)) {
    auto file_queue = make_channel<ViewerToHost>(1);
    auto sends = make_send_events();
    auto downloads = make_download_events();
    send_events_ = std::move(sends.tx);
    download_events_ = std::move(downloads.tx);
    file_sender_.emplace(spawn(guarded(send_files_task(delegate_, std::move(queues.send_commands), std::move(sends.rx),
                                                       std::move(file_queue.tx), link_.direct),
                                       helper_failed_)));
    downloader_.emplace(
        spawn(guarded(download_task(delegate_, std::move(queues.download_commands), std::move(downloads.rx),
                                    std::move(queues.outgoing.tx), {shared_, &shared_->listing_sizes}),
                      helper_failed_)));
    writer_ =
        spawn(guarded(writer_task(std::move(link_.keys.send), std::move(queues.outgoing.rx), std::move(file_queue.rx),
                                  std::move(link_.stream.send), writer_failed_, {shared_, &shared_->parted}),
                      helper_failed_));
}

// Once the app has closed the session, its writer goes on to deliver what the app sent and the goodbye, and then ends;
// `Viewer::close` bounds it.
Session::~Session() {
    if (!shared_->parting)
        writer_.abort();
    stop_player(*shared_);
}

// Once the writer has failed, the host hears nothing more, and would end the session as if this side had left. A
// helping task that has failed would leave the session without its files or without a writer.
Task<Result<std::string>> Session::run() {
    auto served = co_await unless(*helper_failed_, unless(*writer_failed_, serve()));
    if (!served)
        co_return std::string(unexpected_failure_text);
    if (!*served)
        co_return std::string(unsendable_text);
    co_return **std::move(served);
}

Task<Result<std::string>> Session::serve() {
    while (auto frame = QN_CO_TRY(co_await read())) {
        if (!shared_->established.exchange(true))
            delegate_->on_connected(link_.direct, link_.keys.security_code);
        if (!frame->message)
            continue;
        if (auto* close = std::get_if<HostToViewer::Close>(&frame->message->value))
            co_return std::move(close->reason);
        std::visit([this](auto& message) { handle(std::move(message)); }, frame->message->value);
    }
    co_return "el equipo remoto cerró la sesión";
}

// The host's first sealed message is the proof that it holds the identity key.
Task<Result<std::optional<Authentic>>> Session::read() {
    auto frame = co_await timeout(liveness_deadline,
                                  proto::framing::read_sealed<HostToViewer>(link_.stream.recv, link_.keys.receive));
    if (shared_->established)
        co_return context("conexión perdida", frame ? *std::move(frame) : fail("el otro equipo no responde"));
    if (!frame)
        co_return fail(no_answer_text);
    co_return *frame ? *std::move(frame) : fail(identity_error());
}

void Session::handle(HostToViewer::Pong pong) {
    if (pong.t == capability_check) {
        shared_->host_too_old = true;
        send_events_.offer({FilesAnswerState{FilesAnswerState::Unsupported{}}});
        download_events_.offer({DownloadEvent::ShareState::OlderHost});
        return;
    }
    auto now = now_us();
    delegate_->on_rtt(static_cast<double>(now - std::min(now, pong.t)) / 1000.0);
    // The host answers the whole check before it echoes a later probe, so a share that is not named by now is none.
    if (std::exchange(check_answer_open_, false))
        download_events_.offer({DownloadEvent::ShareState::NotShared});
}

void Session::handle(HostToViewer::FilesAnswer answer) {
    check_answer_open_ = true;
    send_events_.offer({FilesAnswerState{answer}});
}

void Session::handle(HostToViewer::ShareName share) {
    shared_->share_name.exchange(std::move(share.name));
    download_events_.offer({DownloadEvent::ShareState::Shared});
}

void Session::handle(HostToViewer::DirListing listing) {
    shared_->listing_sizes.remember(listing.path, listing.entries);
    delegate_->on_dir_listing(listing.req, std::move(listing.path), std::move(listing.entries),
                              std::move(listing.error));
}

void Session::handle(HostToViewer::Resolutions message) {
    auto& sizes = message.sizes;
    std::erase_if(sizes, [](Resolution size) { return size.width == 0 || size.height == 0; });
    sizes.resize(std::min(sizes.size(), most_resolutions));
    shared_->resolutions.exchange(sizes);
}

void Session::handle(HostToViewer::AudioState state) {
    // The answer to a wish that the user has since reversed.
    if (state.on != shared_->audio_wanted && !state.error)
        return;
    if (!state.on)
        stop_player(*shared_);
    delegate_->on_audio(state.on, std::move(state.error));
}

void Session::handle(HostToViewer::AudioPacket packet) {
    ++shared_->audio_packets;
    if (auto player = shared_->player.lock(); *player)
        (*player)->receive_packet(packet.seq, packet.data);
}

} // namespace

Task<Result<std::string>> run_session(PeerLink link, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
                                      std::shared_ptr<ViewerShared> shared) {
    co_return co_await Session(std::move(link), std::move(queues), std::move(delegate), std::move(shared)).run();
}

} // namespace qn::viewer
