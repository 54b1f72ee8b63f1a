#include "client/src/share/service.h"
#include "tests/files/messages.h"

namespace qn::test {
namespace {

using Request = share::ShareRequest;
using Sent = HostToViewer;

// The test plays the viewer.
struct ShareService : testing::Test {
    void tell(Request request) { block_on(share::dispatch_request(link, std::move(request))); }

    /// Returns once the service has dealt with the earlier requests.
    void catch_up() {
        tell({Request::Browse{}});
        next<Sent::DirListing>(main.rx);
    }

    void fetch_empty_file(std::uint32_t id, const std::string& name) {
        put_file(folder, name, {});
        tell({Request::Download{id, name}});
        next<Sent::DownloadStart>(data.rx);
        next<Sent::DownloadEnd>(data.rx);
    }

    void start_and_fill_window(std::uint32_t id) {
        put_sparse_file(folder, "big", 8 * MiB);
        tell({Request::Download{id, "big"}});
        next<Sent::DownloadStart>(data.rx);
        for (int chunk = 0; chunk < 8; ++chunk)
            next<Sent::DownloadChunk>(data.rx);
        catch_up();
        EXPECT_TRUE(data.rx.empty());
    }

    TempFolder folder;
    std::shared_ptr<HostRecorder> app = std::make_shared<HostRecorder>();
    std::shared_ptr<std::atomic<bool>> control = std::make_shared<std::atomic<bool>>(true);
    Channel<Sent> main = make_channel<Sent>(), data = make_channel<Sent>(1);
    share::ShareLink link{share::ShareSetup{8 * MiB, app, [root = folder.text()] { return root; },
                                            [allowed = control] { return allowed->load(); }, std::move(main.tx),
                                            std::move(data.tx), true, std::make_shared<Event>()}};
};

TEST_F(ShareService, SendsAFileInChunksAndRefusesWhatItCannot) {
    tell({Request::Ack{1, 0}});
    tell({Request::Cancel{1}});
    EXPECT_FALSE(link.requests);

    put_file(folder, "dir/a", noise(65537));
    put_sparse_file(folder, "huge", 8 * MiB + 1);
    tell({Request::Download{1, "dir/a"}});
    EXPECT_EQ(next<Sent::DownloadStart>(data.rx), "1 a 65537");
    EXPECT_EQ(next<Sent::DownloadChunk>(data.rx), "1 0 [65536]");
    EXPECT_EQ(next<Sent::DownloadChunk>(data.rx), "1 65536 [1]");
    EXPECT_EQ(next<Sent::DownloadEnd>(data.rx), "1");
    tell({Request::Download{2, "huge"}});
    EXPECT_EQ(next<Sent::DownloadRefused>(data.rx), "2 3 El archivo supera los 2 GB, el máximo por archivo");
    tell({Request::Download{3, "missing"}});
    EXPECT_EQ(next<Sent::DownloadRefused>(data.rx), "3 - Ya no existe o no se puede abrir");
    tell({Request::Browse{4, "dir//"}});
    EXPECT_EQ(next<Sent::DirListing>(main.rx), "4 dir// [0] La ruta no es válida");
}

TEST_F(ShareService, ACancelOrWithdrawnControlStopsADownload) {
    start_and_fill_window(1);
    tell({Request::Cancel{1}});
    tell({Request::Ack{1, 128 * KiB}});

    start_and_fill_window(2);
    tell({Request::Cancel{1}});
    *control = false;
    tell({Request::Ack{2, GiB}});
    EXPECT_EQ(next<Sent::DownloadRefused>(data.rx),
              "2 1 El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus archivos");
    link = {};
    EXPECT_EQ(left_in(data.rx), 0);
    EXPECT_TRUE(app->files_downloaded.empty());
}

TEST_F(ShareService, ReportsCompleteDownloadsAfterAPauseOrAtTheEnd) {
    fetch_empty_file(1, "a");
    tell({Request::Ack{1, 0}});
    fetch_empty_file(2, "replaced before its last acknowledgement");
    fetch_empty_file(3, "b");
    tell({Request::Ack{2, 0}});
    catch_up();
    Clock::advance(1h);
    catch_up();
    EXPECT_TRUE(app->files_downloaded.empty());
    tell({Request::Ack{3, 0}});
    EXPECT_EQ(take_in_time(app->files_downloaded), (Names{"a", "b"}));

    fetch_empty_file(4, "c");
    tell({Request::Ack{4, 0}});
    link = {};
    EXPECT_EQ(left_in(data.rx), 0);
    EXPECT_EQ(app->files_downloaded.size(), 1);
    EXPECT_EQ(app->files_downloaded.take(), Names{"c"});
}

TEST_F(ShareService, ReportsDownloadsAlongTheWayWithoutAPause) {
    auto count = share::most_unreported_downloads;
    for (std::uint32_t id = 1; id <= count + 1; ++id) {
        fetch_empty_file(id, said(id));
        tell({Request::Ack{id, 0}});
    }
    catch_up();
    ASSERT_EQ(app->files_downloaded.size(), 1);
    auto names = app->files_downloaded.take();
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(names.back(), said(count));

    link = {};
    EXPECT_EQ(left_in(data.rx), 0);
    EXPECT_EQ(app->files_downloaded.take(), Names{said(count + 1)});
}

// The writer's queue takes nothing, so the service keeps the first browse's refusal in hand.
TEST(ShareRequests, WaitWithinABoundInBytesWhileTheServiceCannotAnswer) {
    auto unanswered = make_channel<Sent>(0), data = make_channel<Sent>(1);
    share::ShareLink link{share::ShareSetup{
        8 * MiB, std::make_shared<HostRecorder>(),
        [] { return Result<std::string, TransferRefusal>(std::unexpected(TransferRefusal::Disabled)); },
        [] { return true; }, std::move(unanswered.tx), std::move(data.tx), true, std::make_shared<Event>()}};
    std::string path(15 * MiB, 'p');
    block_on(share::dispatch_request(link, {Request::Browse{1, path}}));
    block_on(share::dispatch_request(link, {Request::Browse{2, path}}));
    EXPECT_FALSE(link.requests.offer({Request::Browse{3, path}}));
    EXPECT_FALSE(link.requests.offer({Request::Ack{1, 0}}));
}

} // namespace
} // namespace qn::test
