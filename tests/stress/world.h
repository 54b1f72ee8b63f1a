// One round of the stress program: a server, a few hosts and viewers behind the C interface, and random calls on them.
// Any thread may act, and the delegates act too, from inside their callbacks.
#pragma once

#include <atomic>

#include <qn_client.hpp>

#include "testkit/src/local_server.h"
#include "testkit/src/token_issuer.h"
#include "tests/support/helpers.h"

namespace qn::test {

namespace api = qn_client;

/// Each thread draws from a sequence of its own, which follows from the seed and from the order of first use.
void seed_dice(std::uint32_t seed);
std::uint32_t below(std::uint32_t limit);

inline bool one_in(std::uint32_t times) {
    return below(times) == 0;
}

/// Ends the program with a message.
[[noreturn]] void give_up(std::string_view why);

/// Gives up when a call has been under way for longer than the tests' patience.
void check_for_hangs();

/// What came through, to show that the calls met live sessions.
struct Tally {
    std::atomic<std::uint64_t> calls, direct, relayed, frames, uploads, downloads, sounds;
};

/// Where the app keeps its reference to one object. Each call works on a clone, so a free may overtake it.
template <class Object>
using Slot = Locked<std::optional<Object>>;

class World {
public:
    static constexpr std::uint32_t host_count = 3, viewer_count = 4;

    explicit World(Tally& counts);
    World(const World&) = delete;

    /// Frees whatever is there, in whatever state, and gives up unless the library then lets go of every delegate.
    ~World();

    /// One random call.
    void act();

    /// What an app might do inside any callback: mostly nothing, or else call back, dawdle or fail.
    void react();

    /// Accepts, mostly.
    void answer(std::uint32_t host, const std::string& session_id);

    Tally& tally;
    TempFolder shared, received;
    std::atomic<int> delegates = 0;
    std::array<std::atomic<bool>, host_count> registered{};
    std::array<std::atomic<bool>, viewer_count> busy{};

private:
    void act_on_host(std::uint32_t index);
    void act_on_viewer(std::uint32_t index);
    void act_alone();
    void start(const api::Host& host, std::uint32_t index);
    void connect(const api::Viewer& viewer, std::uint32_t index);
    api::ServerInfo server_info() const;

    testkit::LocalServer server_;
    testkit::TokenIssuer issuer_;
    api::IdentityKey identity_ = api::generate_identity_key();
    std::array<Slot<api::Host>, host_count> hosts_;
    std::array<Slot<api::Viewer>, viewer_count> viewers_;
    std::atomic<int> sessions_ = 0;
    std::atomic<bool> ending_ = false;
};

} // namespace qn::test
