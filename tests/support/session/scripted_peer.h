// A viewer and a host that do only what the test tells them, for what the real ones would never do.
// Both connect directly, unless the host lists other addresses than its own. Every call blocks the test's thread, and
// ends the test when it fails.
#pragma once

#include "client/src/net/server_link.h"
#include "proto/src/framing.h"
#include "tests/support/session/scene.h"

namespace qn::test {

template <class Outgoing, class Incoming>
struct ScriptedPeer {
    void send_plain(const Outgoing& message) { must(await(proto::framing::write_msg(stream->send, message))); }
    void send_raw(Bytes bytes) { must(await(stream->send.write_all(std::move(bytes)))); }

    /// Also takes what is no message, such as an unknown variant's index.
    void send_sealed(const auto& value) { must(await(proto::framing::write_sealed(stream->send, keys->send, value))); }
    void send(const Outgoing& message) { send_sealed(message); }

    /// Nothing when the other side has ended the stream or the connection.
    std::optional<Incoming> next() {
        auto frame = await(proto::framing::read_sealed<Incoming>(stream->recv, keys->receive)).value_or(std::nullopt);
        return frame ? std::move(frame->message) : std::nullopt;
    }

    /// The next message of this kind, skipping the others.
    template <class Kind>
    Kind expect() {
        for (;;)
            if (auto message = next().value(); std::holds_alternative<Kind>(message.value))
                return std::get<Kind>(std::move(message.value));
    }

    std::optional<net::ServerLink> link;
    std::optional<quic::Connection> connection;
    std::optional<quic::BiStream> stream;
    std::optional<SessionKeys> keys;
};

struct ScriptedViewer : ScriptedPeer<ViewerToHost, HostToViewer> {
    /// Asks for the scene's host, whose app accepts, and opens a stream to it. The request lists `listed` as the
    /// viewer's addresses.
    explicit ScriptedViewer(Scene& scene, std::vector<SocketAddress> listed = {});

    /// Opens a new connection and stream.
    void dial();
    ViewerToHost::Hello hello() const;

    /// Exchanges the opening messages.
    void open();

    quic::Endpoint endpoint = must(quic::Endpoint::bind());
    Secret session_key = proto::e2e::random_secret();
    Bytes32 host_key;
    ServerToPeer::PeerInfo host;
};

struct ScriptedHost : ScriptedPeer<HostToViewer, ViewerToHost> {
    /// Registers in place of the scene's host, has the scene's viewer connect, and reads its opening message. With
    /// `listed`, it accepts with those addresses in place of its own, and so reads that message through the relay once
    /// the viewer has given up on them.
    explicit ScriptedHost(Scene& scene, std::optional<std::vector<SocketAddress>> listed = std::nullopt);

    /// Answers the opening message.
    void open();

    Secret identity;
    ViewerToHost::Hello hello;
};

} // namespace qn::test
