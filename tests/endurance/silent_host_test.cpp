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

} // namespace
} // namespace qn::test
