// Strangers who complete the handshake and then put frames of their own making in every 1-RTT packet that their
// connections send: pieces with gaps before them, on every stream that the host lets them open and in the handshake's
// own data of that level. Their connections believe that they sent what they meant to, and the host acknowledges the
// packets, so nothing is sent again to fill the gaps. Any thread.
#pragma once

#include <span>

#include <asio/ip/udp.hpp>

namespace qn::test {

/// While it lives, every connection that the endpoints at `locals` dial sends only such frames, with at most `gaps`
/// gaps in all.
class ForgedFrames {
public:
    ForgedFrames(std::span<const asio::ip::udp::endpoint> locals, std::uint64_t gaps);
    ForgedFrames(const ForgedFrames&) = delete;
    ~ForgedFrames();
};

} // namespace qn::test
