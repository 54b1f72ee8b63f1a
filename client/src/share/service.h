// The host's shared folder as a viewer uses it: listings, and one download at a time.
// One task per session, which its first request starts and which leaves the disk to the blocking pool.
#pragma once

#include <functional>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "client/src/delegates.h"
#include "proto/src/peer_messages.h"

namespace qn::share {

struct ShareRequest {
    using Browse = ViewerToHost::Browse;
    using Download = ViewerToHost::DownloadRequest;
    using Ack = ViewerToHost::DownloadAck;
    using Cancel = ViewerToHost::DownloadCancel;

    std::variant<Browse, Download, Ack, Cancel> value;
};

struct ShareSetup {
    std::uint64_t max_size;
    std::shared_ptr<HostDelegate> delegate;
    std::function<Result<std::string, TransferRefusal>()> root; ///< asked for each request
    std::function<bool()> control_allowed;                      ///< asked for each chunk
    Sender<HostToViewer> main_tx;
    Sender<HostToViewer> file_tx; ///< the writer's one-slot queue, which nobody else may fill
    bool direct;
    std::shared_ptr<Event> failed; ///< set when the service ends by an unexpected failure
};

/// Dropping it ends the service.
struct ShareLink {
    std::optional<ShareSetup> setup; ///< until the service starts
    Sender<ShareRequest> requests;
};

/// Waits while the service is far behind.
Task<> dispatch_request(ShareLink& link, ShareRequest request);

/// The names of completed downloads are told after a pause in downloading, or once this many wait. A viewer asks for at
/// most this many at a time, so one such batch still reaches the app in one call.
constexpr std::size_t most_unreported_downloads = 100;

constexpr auto not_shared_text = "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
constexpr auto no_control_text =
    "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus archivos";

/// The longest error that a listing may carry: the other refusals, the size limits and the errors of `list_folder` are
/// all shorter. A listing repeats the path, so a viewer leaves room for this beside it.
constexpr std::string_view longest_listing_error = no_control_text;

} // namespace qn::share
