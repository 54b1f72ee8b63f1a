// A host that reads nothing: what the app gives the viewer to send waits within a bound in bytes, not only in messages.
#include <iostream>

#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

// One text waits in the queue, one in the writer and one in the stream, and the host's side lives in the same process
// with its receive windows full.
constexpr std::size_t growth_bound = 96 * MiB;

TEST(SilentHost, HoldsFewOfTheAppsLargeMessages) {
    Scene scene;
    ScriptedHost peer(scene);
    peer.open();
    peer.expect<ViewerToHost::Ping>();
    auto before = allocated_bytes().value();
    for (int text = 0; text < 32; ++text)
        EXPECT_TRUE(scene.viewer->send_clipboard(std::string(15 * MiB, 't')));
    auto growth = std::max(allocated_bytes().value(), before) - before;
    EXPECT_LT(growth, growth_bound) << growth / MiB << " MiB";
    std::cout << "32 texts of 15 MiB grew the process by " << growth / MiB << " MiB\n";

    peer.send({HostToViewer::Clipboard{"still here"}});
    EXPECT_EQ(scene.viewer_app->clipboard.take(), "still here");
}

// As one that finds no session, a browse that finds the queue full is answered at once: the host would never answer it.
TEST(SilentHost, HasABrowseThatFindsNoRoomAnsweredAtOnce) {
    Scene scene;
    ScriptedHost peer(scene);
    peer.open();
    peer.send({HostToViewer::ShareName{"share"}});
    ASSERT_TRUE(eventually([&] { return scene.viewer->can_browse(); }));
    // The writer takes a text or two, until the host's windows are full, and the next one fills the queue.
    std::uint32_t last_req = 0;
    for (int text = 0; text < 8 && scene.viewer_app->listings.empty(); ++text) {
        EXPECT_TRUE(scene.viewer->send_clipboard(std::string(15 * MiB, 't')));
        last_req = scene.viewer->browse("dir");
    }
    auto answer = scene.viewer_app->listings.take();
    EXPECT_EQ(answer.error,
              Text("Hay demasiado pendiente de enviar al otro equipo; vuelve a intentarlo en un momento"));
    EXPECT_EQ(answer.path, "dir");
    EXPECT_TRUE(answer.entries.empty());
    EXPECT_LE(answer.req, last_req);
}

} // namespace
} // namespace qn::test
