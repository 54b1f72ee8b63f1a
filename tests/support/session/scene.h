// A host, a viewer and the local server in one process.
#pragma once

#include "client/src/host/host.h"
#include "client/src/identity.h"
#include "client/src/viewer/viewer.h"
#include "testkit/src/local_server.h"
#include "testkit/src/token_issuer.h"
#include "tests/support/helpers.h"
#include "tests/support/session/recorders.h"

namespace qn::test {

enum class Route { Direct, Relay };

struct Scene {
    static constexpr auto remote_id = "123456789";

    CoreResult<> try_start_host();

    /// Does nothing when `start_host` has run before.
    void start_host();

    /// A token for a new session id.
    std::string token_for(Bytes viewer_key, std::string_view changes = "{}");

    /// Starts the viewer's connect. `changes` spoils the token's claims.
    void request(std::string_view changes = "{}");

    /// The host's app accepts the next request. Gives its session id.
    std::string accept();

    /// Starts the host if need be, connects, and waits until both apps have heard of the session and the viewer has
    /// the whole answer to its capability check. Set the host's answers first.
    void establish(Route route = Route::Direct);

    /// Stops the host and waits until its tasks have ended, and have logged what they log as they end, which would
    /// otherwise reach the next test.
    void end_host();

    testkit::LocalServer server;
    testkit::TokenIssuer issuer;
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<HostRecorder> host_app = std::make_shared<HostRecorder>();
    std::shared_ptr<ViewerRecorder> viewer_app = std::make_shared<ViewerRecorder>();
    std::shared_ptr<Host> host = std::make_shared<Host>(host_app);
    std::shared_ptr<Viewer> viewer = std::make_shared<Viewer>(viewer_app);

private:
    bool started_ = false;
    int sessions_ = 0;
};

} // namespace qn::test
