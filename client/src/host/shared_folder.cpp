#include "client/src/host/shared_folder.h"

#include "base/src/text.h"
#include "client/src/files/file_system.h"
#include "client/src/files/transfer.h"

namespace qn::host {

namespace {

std::optional<std::string> shared_folder(HostDelegate& delegate) {
    auto root = delegate.shared_files_root();
    return root && !is_blank(*root) ? root : std::nullopt;
}

Result<std::string, TransferRefusal> share_root(const HostShared& shared) {
    auto root = shared_folder(*shared.delegate);
    if (!root)
        return std::unexpected(TransferRefusal::Disabled);
    if (!shared.control_allowed)
        return std::unexpected(TransferRefusal::ControlNotAllowed);
    return *std::move(root);
}

} // namespace

share::ShareLink make_share_link(const std::shared_ptr<HostShared>& shared, Sender<HostToViewer> main_tx,
                                 Sender<HostToViewer> file_tx, bool direct, std::shared_ptr<Event> failed) {
    return {share::ShareSetup{.max_size = files::size_limit(direct),
                              .delegate = shared->delegate,
                              .root = [shared] { return share_root(*shared); },
                              .control_allowed = [shared] { return shared->control_allowed.load(); },
                              .main_tx = std::move(main_tx),
                              .file_tx = std::move(file_tx),
                              .direct = direct,
                              .failed = std::move(failed)}};
}

std::optional<HostToViewer> share_name_message(HostDelegate& delegate) {
    auto root = shared_folder(delegate);
    if (!root)
        return std::nullopt;
    auto name = files::last_component(*root);
    return HostToViewer{HostToViewer::ShareName{to_valid_utf8(name.empty() ? *root : name)}};
}

} // namespace qn::host
