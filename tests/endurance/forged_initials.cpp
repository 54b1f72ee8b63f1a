#include "tests/endurance/forged_initials.h"

#include <algorithm>

#include <gnutls/crypto.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "quic/src/udp.h"
#include "tests/endurance/scattered_pieces.h"
#include "tests/support/helpers.h"

namespace qn::test {

namespace {

// RFC 9001, section 5.2, for QUIC version 1.
constexpr std::array<std::uint8_t, 20> initial_salt{0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17,
                                                    0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a};
constexpr std::size_t secret_bytes = 32, key_bytes = 16, iv_bytes = 12, tag_bytes = 16, sample_bytes = 16;
constexpr std::size_t id_bytes = 8, packet_number_bytes = 4;
// A server refuses a shorter datagram that starts a connection (RFC 9000, section 14.1).
constexpr std::size_t initial_datagram_bytes = 1200;
// A host that lets a newcomer in, or asks it for a Retry, answers its first packet at once, and then each batch of
// packets that it reads. One that says nothing for a while has dropped the connection.
constexpr std::chrono::milliseconds most_reply_wait = std::chrono::seconds(5), most_pace_wait{200};
constexpr std::uint8_t retry_type_bits = 0xF0; ///< long header, fixed bit, type 3 (RFC 9000, section 17.2.5)
constexpr std::size_t retry_tag_bytes = 16;

gnutls_datum_t datum(ByteView bytes) {
    return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

void expect_tls(int status) {
    if (status < 0)
        throw std::runtime_error(gnutls_strerror(status));
}

// RFC 8446, section 7.1, with an empty context.
Bytes expand_label(ByteView secret, std::string_view label, std::size_t size) {
    auto full = "tls13 " + std::string(label);
    Bytes info{static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size),
               static_cast<std::uint8_t>(full.size())};
    append(info, bytes_of(full));
    info.push_back(0);
    Bytes out(size);
    auto key = datum(secret), context = datum(info);
    expect_tls(gnutls_hkdf_expand(GNUTLS_MAC_SHA256, &key, &context, out.data(), size));
    return out;
}

struct InitialKeys {
    explicit InitialKeys(ByteView destination_id) {
        Bytes initial_secret(secret_bytes);
        auto id = datum(destination_id), salt = datum(initial_salt);
        expect_tls(gnutls_hkdf_extract(GNUTLS_MAC_SHA256, &id, &salt, initial_secret.data()));
        auto client_secret = expand_label(initial_secret, "client in", secret_bytes);
        key = expand_label(client_secret, "quic key", key_bytes);
        iv = expand_label(client_secret, "quic iv", iv_bytes);
        header_key = expand_label(client_secret, "quic hp", key_bytes);
    }

    Bytes key, iv, header_key;
};

// Header protection with AES is one block of ECB: CBC with a zero IV (RFC 9001, section 5.4.3).
Bytes header_mask(const InitialKeys& keys, ByteView sample) {
    gnutls_cipher_hd_t cipher = nullptr;
    Bytes zero_iv(sample_bytes), mask(sample_bytes);
    auto key = datum(keys.header_key), iv = datum(zero_iv);
    expect_tls(gnutls_cipher_init(&cipher, GNUTLS_CIPHER_AES_128_CBC, &key, &iv));
    auto status = gnutls_cipher_encrypt2(cipher, sample.data(), sample.size(), mask.data(), mask.size());
    gnutls_cipher_deinit(cipher);
    expect_tls(status);
    return mask;
}

void put_big_endian(Bytes& out, std::uint64_t value, std::size_t size) {
    for (auto i = size; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// RFC 9000, section 16, for a length below 2^14.
void put_length(Bytes& out, std::size_t length) {
    if (length < 0x40)
        out.push_back(static_cast<std::uint8_t>(length));
    else
        put_big_endian(out, 0x4000 | length, 2);
}

// What a Retry asks for: the destination id and the token of the next Initial.
struct Retry {
    Bytes destination, token;
};

// RFC 9000, section 17.2.5. The integrity tag is not checked: a forger has no reason to.
std::optional<Retry> parse_retry(ByteView packet) {
    constexpr std::size_t fixed_bytes = 1 + 4;
    if (packet.size() < fixed_bytes + 2 + retry_tag_bytes || (packet[0] & retry_type_bits) != retry_type_bits)
        return std::nullopt;
    std::size_t at = fixed_bytes;
    auto id = [&]() -> std::optional<ByteView> {
        if (at >= packet.size() || packet[at] > packet.size() - at - 1)
            return std::nullopt;
        auto size = packet[at];
        auto bytes = packet.subspan(at + 1, size);
        at += 1 + size;
        return bytes;
    };
    auto ours = id();
    auto theirs = id();
    if (!ours || !theirs || at + retry_tag_bytes > packet.size())
        return std::nullopt;
    auto token = packet.subspan(at, packet.size() - at - retry_tag_bytes);
    return Retry{Bytes(theirs->begin(), theirs->end()), Bytes(token.begin(), token.end())};
}

// RFC 9000, section 17.2.2, and RFC 9001, section 5. `content` writes the frames, as `ScatteredPieces` does.
Bytes initial_packet(const InitialKeys& keys, ByteView destination, ByteView source, ByteView token,
                     std::uint32_t number, auto& content) {
    Bytes header{0xC0 | (packet_number_bytes - 1), 0, 0, 0, 1};
    header.push_back(static_cast<std::uint8_t>(destination.size()));
    append(header, destination);
    header.push_back(static_cast<std::uint8_t>(source.size()));
    append(header, source);
    put_length(header, token.size());
    append(header, token);
    auto payload_bytes = initial_datagram_bytes - header.size() - 2 - packet_number_bytes - tag_bytes;
    put_big_endian(header, 0x4000 | (packet_number_bytes + payload_bytes + tag_bytes), 2);
    auto number_at = header.size();
    put_big_endian(header, number, packet_number_bytes);

    Bytes payload(payload_bytes);
    content.write(payload);
    auto nonce = keys.iv;
    for (std::size_t i = 0; i < packet_number_bytes; ++i)
        nonce[iv_bytes - 1 - i] ^= static_cast<std::uint8_t>(number >> (8 * i));

    gnutls_aead_cipher_hd_t aead = nullptr;
    auto key = datum(keys.key);
    expect_tls(gnutls_aead_cipher_init(&aead, GNUTLS_CIPHER_AES_128_GCM, &key));
    Bytes sealed(payload.size() + tag_bytes);
    auto sealed_size = sealed.size();
    auto status = gnutls_aead_cipher_encrypt(aead, nonce.data(), nonce.size(), header.data(), header.size(), tag_bytes,
                                             payload.data(), payload.size(), sealed.data(), &sealed_size);
    gnutls_aead_cipher_deinit(aead);
    expect_tls(status);

    auto packet = header;
    append(packet, sealed);
    auto mask = header_mask(keys, ByteView(packet).subspan(number_at + 4, sample_bytes));
    packet[0] ^= mask[0] & 0x0F;
    for (std::size_t i = 0; i < packet_number_bytes; ++i)
        packet[number_at + i] ^= mask[1 + i];
    return packet;
}

} // namespace

struct ForgedInitials::Sockets {
    asio::io_context context;
    std::vector<asio::ip::udp::socket> all;
};

ForgedInitials::ForgedInitials() : sockets_(std::make_unique<Sockets>()) {}

ForgedInitials::~ForgedInitials() = default;

namespace {

// The one byte in order moves the handshake on, so that the host takes the packets that follow.
ScatteredPieces handshake_pieces(std::uint64_t gaps) {
    auto scatter = widest_handshake_scatter(2);
    scatter.count = std::min(scatter.count, gaps);
    return ScatteredPieces({Scatter{.first = 0, .count = 1}, scatter});
}

// The host's next answer, if any: an acknowledgement, or a Retry.
Bytes next_reply(asio::io_context& context, asio::ip::udp::socket& socket,
                 std::chrono::milliseconds most_wait = most_reply_wait) {
    Bytes reply(quic::max_batch_bytes);
    std::size_t received = 0;
    asio::ip::udp::endpoint from;
    asio::steady_timer timer(context, most_wait);
    timer.async_wait([&](asio::error_code error) {
        if (!error)
            socket.cancel();
    });
    socket.async_receive_from(asio::buffer(reply), from, [&](asio::error_code error, std::size_t size) {
        timer.cancel();
        if (!error)
            received = size;
    });
    context.restart();
    context.run();
    reply.resize(received);
    return reply;
}

// The start of a ClientHello whose header claims the most that a handshake message may hold (RFC 8446, section 4),
// sent in order: each packet carries one CRYPTO frame that goes on where the last one ended. TLS keeps it all, waiting
// for the rest of the message.
class LongHello {
public:
    explicit LongHello(std::uint64_t bytes) : left_(bytes) {}

    void write(std::span<std::uint8_t> payload) {
        constexpr std::array<std::uint8_t, 4> header{0x01, 0xFF, 0xFF, 0xFF};
        constexpr std::size_t frame_header_bytes = 1 + 4 + 2;
        auto size = std::min<std::uint64_t>(left_, payload.size() - frame_header_bytes);
        Bytes frame{crypto_frame};
        put_big_endian(frame, 0x8000'0000 | offset_, 4);
        put_big_endian(frame, 0x4000 | size, 2);
        std::ranges::copy(frame, payload.begin());
        for (auto at = offset_; at < header.size() && at < offset_ + size; ++at)
            payload[frame_header_bytes + at - offset_] = header.at(at);
        offset_ += size;
        left_ -= size;
    }

    bool done() const { return left_ == 0; }

private:
    static constexpr std::uint8_t crypto_frame = 0x06;
    std::uint64_t offset_ = 0, left_;
};

// From `socket`, sends what `start()` gives, in Initial packets of a new connection, and starts again under the id and
// token of a Retry if the host asks for one. With a `window`, it waits for an answer after so many packets, as a sender
// that keeps within what the host buffers would; it stops when none comes. Gives whether the host asked for a Retry.
bool forge(asio::io_context& context, asio::ip::udp::socket& socket, const SocketAddress& host, std::uint32_t seed,
           const auto& start, std::size_t window = SIZE_MAX) {
    auto to = quic::udp_address(std::get<Ipv4>(host.ip), host.port);
    auto destination = noise(id_bytes, seed), source = noise(id_bytes, ~seed);
    InitialKeys keys(destination);
    Bytes token;
    auto content = start();
    std::uint32_t number = 0;
    auto send_next = [&] {
        auto packet = initial_packet(keys, destination, source, token, number++, content);
        socket.send_to(asio::buffer(packet), to);
    };
    send_next();
    auto retry = parse_retry(next_reply(context, socket));
    if (retry) {
        // The host kept nothing of the first attempt, which starts again under the keys of the new id.
        destination = retry->destination;
        keys = InitialKeys(destination);
        token = retry->token;
        content = start();
        number = 0;
        send_next();
    }
    while (!content.done()) {
        send_next();
        if (number % window == 0 && next_reply(context, socket, most_pace_wait).empty())
            break;
    }
    return retry.has_value();
}

} // namespace

bool ForgedInitials::scatter_handshake(const SocketAddress& host, Ipv4 from, std::uint32_t seed, std::uint64_t gaps) {
    auto& socket = sockets_->all.emplace_back(sockets_->context, quic::udp_address(from, 0));
    return forge(sockets_->context, socket, host, seed, [&] { return handshake_pieces(gaps); });
}

std::size_t ForgedInitials::send_long_hellos(const SocketAddress& host, std::span<const Ipv4> from,
                                             std::uint64_t bytes) {
    // Well within the 64 KiB of handshake data that ngtcp2 keeps ahead, so that a packet that the host reads late is
    // still taken.
    constexpr std::size_t window_packets = 16;
    std::size_t retried = 0;
    for (auto address : from) {
        auto& socket = sockets_->all.emplace_back(sockets_->context, quic::udp_address(address, 0));
        auto seed = static_cast<std::uint32_t>(sockets_->all.size());
        retried += forge(sockets_->context, socket, host, seed, [&] { return LongHello(bytes); }, window_packets);
    }
    return retried;
}

} // namespace qn::test
