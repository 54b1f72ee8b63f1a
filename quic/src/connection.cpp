#include "quic/src/connection.h"

#include "base/src/wait.h"
#include "quic/src/connection_state.h"

namespace qn::quic {

namespace {

// Waits until `attempt`, made under the lock, succeeds, or the connection has ended without that.
Task<Result<>> achieve(ConnectionState& state, auto attempt) {
    Result<> outcome;
    co_await until([&](const Waker& waker) {
        std::lock_guard lock(state.mutex());
        if (attempt())
            return true;
        if (state.error())
            outcome = fail(*state.error());
        return state.waiters.ready_or_wait(!outcome, waker);
    });
    co_return outcome;
}

} // namespace

Connection::Connection(const std::shared_ptr<ConnectionState>& state)
    : state_(state.get(), [keep = state](auto*) mutable {
          auto last = std::move(keep);
          std::lock_guard lock(last->mutex());
          last->release();
      }) {}

Task<Result<>> Connection::handshake() const {
    return achieve(*state_, [this] { return state_->is_established(); });
}

Task<Result<BiStream>> Connection::open_bi() const {
    std::shared_ptr<StreamState> stream;
    QN_CO_TRY(co_await achieve(*state_, [&] {
        if (state_->is_established() && !state_->error())
            stream = state_->open_stream();
        return stream != nullptr;
    }));
    co_return BiStream{{state_, stream}, {state_, stream}};
}

Task<Result<BiStream>> Connection::accept_bi() const {
    std::shared_ptr<StreamState> stream;
    QN_CO_TRY(co_await achieve(*state_, [&] {
        stream = state_->accept_stream();
        return stream != nullptr;
    }));
    co_return BiStream{{state_, stream}, {state_, stream}};
}

void Connection::trust() const {
    std::lock_guard lock(state_->mutex());
    state_->trust();
}

void Connection::close(std::uint64_t code, std::string_view reason) const {
    std::lock_guard lock(state_->mutex());
    state_->close(code, reason);
}

Task<Error> Connection::closed() const {
    co_return (co_await achieve(*state_, [] { return false; })).error();
}

SocketAddress Connection::remote_address() const {
    std::lock_guard lock(state_->mutex());
    return socket_address(state_->peer());
}

} // namespace qn::quic
