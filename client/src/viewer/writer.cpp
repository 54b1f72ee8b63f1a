#include "client/src/viewer/writer.h"

#include "base/src/log.h"
#include "proto/src/framing.h"

namespace qn::viewer {

namespace {

constexpr log::Target logger{"qn_client::viewer"};
constexpr auto probe_period = 1s;

struct Sources {
    Task<std::optional<ViewerToHost>> next() {
        for (;;) {
            co_await any_ready(outgoing, next_probe, files);
            if (auto command = outgoing.try_recv(); command || outgoing.closed())
                co_return command;
            if (next_probe.passed())
                co_return probe();
            if (auto piece = files.try_recv())
                co_return piece;
            if (files.closed())
                files = {};
        }
    }

    ViewerToHost probe() {
        next_probe.time += probe_period;
        return {ViewerToHost::Ping{std::exchange(checked, true) ? now_us() : capability_check}};
    }

    Receiver<ViewerToHost> outgoing, files;
    Deadline next_probe{Clock::now()};
    bool checked = false;
};

Task<> write_messages(SessionCipher cipher, Sources sources, quic::SendStream send, std::shared_ptr<Event> failed,
                      std::shared_ptr<Event> parted) {
    while (auto message = co_await sources.next()) {
        auto frame = proto::framing::sealed_frame(cipher, *message);
        if (!frame) {
            logger.warn("session writer stopped", log::field("error", frame.error()));
            failed->set();
            break;
        }
        // Only the sealed copy is kept while the stream has no room, as when the host reads nothing.
        bool closing = std::holds_alternative<ViewerToHost::Close>(message->value);
        message.reset();
        if (!co_await proto::framing::write_frame(send, *std::move(frame)))
            break;
        if (closing) {
            co_await send.finish();
            parted->set();
            while (co_await sources.outgoing.recv()) {
            }
            break;
        }
    }
}

} // namespace

// The probes count from this call, however late a worker gets to the task.
Task<> writer_task(SessionCipher cipher, Receiver<ViewerToHost> outgoing, Receiver<ViewerToHost> files,
                   quic::SendStream send, std::shared_ptr<Event> failed, std::shared_ptr<Event> parted) {
    return write_messages(std::move(cipher), {std::move(outgoing), std::move(files)}, std::move(send),
                          std::move(failed), std::move(parted));
}

} // namespace qn::viewer
