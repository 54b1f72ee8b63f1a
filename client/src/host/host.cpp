#include "client/src/host/host.h"

#include "base/src/text.h"
#include "base/src/thread.h"
#include "client/src/host/outbound.h"
#include "client/src/host/registration.h"
#include "client/src/host/requests.h"
#include "client/src/identity.h"
#include "client/src/net/local_addresses.h"
#include "client/src/sendable.h"
#include "proto/src/tls.h"

namespace qn {

namespace {

CoreResult<HostCredentials> parse_credentials(const SecretBytes& identity_secret, const std::vector<Bytes>& api_keys,
                                              const std::string& issuer) {
    HostCredentials credentials{.issuer = issuer,
                                .identity_secret = QN_TRY(lib::parse_secret(identity_secret, "identity_secret"))};
    for (const auto& key : api_keys)
        credentials.api_keys.push_back(QN_TRY(lib::parse_key32(key, "api_keys")));
    if (api_keys.empty())
        return invalid_argument("faltan las claves de la API");
    credentials.identity_public = proto::e2e::public_key(credentials.identity_secret);
    return credentials;
}

// The viewer is told why in one message, which the writer would not send past a frame's limit. The session ends all
// the same, as the app asked, so a longer reason is cut.
std::string sendable_reason(std::string reason) {
    constexpr std::size_t widest_length_bytes = 10; // of a length's varint, one of which the empty reason counts
    auto room = proto::framing::MAX_FRAME_LEN - SessionCipher::tag_size -
                proto::encoded_size(HostToViewer{HostToViewer::Close{}}) - (widest_length_bytes - 1);
    reason.resize(utf8_prefix(reason, room).size());
    return reason;
}

// Every connection of the run ends with its endpoint, and every task with its connection.
void end_run(const std::shared_ptr<HostShared>& run) {
    if (run)
        run->endpoint.close(0, "host stopped");
}

} // namespace

// Stopping allocates, and a destructor that throws would end the app.
Host::~Host() {
    run_guarded([this] { stop(); });
}

CoreResult<> Host::start(const ServerInfo& server, const std::string& device_token, const SecretBytes& identity_secret,
                         const std::vector<Bytes>& api_keys, const std::string& issuer) {
    QN_TRY(failing_as(CoreError::Kind::InvalidArgument, proto::tls::parse_fingerprint(server.cert_sha256)));
    auto credentials = QN_TRY(parse_credentials(identity_secret, api_keys, issuer));
    // Before a running host stops, and with the widest port: the endpoint that gives the addresses theirs comes later.
    auto adapters = netif::adapters();
    QN_TRY(check_sendable(PeerToServer{
        PeerToServer::Register{protocol_version, device_token, net::local_addresses(net::widest_port, adapters)}}));
    stop();
    auto started =
        block_on(host::run_host(server, device_token, std::move(adapters), std::move(credentials), delegate_));
    auto run = QN_TRY(failing_as(CoreError::Kind::Network, std::move(started)));

    // Stored before the loops start, so that an answer from their very first callback finds the run.
    end_run(running_.exchange(run.shared));
    spawn(host::server_loop(std::move(run.signalling), run.shared));
    spawn(host::accept_loop(run.shared));
    return {};
}

void Host::stop() {
    end_run(running_.take());
}

void Host::accept(std::string session_id) {
    if (auto run = shared())
        spawn(host::accept_task(std::move(session_id), std::move(run)));
}

CoreResult<> Host::reject(std::string session_id, std::string reason) {
    PeerToServer message{PeerToServer::Reject{session_id, std::move(reason)}};
    QN_TRY(check_sendable(message));
    if (auto run = shared()) {
        run->pending.lock()->erase(session_id);
        run->server_tx.offer(std::move(message));
    }
    return {};
}

bool Host::has_viewer() const {
    auto run = shared();
    return run && run->viewer.copy();
}

void Host::disconnect_viewer(std::string reason) {
    if (auto run = shared())
        host::disconnect_viewer(*run, sendable_reason(std::move(reason)));
}

bool Host::send_frame(VideoFrame frame) {
    auto run = shared();
    return run && host::send_frame(*run, std::move(frame));
}

CoreResult<> Host::set_displays(std::vector<DisplayInfo> displays, std::uint32_t current) {
    HostToViewer::Displays message{std::move(displays), current};
    QN_TRY(check_sendable(HostToViewer{message}));
    auto run = shared();
    return run ? host::set_displays(*run, std::move(message)) : CoreResult<>();
}

CoreResult<> Host::set_resolutions(std::vector<Resolution> sizes) {
    auto run = shared();
    return run ? host::set_resolutions(*run, std::move(sizes)) : CoreResult<>();
}

CoreResult<> Host::send_clipboard(std::string text) {
    HostToViewer message{HostToViewer::Clipboard{std::move(text)}};
    QN_TRY(check_sendable(message));
    if (auto run = shared(); run && run->control_allowed)
        host::send_to_viewer(*run, std::move(message));
    return {};
}

void Host::set_control_allowed(bool allowed) {
    if (auto run = shared())
        host::set_control_allowed(*run, allowed);
}

void Host::push_audio(const std::vector<float>& samples, std::uint32_t sample_rate, std::uint32_t channels) {
    if (auto run = shared())
        host::push_audio_samples(*run, samples, sample_rate, channels);
}

} // namespace qn
