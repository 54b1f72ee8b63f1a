#include "client/src/share/service.h"

#include "base/src/blocking.h"
#include "base/src/log.h"
#include "client/src/files/chunk_reader.h"
#include "client/src/files/send_window.h"
#include "client/src/files/transfer.h"
#include "client/src/held_bytes.h"
#include "client/src/share/listing.h"

namespace qn::share {

namespace {

constexpr log::Target logger{"qn_client::share"};
constexpr std::size_t most_waiting_requests = 64;

// A viewer's paths are short, so this holds up only one that sends long ones faster than the service answers them. A
// request of up to 16 MiB still goes in while less than this waits.
constexpr std::size_t most_waiting_bytes = 1 << 20;

// The host cannot see the viewer's batches, so a pause between downloads stands for the end of one.
constexpr auto quiet_period = 2s;

std::string refusal_text(TransferRefusal code, bool direct) {
    switch (code) {
    case TransferRefusal::ControlNotAllowed: return no_control_text;
    case TransferRefusal::TooBig: return files::size_limit_text(direct);
    default: return not_shared_text;
    }
}

// The viewer gets an answer even when the job cannot start or finish.
template <class T>
Task<Result<T>> run_job(Result<T> (*job)(const std::string&, std::string_view), std::string root, std::string path,
                        const char* failure) {
    try {
        co_return co_await run_blocking([=] { return job(root, path); });
    } catch (const std::exception&) {
        co_return fail(failure);
    }
}

struct OutgoingDownload {
    std::uint32_t id;
    std::string name;
    std::uint64_t size;
    files::ChunkReader file;
    files::SendWindow window;
    bool end_sent = false;

    bool all_sent() const { return window.sent() == size; }
    bool can_send() const { return !end_sent && (all_sent() || window.has_room()); }
};

class Service {
public:
    explicit Service(ShareSetup setup) : setup_(std::move(setup)) {}

    Task<> run(Receiver<ShareRequest>& requests) {
        while (!writer_gone_) {
            if (!current_ && !downloaded_.empty() && !notify_at_)
                notify_at_ = Deadline::after(quiet_period);
            bool has_slot = false;
            co_await until([&](const Waker& waker) {
                has_slot = current_ && current_->can_send() && setup_.file_tx.ready(waker);
                return has_slot || requests.ready(waker) || (notify_at_ && notify_at_->ready(waker));
            });
            if (auto request = requests.try_recv())
                co_await std::visit([this](auto& one) { return serve(std::move(one)); }, request->value);
            else if (requests.closed())
                break;
            else if (has_slot)
                co_await send_next(*current_);
            else
                report_downloaded();
        }
        report_downloaded();
    }

private:
    Task<> serve(ShareRequest::Browse request) {
        HostToViewer::DirListing listing{request.req, request.path};
        if (auto root = setup_.root(); !root)
            listing.error = refusal_text(root.error(), setup_.direct);
        else if (auto entries = co_await run_job(list_folder, *root, request.path, folder_unreadable_text))
            listing.entries = *std::move(entries);
        else
            listing.error = entries.error().text();
        co_await setup_.main_tx.send({std::move(listing)});
    }

    Task<> serve(ShareRequest::Download request) {
        current_.reset();
        notify_at_.reset();
        auto root = setup_.root();
        if (!root)
            co_return co_await refuse(request.id, root.error());
        auto opened = co_await run_job(open_for_download, *root, request.path, file_unreadable_text);
        if (!opened)
            co_return co_await refuse(request.id, std::nullopt, opened.error().text());
        current_ = OutgoingDownload{request.id, opened->name, opened->size, {std::move(opened->file), opened->size}};
        if (opened->size > setup_.max_size)
            co_return co_await refuse(request.id, TransferRefusal::TooBig);
        co_await send({HostToViewer::DownloadStart{request.id, opened->name, opened->size}});
    }

    Task<> serve(ShareRequest::Ack ack) {
        if (!current_ || current_->id != ack.id)
            co_return;
        current_->window.on_ack(ack.received, Clock::now());
        if (current_->end_sent && ack.received >= current_->size) {
            downloaded_.push_back(std::move(current_->name));
            current_.reset();
            // A viewer that never pauses would otherwise keep the list growing, and the app waiting.
            if (downloaded_.size() >= most_unreported_downloads)
                report_downloaded();
        }
    }

    Task<> serve(ShareRequest::Cancel cancel) {
        if (current_ && current_->id == cancel.id)
            current_.reset();
        co_return;
    }

    Task<> send_next(OutgoingDownload& download) {
        if (!setup_.control_allowed())
            co_return co_await refuse(download.id, TransferRefusal::ControlNotAllowed);
        if (download.all_sent()) {
            download.end_sent = true;
            co_return co_await send({HostToViewer::DownloadEnd{download.id}});
        }
        auto data = co_await download.file.next();
        if (!data) {
            logger.warn("reading a file to send", log::field("error", data.error()));
            co_return co_await refuse(download.id, std::nullopt, file_unreadable_text);
        }
        auto length = data->size();
        co_await send({HostToViewer::DownloadChunk{download.id, download.window.sent(), *std::move(data)}});
        download.window.on_sent(length, Clock::now());
    }

    Task<> refuse(std::uint32_t id, TransferRefusal code) {
        return refuse(id, code, refusal_text(code, setup_.direct));
    }

    Task<> refuse(std::uint32_t id, std::optional<TransferRefusal> code, std::string message) {
        current_.reset();
        return send({HostToViewer::DownloadRefused{id, code, std::move(message)}});
    }

    Task<> send(HostToViewer message) { writer_gone_ = !co_await setup_.file_tx.send(std::move(message)); }

    void report_downloaded() {
        notify_at_.reset();
        if (!downloaded_.empty())
            setup_.delegate->on_files_downloaded(std::exchange(downloaded_, {}));
    }

    ShareSetup setup_;
    std::optional<OutgoingDownload> current_;
    std::vector<std::string> downloaded_;
    std::optional<Deadline> notify_at_;
    bool writer_gone_ = false;
};

Task<> share_service(ShareSetup setup, Receiver<ShareRequest> requests) {
    auto failed = setup.failed;
    co_await guarded(Service(std::move(setup)).run(requests), std::move(failed));
}

} // namespace

Task<> dispatch_request(ShareLink& link, ShareRequest request) {
    bool needs_service = std::holds_alternative<ShareRequest::Browse>(request.value) ||
                         std::holds_alternative<ShareRequest::Download>(request.value);
    if (link.setup && needs_service) {
        auto requests =
            make_channel<ShareRequest>(most_waiting_bytes, &held_bytes<ShareRequest>, most_waiting_requests);
        spawn(share_service(*std::exchange(link.setup, std::nullopt), std::move(requests.rx)));
        link.requests = std::move(requests.tx);
    }
    co_await link.requests.send(std::move(request));
}

} // namespace qn::share
