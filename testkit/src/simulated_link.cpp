#include "testkit/src/simulated_link.h"

#include <atomic>
#include <map>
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

struct Socket {
    explicit Socket(asio::io_context& context, Ipv4 ip = localhost) : socket(context, quic::udp_address(ip, 0)) {
        socket.set_option(asio::socket_base::receive_buffer_size(4 << 20));
    }

    asio::ip::udp::socket socket;
    quic::UdpAddress sender;
    std::array<std::uint8_t, 65536> buffer;
};

/// What one sender exchanges with the target, from a socket of its own on the sender's IP address.
struct Flow : Socket {
    Flow(asio::io_context& context, quic::UdpAddress origin)
        : Socket(context, origin.address().to_v4().to_bytes()), origin(origin) {}

    quic::UdpAddress origin;
};

} // namespace

struct SimulatedLink::State {
    void receive_at_entrance() {
        entrance.socket.async_receive_from(
            asio::buffer(entrance.buffer), entrance.sender, [this](auto error, std::size_t size) {
                if (!error) {
                    auto& flow = flow_of(entrance.sender);
                    if (auto arrival = schedule(towards_target_busy_until, size))
                        deliver(flow.socket, target, to_bytes({entrance.buffer.data(), size}), *arrival);
                }
                receive_at_entrance();
            });
    }

    void receive_answers(Flow& flow) {
        flow.socket.async_receive_from(
            asio::buffer(flow.buffer), flow.sender, [this, &flow](auto error, std::size_t size) {
                if (!error)
                    if (auto arrival = schedule(towards_senders_busy_until, size))
                        deliver(entrance.socket, flow.origin, to_bytes({flow.buffer.data(), size}), *arrival);
                receive_answers(flow);
            });
    }

    Flow& flow_of(const quic::UdpAddress& sender) {
        auto& flow = flows[sender];
        if (!flow) {
            flow = std::make_unique<Flow>(context, sender);
            receive_answers(*flow);
        }
        return *flow;
    }

    /// `busy_until` is that of the direction's one line, which all flows share.
    std::optional<Time> schedule(Time& busy_until, std::size_t size) {
        auto now = std::chrono::steady_clock::now();
        auto start = std::max(now, busy_until);
        if (down || size + header_bytes > mtu_bytes || start - now > conditions.queue || happens(conditions.loss))
            return std::nullopt;
        auto bits = 8.0 * static_cast<double>(size + header_bytes);
        auto seconds = conditions.bits_per_second > 0 ? bits / conditions.bits_per_second : 0;
        busy_until = start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        return busy_until + conditions.delay + (happens(conditions.reordering) ? reordering_delay : 0ms);
    }

    void deliver(asio::ip::udp::socket& from, quic::UdpAddress to, Bytes datagram, Time arrival) {
        auto timer = std::make_shared<asio::steady_timer>(context, arrival);
        timer->async_wait([&from, to, timer, datagram = std::move(datagram)](asio::error_code error) {
            from.send_to(asio::buffer(datagram), to, 0, error);
        });
    }

    bool happens(double probability) { return std::bernoulli_distribution(probability)(random); }

    LinkConditions conditions;
    std::mt19937 random{conditions.seed};
    std::atomic<bool> down = false;
    asio::io_context context;
    Socket entrance{context};
    std::map<quic::UdpAddress, std::unique_ptr<Flow>> flows;
    quic::UdpAddress target;
    Time towards_target_busy_until, towards_senders_busy_until;
    SocketAddress address = quic::socket_address(entrance.socket.local_endpoint());
    std::jthread thread;
};

SimulatedLink::SimulatedLink(LinkConditions conditions) : state_(std::make_unique<State>(conditions)) {
    state_->receive_at_entrance();
    state_->thread = std::jthread([this] { state_->context.run(); });
}

SimulatedLink::~SimulatedLink() {
    state_->context.stop();
    state_->thread.join();
}

SocketAddress SimulatedLink::lead_to(SocketAddress target) {
    auto address = quic::udp_address(std::get<Ipv4>(target.ip), target.port);
    asio::post(state_->context, [this, address] { state_->target = address; });
    return state_->address;
}

void SimulatedLink::set_down(bool down) {
    state_->down = down;
}

} // namespace qn::testkit
