// A viewer that reads nothing: what the host's app gives it waits within a bound in bytes, not only in messages.
#include <iostream>

#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

// One text waits in the app's queue, one in the writer's queue, one in the writer with its sealed copy and one in the
// stream, and the viewer's side lives in the same process with its receive windows full.
constexpr std::size_t growth_bound = 100 * MiB;

TEST(SilentViewer, HoldsFewOfTheAppsLargeMessages) {
    Scene scene;
    ScriptedViewer peer(scene);
    peer.open();
    peer.expect<HostToViewer::ControlAllowed>();
    auto before = allocated_bytes().value();
    for (int text = 0; text < 32; ++text)
        EXPECT_TRUE(scene.host->send_clipboard(std::string(15 * MiB, 't')));
    auto growth = std::max(allocated_bytes().value(), before) - before;
    EXPECT_LT(growth, growth_bound) << growth / MiB << " MiB";
    std::cout << "32 texts of 15 MiB grew the process by " << growth / MiB << " MiB\n";

    peer.send({ViewerToHost::Clipboard{"still here"}});
    EXPECT_EQ(scene.host_app->clipboard.take(), "still here");
}

} // namespace
} // namespace qn::test
