// Downloading from the host's shared folder: the checks, on the app's thread, and the session's task that fetches
// the files and leaves the disk to the blocking pool.
#pragma once

#include <unordered_map>

#include "base/src/channel.h"
#include "client/src/core_error.h"
#include "client/src/delegates.h"
#include "proto/src/peer_messages.h"

namespace qn::viewer {

constexpr auto older_host_text = "El otro equipo necesita actualizar QuillNest para enviar archivos";

struct DownloadCommand {
    struct Files {
        std::vector<std::string> paths;
        std::string folder;
    };
    struct Cancel {};

    std::variant<Files, Cancel> value;
};

struct DownloadEvent {
    /// `NotShared` only counts while nothing else is known.
    enum class ShareState { Shared, NotShared, OlderHost };
    using Start = HostToViewer::DownloadStart;
    using Chunk = HostToViewer::DownloadChunk;
    using End = HostToViewer::DownloadEnd;
    using Refused = HostToViewer::DownloadRefused;

    std::variant<ShareState, Start, Chunk, End, Refused> value;
};

/// The queue of the host's answers to the task. What does not fit is dropped, since no host that keeps the rules
/// sends that much unasked.
Channel<DownloadEvent> make_download_events();

/// The sizes of the files that the host has listed, by path, from which a batch knows its total in advance. Each
/// holds a copy of its folder's path, so a few listings could take gigabytes: at most 20,000 files and some 4 MiB are
/// kept. A listing that does not fit forgets the older ones first, so that the newest is what is known, and its files
/// past the bounds are not looked at, where a name that it repeats counts each time. Any thread may use it.
class ListingSizes {
public:
    void remember(const std::string& folder, const std::vector<RemoteEntry>& entries);

    /// 0 for a file whose size is not known.
    std::vector<std::uint64_t> sizes_of(const std::vector<std::string>& paths);

private:
    struct Known {
        std::unordered_map<std::string, std::uint64_t> sizes;
        std::size_t bytes = 0;
    };

    /// The caller keeps to the bounds.
    static void keep(Known& known, std::string path, std::uint64_t size);

    Locked<Known> known_;
};

/// Makes the folder, which blocks, and queues the paths as one batch.
CoreResult<> queue_download(const Sender<DownloadCommand>& commands, std::vector<std::string> paths,
                            std::string folder);

/// Ends when one of its queues closes.
Task<> download_task(std::shared_ptr<ViewerDelegate> delegate, Receiver<DownloadCommand> commands,
                     Receiver<DownloadEvent> events, Sender<ViewerToHost> out, std::shared_ptr<ListingSizes> listed);

} // namespace qn::viewer
