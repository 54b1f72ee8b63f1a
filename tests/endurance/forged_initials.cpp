#include "tests/endurance/forged_initials.h"

#include <gnutls/crypto.h>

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

// RFC 9000, section 17.2.2, and RFC 9001, section 5.
Bytes initial_packet(const InitialKeys& keys, ByteView destination, ByteView source, std::uint32_t number,
                     ScatteredPieces& pieces) {
    Bytes header{0xC0 | (packet_number_bytes - 1), 0, 0, 0, 1};
    header.push_back(static_cast<std::uint8_t>(destination.size()));
    append(header, destination);
    header.push_back(static_cast<std::uint8_t>(source.size()));
    append(header, source);
    header.push_back(0); // no token
    auto payload_bytes = initial_datagram_bytes - header.size() - 2 - packet_number_bytes - tag_bytes;
    put_big_endian(header, 0x4000 | (packet_number_bytes + payload_bytes + tag_bytes), 2);
    auto number_at = header.size();
    put_big_endian(header, number, packet_number_bytes);

    Bytes payload(payload_bytes);
    pieces.write(payload);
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
    std::vector<quic::UdpSocket> all;
};

ForgedInitials::ForgedInitials() : sockets_(std::make_unique<Sockets>()) {}

ForgedInitials::~ForgedInitials() {
    for (auto& socket : sockets_->all)
        socket.close();
}

std::size_t ForgedInitials::scatter_handshake(const SocketAddress& host, std::uint32_t seed) {
    auto& socket = sockets_->all.emplace_back(must(quic::UdpSocket::bind(localhost, 0)));
    auto destination = noise(id_bytes, seed), source = noise(id_bytes, ~seed);
    InitialKeys keys(destination);
    // The one byte in order moves the handshake on, so that the host takes the packets that follow.
    ScatteredPieces pieces({Scatter{.first = 0, .count = 1}, widest_handshake_scatter(2)});
    auto to = quic::udp_address(std::get<Ipv4>(host.ip), host.port);
    std::uint32_t number = 0;
    for (; !pieces.done(); ++number) {
        auto packet = initial_packet(keys, destination, source, number, pieces);
        socket.send(to, packet, packet.size());
    }
    return number;
}

} // namespace qn::test
