#include "client/src/host/incoming_files.h"

#include "base/src/text.h"
#include "base/src/thread.h"
#include "client/src/files/receiver.h"
#include "client/src/files/send_window.h"
#include "client/src/held_bytes.h"

namespace qn::host {

namespace {

constexpr std::size_t most_waiting_messages = 64;

// More than the viewer's largest window of chunks, so that only the count holds up a viewer that keeps the rules. A
// chunk of up to 16 MiB still goes in while less than this waits.
constexpr std::size_t most_waiting_bytes = 2 * files::SendWindow::largest;

// A start holds the name that the viewer chose, which may be as long as its message.
std::size_t waiting_bytes(const IncomingFileMsg& message) {
    const auto* start = std::get_if<IncomingFileMsg::Start>(&message.value);
    return held_bytes(message) + (start ? start->offer.name.size() : 0);
}

HostToViewer refused(std::uint32_t id, const files::Refusal& refusal) {
    return {HostToViewer::FileRefused{id, refusal.code, refusal.text}};
}

Result<std::string, files::Refusal> incoming_folder(HostDelegate& delegate) {
    auto folder = delegate.incoming_files_folder();
    if (!folder || is_blank(*folder))
        return std::unexpected(files::Refusal(TransferRefusal::Disabled));
    return *std::move(folder);
}

// Gives the size limit.
Result<std::uint64_t, files::Refusal> answer_file_offer(HostDelegate& delegate, bool control_allowed, bool direct,
                                                        std::optional<std::uint64_t> size) {
    QN_TRY(incoming_folder(delegate));
    if (!control_allowed)
        return std::unexpected(files::Refusal(TransferRefusal::ControlNotAllowed));
    if (size > files::size_limit(direct))
        return std::unexpected(files::Refusal(TransferRefusal::TooBig));
    return files::size_limit(direct);
}

class FileWriter {
public:
    FileWriter(HostDelegate& delegate, const Sender<HostToViewer>& out, const std::function<bool()>& control_allowed)
        : delegate_(delegate), out_(out), control_allowed_(control_allowed) {}

    void operator()(const IncomingFileMsg::Start& start) {
        const auto& [id, name, size, index, count] = start.offer;
        given_up_.reset();
        if (!control_allowed_())
            return give_up(id);
        auto started = receiver_.start_file(start.folder, id, name, size, index, count);
        out_.blocking_send(started ? HostToViewer{HostToViewer::FileAck{id, 0}} : refused(id, started.error()));
    }

    void operator()(const IncomingFileMsg::Chunk& chunk) {
        if (stops_for_control(chunk.id))
            return;
        auto written = receiver_.write_chunk(chunk.id, chunk.offset, chunk.data);
        if (!written)
            out_.blocking_send(refused(chunk.id, written.error()));
        else if (*written)
            out_.blocking_send({HostToViewer::FileAck{chunk.id, **written}});
    }

    void operator()(const IncomingFileMsg::Finish& finish) {
        if (stops_for_control(finish.id))
            return;
        auto saved = receiver_.finish_file(finish.id);
        out_.blocking_send(saved ? HostToViewer{HostToViewer::FileSaved{finish.id, saved->name}}
                                 : refused(finish.id, saved.error()));
        if (saved)
            report(std::move(saved->batch));
    }

    void operator()(const IncomingFileMsg::Cancel&) {
        receiver_.abort();
        report(receiver_.take_batch());
    }

private:
    // Control covers files too, and the host may take it away while a file is on its way or waits in the queue.
    bool stops_for_control(std::uint32_t id) {
        if (given_up_ == id)
            return true;
        if (!receiver_.receiving(id) || control_allowed_())
            return false;
        give_up(id);
        return true;
    }

    // As a cancel does, and the viewer hears why. What still comes of the file is dropped.
    void give_up(std::uint32_t id) {
        given_up_ = id;
        receiver_.abort();
        out_.blocking_send(refused(id, files::Refusal(TransferRefusal::ControlNotAllowed)));
        report(receiver_.take_batch());
    }

    void report(std::optional<files::Receiver::Batch> batch) {
        if (batch)
            delegate_.on_files_received(std::move(batch->folder), std::move(batch->names));
    }

    HostDelegate& delegate_;
    const Sender<HostToViewer>& out_;
    const std::function<bool()>& control_allowed_;
    files::Receiver receiver_;
    std::optional<std::uint32_t> given_up_;
};

void incoming_files_thread(HostDelegate& delegate, const Sender<HostToViewer>& out,
                           const std::function<bool()>& control_allowed, Receiver<IncomingFileMsg> messages) {
    FileWriter writer(delegate, out, control_allowed);
    while (auto message = messages.blocking_recv())
        std::visit(writer, message->value);
    writer(IncomingFileMsg::Cancel{});
}

Result<> start_incoming_files_thread(IncomingFilesLink& link) {
    auto [tx, rx] = make_channel<IncomingFileMsg>(most_waiting_bytes, &waiting_bytes, most_waiting_messages);
    auto body = [delegate = link.delegate, out = link.out, control_allowed = link.control_allowed, failed = link.failed,
                 messages = std::move(rx)]() mutable {
        if (!run_guarded([&] { incoming_files_thread(*delegate, out, control_allowed, std::move(messages)); }))
            failed->set();
    };
    QN_TRY(start_thread("quillnest-files", std::move(body))).detach();
    link.files_tx = std::move(tx);
    return {};
}

// The folder in which the file is to be saved, with the thread ready for it.
Result<std::string, files::Refusal> accept_file(IncomingFilesLink& link, bool direct, std::uint64_t size) {
    QN_TRY(answer_file_offer(*link.delegate, link.control_allowed(), direct, size));
    auto folder = QN_TRY(incoming_folder(*link.delegate));
    if (!link.files_tx && !start_incoming_files_thread(link))
        return std::unexpected(files::Refusal(TransferRefusal::SaveFailed));
    return folder;
}

} // namespace

HostToViewer files_answer_message(HostDelegate& delegate, bool control_allowed, bool direct) {
    auto limit = answer_file_offer(delegate, control_allowed, direct, std::nullopt);
    return {limit ? HostToViewer::FilesAnswer{*limit} : HostToViewer::FilesAnswer{0, limit.error().code}};
}

Task<> consider_file_offer(IncomingFilesLink& link, bool direct, ViewerToHost::FileOffer offer) {
    if (auto folder = accept_file(link, direct, offer.size))
        co_await forward_incoming_file(link, {IncomingFileMsg::Start{*std::move(folder), std::move(offer)}});
    else
        co_await link.out.send(refused(offer.id, folder.error()));
}

Task<> forward_incoming_file(IncomingFilesLink& link, IncomingFileMsg message) {
    co_await link.files_tx.send(std::move(message));
}

} // namespace qn::host
