#include "client/src/viewer/send_files.h"

#include <algorithm>

#include "base/src/blocking.h"
#include "base/src/text.h"
#include "client/src/files/chunk_reader.h"
#include "client/src/files/send_window.h"
#include "client/src/files/transfer.h"
#include "client/src/viewer/batch_progress.h"
#include "client/src/viewer/batch_task.h"

namespace qn::viewer {

namespace {

constexpr auto unreadable_text = "No se ha podido leer uno de los archivos";
constexpr auto too_big_text = "Algún archivo supera los 2 GB, el máximo por archivo";

// The host acknowledges every 128 KiB of the at most 4 MiB in flight, and has one verdict on a file: a few KiB of
// events that wait while the task reads the disk or waits for room.
constexpr std::size_t most_waiting_event_bytes = 256 << 10;

CoreResult<SendEntry> check_file(std::string path) {
    using Kind = files::Metadata::Kind;
    auto found = files::metadata(path);
    if (!found || found->kind == Kind::Other)
        return invalid_argument(unreadable_text);
    if (found->kind == Kind::Folder)
        return invalid_argument(
            "Las carpetas todavía no se pueden enviar: comprímelas o envía los archivos que contienen");
    if (found->size > files::size_limit(true))
        return invalid_argument(too_big_text);
    auto name = to_valid_utf8(files::last_component(path));
    return SendEntry{std::move(path), std::move(name), found->size};
}

class SendFilesTask final : public BatchTask<SendCommand, SendEvent, ViewerToHost::FileCancel> {
public:
    SendFilesTask(ViewerDelegate& delegate, Receiver<SendCommand> commands, Receiver<SendEvent> events,
                  Sender<ViewerToHost> out, bool direct)
        : BatchTask(std::move(commands), std::move(events), std::move(out), "Envío cancelado"),
          delegate_(delegate),
          direct_(direct) {}

private:
    struct Running {
        BatchProgress progress;
        files::SendWindow window;
    };

    void note(const SendEvent& event) override {
        if (const auto* answer = std::get_if<SendEvent::Answer>(&event.value))
            answer_ = *answer;
    }

    Task<Step<>> run_batch(Batch batch) override {
        Running running{BatchProgress(delegate_, &ViewerDelegate::on_files_progress, batch.entries.size())};
        auto error = QN_CO_TRY(end_batch(co_await send_batch(running, batch.entries)));
        delegate_.on_files_finished(running.progress.saved(), running.progress.count(), std::move(error));
        co_return {};
    }

    Task<Step<>> send_batch(Running& running, const std::vector<SendEntry>& entries) {
        auto answered = [this] { return !std::holds_alternative<FilesAnswerState::Waiting>(answer_.value); };
        if (!QN_CO_TRY(co_await hear_from_host(answered)))
            answer_ = {FilesAnswerState::Unsupported{}};
        QN_CO_TRY(judge_answer(entries));
        for (const auto& entry : entries)
            running.progress.expect(entry.size);
        for (const auto& entry : entries)
            QN_CO_TRY(co_await send_file(running, entry));
        co_return {};
    }

    Step<> judge_answer(const std::vector<SendEntry>& entries) const {
        const auto* known = std::get_if<FilesAnswerState::Known>(&answer_.value);
        if (!known)
            return stop("El otro equipo necesita actualizar QuillNest para recibir archivos");
        if (known->refusal)
            return stop(files::Refusal(*known->refusal).text);
        if (std::ranges::any_of(entries, [&](const auto& entry) { return entry.size > known->max_size; }))
            return stop(direct_ ? too_big_text : files::size_limit_text(false));
        return {};
    }

    Task<Step<>> send_file(Running& running, const SendEntry& entry) {
        auto& progress = running.progress;
        progress.file_started(entry.name);
        auto id = QN_CO_TRY(co_await begin_file([&](std::uint32_t id) {
            return ViewerToHost{
                ViewerToHost::FileOffer{id, entry.name, entry.size, progress.saved(), progress.count()}};
        }));
        QN_CO_TRY(co_await wait_for<SendEvent::Ack>());

        QN_CO_TRY(co_await send_chunks(running, id, entry));
        QN_CO_TRY(co_await queue_message({ViewerToHost::FileEnd{id}}));
        QN_CO_TRY(co_await wait_until_saved(progress, entry.size));
        file_done();
        progress.file_saved(entry.size);
        co_return {};
    }

    Task<Step<>> send_chunks(Running& running, std::uint32_t id, const SendEntry& entry) {
        auto file = co_await run_blocking([path = entry.path] { return files::File::open(path); });
        if (!file)
            co_return stop(unreadable_text);
        files::ChunkReader reader(*std::move(file), entry.size);
        auto& window = running.window;
        for (window.start_file(); window.sent() < entry.size;) {
            while (!window.has_room()) {
                auto ack = QN_CO_TRY(co_await wait_for<SendEvent::Ack>());
                if (ack.received > window.sent())
                    continue; // the host cannot have that much
                window.on_ack(ack.received, Clock::now());
                running.progress.file_reached(window.acked());
            }
            auto data = co_await reader.next();
            if (!data)
                co_return stop(unreadable_text);
            auto length = data->size();
            QN_CO_TRY(co_await queue_message({ViewerToHost::FileChunk{id, window.sent(), *std::move(data)}}));
            window.on_sent(length, Clock::now());
        }
        co_return {};
    }

    Task<Step<>> wait_until_saved(BatchProgress& progress, std::uint64_t size) {
        for (;;) {
            auto event = QN_CO_TRY(co_await next_event());
            if (about_current<SendEvent::Saved>(event))
                co_return {};
            if (const auto* ack = about_current<SendEvent::Ack>(event); ack && ack->received <= size)
                progress.file_reached(ack->received);
        }
    }

    ViewerDelegate& delegate_;
    bool direct_;
    FilesAnswerState answer_;
};

} // namespace

Channel<SendEvent> make_send_events() {
    return make_event_channel<SendEvent>(most_waiting_event_bytes);
}

CoreResult<> queue_files(const Sender<SendCommand>& commands, std::vector<std::string> paths) {
    if (paths.empty())
        return {};
    if (paths.size() > most_files_per_batch)
        return invalid_argument("Puedes enviar hasta 100 archivos a la vez");
    SendCommand::Files batch;
    for (auto& path : paths)
        batch.entries.push_back(QN_TRY(check_file(std::move(path))));
    commands.post({std::move(batch)});
    return {};
}

Task<> send_files_task(std::shared_ptr<ViewerDelegate> delegate, Receiver<SendCommand> commands,
                       Receiver<SendEvent> events, Sender<ViewerToHost> out, bool direct) {
    co_await SendFilesTask(*delegate, std::move(commands), std::move(events), std::move(out), direct).run();
}

} // namespace qn::viewer
