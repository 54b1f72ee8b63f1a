// A host whose listings, or whose list of addresses, are far longer than a real one's: the viewer keeps to its
// bounds, and the session goes on.
#include <iostream>

#include "tests/endurance/dialling.h"
#include "tests/endurance/usage.h"
#include "tests/support/session/scripted_peer.h"

namespace qn::test {
namespace {

constexpr std::size_t KiB = 1 << 10, MiB = 1 << 20;

// The viewer keeps some 4 MiB of listed sizes; the host's side, and what it has sent and not yet seen acknowledged,
// live in the same process. Under Wine, where the figure is the commit charge, 19 listings grew it by 6.1 MiB.
constexpr std::size_t listing_growth_bound = 12 * MiB;

// Besides the attempts, the scripted host and the viewer each hold a connection to the server and a relay stream:
// some 2 MiB in all.
constexpr std::size_t dialling_growth_bound = 6 * MiB;

struct Listings {
    const char* name;
    std::size_t count, path_bytes, names;
};

void PrintTo(const Listings& listings, std::ostream* out) {
    *out << listings.name;
}

// Sizes of 9 bytes on the wire let a listing of short names decode within its bound in memory. So 400,000 names take
// 11 MB, within a frame's 16 MiB.
HostToViewer listing(std::size_t index, const Listings& listings) {
    constexpr std::uint64_t large = 1ULL << 62;
    HostToViewer::DirListing listing{static_cast<std::uint32_t>(index),
                                     fmt::format("{}{}", index, std::string(listings.path_bytes, 'p'))};
    for (std::size_t name = 0; name < listings.names; ++name)
        listing.entries.push_back({fmt::format("{:08}", name), false, large, large});
    return {std::move(listing)};
}

struct ListingHost : Scene {
    ListingHost() { peer.open(); }

    // What the session knows goes with it, a little after its viewer. Freed during the next test, it would make that
    // one's figure short.
    ~ListingHost() {
        viewer.reset();
        EXPECT_TRUE(eventually([this] { return viewer_app.use_count() == 1; }));
    }

    ScriptedHost peer{*this};
};

struct HostListings : testing::TestWithParam<Listings>, ListingHost {};

TEST_P(HostListings, HoldTheViewerToItsBoundAndTheSessionGoesOn) {
    auto listings = GetParam();
    auto before = allocated_bytes().value();
    for (std::size_t index = 0; index < listings.count; ++index) {
        peer.send(listing(index, listings));
        viewer_app->listings.take();
    }
    peer.send({HostToViewer::Clipboard{"after the listings"}});
    EXPECT_EQ(viewer_app->clipboard.take(), "after the listings");
    auto growth = std::max(allocated_bytes().value(), before) - before;
    EXPECT_LT(growth, listing_growth_bound) << growth / KiB << " KiB";
    std::cout << listings.name << ": grew by " << growth / KiB << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostListings,
                         testing::Values(Listings{"long_path", 1, 128 * KiB, 2000},
                                         Listings{"many_listings", 19, 16 * KiB, 1000},
                                         Listings{"many_names", 1, 1, 400'000}, Listings{"longest_path", 1, MiB, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostListing : testing::Test, ListingHost {};

// Each time a name comes again, the viewer joins it to the path and looks it up as it would a new one: 400,000 times
// a path of 1 MiB held its reader for 21 s. So a file listed after the bound was spent is not looked at, and a
// download of it learns its size from the host.
TEST_F(HostListing, OfOneNameRepeatedUnderALongPathStopsAtTheBound) {
    constexpr std::uint64_t large = 1ULL << 62;
    peer.send({HostToViewer::ShareName{"share"}});
    std::string path(MiB, 'p');
    HostToViewer::DirListing repeated{1, path, std::vector<RemoteEntry>(400'000, {"a", false, large, large})};
    repeated.entries.push_back({"b", false, 7, large});
    auto sent_at = std::chrono::steady_clock::now();
    peer.send({std::move(repeated)});
    viewer_app->listings.take();
    auto took = std::chrono::steady_clock::now() - sent_at;
    std::cout << "the listing reached the app in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

    TempFolder folder;
    ASSERT_TRUE(viewer->download({path + "/b"}, folder.text()));
    EXPECT_EQ(viewer_app->download_progress.take().total, 0);
}

struct HostAddresses : testing::TestWithParam<Addresses>, Scene {
    Sink sink;
    std::optional<ScriptedHost> peer;
};

// None of the addresses is the host's, so the viewer dials them until its direct window is over, and then takes the
// relay.
TEST_P(HostAddresses, AreDialledOnceEachAndOnlyTheFirstFew) {
    auto addresses = GetParam();
    auto listed = addresses.listed(sink.address());
    auto before = allocated_bytes().value();
    auto peak = peak_allocated_during([&] { peer.emplace(*this, listed); });
    peer->open();
    peer->send({HostToViewer::Clipboard{"through the relay"}});
    EXPECT_EQ(viewer_app->clipboard.take(), "through the relay");
    EXPECT_GE(sink.datagrams(), 1);
    expect_few_dialled(addresses, std::max(peak, before) - before, dialling_growth_bound, sink);
}

INSTANTIATE_TEST_SUITE_P(Lists, HostAddresses,
                         testing::Values(Addresses{"one_repeated", one_repeated},
                                         Addresses{"all_distinct", all_distinct}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qn::test
