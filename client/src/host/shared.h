// The state of one run of a host, from a successful start to its stop. The `Host` and every task of the run share
// it, from any thread. No lock is held while the app is called, and `viewer` is the only one held around others.
#pragma once

#include <atomic>
#include <map>

#include "base/src/channel.h"
#include "base/src/log.h"
#include "base/src/wait.h"
#include "client/src/delegates.h"
#include "client/src/host/sound.h"
#include "proto/src/e2e.h"
#include "proto/src/token.h"
#include "quic/src/endpoint.h"

namespace qn {

namespace host {
constexpr log::Target logger{"qn_client::host"};

/// What a session hears when a newer one takes its place.
constexpr auto replaced_text = "otra persona se ha conectado";
} // namespace host

/// A request whose token has verified, until a session uses it or the app rejects it.
struct PendingRequest {
    enum class State { Waiting, Accepted };

    bool accepted_with(const Bytes32& given_secret, const Bytes32& viewer_key) const {
        return proto::e2e::same_secret(secret, given_secret) && state == State::Accepted &&
               token.viewer_key == viewer_key;
    }

    std::vector<SocketAddress> viewer_addrs;
    host::VerifiedToken token;
    Bytes32 secret;
    State state = State::Waiting;
};

/// Raised by `Host::disconnect_viewer` for the sessions that run at the call.
struct Disconnection {
    Event raised;
    std::string reason; ///< written before `raised` is set
};

/// The session that receives what the app sends.
struct CurrentViewer {
    const std::string session_id;
    const Sender<HostToViewer> sender;
    const Sender<HostToViewer> from_app; ///< bounded; its messages wait there in order for room in `sender`'s queue
    const quic::BacklogGauge stream_backlog;
    std::atomic<std::uint64_t> frames_in_flight = 0;    ///< queued, and not yet taken by the writer
    std::atomic<std::uint64_t> frame_bytes_waiting = 0; ///< queued, or in the writer's hands
    std::atomic<bool> check_answered = false;
    Event replaced;                               ///< a newer session has taken the slot
    Event writer_failed;                          ///< the writer could not seal a message, and has stopped
    Event helper_failed;                          ///< a task that serves the session failed unexpectedly
    std::shared_ptr<Disconnection> disconnection; ///< the one that is current when the record takes the slot
};

/// What the app gave to `Host::start`.
struct HostCredentials {
    std::vector<Bytes32> api_keys;
    std::string issuer;
    Secret identity_secret;
    Bytes32 identity_public;
};

struct HostShared {
    const std::shared_ptr<HostDelegate> delegate;
    const HostCredentials credentials;
    const std::string remote_id;

    const quic::Endpoint endpoint;
    const std::vector<SocketAddress> host_addrs;
    const Bytes32 cert_sha256;
    const quic::Connection server_connection;
    const Sender<PeerToServer> server_tx;

    Locked<std::map<std::string, PendingRequest>> pending;
    Locked<std::shared_ptr<CurrentViewer>> viewer;

    /// Taken and replaced only under the lock of `viewer`, so that it reaches every session that has taken the slot
    /// by then, and no later one.
    Locked<std::shared_ptr<Disconnection>> disconnection{std::make_shared<Disconnection>()};

    Locked<HostToViewer::Displays> displays;
    Locked<std::optional<std::vector<Resolution>>> resolutions;
    Locked<std::unique_ptr<HostSound>> sound;
    std::atomic<bool> waiting_for_keyframe = false;
    std::atomic<bool> control_allowed = true;
};

} // namespace qn
