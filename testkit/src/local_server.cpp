#include "testkit/src/local_server.h"

#include <map>

#include "proto/src/framing.h"
#include "proto/src/sodium.h"
#include "proto/src/tls.h"
#include "testkit/src/simulated_link.h"
#include "testkit/src/token_issuer.h"

namespace qn::testkit {

namespace {

namespace framing = proto::framing;
using Peer = LocalServer::Peer;
using PeerPtr = std::shared_ptr<Peer>;

constexpr std::size_t relay_piece_bytes = 64 << 10;

template <class T>
T required(Result<T> result) {
    if (!result)
        throw std::runtime_error(result.error().within("local server").text());
    return *std::move(result);
}

std::vector<SocketAddress> loopback_only(std::vector<SocketAddress> addresses) {
    std::erase_if(addresses, [](const SocketAddress& address) {
        const auto* ip = std::get_if<Ipv4>(&address.ip);
        return !ip || !is_loopback(*ip);
    });
    return addresses;
}

Task<> pump(quic::RecvStream from, quic::SendStream to) {
    for (;;) {
        Bytes piece;
        piece.reserve(relay_piece_bytes);
        if ((co_await from.read(piece, relay_piece_bytes)).value_or(0) == 0 || !co_await to.write_all(std::move(piece)))
            break;
    }
}

// Who is registered and who is asking for whom, and the answer to each message.
class Rendezvous {
public:
    void receive(PeerToServer message, const PeerPtr& from) {
        if (!interceptor || !interceptor(message, *from))
            std::visit([&](auto& one) { handle(one, from); }, message.value);
    }

    void join(const PeerToServer::RelayJoin& request, quic::BiStream stream) {
        auto* session = find(request.session_id);
        if (!session || session->secret != request.secret)
            return;
        if (!session->first_to_join) {
            session->first_to_join.emplace(std::move(stream));
            return;
        }
        spawn(pump(std::move(stream.recv), std::move(session->first_to_join->send)));
        spawn(pump(std::move(session->first_to_join->recv), std::move(stream.send)));
        session->first_to_join.reset();
    }

    void forget(const PeerPtr& peer) {
        std::erase_if(hosts, [&](const auto& host) { return host.second == peer; });
        std::erase_if(sessions_, [&](const auto& session) { return session.second.viewer == peer; });
    }

    LocalServer::Interceptor interceptor;
    LocalServer::Editor editor;
    std::map<std::string, PeerPtr> hosts;

private:
    struct Session {
        PeerPtr host, viewer;
        Bytes32 secret;
        SessionMode mode;
        std::optional<quic::BiStream> first_to_join;
    };

    Session* find(const std::string& session_id) {
        auto session = sessions_.find(session_id);
        return session == sessions_.end() ? nullptr : &session->second;
    }

    void send(const PeerPtr& to, ServerToPeer message) const {
        if (editor)
            editor(message);
        to->send(std::move(message));
    }

    void handle(const PeerToServer::Register& request, const PeerPtr& from) {
        hosts[request.device_token] = from;
        send(from, {ServerToPeer::Registered{request.device_token, from->connection.remote_address()}});
    }

    void handle(const PeerToServer::Connect& request, const PeerPtr& from) {
        const auto& token = request.session_token;
        auto host = hosts.find(peek_claim(token, "tgt"));
        if (host == hosts.end())
            return send(from, {ServerToPeer::Error{ServerErrorCode::Offline, "no such host"}});
        auto session_id = peek_claim(token, "sid");
        auto mode = peek_claim(token, "mode") == "unattended" ? SessionMode::Unattended : SessionMode::Attended;
        auto secret = proto::e2e::random_secret().bytes;
        sessions_.erase(session_id);
        sessions_.emplace(session_id, Session{host->second, from, secret, mode});
        send(from, {ServerToPeer::Welcome{from->connection.remote_address()}});
        send(host->second, {ServerToPeer::Incoming{session_id, peek_claim(token, "sub"), mode,
                                                   loopback_only(request.addrs), secret, token}});
    }

    void handle(const PeerToServer::Accept& answer, const PeerPtr&) {
        if (const auto* session = find(answer.session_id))
            send(session->viewer, {ServerToPeer::PeerInfo{answer.session_id, loopback_only(answer.host_addrs),
                                                          answer.cert_sha256, session->secret, session->mode}});
    }

    void handle(const PeerToServer::Reject& answer, const PeerPtr&) {
        if (const auto* session = find(answer.session_id))
            send(session->viewer, {ServerToPeer::Error{ServerErrorCode::Rejected, answer.reason}});
    }

    void handle(const PeerToServer::RelayRequest& request, const PeerPtr&) {
        if (const auto* session = find(request.session_id))
            send(session->host, {ServerToPeer::StartRelay{request.session_id}});
    }

    void handle(const PeerToServer::Wake& request, const PeerPtr& from) {
        MacAddress mac;
        std::size_t size = 0;
        const auto& token = request.wake_token;
        if (sodium_hex2bin(mac.data(), mac.size(), token.data(), token.size(), ":", &size, nullptr) ||
            size != mac.size())
            return send(from, {ServerToPeer::Error{ServerErrorCode::InvalidToken, "not a wake token"}});
        for (const auto& [remote_id, host] : hosts)
            send(host, {ServerToPeer::Wake{{mac}}});
        send(from, {ServerToPeer::WakeSent{static_cast<std::uint32_t>(hosts.size())}});
    }

    void handle(const PeerToServer::Ping&, const PeerPtr& from) { send(from, {ServerToPeer::Pong{}}); }
    void handle(const PeerToServer::Ready&, const PeerPtr&) {}
    void handle(const PeerToServer::RelayJoin&, const PeerPtr&) {}

    std::map<std::string, Session> sessions_;
};

} // namespace

struct LocalServer::State {
    quic::Endpoint endpoint;
    Bytes32 fingerprint;
    Locked<Rendezvous> rendezvous;
};

namespace {

using StatePtr = std::shared_ptr<LocalServer::State>;

Task<> write_signalling(quic::SendStream send, Receiver<ServerToPeer> queue) {
    while (auto message = co_await queue.recv())
        co_await framing::write_msg(send, *message);
}

Task<> serve_relay_stream(quic::BiStream stream, StatePtr state) {
    auto first = (co_await framing::read_msg<PeerToServer>(stream.recv)).value_or(std::nullopt);
    if (const auto* join = first ? std::get_if<PeerToServer::RelayJoin>(&first->value) : nullptr)
        state->rendezvous.lock()->join(*join, std::move(stream));
}

Task<> accept_relay_streams(quic::Connection connection, StatePtr state) {
    while (auto stream = co_await connection.accept_bi())
        spawn(serve_relay_stream(*std::move(stream), state));
}

Task<> serve_peer(quic::Connection connection, StatePtr state) {
    auto signalling = co_await connection.accept_bi();
    if (!signalling)
        co_return;
    auto queue = make_channel<ServerToPeer>();
    auto peer = std::make_shared<Peer>(connection);
    peer->tx.exchange(std::move(queue.tx));
    spawn(write_signalling(std::move(signalling->send), std::move(queue.rx)));
    spawn(accept_relay_streams(connection, state));

    while (auto message = (co_await framing::read_msg<PeerToServer>(signalling->recv)).value_or(std::nullopt))
        state->rendezvous.lock()->receive(*std::move(message), peer);
    state->rendezvous.lock()->forget(peer);
}

Task<> accept_peers(StatePtr state) {
    while (auto connection = co_await state->endpoint.accept())
        spawn(serve_peer(*std::move(connection), state));
}

} // namespace

LocalServer::LocalServer() {
    auto certificate = required(proto::tls::self_signed_cert());
    auto config = required(proto::tls::server_config(certificate, proto::tls::signal_alpn));
    state_ = std::make_shared<State>(required(quic::Endpoint::bind(config, localhost)), certificate.fingerprint());
    spawn(accept_peers(state_));
}

ServerInfo LocalServer::info() const {
    return {to_string(localhost), state_->endpoint.port(), fmt::format("{:02x}", fmt::join(state_->fingerprint, ""))};
}

void LocalServer::intercept(Interceptor interceptor) {
    state_->rendezvous.lock()->interceptor = std::move(interceptor);
}

void LocalServer::edit_outgoing(Editor editor) {
    state_->rendezvous.lock()->editor = std::move(editor);
}

void LocalServer::route_through(SimulatedLink& link) {
    edit_outgoing([&link](ServerToPeer& message) {
        if (auto* host = std::get_if<ServerToPeer::PeerInfo>(&message.value))
            host->host_addrs = {link.lead_to(host->host_addrs.at(0))};
    });
}

std::shared_ptr<Peer> LocalServer::host(const std::string& remote_id) const {
    auto rendezvous = state_->rendezvous.lock();
    auto host = rendezvous->hosts.find(remote_id);
    return host == rendezvous->hosts.end() ? nullptr : host->second;
}

void LocalServer::stop() {
    intercept(nullptr);
    edit_outgoing(nullptr);
    state_->endpoint.close(0, "server stopped");
}

} // namespace qn::testkit
