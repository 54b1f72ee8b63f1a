// One client's way to a host through a forwarder, which lets the client's datagrams reach the host from addresses of
// the test's choosing: all of them from some moment on, as when the client's network changes, or a single one, as a
// client sends that writes another's address into a packet and then keeps silent. Runs on a thread of its own; any
// thread may call it.
#pragma once

#include <memory>

#include "base/src/address.h"

namespace qn::testkit {

class ChangingPath {
public:
    /// At first the client's datagrams reach `host` from a socket on `from`.
    ChangingPath(SocketAddress host, Ipv4 from);
    ChangingPath(const ChangingPath&) = delete;
    ~ChangingPath();

    /// Where the client is to send.
    SocketAddress entrance() const;

    /// Where the host sees the client's datagrams come from, and sends its answers.
    SocketAddress address() const;

    /// From now on from a socket on `ip`.
    void move_to(Ipv4 ip);

    /// The client's next packet with a short header reaches the host from a socket on `ip`, which hears nothing, and
    /// nothing of the client's reaches the host after it.
    void forge_next_from(Ipv4 ip);

    /// The forged packet has gone, and since then the host has sent to `address` again, more than the time for its
    /// answers to what came before to arrive.
    bool host_came_back() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qn::testkit
