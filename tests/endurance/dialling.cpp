#include "tests/endurance/dialling.h"

#include <iostream>

#include <gtest/gtest.h>

#include "tests/endurance/usage.h"

namespace qn::test {

Sink::Sink() {
    receive();
    thread_ = std::jthread([this] { context_.run(); });
}

void Sink::receive() {
    socket_.async_receive(asio::buffer(buffer_), [this](std::error_code error, std::size_t bytes) {
        if (!error) {
            count(bytes);
            receive();
        }
    });
}

// A long header gives the version in 4 bytes, and then the length of the destination's id and the id, which an
// attempt keeps until it hears from its peer.
void Sink::count(std::size_t bytes) {
    ++datagrams_;
    constexpr std::size_t id_length_at = 5;
    if (bytes <= id_length_at || !(buffer_[0] & 0x80))
        return;
    auto id_length = std::min<std::size_t>(buffer_[id_length_at], bytes - id_length_at - 1);
    auto id_start = buffer_.begin() + id_length_at + 1;
    if (!connection_ids_.emplace(id_start, id_start + static_cast<std::ptrdiff_t>(id_length)).second)
        heard_again_ = true;
}

std::size_t peak_allocated_during(const std::function<void()>& work) {
    auto peak = allocated_bytes().value();
    {
        std::jthread sampler([&peak](std::stop_token stop) {
            for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(1)))
                peak = std::max(peak, allocated_bytes().value_or(0));
        });
        work();
    }
    return peak;
}

void expect_few_dialled(const Addresses& addresses, std::size_t growth, std::size_t growth_bound, const Sink& sink) {
    constexpr std::size_t KiB = 1 << 10;
    EXPECT_LT(growth, growth_bound) << growth / KiB << " KiB";
    EXPECT_LE(sink.datagrams(), most_datagrams_per_address);
    std::cout << addresses.name << ": grew by " << growth / KiB << " KiB, and sent " << sink.datagrams()
              << " datagrams to the first address\n";
}

void PrintTo(const Addresses& addresses, std::ostream* out) {
    *out << addresses.name;
}

std::vector<SocketAddress> one_repeated(SocketAddress sink) {
    return std::vector(listed_addresses, sink);
}

std::vector<SocketAddress> all_distinct(SocketAddress sink) {
    std::vector addresses{sink};
    for (std::size_t index = 1; index < listed_addresses; ++index)
        addresses.push_back(
            {Ipv4{127, 4, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)}, sink.port});
    return addresses;
}

} // namespace qn::test
