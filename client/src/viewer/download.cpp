#include "client/src/viewer/download.h"

#include "base/src/text.h"
#include "client/src/files/pool_owned.h"
#include "client/src/files/receiver.h"
#include "client/src/files/send_window.h"
#include "client/src/files/transfer.h"
#include "client/src/share/paths.h"
#include "client/src/share/service.h"
#include "client/src/viewer/batch_progress.h"
#include "client/src/viewer/batch_task.h"

namespace qn::viewer {

namespace {

using Chunks = std::vector<DownloadEvent::Chunk>;
using ShareState = DownloadEvent::ShareState;

constexpr std::size_t most_chunks_per_job = 8;
constexpr std::size_t most_listed_sizes = 20'000, most_listed_bytes = 4 << 20;

// Besides its path, a listed size takes a node of the map, its share of the buckets and the allocator's own.
constexpr std::size_t listed_size_overhead_bytes = 96;

// The host sends a chunk only while less than its largest window is unacknowledged.
constexpr std::uint64_t most_in_flight = files::SendWindow::largest + files::chunk_bytes;

// What is left of a cancelled file may still arrive before the next file's window.
constexpr std::size_t most_waiting_event_bytes = 2 * most_in_flight;

// In a string of its own length: `folder + '/'` leaves room for twice a long folder's.
std::string listed_path(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    return path.append(folder).append(1, '/').append(name);
}

// The receiver's own texts speak of "the other computer".
std::unexpected<Stop> cannot_save(const files::Refusal& refusal) {
    switch (refusal.code) {
    case TransferRefusal::Incomplete: return stop(refusal.text);
    case TransferRefusal::DiskFull: return stop("No queda espacio en el disco de este equipo");
    default: return stop("No se ha podido guardar el archivo en este equipo");
    }
}

// Gives the totals to acknowledge.
files::Receiver::Outcome<std::vector<std::uint64_t>> write_chunks(files::Receiver& receiver, const Chunks& chunks) {
    std::vector<std::uint64_t> totals;
    for (const auto& chunk : chunks)
        if (auto total = QN_TRY(receiver.write_chunk(chunk.id, chunk.offset, chunk.data)))
            totals.push_back(*total);
    return totals;
}

// What has arrived of the current file and is not yet on the disk, and how much of it the host was told of.
struct Arrival {
    Chunks chunks;
    std::uint64_t end = 0, acknowledged = 0;

    // A chunk that does not follow the last, or that goes past what the host may have in flight, is the host's
    // fault. So a host that sends more than it may cannot make the task hold it.
    Step<> take(DownloadEvent::Chunk chunk) {
        if (chunk.offset != end || chunk.data.size() > acknowledged + most_in_flight - end)
            return cannot_save(files::Refusal(TransferRefusal::Incomplete));
        end += chunk.data.size();
        chunks.push_back(std::move(chunk));
        return {};
    }
};

class DownloadTask final : public BatchTask<DownloadCommand, DownloadEvent, ViewerToHost::DownloadCancel> {
public:
    DownloadTask(ViewerDelegate& delegate, Receiver<DownloadCommand> commands, Receiver<DownloadEvent> events,
                 Sender<ViewerToHost> out, ListingSizes& listed)
        : BatchTask(std::move(commands), std::move(events), std::move(out), "Descarga cancelada"),
          delegate_(delegate),
          listed_(listed) {}

private:
    struct Running {
        Batch batch;
        BatchProgress progress;
        std::shared_ptr<files::Receiver> receiver = files::pool_owned(files::Receiver());
    };

    void note(const DownloadEvent& event) override {
        const auto* state = std::get_if<ShareState>(&event.value);
        if (state && (*state != ShareState::NotShared || !share_))
            share_ = *state;
    }

    Task<Step<>> run_batch(Batch batch) override {
        BatchProgress progress(delegate_, &ViewerDelegate::on_download_progress, batch.paths.size());
        Running running{std::move(batch), progress};
        auto error = QN_CO_TRY(end_batch(co_await fetch_batch(running)));
        co_await run_blocking([receiver = running.receiver] { receiver->abort(); });
        delegate_.on_download_finished(running.progress.saved(), running.progress.count(), running.batch.folder,
                                       std::move(error));
        co_return {};
    }

    Task<Step<>> fetch_batch(Running& running) {
        if (!QN_CO_TRY(co_await hear_from_host([this] { return share_.has_value(); })))
            share_ = ShareState::OlderHost;
        if (share_ != ShareState::Shared)
            co_return stop(share_ == ShareState::NotShared ? share::not_shared_text : older_host_text);
        auto sizes = listed_.sizes_of(running.batch.paths);
        for (auto size : sizes)
            running.progress.expect(size);
        for (std::size_t index = 0; index < sizes.size(); ++index)
            QN_CO_TRY(co_await fetch_file(running, running.batch.paths[index], sizes[index]));
        co_return {};
    }

    Task<Step<>> fetch_file(Running& running, const std::string& path, std::uint64_t listed_size) {
        auto& progress = running.progress;
        progress.file_started(share::last_name(path));
        auto id = QN_CO_TRY(co_await begin_file(
            [&](std::uint32_t id) { return ViewerToHost{ViewerToHost::DownloadRequest{id, path}}; }));
        auto start = QN_CO_TRY(co_await wait_for<DownloadEvent::Start>());
        progress.expect(start.size, listed_size);

        QN_CO_TRY(co_await on_disk(running, [start, folder = running.batch.folder, index = progress.saved(),
                                             count = progress.count()](files::Receiver& receiver) {
            return receiver.start_file(folder, start.id, start.name, start.size, index, count);
        }));
        QN_CO_TRY(co_await receive_chunks(running));
        QN_CO_TRY(co_await on_disk(running, [id](files::Receiver& receiver) { return receiver.finish_file(id); }));

        // The host counts a file only on its last acknowledgement, so that goes in past the queue's capacity, as a
        // cancel does: the app, which hears the file saved, may cancel at once.
        file_done();
        progress.file_saved(start.size);
        co_return tell_host({ViewerToHost::DownloadAck{id, start.size}});
    }

    // What arrives during one write goes into the next, so a fast stream costs few trips to the pool.
    Task<Step<>> receive_chunks(Running& running) {
        Arrival arrival;
        for (bool ended = false; !ended;) {
            auto event = QN_CO_TRY(co_await next_event());
            if (auto* chunk = about_current<DownloadEvent::Chunk>(event))
                QN_CO_TRY(arrival.take(std::move(*chunk)));
            ended = about_current<DownloadEvent::End>(event) != nullptr;
            auto& arrived = arrival.chunks;
            if (!arrived.empty() && (ended || !has_event() || arrived.size() == most_chunks_per_job))
                QN_CO_TRY(co_await write(running, arrival));
        }
        co_return {};
    }

    Task<Step<>> write(Running& running, Arrival& arrival) {
        auto id = arrival.chunks.back().id;
        auto work = [chunks = std::exchange(arrival.chunks, {})](files::Receiver& receiver) {
            return write_chunks(receiver, chunks);
        };
        auto totals = QN_CO_TRY(co_await on_disk(running, std::move(work)));
        for (auto total : totals) {
            QN_CO_TRY(co_await queue_message({ViewerToHost::DownloadAck{id, total}}));
            arrival.acknowledged = total;
        }
        running.progress.file_reached(arrival.end);
        co_return {};
    }

    template <class Work, class T = std::invoke_result_t<Work, files::Receiver&>::value_type>
    static Task<Step<T>> on_disk(Running& running, Work work) {
        auto done =
            co_await run_blocking([receiver = running.receiver, work = std::move(work)] { return work(*receiver); });
        if (!done)
            co_return cannot_save(done.error());
        co_return *std::move(done);
    }

    ViewerDelegate& delegate_;
    ListingSizes& listed_;
    std::optional<ShareState> share_;
};

} // namespace

Channel<DownloadEvent> make_download_events() {
    return make_event_channel<DownloadEvent>(most_waiting_event_bytes);
}

// Counted without joining the paths, which a host can make take gigabytes. A name that comes again costs a join and a
// look-up as a new one does, so each file counts against the bounds, and those past them are not looked at.
void ListingSizes::remember(const std::string& folder, const std::vector<RemoteEntry>& entries) {
    auto joined = folder.empty() ? 0 : folder.size() + 1;
    std::size_t files = 0, bytes = 0, within_bounds = 0;
    for (const auto& entry : entries)
        if (!entry.dir) {
            ++files;
            bytes += joined + entry.name.size() + listed_size_overhead_bytes;
            if (files <= most_listed_sizes && bytes <= most_listed_bytes)
                within_bounds = files;
        }
    auto known = known_.lock();
    if (known->sizes.size() + files > most_listed_sizes || known->bytes + bytes > most_listed_bytes)
        *known = {};
    for (auto entry = entries.begin(); within_bounds > 0; ++entry)
        if (!entry->dir) {
            keep(*known, listed_path(folder, entry->name), entry->size);
            --within_bounds;
        }
}

std::vector<std::uint64_t> ListingSizes::sizes_of(const std::vector<std::string>& paths) {
    std::vector<std::uint64_t> sizes;
    auto known = known_.lock();
    for (const auto& path : paths) {
        auto found = known->sizes.find(path);
        sizes.push_back(found == known->sizes.end() ? 0 : found->second);
    }
    return sizes;
}

void ListingSizes::keep(Known& known, std::string path, std::uint64_t size) {
    auto bytes = path.size() + listed_size_overhead_bytes;
    if (known.sizes.insert_or_assign(std::move(path), size).second)
        known.bytes += bytes;
}

CoreResult<> queue_download(const Sender<DownloadCommand>& commands, std::vector<std::string> paths,
                            std::string folder) {
    if (paths.empty())
        return {};
    if (paths.size() > most_files_per_batch)
        return invalid_argument("Puedes descargar hasta 100 archivos a la vez");
    if (is_blank(folder) || !files::create_folders(folder))
        return invalid_argument("No se ha podido crear la carpeta de descargas");
    commands.post({DownloadCommand::Files{std::move(paths), std::move(folder)}});
    return {};
}

Task<> download_task(std::shared_ptr<ViewerDelegate> delegate, Receiver<DownloadCommand> commands,
                     Receiver<DownloadEvent> events, Sender<ViewerToHost> out, std::shared_ptr<ListingSizes> listed) {
    co_await DownloadTask(*delegate, std::move(commands), std::move(events), std::move(out), *listed).run();
}

} // namespace qn::viewer
