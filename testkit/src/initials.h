// The first datagrams of connection attempts, which a stranger can send from anywhere without a QUIC stack of its own.
// For one thread at a time. Every failure is thrown.
#pragma once

#include "quic/src/endpoint.h"

namespace qn::testkit {

bool is_initial(ByteView datagram);
bool is_retry(ByteView datagram);

/// Initials of our own client, dialled from `dialler` and caught at a socket that never answers. Each names a
/// connection of its own. The dialler keeps them until they have said goodbye for some seconds.
std::vector<Bytes> capture_initials(std::size_t count, const quic::ClientConfig& config, const quic::Endpoint& dialler);

} // namespace qn::testkit
