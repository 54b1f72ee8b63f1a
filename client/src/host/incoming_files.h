// The files that a viewer sends. The session's task decides on each, and a thread of the session's own, started by
// the first file, writes them, answers the viewer and tells the app.
#pragma once

#include <functional>

#include "base/src/channel.h"
#include "client/src/delegates.h"
#include "proto/src/peer_messages.h"

namespace qn::host {

struct IncomingFileMsg {
    struct Start {
        std::string folder;
        ViewerToHost::FileOffer offer;
    };
    using Chunk = ViewerToHost::FileChunk;
    using Finish = ViewerToHost::FileEnd;
    using Cancel = ViewerToHost::FileCancel; ///< ends the open file, whatever the id

    std::variant<Start, Chunk, Finish, Cancel> value;
};

/// Dropping it ends the thread, which deletes the file that was arriving.
struct IncomingFilesLink {
    std::shared_ptr<HostDelegate> delegate;
    Sender<HostToViewer> out;
    std::function<bool()> control_allowed; ///< asked for each message of a file, which is given up without it
    std::shared_ptr<Event> failed;         ///< set when the thread ends by an unexpected failure
    Sender<IncomingFileMsg> files_tx;
};

/// For the viewer's capability check: the size limit, or why the host takes no files now.
HostToViewer files_answer_message(HostDelegate& delegate, bool control_allowed, bool direct);

/// Refuses the file, or starts receiving it.
Task<> consider_file_offer(IncomingFilesLink& link, bool direct, ViewerToHost::FileOffer offer);

/// Waits while the thread is far behind, so that a slow disk slows the viewer.
Task<> forward_incoming_file(IncomingFilesLink& link, IncomingFileMsg message);

} // namespace qn::host
