// The transport keeps real time, so these outages are sat out, side by side.
#include "testkit/src/simulated_link.h"
#include "tests/support/session/scene.h"

namespace qn::test {
namespace {

struct LinkedScene {
    LinkedScene() {
        scene.server.route_through(link);
        scene.establish();
    }

    void send_both_ways(const std::string& text) {
        scene.host->send_clipboard(text);
        scene.viewer->send_clipboard(text);
    }

    void expect_both_ways(const std::string& text) {
        EXPECT_TRUE(scene.viewer_app->clipboard.take() == text);
        EXPECT_TRUE(scene.host_app->clipboard.take() == text);
    }

    testkit::SimulatedLink link{{.delay = 2ms}};
    Scene scene;
};

TEST(Outage, FiveSecondsAreSurvivedAndALongerOneEndsBothSides) {
    LinkedScene brief, lasting;
    // Enough to fill the congestion window, as a moving picture does. Then only probes can find the path again.
    const std::string during(200'000, 'x');
    auto start = Clock::now();
    for (auto* one : {&brief, &lasting}) {
        one->send_both_ways("before");
        one->expect_both_ways("before");
        one->link.set_down(true);
        one->send_both_ways(during);
    }

    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(brief.scene.viewer_app->clipboard.empty());
    brief.link.set_down(false);
    brief.expect_both_ways(during);
    EXPECT_LT(Clock::now() - start, 8s);

    EXPECT_EQ(lasting.scene.viewer_app->closed.take(), "conexión perdida: el otro equipo no responde");
    EXPECT_GE(Clock::now() - start, 10s);
    EXPECT_TRUE(lasting.scene.viewer->connection_lost());
    EXPECT_EQ(lasting.scene.host_app->ended.take().reason, "read message length: connection lost: timed out");
    EXPECT_GE(Clock::now() - start, 20s);
    EXPECT_FALSE(lasting.scene.host->has_viewer());

    brief.send_both_ways("after");
    brief.expect_both_ways("after");
    EXPECT_TRUE(brief.scene.viewer_app->closed.empty() && brief.scene.host_app->ended.empty());
}

} // namespace
} // namespace qn::test
