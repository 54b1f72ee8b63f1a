// A dedicated thread that opens one stream, reports how that went, and holds the stream until it is told to stop.
// Nobody joins it, so a device that hangs holds up nothing else.
#pragma once

#include <variant>

#include "base/src/channel.h"
#include "client/src/audio/device.h"

namespace qn::audio {

/// Well within the time after which a viewer gives up on a silent host.
constexpr auto device_start_limit = 5s;

/// Nothing is ever sent: dropping it ends the thread.
using StopSender = Sender<std::monostate>;

struct StreamThread {
    Receiver<Result<>> started; ///< one report, or none when the thread failed unexpectedly
    StopSender stop_tx;
};

Result<StreamThread> start_stream_thread(std::string name, std::move_only_function<Result<Stream>()> open);

} // namespace qn::audio
