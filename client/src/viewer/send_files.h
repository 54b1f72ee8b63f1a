// Sending files to the host's incoming folder: the checks, on the app's thread, and the session's task that sends them.
#pragma once

#include "base/src/channel.h"
#include "client/src/core_error.h"
#include "client/src/delegates.h"
#include "proto/src/peer_messages.h"

namespace qn::viewer {

struct SendEntry {
    std::string path, name;
    std::uint64_t size; ///< at the time of the check; no more is sent
};

struct SendCommand {
    struct Files {
        std::vector<SendEntry> entries;
    };
    struct Cancel {};

    std::variant<Files, Cancel> value;
};

struct FilesAnswerState {
    struct Waiting {};
    struct Unsupported {};
    using Known = HostToViewer::FilesAnswer;

    std::variant<Waiting, Unsupported, Known> value;
};

struct SendEvent {
    using Answer = FilesAnswerState;
    using Ack = HostToViewer::FileAck;
    using Saved = HostToViewer::FileSaved;
    using Refused = HostToViewer::FileRefused;

    std::variant<Answer, Ack, Saved, Refused> value;
};

/// The queue of the host's answers to the task. What does not fit is dropped, since no host that keeps the rules
/// sends that much unasked.
Channel<SendEvent> make_send_events();

/// Checks the files, which blocks, and queues them as one batch.
CoreResult<> queue_files(const Sender<SendCommand>& commands, std::vector<std::string> paths);

/// `out` is the writer's one-slot queue. The task ends when one of its queues closes.
Task<> send_files_task(std::shared_ptr<ViewerDelegate> delegate, Receiver<SendCommand> commands,
                       Receiver<SendEvent> events, Sender<ViewerToHost> out, bool direct);

} // namespace qn::viewer
