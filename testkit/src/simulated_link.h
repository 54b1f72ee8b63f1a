// A slow or lossy network path on loopback: a UDP forwarder to one target. Each sender reaches the target from a
// socket of its own on the sender's IP address, and gets the answers to it. Runs on a thread of its own; any thread
// may call it.
#pragma once

#include <memory>

#include "base/src/address.h"

namespace qn::testkit {

/// For each direction.
struct LinkConditions {
    double bits_per_second = 0; ///< 0 for no limit
    Duration delay{};
    Duration queue = 50ms; ///< what would wait longer is dropped
    double loss = 0;
    double reordering = 0; ///< the share of datagrams that later ones overtake
    std::uint32_t seed = 1;
};

class SimulatedLink {
public:
    explicit SimulatedLink(LinkConditions conditions = {});
    ~SimulatedLink();

    /// Gives the address that now leads to `target`.
    SocketAddress lead_to(SocketAddress target);

    /// While it is down, everything is lost.
    void set_down(bool down);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qn::testkit
