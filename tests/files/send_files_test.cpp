/*
 * Runs the viewer's sending task while the test answers as the host, and checks the offers, chunks
 * and cancels that come out, together with the reports to the app. A file goes through an offer,
 * an acknowledgement of 0 bytes that lets it start, its chunks, an end and the host's word that it
 * is saved. Batches wait their turn, and a refusal or a cancel ends the current one. The final
 * test checks the paths before anything is queued, with no task running.
 */
#include "client/src/viewer/send_files.h"
#include "tests/files/messages.h"

namespace qn::test {
namespace {

using Event = viewer::SendEvent;
using Answer = viewer::FilesAnswerState;
using Sent = ViewerToHost;

// The test plays the host.
struct SendFiles : testing::Test {
    SendFiles() {
        spawn(viewer::send_files_task(app, std::move(commands.rx), std::move(events.rx), std::move(out.tx), true));
    }

    // Events are heard in order, but a command overtakes them.
    void tell(Event event) { events.tx.post(std::move(event)); }
    void allow(std::uint64_t max_size = GiB) { tell({Answer{Answer::Known{max_size}}}); }
    void send(Names paths) { ASSERT_TRUE(viewer::queue_files(commands.tx, std::move(paths))); }
    void cancel() { commands.tx.post({viewer::SendCommand::Cancel{}}); }
    std::string finished() { return said(app->files_finished.take()); }

    void accept(std::uint32_t id) {
        next<Sent::FileOffer>(out.rx);
        tell({Event::Ack{id, 0}});
    }

    // Must come last in a test: without the events sender the task ends and closes `out`, which is
    // what left_in waits for.
    void expect_nothing_more() {
        events.tx = {};
        EXPECT_EQ(left_in(out.rx), 0);
        EXPECT_TRUE(app->files_finished.empty());
    }

    TempFolder folder;
    std::shared_ptr<ViewerRecorder> app = std::make_shared<ViewerRecorder>();
    Channel<viewer::SendCommand> commands = make_channel<viewer::SendCommand>();
    Channel<Event> events = make_channel<Event>();
    // With room for a single message, the task has to wait until the test takes each one, so the
    // test can stop it between chunks.
    Channel<Sent> out = make_channel<Sent>(1);
};

TEST_F(SendFiles, OffersStreamsAndReportsEachFileUntilOneIsRefused) {
    Names paths{put_file(folder, "a", noise(65537)), put_file(folder, "empty", {}), put_file(folder, "c")};
    send(paths);
    send({paths[1]});
    // The file grows after it was queued, but the offer and the chunks keep to the 65537 bytes
    // noted then: one chunk of 65536 and one of 1.
    put_file(folder, "a", noise(70000));
    allow();
    EXPECT_EQ(next<Sent::FileOffer>(out.rx), "1 a 65537 0 3");
    // File 1 cannot be saved before it is sent, and file 9 was never offered, so both events are
    // ignored. The acknowledgement of 0 is what starts the chunks.
    for (Event event : {Event{Event::Saved{1}}, {Event::Refused{9, {}, "another file's"}}, {Event::Ack{1, 0}}})
        tell(event);
    EXPECT_EQ(next<Sent::FileChunk>(out.rx), "1 0 [65536]");
    EXPECT_EQ(next<Sent::FileChunk>(out.rx), "1 65536 [1]");
    EXPECT_EQ(next<Sent::FileEnd>(out.rx), "1");
    Clock::advance(100ms);
    tell({Event::Ack{1, 100}});
    tell({Event::Saved{1}});
    EXPECT_EQ(next<Sent::FileOffer>(out.rx), "2 empty 0 1 3");
    tell({Event::Ack{2, 0}});
    EXPECT_EQ(next<Sent::FileEnd>(out.rx), "2");
    tell({Event::Refused{2, TransferRefusal::DiskFull, "no cabe"}});
    // The refusal ends the batch, so "c" is never offered. The blank at the end comes from a last
    // field that is empty.
    EXPECT_EQ(finished(), "1 3 no cabe ");
    // The total is 65537 + 0 + 1 = 65538. Progress counts what the host has acknowledged, here 100
    // bytes, and not what was sent; Saved then completes the file.
    for (auto* report : {"a 0 3 0 65538", "a 0 3 100 65538", "a 0 3 65537 65538", "empty 1 3 65537 65538"})
        EXPECT_EQ(said(app->files_progress.take()), report);

    EXPECT_EQ(next<Sent::FileOffer>(out.rx), "3 empty 0 0 1");
    expect_nothing_more();
}

TEST_F(SendFiles, KeepsToTheWindowAndACancelDropsTheWaitingBatchesToo) {
    auto big = put_sparse_file(folder, "big", 8 * MiB);
    // With nothing to stop, this cancel makes no report and does not touch the batches that
    // follow.
    cancel();
    allow();
    send({big});
    send({big});
    accept(1);
    // Eight chunks of 64 KiB may be on their way without an acknowledgement. The next message is
    // the cancel, so a ninth was not sent.
    for (int chunk = 0; chunk < 8; ++chunk)
        next<Sent::FileChunk>(out.rx);
    cancel();
    EXPECT_EQ(next<Sent::FileCancel>(out.rx), "1");
    EXPECT_EQ(finished(), "0 1 Envío cancelado ");
    expect_nothing_more();
}

TEST_F(SendFiles, AnAcknowledgementAboveWhatWasSentOpensNoRoom) {
    allow();
    send({put_sparse_file(folder, "big", 16 * 64 * KiB)});
    accept(1);
    for (int chunk = 0; chunk < 8; ++chunk)
        next<Sent::FileChunk>(out.rx);
    // Only 512 KiB have been sent. If this acknowledgement opened room, the remaining eight chunks
    // would start to come and expect_nothing_more would count them.
    tell({Event::Ack{1, GiB}});
    tell({Event::Refused{1, {}, "no"}});
    EXPECT_EQ(finished(), "0 1 no ");
    expect_nothing_more();
}

TEST_F(SendFiles, ACancelNeedsNoRoomToTellTheHost) {
    allow();
    send({put_sparse_file(folder, "big", 8 * MiB)});
    accept(1);
    // The first chunk now fills the queue, so the task cannot send more. The report must arrive
    // all the same, before the test takes anything; the cancel for the host follows once there is
    // room.
    ASSERT_TRUE(eventually([&] { return !out.rx.empty(); }));
    cancel();
    EXPECT_EQ(finished(), "0 1 Envío cancelado ");
    EXPECT_EQ(next<Sent::FileChunk>(out.rx), "1 0 [65536]");
    EXPECT_EQ(next<Sent::FileCancel>(out.rx), "1");
    expect_nothing_more();
}

TEST_F(SendFiles, AFileThatHasShrunkOrGoneIsCancelled) {
    allow();
    send({put_file(folder, "shrinks", noise(100))});
    send({put_file(folder, "goes")});
    // 100 bytes were noted and 99 are left. The cancel comes straight after the acknowledgement,
    // so not even a shorter chunk is sent.
    put_file(folder, "shrinks", noise(99));
    files::remove_file(folder.text("goes"));
    for (std::uint32_t id : {1, 2}) {
        accept(id);
        EXPECT_EQ(next<Sent::FileCancel>(out.rx), said(id));
        EXPECT_EQ(finished(), "0 1 No se ha podido leer uno de los archivos ");
    }
}

TEST_F(SendFiles, TheHostsLatestAnswerDecidesBeforeAnyOffer) {
    auto file = put_file(folder, "two", noise(2));
    send({file});
    EXPECT_EQ(take_in_time(app->files_finished).error,
              "El otro equipo necesita actualizar QuillNest para recibir archivos");
    // A limit of 1 byte is too small for the file of 2, though the text names the usual maximum.
    // In the second answer the reason for refusing decides the text.
    for (auto [answer, text] : {std::pair{Answer::Known{1}, "Algún archivo supera los 2 GB, el máximo por archivo"},
                                {{0, TransferRefusal(2)}, "El otro equipo no ha podido guardar el archivo"}}) {
        tell({Answer{answer}});
        // A command can overtake an event, so the first tries may still meet the previous answer.
        // Sending is repeated until the new one shows.
        ASSERT_TRUE(eventually([&] { return send({file}), app->files_finished.take().error == text; })) << text;
    }
    expect_nothing_more();
}

TEST(QueueFiles, ChecksEveryPathFirst) {
    TempFolder folder;
    auto commands = make_channel<viewer::SendCommand>();
    auto largest = put_sparse_file(folder, "largest", 2 * GiB);
    // One bad path refuses the whole list, even beside a good one. The path with a zero byte would
    // open "largest" itself if it were cut there, and /dev/null exists but is not a regular file.
    for (auto [paths, text] : std::initializer_list<std::pair<Names, std::string>>{
             {Names(101, largest), "Puedes enviar hasta 100 archivos a la vez"},
             {{largest, folder.text("missing")}, "No se ha podido leer uno de los archivos"},
             {{largest + '\0' + "x"}, "No se ha podido leer uno de los archivos"},
             {{"/dev/null"}, "No se ha podido leer uno de los archivos"},
             {{folder.text()},
              "Las carpetas todavía no se pueden enviar: comprímelas o envía los archivos que contienen"},
             {{put_sparse_file(folder, "larger", 2 * GiB + 1)},
              "Algún archivo supera los 2 GB, el máximo por archivo"}})
        EXPECT_EQ(viewer::queue_files(commands.tx, paths), invalid_argument(text));
    // An empty list is accepted but queues nothing, and neither did the refused ones above.
    // Exactly 2 GiB and exactly 100 files are still allowed.
    EXPECT_TRUE(viewer::queue_files(commands.tx, {}));
    EXPECT_TRUE(commands.rx.empty());
    EXPECT_TRUE(viewer::queue_files(commands.tx, Names(100, largest)));
}

} // namespace
} // namespace qn::test
