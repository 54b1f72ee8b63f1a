#include "quic/src/udp.h"

#include <cstring>

#include <fcntl.h>
#include <netinet/udp.h>

#include "base/src/thread.h"

namespace qn::quic {

namespace {

constexpr std::size_t slot_count = 16;
constexpr std::size_t slot_bytes = 65536;
constexpr int reads_per_wake = 4;

struct Control {
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> bytes;
};

// One slot may hold many datagrams of one sender, which the system has joined.
struct Slot {
    UdpAddress from;
    iovec part;
    Control control;
    std::array<std::uint8_t, slot_bytes> data;

    msghdr header() {
        part = {data.data(), data.size()};
        return {from.data(), static_cast<socklen_t>(from.capacity()), &part, 1, &control, sizeof control};
    }

    void split(mmsghdr& message, std::vector<Datagram>& batch) const {
        int segment = static_cast<int>(message.msg_len);
        if (const auto* option = CMSG_FIRSTHDR(&message.msg_hdr); option && option->cmsg_type == UDP_GRO)
            std::memcpy(&segment, CMSG_DATA(option), sizeof segment);
        for (ByteView rest(data.data(), message.msg_len); !rest.empty(); rest = rest.subspan(batch.back().data.size()))
            batch.push_back({from, rest.first(std::min<std::size_t>(segment, rest.size()))});
    }
};

// True when more may be waiting.
bool read_batch(int socket, std::vector<Datagram>& batch) {
    // Only the transport thread reads, so all sockets share the slots.
    static const auto slots = std::make_unique_for_overwrite<Slot[]>(slot_count);
    std::array<mmsghdr, slot_count> messages;
    for (std::size_t i = 0; i < slot_count; ++i)
        messages[i] = {slots[i].header()};
    int count = recvmmsg(socket, messages.data(), slot_count, 0, nullptr);
    batch.clear();
    for (int i = 0; i < count; ++i)
        slots[i].split(messages[i], batch);
    return count == slot_count;
}

bool set_option(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

} // namespace

void UdpSocket::tune_for_system() {
    int socket = socket_.native_handle();
    fcntl(socket, F_SETFD, FD_CLOEXEC);
    set_option(socket, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_PROBE);
    set_option(socket, IPPROTO_UDP, UDP_GRO, 1);
    segments_ = set_option(socket, IPPROTO_UDP, UDP_SEGMENT, 0);
}

bool UdpSocket::send_segmented(const UdpAddress& to, ByteView data, std::size_t segment) {
    auto size = static_cast<std::uint16_t>(segment);
    iovec part{const_cast<std::uint8_t*>(data.data()), data.size()};
    Control control{};
    msghdr message{const_cast<sockaddr*>(to.data()), static_cast<socklen_t>(to.size()), &part, 1, &control,
                   CMSG_SPACE(sizeof size)};
    auto* option = CMSG_FIRSTHDR(&message);
    option->cmsg_len = CMSG_LEN(sizeof size);
    option->cmsg_level = IPPROTO_UDP;
    option->cmsg_type = UDP_SEGMENT;
    std::memcpy(CMSG_DATA(option), &size, sizeof size);
    // These two are how a device says that it cannot segment.
    return sendmsg(socket_.native_handle(), &message, 0) >= 0 || (errno != EIO && errno != EINVAL);
}

void UdpSocket::receive(Handler handler) {
    socket_.async_wait(asio::socket_base::wait_read, [this, handler = std::move(handler)](asio::error_code) mutable {
        if (!socket_.is_open())
            return;
        run_guarded([&] {
            bool more = true;
            for (int reads = 0; more && reads < reads_per_wake; ++reads) {
                more = read_batch(socket_.native_handle(), batch_);
                handler(batch_);
            }
        });
        receive(std::move(handler));
    });
}

void FineTimers::request(bool) {}

} // namespace qn::quic
