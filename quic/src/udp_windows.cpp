#include "quic/src/udp.h"

#include <cstring>

#include <mmsystem.h>
#include <mswsock.h>

#include "base/src/thread.h"

namespace qn::quic {

namespace {

constexpr std::size_t slot_count = 64;
constexpr std::size_t slot_bytes = 2048;
constexpr int udp_send_msg_size = 2; // UDP_SEND_MSG_SIZE, which mingw's headers lack

} // namespace

void UdpSocket::tune_for_system() {
    SOCKET socket = socket_.native_handle();
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);

    // Otherwise an ICMP error for something that was sent fails the next receive.
    DWORD off = 0, on = 1, returned = 0;
    WSAIoctl(socket, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &returned, nullptr, nullptr);
    setsockopt(socket, IPPROTO_IP, IP_DONTFRAGMENT, reinterpret_cast<char*>(&on), sizeof on);

    DWORD segment = 0;
    int length = sizeof segment;
    segments_ = getsockopt(socket, IPPROTO_UDP, udp_send_msg_size, reinterpret_cast<char*>(&segment), &length) == 0;
}

bool UdpSocket::send_segmented(const UdpAddress& to, ByteView data, std::size_t segment) {
    struct {
        WSACMSGHDR header;
        DWORD size;
    } control{{sizeof(WSACMSGHDR) + sizeof(DWORD), IPPROTO_UDP, udp_send_msg_size}, static_cast<DWORD>(segment)};
    WSABUF part{static_cast<ULONG>(data.size()), const_cast<char*>(text_of(data).data())};
    WSAMSG message{const_cast<sockaddr*>(to.data()),
                   static_cast<INT>(to.size()),
                   &part,
                   1,
                   {sizeof control, reinterpret_cast<char*>(&control)}};
    DWORD sent = 0;
    return WSASendMsg(socket_.native_handle(), &message, 0, &sent, nullptr, nullptr) == 0 ||
           WSAGetLastError() == WSAEWOULDBLOCK;
}

// The first datagram ends the wait; those behind it are read without waiting.
void UdpSocket::receive(Handler handler) {
    buffer_.resize(slot_count * slot_bytes);
    batch_.reserve(slot_count);
    batch_.resize(1);
    auto on_first = [this, handler = std::move(handler)](asio::error_code error, std::size_t size) mutable {
        if (!socket_.is_open())
            return;
        batch_[0].data = {buffer_.data(), error ? 0 : size};
        while (batch_.size() < slot_count) {
            auto* slot = &buffer_[batch_.size() * slot_bytes];
            UdpAddress from;
            size = socket_.receive_from(asio::buffer(slot, slot_bytes), from, 0, error);
            if (error)
                break;
            batch_.push_back({from, {slot, size}});
        }
        run_guarded([&] { handler(batch_); });
        receive(std::move(handler));
    };
    socket_.async_receive_from(asio::buffer(buffer_, slot_bytes), batch_[0].from, std::move(on_first));
}

void FineTimers::request(bool fine) {
    if (fine)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}

} // namespace qn::quic
