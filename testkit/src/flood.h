// Strangers who start connections with a host at a steady rate, from one address or from many, until the flood is
// dropped or its time is up. Runs on a thread of its own; any thread may ask how far it has come.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "quic/src/endpoint.h"

namespace qn::testkit {

enum class Stranger {
    Handshakes, ///< follow a Retry and finish the handshake, then say nothing
    Initials,   ///< send one Initial each and never read an answer: from forged addresses, say
};

struct FloodPlan {
    Stranger kind;
    double per_second;
    std::size_t addresses; ///< each on 127.2.x.y or 127.3.x.y
    /// Initials from sockets on this IP address in place of those, each on a port of its own: a viewer's own address,
    /// which anyone can write into a packet.
    std::optional<Ipv4> posing_as = std::nullopt;
};

class Flood {
public:
    static constexpr auto longest = 60s;

    /// `config` is pinned to the host's certificate. Throws when the strangers cannot be set up.
    Flood(FloodPlan plan, SocketAddress host, const quic::ClientConfig& config);
    Flood(const Flood&) = delete;
    ~Flood();

    /// Attempts started so far, and per second since the first.
    std::size_t started() const { return started_; }
    double rate() const;

private:
    struct Sources;

    void run();
    void shake_hands(std::size_t attempt);
    void send_initial(std::size_t attempt);

    FloodPlan plan_;
    std::unique_ptr<Sources> sources_;
    std::atomic<std::size_t> started_ = 0;
    std::atomic<bool> stopping_ = false;
    std::chrono::steady_clock::time_point began_;
    std::jthread thread_;
};

} // namespace qn::testkit
