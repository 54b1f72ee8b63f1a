/*
 * Turns a server message into one line of text by visiting its variant with one lambda for each
 * kind of message. Free text is printed quoted and escaped, so a line break inside it cannot split
 * the line, and secrets and session tokens appear as a fixed word.
 */
#include "proto/src/server_messages.h"

#include <fmt/ranges.h>

#include "base/src/utility.h"

namespace qn {

namespace {

std::string_view name_of(SessionMode mode) {
    return mode == SessionMode::Attended ? "Attended" : "Unattended";
}

std::string_view name_of(ServerErrorCode code) {
    // Indexed by the number of the code, so the order must match ServerErrorCode: Timeout is 3 and
    // finds the fourth name. A code without a name here makes `at` throw.
    constexpr std::array names{"InvalidToken", "Offline", "Rejected", "Timeout", "VersionMismatch", "Internal"};
    return names.at(std::to_underlying(code));
}

} // namespace

std::string format_as(const ServerToPeer& message) {
    using M = ServerToPeer;
    // No lambda accepts just anything, so a message added to the variant does not compile until it
    // is described here.
    Overloaded describe{
        [](const M::Registered& m) {
            return fmt::format("Registered {{ remote_id: {:?}, observed_addr: {} }}", m.remote_id, m.observed_addr);
        },
        [](const M::Welcome& m) { return fmt::format("Welcome {{ observed_addr: {} }}", m.observed_addr); },
        [](const M::Incoming& m) {
            // The hidden fields are literal text and take no argument. Doubled braces print as
            // single ones.
            return fmt::format("Incoming {{ session_id: {:?}, user_id: {:?}, mode: {}, viewer_addrs: [{}], "
                               "secret: <hidden>, session_token: <hidden> }}",
                               m.session_id, m.user_id, name_of(m.mode), fmt::join(m.viewer_addrs, ", "));
        },
        [](const M::PeerInfo& m) {
            return fmt::format("PeerInfo {{ session_id: {:?}, host_addrs: [{}], cert_sha256: {}, "
                               "secret: <hidden>, mode: {} }}",
                               m.session_id, fmt::join(m.host_addrs, ", "), m.cert_sha256, name_of(m.mode));
        },
        [](const M::StartRelay& m) { return fmt::format("StartRelay {{ session_id: {:?} }}", m.session_id); },
        [](const M::Error& m) {
            return fmt::format("Error {{ code: {}, message: {:?} }}", name_of(m.code), m.message);
        },
        [](const M::Pong&) { return std::string("Pong"); },
        [](const M::Wake& m) { return fmt::format("Wake {{ macs: {} }}", m.macs); },
        [](const M::WakeSent& m) { return fmt::format("WakeSent {{ helpers: {} }}", m.helpers); },
    };
    return std::visit(describe, message.value);
}

} // namespace qn
