#include "testkit/src/flood.h"

#include <deque>

#include <asio/io_context.hpp>

#include "quic/src/udp.h"
#include "testkit/src/initials.h"

namespace qn::testkit {

namespace {

/// A stranger keeps this many of its connections open, and lets the older ones go.
constexpr std::size_t held_connections = 512;

/// Distinct Initials for this long; after that they come round again.
constexpr auto initials_cycle = 4s;

template <class T>
T value_of(Result<T> result) {
    if (!result)
        throw std::runtime_error(result.error().text());
    return *std::move(result);
}

Ipv4 stranger_ip(std::uint8_t block, std::size_t index) {
    return {127, block, static_cast<std::uint8_t>(index / 250), static_cast<std::uint8_t>(1 + index % 250)};
}

} // namespace

struct Flood::Sources {
    std::vector<quic::Endpoint> endpoints;
    std::deque<quic::Connection> held;
    quic::ClientConfig config;

    asio::io_context context;
    std::vector<asio::ip::udp::socket> sockets;
    std::vector<Bytes> initials;

    quic::UdpAddress host;
    SocketAddress host_address;
};

Flood::Flood(FloodPlan plan, SocketAddress host, const quic::ClientConfig& config)
    : plan_(plan), sources_(std::make_unique<Sources>()) {
    auto& sources = *sources_;
    sources.config = config;
    sources.host_address = host;
    sources.host = quic::udp_address(std::get<Ipv4>(host.ip), host.port);
    for (std::size_t i = 0; i < plan.addresses; ++i)
        if (plan.kind == Stranger::Handshakes)
            sources.endpoints.push_back(value_of(quic::Endpoint::bind(std::nullopt, stranger_ip(2, i))));
        else
            sources.sockets.emplace_back(sources.context,
                                         quic::udp_address(plan.posing_as.value_or(stranger_ip(3, i)), 0));
    if (plan.kind == Stranger::Initials) {
        auto dialler = value_of(quic::Endpoint::bind(std::nullopt, localhost));
        auto count = plan.per_second * std::chrono::duration<double>(initials_cycle).count();
        sources.initials = capture_initials(static_cast<std::size_t>(count), config, dialler);
    }
    began_ = std::chrono::steady_clock::now();
    thread_ = std::jthread([this] { run(); });
}

Flood::~Flood() {
    stopping_ = true;
    thread_.join();
}

double Flood::rate() const {
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    return static_cast<double>(started_) / seconds;
}

// Each attempt has its moment, so a late one is made up for at once and the rate holds on average.
void Flood::run() {
    auto gap = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1 / plan_.per_second));
    for (std::size_t i = 0; !stopping_ && std::chrono::steady_clock::now() - began_ < longest; ++i) {
        std::this_thread::sleep_until(began_ + i * gap);
        if (plan_.kind == Stranger::Handshakes)
            shake_hands(i);
        else
            send_initial(i);
        ++started_;
    }
}

void Flood::shake_hands(std::size_t attempt) {
    auto& sources = *sources_;
    const auto& endpoint = sources.endpoints[attempt % sources.endpoints.size()];
    if (auto connection = endpoint.connect(sources.config, sources.host_address, "quillnest"))
        sources.held.push_back(*std::move(connection));
    if (sources.held.size() > held_connections)
        sources.held.pop_front();
}

void Flood::send_initial(std::size_t attempt) {
    auto& sources = *sources_;
    asio::error_code ignored;
    const auto& initial = sources.initials[attempt % sources.initials.size()];
    sources.sockets[attempt % sources.sockets.size()].send_to(asio::buffer(initial), sources.host, 0, ignored);
}

} // namespace qn::testkit
