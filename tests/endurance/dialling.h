// What the tests of a peer's listed addresses share: an address of the test's own that counts what reaches it, the
// lists that name it, and the most that the process held meanwhile.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <asio/io_context.hpp>

#include "quic/src/udp.h"

namespace qn::test {

constexpr std::size_t listed_addresses = 4000;

// One attempt's Initial, and what it sends again within the time that its dialler gives it.
constexpr std::size_t most_datagrams_per_address = 4;

/// Never answers.
class Sink {
public:
    Sink();
    Sink(const Sink&) = delete;
    ~Sink() { context_.stop(); }

    SocketAddress address() const { return quic::socket_address(socket_.local_endpoint()); }
    std::size_t datagrams() const { return datagrams_; }

    /// Some attempt has sent its Initial again, which takes a probe time-out of about a second.
    bool has_heard_again() const { return heard_again_; }

private:
    void receive();
    void count(std::size_t bytes);

    asio::io_context context_;
    asio::ip::udp::socket socket_{context_, quic::udp_address(localhost, 0)};
    std::array<std::uint8_t, 2048> buffer_{};
    std::set<Bytes> connection_ids_; // only the sink's own thread touches it
    std::atomic<std::size_t> datagrams_ = 0;
    std::atomic<bool> heard_again_ = false;
    std::jthread thread_;
};

/// The most that was allocated at any moment while `work` ran.
std::size_t peak_allocated_during(const std::function<void()>& work);

struct Addresses {
    const char* name;
    /// `listed_addresses` of them, the sink's first.
    std::vector<SocketAddress> (*listed)(SocketAddress sink);
};

void PrintTo(const Addresses& addresses, std::ostream* out);

/// Whoever dialled `addresses` grew by less than `growth_bound` meanwhile, and sent few datagrams to the sink.
void expect_few_dialled(const Addresses& addresses, std::size_t growth, std::size_t growth_bound, const Sink& sink);

std::vector<SocketAddress> one_repeated(SocketAddress sink);

/// Each a loopback address where nothing of ours listens.
std::vector<SocketAddress> all_distinct(SocketAddress sink);

} // namespace qn::test
