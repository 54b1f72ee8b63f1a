/*
 * Drives a real host and viewer through a session. `start_host` registers the host, `request` has
 * the viewer connect with a fresh token, and `accept` answers for the host's app; `establish` does
 * all three and then clears away the opening events. What goes wrong on the way throws or fails an
 * expectation.
 */
#include "tests/support/session/scene.h"

namespace qn::test {

namespace {

void require(const CoreResult<>& result) {
    if (!result)
        throw std::runtime_error(result.error().message);
}

} // namespace

// Leaves `started_` alone, so a test can look at a refusal; a later start_host would start the
// host again.
CoreResult<> Scene::try_start_host() {
    return host->start(server.info(), remote_id, identity.secret, {issuer.public_key()}, issuer.name);
}

// The flag is set before the attempt, so a failed start is not repeated.
void Scene::start_host() {
    if (!std::exchange(started_, true))
        require(try_start_host());
}

std::string Scene::token_for(Bytes viewer_key, std::string_view changes) {
    return issuer.issue({fmt::format("session-{}", ++sessions_), remote_id, std::move(viewer_key)}, changes);
}

void Scene::request(std::string_view changes) {
    require(viewer->connect(server.info(), token_for(viewer->new_session_key(), changes), identity.public_key));
}

std::string Scene::accept() {
    auto session_id = host_app->incoming.take().session_id;
    host->accept(session_id);
    return session_id;
}

void Scene::establish(Route route) {
    start_host();
    // Set before the request, as the route is chosen while connecting.
    viewer->set_force_relay(route == Route::Relay);
    request();
    accept();
    auto at_viewer = viewer_app->connected.take();
    auto at_host = host_app->connected.take();
    EXPECT_EQ(at_host.security_code, at_viewer.security_code);
    EXPECT_EQ(at_host.direct, route == Route::Direct);
    EXPECT_EQ(at_viewer.direct, route == Route::Direct);
    // Every session opens with these two events. Taking them leaves the inboxes to what the test
    // itself causes.
    host_app->keyframe_requests.take();
    viewer_app->control.take();

    // The first round trip is answered after the check. Moving the clock spares the second's wait for it.
    auto before = viewer_app->round_trips.size();
    Clock::advance(1s);
    if (!eventually([&] { return viewer_app->round_trips.size() > before; }))
        throw std::runtime_error("no round trip");
}

void Scene::end_host() {
    // Host and its tasks share the delegate, so a count of 1, the scene's own reference, shows
    // that they are gone.
    host.reset();
    EXPECT_TRUE(eventually([this] { return host_app.use_count() == 1; }));
}

} // namespace qn::test
