// A host that floods a viewer's batch with what it never asked for, and then reads nothing: the viewer keeps to its
// bound, and a cancel still ends the batch at once.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t KiB = 1 << 10, MiB = 1 << 20;
constexpr std::size_t flood_messages = 1024;
constexpr auto cancel_limit = std::chrono::seconds(1);

// The viewer's queues to its file tasks take some 8 MiB and 256 KiB, and one message more each; a download holds some
// 4 MiB that is not yet on the disk; one message is being read; and the host's side lives in the same process.
constexpr std::size_t growth_bound = 32 * MiB;

struct HostileHost;

struct Batch {
    const char* name;
    /// Starts the batch, and gets it to wait for room to send.
    void (*start)(HostileHost&);
    /// One message of the flood, for nothing that is under way.
    HostToViewer (*flood)();
    void (Viewer::*cancel)();
    Inbox<ViewerRecorder::Finished> ViewerRecorder::* finished;
    const char* cancelled_text;
};

void PrintTo(const Batch& batch, std::ostream* out) {
    *out << batch.name;
}

struct HostileHost : testing::TestWithParam<Batch>, Scene {
    HostileHost() {
        peer.open();
        peer.expect<ViewerToHost::Ping>();
        peer.send({HostToViewer::FilesAnswer{2ULL << 30}});
        peer.send({HostToViewer::ShareName{"share"}});
    }

    ScriptedHost peer{*this};
    TempFolder folder;
};

// Acknowledgements past what was sent would let the viewer send far more than the host's window takes.
void start_sending(HostileHost& test) {
    auto path = test.folder.text("large");
    std::ofstream{path};
    std::filesystem::resize_file(path, 64 * MiB);
    ASSERT_TRUE(test.viewer->send_files({path}));
    auto& peer = test.peer;
    auto id = peer.expect<ViewerToHost::FileOffer>().id;
    peer.send({HostToViewer::FileAck{id, 0}});
    peer.expect<ViewerToHost::FileChunk>();
    peer.expect<ViewerToHost::FileChunk>();
    peer.send({HostToViewer::FileAck{id, 128 * KiB}});
    for (int ack = 0; ack < 64; ++ack)
        peer.send({HostToViewer::FileAck{id, 1ULL << 40}});
}

// The writer takes the app's messages until the host's window is full, and the rest fill its queue. Acknowledging
// the host's first chunks then needs more room than is left.
void start_download(HostileHost& test) {
    ASSERT_TRUE(test.viewer->download({"huge"}, test.folder.text()));
    auto& peer = test.peer;
    auto id = peer.expect<ViewerToHost::DownloadRequest>().id;
    peer.send({HostToViewer::DownloadStart{id, "huge", 1ULL << 40}});
    for (int text = 0; text < 16; ++text)
        test.viewer->send_clipboard(std::string(MiB, 'c'));
    for (int move = 0; move < 600; ++move)
        test.viewer->send_input({InputEvent::MouseMove{1, 1}});
    for (std::uint64_t offset = 0; offset < 4 * MiB; offset += 64 * KiB)
        peer.send({HostToViewer::DownloadChunk{id, offset, Bytes(64 * KiB)}});
}

TEST_P(HostileHost, HoldsLittleOfAFloodAndStillCancelsAtOnce) {
    auto batch = GetParam();
    batch.start(*this);
    auto before = allocated_bytes().value();
    for (std::size_t message = 0; message < flood_messages; ++message)
        peer.send(batch.flood());
    peer.send({HostToViewer::Clipboard{"after the flood"}});
    EXPECT_EQ(viewer_app->clipboard.take(), "after the flood");
    auto growth = std::max(allocated_bytes().value(), before) - before;
    EXPECT_LT(growth, growth_bound) << growth / KiB << " KiB";

    auto cancelled_at = Clock::now();
    (*viewer.*batch.cancel)();
    auto finished = ((*viewer_app).*batch.finished).take();
    auto took = Clock::now() - cancelled_at;
    EXPECT_LT(took, cancel_limit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    std::cout << batch.name << ": grew by " << growth / KiB << " KiB, and the cancel took "
              << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
    EXPECT_EQ(finished.error, batch.cancelled_text);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, HostileHost,
    testing::Values(Batch{"sending", start_sending,
                          [] { return HostToViewer{HostToViewer::FileSaved{999, std::string(MiB, 'n')}}; },
                          &Viewer::cancel_files, &ViewerRecorder::files_finished, "Envío cancelado"},
                    Batch{"downloading", start_download,
                          [] { return HostToViewer{HostToViewer::DownloadChunk{999, 0, Bytes(MiB)}}; },
                          &Viewer::cancel_download, &ViewerRecorder::download_finished, "Descarga cancelada"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qn::test
