#include "client/src/wake/wake.h"

#include "base/src/wait.h"
#include "client/src/net/server_link.h"
#include "client/src/sendable.h"

namespace qn {

namespace {

constexpr auto answer_limit = 15s;

// Closing does not wait, so the time limit cannot cost an answer that has arrived.
Task<Result<std::uint32_t>> request_wake(ServerInfo server, PeerToServer request) {
    auto endpoint = QN_CO_TRY(context("UDP", quic::Endpoint::bind()));
    auto link = QN_CO_TRY(co_await net::connect_server(endpoint, std::move(server)));
    QN_CO_TRY(co_await link.send(std::move(request)));

    std::optional<Result<std::uint32_t>> answer;
    while (!answer) {
        auto message = QN_CO_TRY(co_await link.read());
        if (!message)
            co_return fail(net::server_closed_text);
        if (const auto* sent = std::get_if<ServerToPeer::WakeSent>(&message->value))
            answer = sent->helpers;
        else if (const auto* error = std::get_if<ServerToPeer::Error>(&message->value))
            answer = fail(error->message);
    }
    link.connection.close(0, "done");
    co_return *answer;
}

} // namespace

CoreResult<std::uint32_t> wake(const ServerInfo& server, const std::string& wake_token) {
    PeerToServer request{PeerToServer::Wake{protocol_version, wake_token}};
    QN_TRY(check_sendable(request));
    auto answer = block_on(timeout(answer_limit, request_wake(server, std::move(request))));
    return failing_as(CoreError::Kind::Network, answer.value_or(fail(net::server_silent_text)));
}

} // namespace qn
