// Whether a message that the app asks for can be sent at all. A sealed message above the frame limit would stop the
// session's writer, and with it the session, so the call that asks for one is refused instead. For any thread.
#pragma once

#include "client/src/core_error.h"
#include "proto/src/framing.h"
#include "proto/src/server_messages.h"

namespace qn {

constexpr auto too_large_text = "Es demasiado grande para enviarlo al otro equipo: el límite es de 16 MiB";

/// A message to the peer, sealed.
template <class Message>
CoreResult<> check_sendable(const Message& message) {
    if (!proto::framing::fits_sealed(message))
        return invalid_argument(too_large_text);
    return {};
}

/// A message to the server, which goes plain, and whose writer stops at the first failure too.
inline CoreResult<> check_sendable(const PeerToServer& message) {
    if (!proto::framing::fits_plain(message))
        return invalid_argument(too_large_text);
    return {};
}

} // namespace qn
