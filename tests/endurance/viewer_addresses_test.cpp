// A viewer whose request lists far more addresses than a real one: the host dials few of them, and each once.
#include "tests/endurance/dialling.h"
#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

constexpr std::size_t MiB = 1 << 20;

// Besides the attempts, the scripted viewer holds a connection to the server and one to the host, and the host its
// side of that one: some 1 MiB in all.
constexpr std::size_t dialling_growth_bound = 4 * MiB;

struct ViewerAddresses : testing::TestWithParam<Addresses>, Scene {
    ViewerAddresses() { start_host(); }

    Sink sink;
};

// The host's attempts last until its punch window is over. The first one sends its Initial again a probe time-out
// after its start, by when the host has started every attempt that it makes.
TEST_P(ViewerAddresses, AreDialledOnceEachAndOnlyTheFirstFew) {
    auto addresses = GetParam();
    auto listed = addresses.listed(sink.address());
    auto before = allocated_bytes().value();
    auto peak = peak_allocated_during([&] {
        ScriptedViewer peer(*this, listed);
        ASSERT_TRUE(eventually([&] { return sink.has_heard_again(); }));
    });
    expect_few_dialled(addresses, std::max(peak, before) - before, dialling_growth_bound, sink);
}

INSTANTIATE_TEST_SUITE_P(Lists, ViewerAddresses,
                         testing::Values(Addresses{"one_repeated", one_repeated},
                                         Addresses{"all_distinct", all_distinct}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qn::test
