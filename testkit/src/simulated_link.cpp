#include "testkit/src/simulated_link.h"

#include <atomic>
#include <random>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "quic/src/udp.h"

namespace qn::testkit {

namespace {

using Time = std::chrono::steady_clock::time_point;

constexpr auto reordering_delay = 3ms;
constexpr std::size_t header_bytes = 28; // IPv4 and UDP
constexpr std::size_t mtu_bytes = 1500;

struct Side {
    explicit Side(asio::io_context& context) : socket(context, quic::udp_address(localhost, 0)) {
        socket.set_option(asio::socket_base::receive_buffer_size(4 << 20));
    }

    asio::ip::udp::socket socket;
    quic::UdpAddress peer, sender;
    std::array<std::uint8_t, 65536> buffer;
    Time busy_until; ///< of the direction that starts here
};

} // namespace

struct SimulatedLink::State {
    void receive(Side& from, Side& to) {
        auto on_datagram = [this, &from, &to](asio::error_code error, std::size_t size) {
            if (!error && &from == &front)
                front.peer = front.sender;
            if (auto arrival = error ? std::nullopt : schedule(from, size))
                deliver(to, to_bytes({from.buffer.data(), size}), *arrival);
            receive(from, to);
        };
        from.socket.async_receive_from(asio::buffer(from.buffer), from.sender, on_datagram);
    }

    std::optional<Time> schedule(Side& from, std::size_t size) {
        auto now = std::chrono::steady_clock::now();
        auto start = std::max(now, from.busy_until);
        if (down || size + header_bytes > mtu_bytes || start - now > conditions.queue || happens(conditions.loss))
            return std::nullopt;
        auto bits = 8.0 * static_cast<double>(size + header_bytes);
        auto seconds = conditions.bits_per_second > 0 ? bits / conditions.bits_per_second : 0;
        from.busy_until = start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        return from.busy_until + conditions.delay + (happens(conditions.reordering) ? reordering_delay : 0ms);
    }

    void deliver(Side& to, Bytes datagram, Time arrival) {
        auto timer = std::make_shared<asio::steady_timer>(context, arrival);
        timer->async_wait([&to, timer, datagram = std::move(datagram)](asio::error_code error) {
            to.socket.send_to(asio::buffer(datagram), to.peer, 0, error);
        });
    }

    bool happens(double probability) { return std::bernoulli_distribution(probability)(random); }

    LinkConditions conditions;
    std::mt19937 random{conditions.seed};
    std::atomic<bool> down = false;
    asio::io_context context;
    Side front{context}, back{context};
    SocketAddress address = quic::socket_address(front.socket.local_endpoint());
    std::jthread thread;
};

SimulatedLink::SimulatedLink(LinkConditions conditions) : state_(std::make_unique<State>(conditions)) {
    state_->receive(state_->front, state_->back);
    state_->receive(state_->back, state_->front);
    state_->thread = std::jthread([this] { state_->context.run(); });
}

SimulatedLink::~SimulatedLink() {
    state_->context.stop();
    state_->thread.join();
}

SocketAddress SimulatedLink::lead_to(SocketAddress target) {
    auto peer = quic::udp_address(std::get<Ipv4>(target.ip), target.port);
    asio::post(state_->context, [this, peer] { state_->back.peer = peer; });
    return state_->address;
}

void SimulatedLink::set_down(bool down) {
    state_->down = down;
}

} // namespace qn::testkit
