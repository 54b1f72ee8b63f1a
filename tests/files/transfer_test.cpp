#include "client/src/files/names.h"
#include "testkit/src/simulated_link.h"
#include "tests/files/messages.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

// The viewer sends from `own` to `incoming`, and downloads from `own` too, which the host shares, to `downloads`.
struct Transfer : testing::Test, Scene {
    Transfer() {
        host_app->incoming_folder.exchange(incoming.text());
        host_app->shared_root.exchange(own.text());
    }

    std::string send(const Names& names) {
        Names paths;
        for (const auto& name : names)
            paths.push_back(own.text(name));
        EXPECT_TRUE(viewer->send_files(paths));
        return outcome(viewer_app->files_finished);
    }

    std::string download(const Names& names) {
        EXPECT_TRUE(viewer->download(names, download_folder));
        return outcome(viewer_app->download_finished);
    }

    static std::string outcome(Inbox<ViewerRecorder::Finished>& inbox) {
        auto finished = inbox.take();
        return fmt::format("{} of {}{}", finished.done, finished.count, finished.error ? ": " + *finished.error : "");
    }

    void expect_intact_both_ways(const Names& names) {
        auto all = fmt::format("{0} of {0}", names.size());
        ASSERT_EQ(send(names), all);
        ASSERT_EQ(download(names), all);
        for (const auto& name : names) {
            auto original = content_of(own.text(name));
            EXPECT_TRUE(content_of(incoming.text(name)) == original) << name;
            EXPECT_TRUE(content_of(downloads.text(name)) == original) << name;
        }
    }

    /// Until a part of the file, or the whole, is on the disk.
    static void wait_for_data(const TempFolder& destination, const std::string& name) {
        EXPECT_TRUE(eventually([&] {
            auto partial = files::metadata(destination.text(name + ".qnpart"));
            return (partial && partial->size > 0) || files::metadata(destination.text(name));
        }));
    }

    TempFolder own, incoming, downloads;
    std::string download_folder = downloads.text();
};

struct TransferByRoute : Transfer, testing::WithParamInterface<Route> {};
INSTANTIATE_TEST_SUITE_P(Both, TransferByRoute, testing::Values(Route::Direct, Route::Relay));

TEST_P(TransferByRoute, BatchesCrossIntactAndReplaceNothing) {
    Names names;
    for (auto size : {0 * KiB, std::size_t{1}, 64 * KiB, 64 * KiB + 1, 128 * KiB, 3 * MiB + 3}) {
        names.push_back(fmt::format("año {}.bin", size));
        put_file(own, names.back(), noise(size, size));
    }
    establish(GetParam());
    expect_intact_both_ways(names);
    auto received = host_app->files_received.take();
    EXPECT_EQ(received.folder, incoming.text());
    EXPECT_EQ(received.names, names);

    put_file(own, names[0], bytes_of("new"));
    EXPECT_EQ(send({names[0]}), "1 of 1");
    EXPECT_EQ(download({names[0]}), "1 of 1");
    for (const auto* folder : {&incoming, &downloads}) {
        EXPECT_EQ(content_of(folder->text(names[0])), Bytes());
        EXPECT_EQ(text_of(content_of(folder->text("año 0 (1).bin"))), "new");
    }
}

TEST_P(TransferByRoute, TheHostJudgesSizesByTheRoute) {
    bool direct = GetParam() == Route::Direct;
    std::uint64_t limit = direct ? 2'147'483'648 : 104'857'600;
    put_sparse_file(own, "largest", limit);
    put_sparse_file(own, "larger", limit + 1);
    establish(GetParam());
    std::string too_big = direct ? "0 of 1: El archivo supera los 2 GB, el máximo por archivo"
                                 : "0 of 1: Sin conexión directa, el máximo es 100 MB por archivo";
    EXPECT_EQ(download({"larger"}), too_big);
    EXPECT_TRUE(direct || send({"larger"}) == too_big);

    ASSERT_TRUE(viewer->send_files({own.text("largest")}));
    wait_for_data(incoming, "largest");
    viewer->cancel_files();
    ASSERT_TRUE(viewer->download({"largest"}, download_folder));
    wait_for_data(downloads, "largest");
}

TEST_F(Transfer, AFileArrivesIntactOverLossAndReordering) {
    testkit::SimulatedLink link({.delay = 1ms, .loss = 0.05, .reordering = 0.05});
    server.route_through(link);
    put_file(own, "file", noise(640 * KiB + 1));
    establish();
    expect_intact_both_ways({"file"});
}

// Holds the runtime's other worker, when made in a callback on one, so that no task runs but on the callback's thread.
class OtherWorkerHeld {
public:
    OtherWorkerHeld() {
        spawn(hold(state_));
        state_->holding.take();
    }
    OtherWorkerHeld(const OtherWorkerHeld&) = delete;
    ~OtherWorkerHeld() { state_->released.put(true); }

private:
    struct State {
        Inbox<bool> holding, released;
    };

    static Task<> hold(std::shared_ptr<State> state) {
        state->holding.put(true);
        state->released.take();
        co_return;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The host counts a file only on the acknowledgement of all of it. An app that hears the file saved and cancels at
// once, while that acknowledgement waits behind the app's messages for a host that reads nothing, still has it sent.
TEST_F(Transfer, BothAppsAgreeOnWhatWasDownloadedWhenACancelFollowsTheLastFileSaved) {
    struct Case {
        Names names;
        const char* outcome;
    };
    for (const auto* name : {"one", "first", "second"})
        put_file(own, name, noise(1000));
    establish();
    std::optional<OtherWorkerHeld> held;
    for (const auto& [names, outcome] :
         {Case{{"one"}, "1 of 1"}, Case{{"first", "second"}, "1 of 2: Descarga cancelada"}}) {
        // Once the first file is saved, the writer fills the host's windows and stops, and the queue fills behind it.
        viewer_app->during("on_download_progress", [&, saved = downloads.text(names[0])] {
            if (held || !files::metadata(saved))
                return;
            held.emplace();
            for (int text = 0; text < 24; ++text)
                viewer->send_clipboard(std::string(MiB, 'c'));
            for (int move = 0; move < 600; ++move)
                viewer->send_input({InputEvent::MouseMove{0.5F, 0.5F}});
            viewer->cancel_download();
        });
        EXPECT_EQ(download(names), outcome);
        held.reset();
        // Moving the clock while the host reads what waited would leave the viewer's probes unanswered for too long.
        auto mark = fmt::format("read {}", names.size());
        EXPECT_TRUE(eventually([&] {
            while (!host_app->clipboard.empty())
                if (host_app->clipboard.take() == mark)
                    return true;
            viewer->send_clipboard(mark);
            return false;
        }));
        EXPECT_EQ(take_in_time(host_app->files_downloaded), Names{names[0]});
    }
}

// A file that is still on its way whenever the test acts: the link is slow, and the file takes no room.
struct SlowTransfer : Transfer {
    SlowTransfer() {
        put_file(own, "small");
        put_sparse_file(own, "big", GiB);
        server.route_through(link);
        establish();
        EXPECT_TRUE(viewer->send_files({own.text("small"), own.text("big")}));
        EXPECT_TRUE(viewer->download({"small", "big"}, download_folder));
        wait_for_data(incoming, "big");
        wait_for_data(downloads, "big");
    }

    void expect_only_the_small_file() {
        EXPECT_EQ(host_app->files_received.take().names, Names{"small"});
        EXPECT_EQ(take_in_time(host_app->files_downloaded), Names{"small"});
        EXPECT_EQ(names_in(incoming.text()), Names{"small"});
        EXPECT_TRUE(eventually([&] { return names_in(downloads.text()) == Names{"small"}; }));
    }

    testkit::SimulatedLink link{{.bits_per_second = 50e6}};
};

TEST_F(SlowTransfer, ACancelKeepsWhatWasSaved) {
    viewer->cancel_files();
    viewer->cancel_download();
    EXPECT_EQ(outcome(viewer_app->files_finished), "1 of 2: Envío cancelado");
    EXPECT_EQ(outcome(viewer_app->download_finished), "1 of 2: Descarga cancelada");
    expect_only_the_small_file();
}

TEST_F(SlowTransfer, ASourceThatShrinksIsGivenUp) {
    LogCapture log;
    put_file(own, "big");
    EXPECT_EQ(outcome(viewer_app->files_finished), "1 of 2: No se ha podido leer uno de los archivos");
    EXPECT_EQ(outcome(viewer_app->download_finished), "1 of 2: El otro equipo no ha podido leer el archivo");
    log.wait_for("qn_client::share: reading a file to send error=");
    expect_only_the_small_file();
}

TEST_F(SlowTransfer, APeerThatVanishesLeavesNoPartialFile) {
    link.set_down(true);
    take_in_time(viewer_app->closed);
    host->disconnect_viewer("adiós");
    expect_only_the_small_file();
    EXPECT_TRUE(viewer_app->files_finished.empty() && viewer_app->download_finished.empty());
}

TEST_F(Transfer, AFullDiskIsReportedAndLeftEmpty) {
    download_folder = fixture("small");
    host_app->incoming_folder.exchange(download_folder);
    put_file(own, "big", noise(3 * MiB));
    establish();
    EXPECT_EQ(send({"big"}), "0 of 1: No queda espacio en el disco del otro equipo");
    EXPECT_EQ(names_in(download_folder), Names{});
    EXPECT_EQ(download({"big"}), "0 of 1: No queda espacio en el disco de este equipo");
    EXPECT_EQ(names_in(download_folder), Names{});
}

TEST_F(Transfer, TheHostsSettingsApplyAtOnce) {
    put_file(own, "a");
    establish();
    host->set_control_allowed(false);
    std::string no_control = "0 of 1: El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes ";
    EXPECT_EQ(send({"a"}), no_control + "enviarle archivos");
    EXPECT_EQ(download({"a"}), no_control + "descargar sus archivos");

    host_app->incoming_folder.exchange(" \u3000");
    host_app->shared_root.exchange(" ");
    EXPECT_EQ(send({"a"}), "0 of 1: El otro equipo no acepta archivos (está desactivado en sus ajustes)");
    EXPECT_EQ(download({"a"}), "0 of 1: El otro equipo no comparte sus archivos (está desactivado en sus ajustes)");
    EXPECT_EQ(names_in(incoming.text()), Names{});
}

TEST_F(Transfer, ReceivingSwitchedOffDuringAnOfferRefusesTheFile) {
    put_file(own, "a");
    establish();
    host_app->during("incoming_files_folder", [app = host_app.get()] { app->incoming_folder.take(); });
    EXPECT_EQ(send({"a"}), "0 of 1: El otro equipo no acepta archivos (está desactivado en sus ajustes)");
}

TEST_F(Transfer, BrowsingAnswersByNumberAndGivesDownloadsTheirTotal) {
    put_file(own, "dir/a", noise(5));
    EXPECT_EQ(viewer->send_files({}), invalid_argument("No hay ninguna sesión abierta"));
    EXPECT_EQ(viewer->download({}, ""), invalid_argument("No hay ninguna sesión abierta"));
    EXPECT_EQ(viewer->browse("dir"), 1);
    EXPECT_EQ(said(viewer_app->listings.take()), "1 dir [0] No hay ninguna sesión abierta");
    establish();
    EXPECT_EQ(viewer->browse_root_name(), own.path().filename().string());
    EXPECT_EQ(viewer->browse("dir"), 2);
    EXPECT_EQ(said(viewer_app->listings.take()), "2 dir [1] -");
    EXPECT_EQ(download({"dir/a"}), "1 of 1");
    EXPECT_EQ(said(viewer_app->download_progress.take()), "a 0 1 0 5");
}

TEST_F(Transfer, AHostThatSharesNothingIsNotAsked) {
    constexpr auto not_shared = "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
    host_app->incoming_folder.take();
    host_app->shared_root.take();
    put_file(own, "a");
    establish();
    host_app->incoming_folder.exchange(incoming.text());
    host_app->shared_root.exchange(own.text());
    viewer->browse("");
    EXPECT_EQ(viewer_app->listings.take().error, not_shared);
    EXPECT_EQ(download({"a"}), std::string("0 of 1: ") + not_shared);
    EXPECT_EQ(send({"a"}), "0 of 1: El otro equipo no acepta archivos (está desactivado en sus ajustes)");
}

TEST_F(Transfer, AnOlderHostIsToldApartByItsEcho) {
    put_file(own, "a");
    ScriptedHost older(*this);
    older.open();
    older.send({HostToViewer::ShareName{"share"}});
    older.send({HostToViewer::Pong{older.expect<ViewerToHost::Ping>().t}});
    older.send({HostToViewer::Clipboard{}});
    viewer_app->clipboard.take();
    viewer->browse("");
    EXPECT_EQ(viewer_app->listings.take().error, "El otro equipo necesita actualizar QuillNest para enviar archivos");
    EXPECT_EQ(send({"a"}), "0 of 1: El otro equipo necesita actualizar QuillNest para recibir archivos");
}

TEST_F(Transfer, AViewerThatBreaksTheRulesGetsNowhere) {
    host_app->incoming_folder.exchange(incoming.text("inner"));
    start_host();
    ScriptedViewer rogue(*this);
    rogue.open();
    rogue.send({ViewerToHost::FileEnd{9}});
    rogue.send({ViewerToHost::FileOffer{1, "a", 2 * GiB + 1, 0, 1}});
    EXPECT_EQ(said(rogue.expect<HostToViewer::FileRefused>()), "1 3 El archivo es demasiado grande");
    rogue.send({ViewerToHost::FileOffer{2, "../escaped", 0, 0, 1}});
    rogue.send({ViewerToHost::FileEnd{2}});
    EXPECT_EQ(said(rogue.expect<HostToViewer::FileSaved>()), "2 escaped");
    rogue.send({ViewerToHost::FileOffer{3, "longer", 1, 0, 1}});
    rogue.send({ViewerToHost::FileChunk{3, 0, noise(2)}});
    EXPECT_EQ(said(rogue.expect<HostToViewer::FileRefused>()), "3 6 El archivo ha llegado incompleto");
    EXPECT_EQ(names_in(incoming.text()), Names{"inner"});
    EXPECT_EQ(names_in(incoming.text("inner")), Names{"escaped"});
}

// The host's verdict on the next file, passing over everything else.
std::string verdict(ScriptedViewer& viewer) {
    for (;;) {
        auto message = viewer.next().value();
        if (const auto* saved = std::get_if<HostToViewer::FileSaved>(&message.value))
            return "saved " + said(*saved);
        if (const auto* refused = std::get_if<HostToViewer::FileRefused>(&message.value))
            return "refused " + said(*refused);
    }
}

TEST_F(Transfer, TakingControlAwayGivesUpTheFilesUnderWay) {
    constexpr auto no_control = "1 El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes enviarle "
                                "archivos";
    start_host();
    ScriptedViewer rogue(*this);
    rogue.open();
    rogue.send({ViewerToHost::FileOffer{1, "a", 2, 0, 2}});
    EXPECT_EQ(said(rogue.expect<HostToViewer::FileAck>()), "1 0");
    host->set_control_allowed(false);
    rogue.send({ViewerToHost::FileChunk{1, 0, noise(2)}});
    rogue.send({ViewerToHost::FileEnd{1}});
    EXPECT_EQ(verdict(rogue), fmt::format("refused 1 {}", no_control));

    // The rest of a file may still wait for the thread, here while it tells the app of the file before.
    host->set_control_allowed(true);
    Inbox<bool> telling, go_on;
    host_app->during("on_files_received", [&] {
        host_app->during("", {});
        telling.put(true);
        go_on.take();
    });
    rogue.send({ViewerToHost::FileOffer{2, "b", 0, 0, 1}});
    rogue.send({ViewerToHost::FileEnd{2}});
    EXPECT_EQ(verdict(rogue), "saved 2 b");
    telling.take();
    rogue.send({ViewerToHost::FileOffer{3, "c", 2, 0, 1}});
    rogue.send({ViewerToHost::FileChunk{3, 0, noise(2)}});
    rogue.send({ViewerToHost::FileEnd{3}});
    rogue.send({ViewerToHost::Ping{7}});
    rogue.expect<HostToViewer::Pong>();
    host->set_control_allowed(false);
    go_on.put(true);
    EXPECT_EQ(verdict(rogue), fmt::format("refused 3 {}", no_control));
    EXPECT_EQ(names_in(incoming.text()), Names{"b"});
}

// Each file of one name costs the search about what the first did, and nothing in the folder is replaced on the way.
TEST_F(Transfer, ManyFilesOfOneNameEachCostAboutWhatTheFirstDid) {
    constexpr std::uint32_t block = 100, blocks = 3;
    put_file(incoming, "a (150)", bytes_of("there before"));
    start_host();
    ScriptedViewer sender(*this);
    sender.open();
    std::vector<std::uint64_t> lookups;
    for (std::uint32_t id = 1; lookups.size() < blocks;) {
        // Taken between two files, where the next one would go.
        if (lookups.size() == 2)
            put_file(incoming, "a (201)", bytes_of("taken meanwhile"));
        auto before = files::detail::name_lookups();
        for (std::uint32_t index = 0; index < block; ++index, ++id) {
            sender.send({ViewerToHost::FileOffer{id, "a", 0, index, block}});
            sender.send({ViewerToHost::FileEnd{id}});
        }
        for (std::uint32_t saved = 0; saved < block; ++saved)
            ASSERT_TRUE(verdict(sender).starts_with("saved"));
        lookups.push_back(files::detail::name_lookups() - before);
    }
    EXPECT_LT(lookups.back(), lookups.front() * 3 / 2) << fmt::format("{}", fmt::join(lookups, " "));
    EXPECT_EQ(names_in(incoming.text()).size(), blocks * block + 2);
    EXPECT_EQ(text_of(content_of(incoming.text("a (150)"))), "there before");
    EXPECT_EQ(text_of(content_of(incoming.text("a (201)"))), "taken meanwhile");
}

} // namespace
} // namespace qn::test
