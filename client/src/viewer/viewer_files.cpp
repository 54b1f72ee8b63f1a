// The `Viewer`'s calls for sending, browsing and downloading.
#include "client/src/sendable.h"
#include "client/src/share/service.h"
#include "client/src/viewer/shared.h"
#include "client/src/viewer/viewer.h"

namespace qn {

namespace {

constexpr auto no_session_text = "No hay ninguna sesión abierta";
constexpr auto no_room_text = "Hay demasiado pendiente de enviar al otro equipo; vuelve a intentarlo en un momento";

// A copy of the sender, so that a slow disk does not hold the lock that input goes through. False without a session.
template <class Command>
Sender<Command> queue_of(Locked<std::unique_ptr<SessionHandle>>& slot, Sender<Command> SessionHandle::* queue) {
    auto session = slot.lock();
    return *session ? (**session).*queue : Sender<Command>();
}

// The host's answer repeats the path beside its error, under any number, and is longer than the request.
CoreResult<> check_browsed_path(const std::string& path) {
    return check_sendable(HostToViewer{HostToViewer::DirListing{
        std::numeric_limits<std::uint32_t>::max(), path, {}, std::string(share::longest_listing_error)}});
}

const char* browse_refusal(const ViewerShared& shared, bool has_session, const std::string& path) {
    if (!has_session)
        return no_session_text;
    if (shared.host_too_old)
        return viewer::older_host_text;
    if (!shared.share_name.copy())
        return share::not_shared_text;
    return check_browsed_path(path) ? nullptr : too_large_text;
}

// Its id is only given when the file's turn comes, so each path is checked with the largest.
CoreResult<> check_download_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        QN_TRY(check_sendable(
            ViewerToHost{ViewerToHost::DownloadRequest{std::numeric_limits<std::uint32_t>::max(), path}}));
    return {};
}

Task<> browse_refusal_task(std::shared_ptr<ViewerDelegate> delegate, std::uint32_t req, std::string path,
                           std::string text) {
    co_return delegate->on_dir_listing(req, std::move(path), {}, std::move(text));
}

} // namespace

CoreResult<> Viewer::send_files(std::vector<std::string> paths) {
    auto commands = queue_of(session_, &SessionHandle::send_commands);
    return commands ? viewer::queue_files(commands, std::move(paths)) : invalid_argument(no_session_text);
}

void Viewer::cancel_files() {
    queue_of(session_, &SessionHandle::send_commands).post({viewer::SendCommand::Cancel{}});
}

std::uint32_t Viewer::browse(std::string path) {
    auto req = next_browse_req_++;
    auto state = shared();
    bool has_session = *session_.lock() != nullptr;
    const auto* refusal = browse_refusal(*state, has_session, path);
    // The host would never answer a request that found no room.
    if (!refusal && !send_command({ViewerToHost::Browse{req, path}}))
        refusal = no_room_text;
    if (refusal)
        spawn(browse_refusal_task(delegate_, req, std::move(path), refusal));
    return req;
}

CoreResult<> Viewer::download(std::vector<std::string> paths, std::string folder) {
    auto commands = queue_of(session_, &SessionHandle::download_commands);
    if (!commands)
        return invalid_argument(no_session_text);
    QN_TRY(check_download_paths(paths));
    return viewer::queue_download(commands, std::move(paths), std::move(folder));
}

void Viewer::cancel_download() {
    queue_of(session_, &SessionHandle::download_commands).post({viewer::DownloadCommand::Cancel{}});
}

} // namespace qn
