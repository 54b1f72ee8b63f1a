#include "quic/src/admission.h"

#include <algorithm>

#include "quic/src/connection_state.h"

namespace qn::quic {

namespace {

bool same_address(const std::weak_ptr<ConnectionState>& weak, const UdpAddress& from) {
    auto connection = weak.lock();
    return connection && connection->peer().address() == from.address();
}

} // namespace

Admission::Admission(const ServerConfig& config)
    : most_handshaking_(config.most_handshaking),
      most_finished_(config.most_untrusted),
      most_per_address_(config.most_untrusted_per_address),
      retry_from_(config.retry_from) {}

bool Admission::wants_retry() {
    forget_the_trusted();
    return handshaking_.size() + finished_.size() >= retry_from_;
}

// Anyone can write an address into an Initial, so only those who showed that they receive there count against it:
// otherwise a few forged Initials would keep out the peer that is really there.
bool Admission::has_room_for(const UdpAddress& from) {
    forget_the_trusted();
    return count_of(from, true) < most_per_address_;
}

bool Admission::takes_unproven_from(const UdpAddress& from) {
    forget_the_trusted();
    return count_of(from, false) < most_per_address_;
}

std::size_t Admission::count_of(const UdpAddress& from, bool proven_only) const {
    auto of_address = [&](const Entry& entry) {
        return (entry.proven || !proven_only) && same_address(entry.connection, from);
    };
    return static_cast<std::size_t>(std::ranges::count_if(handshaking_, of_address) +
                                    std::ranges::count_if(finished_, of_address));
}

void Admission::admit(const std::shared_ptr<ConnectionState>& newcomer, bool proven) {
    if (newcomer->is_trusted())
        return;
    forget_the_trusted();
    if (handshaking_.size() >= most_handshaking_)
        push_out_oldest_of(handshaking_);
    handshaking_.push_back({newcomer, proven});
}

void Admission::finished_handshake(const ConnectionState& connection) {
    auto entry = find(handshaking_, connection);
    if (entry == handshaking_.end())
        return;
    auto finished = *entry;
    handshaking_.erase(entry);
    forget_the_trusted();
    // Attempts that came together, before any had finished, may all have been let in without a Retry.
    if (count_of(connection.peer(), true) >= most_per_address_) {
        if (auto pushed_out = finished.connection.lock())
            pushed_out->push_out();
        return;
    }
    if (finished_.size() >= most_finished_)
        push_out_oldest_of(finished_);
    finished_.push_back({std::move(finished.connection), true});
}

// Else one address could hold any number, each connection having finished its handshake elsewhere.
void Admission::moved(const ConnectionState& connection) {
    forget_the_trusted();
    for (auto* pool : {&handshaking_, &finished_}) {
        auto mover = find(*pool, connection);
        if (mover == pool->end())
            continue;
        auto others = count_of(connection.peer(), true) - (mover->proven ? 1 : 0);
        if (others < most_per_address_)
            return;
        auto pushed_out = mover->connection.lock();
        pool->erase(mover);
        pushed_out->push_out();
        return;
    }
}

Admission::Pool::iterator Admission::find(Pool& pool, const ConnectionState& connection) {
    return std::ranges::find_if(pool, [&](const Entry& entry) { return entry.connection.lock().get() == &connection; });
}

void Admission::forget_the_trusted() {
    auto gone = [](const Entry& entry) {
        auto connection = entry.connection.lock();
        return !connection || connection->error() || connection->is_trusted();
    };
    std::erase_if(handshaking_, gone);
    std::erase_if(finished_, gone);
}

void Admission::push_out_oldest_of(Pool& pool) {
    if (pool.empty())
        return;
    auto oldest = pool.front().connection.lock();
    pool.pop_front();
    if (oldest)
        oldest->push_out();
}

} // namespace qn::quic
