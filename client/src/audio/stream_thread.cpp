#include "client/src/audio/stream_thread.h"

#include "base/src/thread.h"

namespace qn::audio {

Result<StreamThread> start_stream_thread(std::string name, std::move_only_function<Result<Stream>()> open) {
    auto start = make_channel<Result<>>();
    auto stop = make_channel<std::monostate>();
    auto body = [open = std::move(open), start_tx = std::move(start.tx), stop_rx = std::move(stop.rx)]() mutable {
        if (auto stream = open()) {
            start_tx.post({});
            stop_rx.blocking_recv();
        } else {
            start_tx.post(fail(stream.error()));
        }
    };
    QN_TRY(start_thread(std::move(name), std::move(body))).detach();
    return StreamThread{std::move(start.rx), std::move(stop.tx)};
}

} // namespace qn::audio
