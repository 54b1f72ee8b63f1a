#include "client/src/viewer/viewer.h"

#include "base/src/thread.h"
#include "client/src/held_bytes.h"
#include "client/src/identity.h"
#include "client/src/net/local_addresses.h"
#include "client/src/sendable.h"
#include "client/src/session_end.h"
#include "client/src/viewer/connect.h"
#include "client/src/viewer/sound.h"
#include "proto/src/tls.h"

namespace qn {

namespace {

constexpr std::size_t outgoing_capacity = 512;

// What the app's messages may hold while the host reads nothing. A clipboard text of up to 16 MiB still goes in
// while less than this waits.
constexpr std::size_t most_outgoing_bytes = 8 << 20;

// How long the session's callbacks may still come after `close`.
constexpr auto close_grace = 100ms;

// The writer, which the abort leaves running, holds its stream until the endpoint has closed, once the host has the
// goodbye or the goodbye has taken too long; there is no writer when the queue has no receiver. The task is aborted
// first, or it might drop its connections before they have been given their reason.
Task<> delayed_close(std::shared_ptr<ViewerShared> shared, quic::Endpoint endpoint, TaskHandle task,
                     Sender<ViewerToHost> outgoing) {
    auto parted_by = Deadline::after(goodbye_deadline);
    co_await sleep_for(close_grace);
    shared->closed_by_app = true;
    task.abort();
    co_await until([&](const Waker& waker) {
        return shared->parted.ready(waker) || outgoing.closed(waker) || parted_by.ready(waker);
    });
    endpoint.close(0, "viewer closed");
}

// The goodbye goes in past the queue's bounds, as a cancel does: behind what the app has sent, which a slow host may
// still be reading.
void end_session(std::unique_ptr<SessionHandle> session) {
    if (!session)
        return;
    session->shared->parting = true;
    session->outgoing.post({ViewerToHost::Close{}});
    spawn(delayed_close(session->shared, session->endpoint, session->task, session->outgoing));
}

} // namespace

Viewer::Viewer(std::shared_ptr<ViewerDelegate> delegate)
    : delegate_(std::move(delegate)), shared_(std::make_shared<ViewerShared>()) {}

// Closing allocates, and a destructor that throws would end the app.
Viewer::~Viewer() {
    run_guarded([this] { close(); });
}

Bytes Viewer::new_session_key() {
    auto secret = proto::e2e::random_secret();
    session_key_.exchange(secret);
    return to_bytes(proto::e2e::public_key(secret));
}

void Viewer::set_supported_codecs(std::vector<VideoCodec> codecs) {
    if (!codecs.empty())
        codecs_.exchange(std::move(codecs));
}

CoreResult<> Viewer::connect(ServerInfo server, std::string session_token, const Bytes& host_key) {
    QN_TRY(failing_as(CoreError::Kind::InvalidArgument, proto::tls::parse_fingerprint(server.cert_sha256)));
    auto identity = QN_TRY(lib::parse_key32(host_key, "host_key"));
    // Before the session closes and the key is used up, and with the widest port: the endpoint that gives the
    // addresses theirs comes later.
    auto adapters = netif::adapters();
    QN_TRY(check_sendable(PeerToServer{
        PeerToServer::Connect{protocol_version, session_token, net::local_addresses(net::widest_port, adapters)}}));
    auto session_key = session_key_.take();
    if (!session_key)
        return invalid_argument("falta new_session_key()");
    // From here on, no earlier session tells the app that it has ended: the app could not tell that from this one.
    auto connect = ++*connects_;
    close();
    refuse_on_runtime();

    auto endpoint = QN_TRY(failing_as(CoreError::Kind::Network, quic::Endpoint::bind()));
    viewer::ConnectRequest request{endpoint, std::move(server), std::move(session_token), std::move(adapters),
                                   identity, *session_key,      codecs_.copy(),           force_relay_};
    start_session(std::move(request), connect);
    return {};
}

// Under the slot's lock, so that a call from the session's first callback finds the session. Of two overlapping
// connects, the later one's session is kept, with its state.
void Viewer::start_session(viewer::ConnectRequest request, std::uint64_t connect) {
    auto sends = make_channel<viewer::SendCommand>();
    auto downloads = make_channel<viewer::DownloadCommand>();
    SessionQueues queues{make_channel<ViewerToHost>(most_outgoing_bytes, &held_bytes, outgoing_capacity),
                         std::move(sends.rx), std::move(downloads.rx)};
    auto state = std::make_shared<ViewerShared>(connect, connects_);
    auto handle = std::make_unique<SessionHandle>(state, request.endpoint, queues.outgoing.tx, std::move(sends.tx),
                                                  std::move(downloads.tx));

    auto session = session_.lock();
    if (state->superseded())
        return;
    shared_.exchange(state);
    handle->task = spawn(viewer::session_task(std::move(request), std::move(queues), delegate_, state));
    end_session(std::exchange(*session, std::move(handle)));
}

void Viewer::close() {
    end_session(session_.take());
    viewer::stop_player(*shared());
}

bool Viewer::send_command(ViewerToHost command) {
    bool had_room = true;
    run_woken_here([&] {
        if (auto session = session_.lock(); *session) {
            const auto& outgoing = (*session)->outgoing;
            had_room = outgoing.offer(std::move(command)) || outgoing.closed();
        }
    });
    return had_room;
}

bool Viewer::connection_lost() const {
    return shared()->connection_lost;
}

void Viewer::request_keyframe() {
    send_command({ViewerToHost::RequestKeyframe{}});
}

void Viewer::select_display(std::uint32_t display_id) {
    send_command({ViewerToHost::SelectDisplay{display_id}});
}

CoreResult<> Viewer::send_clipboard(std::string text) {
    ViewerToHost message{ViewerToHost::Clipboard{std::move(text)}};
    QN_TRY(check_sendable(message));
    send_command(std::move(message));
    return {};
}

void Viewer::send_input(InputEvent event) {
    send_command({ViewerToHost::Input{event}});
}

bool Viewer::can_set_resolution() const {
    return shared()->can_set_resolution;
}

std::vector<Resolution> Viewer::remote_resolutions() const {
    return shared()->resolutions.copy();
}

void Viewer::set_resolution(std::uint32_t width, std::uint32_t height) {
    if (can_set_resolution())
        send_command({ViewerToHost::SetResolution{width, height}});
}

bool Viewer::can_play_audio() const {
    return shared()->can_play_audio;
}

std::uint32_t Viewer::audio_packets_received() const {
    return shared()->audio_packets;
}

void Viewer::set_audio(bool on) {
    auto state = shared();
    if (!state->can_play_audio)
        return;
    state->audio_wanted = on;
    if (!on) {
        viewer::stop_player(*state);
    } else if (auto started = viewer::start_player(*state); !started) {
        state->audio_wanted = false;
        delegate_->on_audio(false, started.error().text());
        return;
    }
    send_command({ViewerToHost::SetAudio{on}});
}

bool Viewer::can_browse() const {
    return browse_root_name().has_value();
}

std::optional<std::string> Viewer::browse_root_name() const {
    return shared()->share_name.copy();
}

} // namespace qn
