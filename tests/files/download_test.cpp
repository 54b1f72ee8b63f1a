/*
 * Runs the viewer's download task between channels whose other ends the test holds: commands and
 * events go in, and requests, acknowledgements and cancels are read from `out`. Results are
 * checked through the recorder's inboxes and the files left in a temporary folder. Taking each
 * expected message before going on keeps the test in step with the task, which numbers its
 * requests from 1 upwards. The last two tests use the memory of listed sizes by itself, without a
 * task.
 */
#include "client/src/viewer/download.h"
#include "tests/files/messages.h"

namespace qn::test {
namespace {

using Event = viewer::DownloadEvent;
using enum Event::ShareState;
using Sent = ViewerToHost;

// The test plays the host.
struct Download : testing::Test {
    void tell(Event event) { events.tx.post(std::move(event)); }
    void ask(Names paths) { ASSERT_TRUE(viewer::queue_download(commands.tx, std::move(paths), folder.text())); }

    // Joins the result into one text: "1 3 no" means that one file of three was saved and that the
    // error was "no".
    std::string finished() {
        auto [done, count, error, where] = app->download_finished.take();
        EXPECT_EQ(where, folder.text());
        return fmt::format("{} {} {}", done, count, said(error));
    }

    /// Until a part of the file is on the disk.
    void start_big_file(std::uint32_t id) {
        next<Sent::DownloadRequest>(out.rx);
        tell({Event::Start{id, "big", GiB}});
        // 128 KiB is 131072 bytes, enough for one acknowledgement. Waiting for that before looking
        // at the folder keeps the check from racing with the task.
        tell({Event::Chunk{id, 0, noise(128 * KiB)}});
        EXPECT_EQ(next<Sent::DownloadAck>(out.rx), said(id) + " 131072");
        EXPECT_EQ(names_in(folder.text()), Names{"big.qnpart"});
    }

    TempFolder folder;
    std::shared_ptr<ViewerRecorder> app = std::make_shared<ViewerRecorder>();
    std::shared_ptr<viewer::ListingSizes> sizes = std::make_shared<viewer::ListingSizes>();
    Channel<viewer::DownloadCommand> commands = make_channel<viewer::DownloadCommand>();
    Channel<Event> events = make_channel<Event>();
    Channel<Sent> out = make_channel<Sent>();
    // Members are built in order and destroyed in reverse, so this one must stay last: it takes
    // its ends of the channels above, and goes while the folder and the recorder still exist.
    ScopedTask task{
        spawn(viewer::download_task(app, std::move(commands.rx), std::move(events.rx), std::move(out.tx), sizes))};
};

TEST_F(Download, SavesEachFileAndCorrectsTheTotalAsSizesBecomeKnown) {
    // The total starts at 11: 10 for a, nothing for b because it is listed as a folder, and 1 for
    // c.
    sizes->remember("dir", {{"a", false, 10}, {"b", true, 99}});
    sizes->remember("", {{"c", false, 1}});
    ask({"dir/a", "dir/b", "c"});
    // A NotShared after a Shared must not stop downloads: the request at the end of this test
    // still goes out.
    tell({Shared});
    tell({NotShared});
    EXPECT_EQ(next<Sent::DownloadRequest>(out.rx), "1 dir/a");
    // The chunk before the start, the end of file 7 and the second start must all be ignored. What
    // remains is a file of 2 bytes, saved as "a" whatever folders its name asks for.
    for (Event event : {Event{Event::Chunk{1, 0, hex("00")}},
                        {Event::Start{1, "../../a", 2}},
                        {Event::Chunk{1, 0, hex("01")}},
                        {Event::Chunk{1, 1, hex("02")}},
                        {Event::End{7}},
                        {Event::Start{1, "again", 5}},
                        {Event::End{1}}})
        tell(event);
    EXPECT_EQ(next<Sent::DownloadAck>(out.rx), "1 2");
    EXPECT_EQ(next<Sent::DownloadRequest>(out.rx), "2 dir/b");
    tell({Event::Refused{2, std::nullopt, "no"}});
    EXPECT_EQ(finished(), "1 3 no");
    EXPECT_EQ(names_in(folder.text()), Names{"a"});
    EXPECT_EQ(content_of(folder.text("a")), hex("01 02"));
    EXPECT_EQ(said(app->download_progress.take()), "a 0 3 0 11");
    // Skips to the last two reports, which have the corrected total: a turned out to have 2 bytes
    // and c still counts 1, so 3.
    while (app->download_progress.size() > 2)
        app->download_progress.take();
    EXPECT_EQ(said(app->download_progress.take()), "a 0 3 2 3");
    EXPECT_EQ(said(app->download_progress.take()), "b 1 3 2 3");

    ask({"still shared"});
    EXPECT_EQ(next<Sent::DownloadRequest>(out.rx), "3 still shared");
}

TEST_F(Download, NoWayOfStoppingLeavesAPartialFile) {
    tell({Shared});
    std::uint32_t id = 0;
    // Each call uses the next id, so the ids written in the events below must follow the order of
    // the calls.
    auto stop_with = [&](Event event, std::string_view text, bool host_is_told) {
        ask({"big"});
        start_big_file(++id);
        tell(event);
        EXPECT_EQ(finished(), text);
        EXPECT_EQ(names_in(folder.text()), Names{});
        // No cancel is due when the host itself refused the file. A stray one would make the next
        // call fail, as it expects a request first.
        EXPECT_TRUE(!host_is_told || next<Sent::DownloadCancel>(out.rx) == said(id));
    };
    stop_with({Event::Refused{1, std::nullopt, "ilegible"}}, "0 1 ilegible", false);
    stop_with({Event::Chunk{2, 5, hex("00")}}, "0 1 El archivo ha llegado incompleto", true);
    stop_with({Event::End{3}}, "0 1 El archivo ha llegado incompleto", true);
    // The chunk starts at the right offset and ends well within the announced 1 GiB, so its length
    // of 4259841 bytes is the one reason to stop.
    auto past_the_window = Bytes(4 * MiB + 64 * KiB + 1);
    stop_with({Event::Chunk{4, 128 * KiB, past_the_window}}, "0 1 El archivo ha llegado incompleto", true);

    ask({"big"});
    // This batch is still waiting when the cancel arrives. One report covers both, which the empty
    // `download_finished` at the end confirms.
    ask({"dropped"});
    start_big_file(5);
    commands.tx.post({viewer::DownloadCommand::Cancel{}});
    EXPECT_EQ(finished(), "0 1 Descarga cancelada");
    EXPECT_EQ(names_in(folder.text()), Names{});
    EXPECT_EQ(next<Sent::DownloadCancel>(out.rx), "5");

    ask({"big"});
    start_big_file(6);
    // Without a command sender the task ends: its queue closes with no cancel in it and nothing is
    // reported. The partial file may go a moment later, hence the wait.
    commands.tx = {};
    EXPECT_EQ(left_in(out.rx), 0);
    EXPECT_TRUE(eventually([&] { return names_in(folder.text()).empty(); }));
    EXPECT_TRUE(app->download_finished.empty());
}

TEST_F(Download, ASilentHostCountsAsAnOlderOne) {
    ask({"a"});
    // The first batch has to sit out the time limit, so the clock is moved on. The second is
    // answered without that, because the verdict on the host is kept.
    EXPECT_EQ(take_in_time(app->download_finished).error, viewer::older_host_text);
    ask({"a"});
    EXPECT_EQ(finished(), "0 1 El otro equipo necesita actualizar QuillNest para enviar archivos");
    EXPECT_TRUE(out.rx.empty());
}

TEST_F(Download, ChecksTheRequestBeforeMakingTheFolder) {
    auto queue = [&](std::size_t count, std::string where) {
        return viewer::queue_download(commands.tx, Names(count, "a"), std::move(where));
    };
    // An empty request succeeds without making the folder, and one of 101 paths fails before
    // making it; the empty folder two lines below shows both.
    EXPECT_TRUE(queue(0, folder.text("new")));
    EXPECT_EQ(queue(101, folder.text("new")), invalid_argument("Puedes descargar hasta 100 archivos a la vez"));
    EXPECT_EQ(names_in(folder.text()), Names{});
    for (const auto& bad : Names{" \u3000", put_file(folder, "file"), folder.text("file/below")})
        EXPECT_EQ(queue(1, bad), invalid_argument("No se ha podido crear la carpeta de descargas"));
    EXPECT_TRUE(queue(100, folder.text("new/inner")));
    EXPECT_TRUE(files::is_folder(folder.text("new/inner")));
}

TEST(ListingSizes, ForgetTheOlderListingsRatherThanExceed20000FilesOr4MiB) {
    using Sizes = std::vector<std::uint64_t>;
    viewer::ListingSizes sizes;
    for (int i = 0; i < 20000; ++i)
        sizes.remember(said(i), {{"a", false, 1}});
    EXPECT_EQ(sizes.sizes_of({"0/a", "19999/a"}), (Sizes{1, 1}));
    // The bound is full, so one more listing pushes out the oldest. A size of 0 stands for one
    // that is not known.
    sizes.remember("", {{"a", false, 2}});
    EXPECT_EQ(sizes.sizes_of({"0/a", "a"}), (Sizes{0, 2}));

    // Some 60 paths of 64 KiB fit, and the rest of the listing is not kept.
    std::string deep(64 * KiB, 'd');
    std::vector<RemoteEntry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back({said(i), false, 3});
    sizes.remember(deep, entries);
    EXPECT_EQ(sizes.sizes_of({"a", deep + "/0", deep + "/50", deep + "/99"}), (Sizes{0, 3, 3, 0}));
}

// Each time the host repeats a name, the viewer joins it to the path and looks it up, as it does a new one.
TEST(ListingSizes, CountARepeatedNameAgainstTheBoundsAsANewOne) {
    using Sizes = std::vector<std::uint64_t>;
    viewer::ListingSizes sizes;
    std::string deep(MiB, 'd');
    // There are just two different names, but four paths of over 1 MiB already pass the 4 MiB, so
    // "b" comes too late to be kept.
    std::vector<RemoteEntry> entries(4, {"a", false, 1});
    entries.push_back({"b", false, 2});
    sizes.remember(deep, entries);
    EXPECT_EQ(sizes.sizes_of({deep + "/a", deep + "/b"}), (Sizes{1, 0}));
}

} // namespace
} // namespace qn::test
