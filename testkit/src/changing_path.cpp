#include "testkit/src/changing_path.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include <asio/io_context.hpp>

#include "quic/src/udp.h"

namespace qn::testkit {

namespace {

constexpr std::uint8_t long_header_bit = 0x80;

/// What the host sends after this long since the forged packet went is no answer to what came before it.
constexpr auto in_flight_time = 200ms;

struct Socket {
    Socket(asio::io_context& context, Ipv4 ip) : socket(context, quic::udp_address(ip, 0)) {}

    asio::ip::udp::socket socket;
    quic::UdpAddress sender;
    std::array<std::uint8_t, 65536> buffer;
};

enum class Forgery { None, Next, Sent };

} // namespace

struct ChangingPath::State {
    State(SocketAddress to, Ipv4 from) : host(quic::udp_address(std::get<Ipv4>(to.ip), to.port)) {
        outlet = &add_outlet(from);
        receive_from_client();
        thread = std::jthread([this] { context.run(); });
    }

    ~State() {
        context.stop();
        thread.join();
    }

    /// Under the lock, or before the thread runs.
    Socket& add_outlet(Ipv4 ip) {
        auto& added = sockets.emplace_back(context, ip);
        receive_answers(added);
        return added;
    }

    void receive_from_client() {
        entrance.socket.async_receive_from(asio::buffer(entrance.buffer), entrance.sender,
                                           [this](asio::error_code error, std::size_t size) {
                                               if (!error)
                                                   forward({entrance.buffer.data(), size});
                                               receive_from_client();
                                           });
    }

    void forward(ByteView datagram) {
        std::lock_guard lock(mutex);
        client = entrance.sender;
        asio::error_code ignored;
        if (forgery == Forgery::Next && !datagram.empty() && (datagram[0] & long_header_bit) == 0) {
            forger->socket.send_to(asio::buffer(datagram.data(), datagram.size()), host, 0, ignored);
            forgery = Forgery::Sent;
            forged_at = std::chrono::steady_clock::now();
        } else if (forgery != Forgery::Sent) {
            outlet->socket.send_to(asio::buffer(datagram.data(), datagram.size()), host, 0, ignored);
        }
    }

    void receive_answers(Socket& from) {
        from.socket.async_receive_from(asio::buffer(from.buffer), from.sender,
                                       [this, &from](asio::error_code error, std::size_t size) {
                                           if (!error)
                                               answer(from, size);
                                           receive_answers(from);
                                       });
    }

    void answer(Socket& from, std::size_t size) {
        std::lock_guard lock(mutex);
        if (forgery == Forgery::Sent && &from == outlet &&
            std::chrono::steady_clock::now() - forged_at > in_flight_time)
            came_back = true;
        asio::error_code ignored;
        entrance.socket.send_to(asio::buffer(from.buffer.data(), size), client, 0, ignored);
    }

    asio::io_context context;
    quic::UdpAddress host, client;
    Socket entrance{context, localhost};
    std::list<Socket> sockets; ///< where what the host sends is heard
    std::unique_ptr<Socket> forger;

    std::mutex mutex;
    Socket* outlet = nullptr;
    Forgery forgery = Forgery::None;
    std::chrono::steady_clock::time_point forged_at;
    std::atomic<bool> came_back = false;
    std::jthread thread;
};

ChangingPath::ChangingPath(SocketAddress host, Ipv4 from) : state_(std::make_unique<State>(host, from)) {}

ChangingPath::~ChangingPath() = default;

SocketAddress ChangingPath::entrance() const {
    return quic::socket_address(state_->entrance.socket.local_endpoint());
}

SocketAddress ChangingPath::address() const {
    std::lock_guard lock(state_->mutex);
    return quic::socket_address(state_->outlet->socket.local_endpoint());
}

void ChangingPath::move_to(Ipv4 ip) {
    std::lock_guard lock(state_->mutex);
    state_->outlet = &state_->add_outlet(ip);
}

void ChangingPath::forge_next_from(Ipv4 ip) {
    std::lock_guard lock(state_->mutex);
    state_->forger = std::make_unique<Socket>(state_->context, ip);
    state_->forgery = Forgery::Next;
}

bool ChangingPath::host_came_back() const {
    return state_->came_back;
}

} // namespace qn::testkit
