// What ngtcp2 tells a connection while it reads or writes packets.
#include <algorithm>
#include <cstring>

#include "quic/src/connection_state.h"

namespace qn::quic {

struct Callbacks {
    // No exception may unwind through ngtcp2.
    static int with(void* user_data, auto handle) noexcept {
        try {
            handle(*static_cast<ConnectionState*>(user_data));
            return 0;
        } catch (...) {
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
    }

    static int handshake_completed(ngtcp2_conn*, void* user_data) {
        return with(user_data, [](ConnectionState& self) {
            self.established_ = true;
            if (!self.is_trusted())
                self.memory_.limit(self.untrusted_transport_bytes_);
            self.waiters.wake_all();
        });
    }

    // After the handshake TLS has only tickets to send, which we never use. A key update, which QUIC forbids, would be
    // carried out by GnuTLS and fail an assertion in ngtcp2. ngtcp2 gives each level's data in order, so where a piece
    // ends is all that TLS has been given at its level. A callback cannot choose ngtcp2's close, so `fail_with` closes
    // with CRYPTO_BUFFER_EXCEEDED.
    static int crypto_data(ngtcp2_conn* conn, ngtcp2_encryption_level level, std::uint64_t offset,
                           const std::uint8_t* data, std::size_t size, void* user_data) {
        if (level == NGTCP2_ENCRYPTION_LEVEL_1RTT)
            return 0;
        auto& self = *static_cast<ConnectionState*>(user_data);
        if (offset + size > self.most_handshake_bytes_) {
            self.handshake_overflowed_ = true;
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        return ngtcp2_crypto_recv_crypto_data_cb(conn, level, offset, data, size, user_data);
    }

    static int more_streams_allowed(ngtcp2_conn*, std::uint64_t, void* user_data) {
        return with(user_data, [](ConnectionState& self) { self.waiters.wake_all(); });
    }

    static int stream_open(ngtcp2_conn*, std::int64_t id, void* user_data) {
        return with(user_data, [&](ConnectionState& self) {
            if (!ngtcp2_is_bidi_stream(id))
                return;
            self.unaccepted_.push_back(self.add_stream(id));
            self.waiters.wake_all();
        });
    }

    static int stream_data(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t, std::uint64_t,
                           const std::uint8_t* data, std::size_t size, void* user_data, void* stream) {
        return with(user_data, [&](ConnectionState&) {
            // Nobody reads unidirectional streams, and their data must not use up the connection's window.
            if (!stream)
                return ngtcp2_conn_extend_max_offset(conn, size);
            static_cast<StreamState*>(stream)->inbound.lock()->push({data, size}, flags & NGTCP2_STREAM_DATA_FLAG_FIN);
        });
    }

    static int acknowledged(ngtcp2_conn*, std::int64_t, std::uint64_t, std::uint64_t size, void* user_data,
                            void* stream) {
        return with(user_data, [&](ConnectionState& self) {
            static_cast<StreamState*>(stream)->outbound.on_acknowledged(size);
            self.stall_probes_.on_progress();
            self.backlog_.on_acknowledged(size, Duration(ConnectionState::timestamp()));
        });
    }

    static int stream_reset(ngtcp2_conn*, std::int64_t, std::uint64_t, std::uint64_t code, void* user_data,
                            void* stream) {
        return with(user_data, [&](ConnectionState&) {
            if (stream)
                static_cast<StreamState*>(stream)->inbound.lock()->stop(
                    Error(fmt::format("stream reset by peer: error {}", code)));
        });
    }

    static int stream_close(ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t, void* user_data,
                            void* stream) {
        return with(user_data, [&](ConnectionState& self) {
            // Only the peer's unidirectional streams have no state. Their limit, like the other, is on those open.
            if (!stream) {
                if (!ngtcp2_is_bidi_stream(id))
                    ngtcp2_conn_extend_max_streams_uni(conn, 1);
                return;
            }
            static_cast<StreamState*>(stream)->outbound.stop(Error("sending stopped by peer"));
            self.streams_.erase(id);
            if (!ngtcp2_conn_is_local_stream(conn, id) &&
                std::ranges::count(self.unaccepted_, id, &StreamState::id) == 0)
                ngtcp2_conn_extend_max_streams_bidi(conn, 1);
        });
    }

    // ngtcp2 uses these bytes only where they need not be secret, and has no way to hear of a failure.
    static void random(std::uint8_t* out, std::size_t size, const ngtcp2_rand_ctx*) noexcept {
        try {
            fill_random({out, size});
        } catch (...) {
            fill_weak_random({out, size});
        }
    }

    static int new_connection_id(ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* reset_token, std::size_t,
                                 void* user_data) {
        return with(user_data, [&](ConnectionState& self) {
            *id = ConnectionState::random_id();
            fill_random({reset_token, NGTCP2_STATELESS_RESET_TOKENLEN});
            self.endpoint_->add_route({id->data, id->datalen}, self.shared_from_this());
        });
    }

    static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* id, void* user_data) {
        return with(user_data, [&](ConnectionState& self) { self.endpoint_->remove_route({id->data, id->datalen}); });
    }

    // A server's ngtcp2 moves to a new address as soon as a packet comes from it, and calls this also when the check
    // of that address fails or is given up, before it goes back. Anyone can send one packet with a forged address, so
    // only an address that answered the check becomes the peer's.
    static int path_validated(ngtcp2_conn*, std::uint32_t, const ngtcp2_path* path, const ngtcp2_path*,
                              ngtcp2_path_validation_result result, void* user_data) {
        return with(user_data, [&](ConnectionState& self) {
            auto size = static_cast<std::size_t>(path->remote.addrlen);
            if (result != NGTCP2_PATH_VALIDATION_RESULT_SUCCESS || size > self.peer_.capacity())
                return;
            std::memcpy(self.peer_.data(), path->remote.addr, size);
            self.peer_.resize(size);
        });
    }

    static int stateless_reset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* user_data) {
        return with(user_data, [](ConnectionState& self) { self.end(Error("reset by peer")); });
    }
};

ngtcp2_callbacks ConnectionState::callbacks() {
    return {
        .client_initial = ngtcp2_crypto_client_initial_cb,
        .recv_client_initial = ngtcp2_crypto_recv_client_initial_cb,
        .recv_crypto_data = Callbacks::crypto_data,
        .handshake_completed = Callbacks::handshake_completed,
        .encrypt = ngtcp2_crypto_encrypt_cb,
        .decrypt = ngtcp2_crypto_decrypt_cb,
        .hp_mask = ngtcp2_crypto_hp_mask_cb,
        .recv_stream_data = Callbacks::stream_data,
        .acked_stream_data_offset = Callbacks::acknowledged,
        .stream_open = Callbacks::stream_open,
        .stream_close = Callbacks::stream_close,
        .recv_stateless_reset = Callbacks::stateless_reset,
        .recv_retry = ngtcp2_crypto_recv_retry_cb,
        .extend_max_local_streams_bidi = Callbacks::more_streams_allowed,
        .extend_max_local_streams_uni = Callbacks::more_streams_allowed,
        .rand = Callbacks::random,
        .get_new_connection_id = Callbacks::new_connection_id,
        .remove_connection_id = Callbacks::remove_connection_id,
        .update_key = ngtcp2_crypto_update_key_cb,
        .path_validation = Callbacks::path_validated,
        .stream_reset = Callbacks::stream_reset,
        .delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb,
        .delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb,
        .get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb,
        .version_negotiation = ngtcp2_crypto_version_negotiation_cb,
    };
}

} // namespace qn::quic
