#include "base/src/blocking.h"
#include "base/src/channel.h"
#include "base/src/utility.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

Task<> hold_until_aborted(Sender<int> held, Event& started) {
    started.set();
    Event never;
    co_await timeout(1h, any_ready(never));
    held.post(1);
}

TEST(Task, AbortReleasesWhatNestedFramesOwn) {
    auto [tx, rx] = make_channel<int>();
    Event started;
    auto task = spawn(hold_until_aborted(std::move(tx), started));
    block_on(any_ready(started));
    task.abort();
    EXPECT_EQ(rx.blocking_recv(), std::nullopt);
    task.abort();
}

TEST(Task, TasksThatNeverHaveToWaitStillYieldAndCanBeAborted) {
    auto spin = [](Sender<int>) -> Task<> {
        for (;;)
            co_await sleep_for(0s);
    };
    auto [tx, rx] = make_channel<int>();
    {
        ScopedTask first(spawn(spin(tx))), second(spawn(spin(tx)));
        spawn([](Sender<int> out) -> Task<> { co_await out.send(7); }(std::move(tx)));
        EXPECT_EQ(rx.blocking_recv(), 7);
    }
    EXPECT_EQ(rx.blocking_recv(), std::nullopt);
}

TEST(Task, AFailureEndsOnlyItsOwnTask) {
    LogCapture log;
    auto wait_on_a_worker = []() -> Task<> { co_return block_on(sleep_for(1ms)); };
    for (int i = 0; i < 3; ++i) {
        spawn(wait_on_a_worker());
        EXPECT_TRUE(log.wait_for("unexpected failure").contains("cannot be made from a callback"));
    }
    EXPECT_THROW(block_on(wait_on_a_worker()), std::logic_error);
}

TEST(Task, OneThatIsWokenHereMovesBackToTheWorkers) {
    auto [tx, rx] = make_channel<int>();
    auto threads = make_channel<std::thread::id>();
    spawn([](Receiver<int> in, Sender<std::thread::id> out) -> Task<> {
        // Called through a pointer, or the compiler would ask for the thread's id only once.
        auto* volatile current_thread = &std::this_thread::get_id;
        while (co_await in.recv())
            out.post(current_thread());
    }(std::move(rx), std::move(threads.tx)));

    constexpr int burst = 100;
    EXPECT_TRUE(eventually([&] {
        run_woken_here([&] {
            for (int i = 0; i < burst; ++i)
                tx.post(i);
        });
        int here = 0;
        for (int i = 0; i < burst; ++i)
            here += threads.rx.blocking_recv() == std::this_thread::get_id();
        return here > 0 && here < burst;
    }));
}

TEST(Timeout, TheEarlierOfNestedLimitsWinsAndNothingIsLost) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(block_on(timeout(5ms, timeout(1h, rx.recv()))), std::nullopt);
    auto inner = block_on(timeout(1h, timeout(5ms, rx.recv())));
    EXPECT_TRUE(inner && !*inner);
    tx.post(3);
    EXPECT_EQ(block_on(timeout(0s, rx.recv())), 3);
}

TEST(Timeout, FollowsAMovedClock) {
    auto [tx, rx] = make_channel<int>();
    spawn([](Sender<int>, Deadline deadline) -> Task<> { co_await any_ready(deadline); }(std::move(tx),
                                                                                         Deadline::after(1h)));
    EXPECT_EQ(rx.blocking_recv(20ms), std::nullopt);
    EXPECT_FALSE(rx.closed());
    Clock::advance(1h);
    EXPECT_TRUE(eventually([&] { return rx.closed(); }));
}

TEST(Channel, OffersStopAtTheBoundAndPostsDoNot) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_TRUE(tx.offer(1) && tx.offer(2) && !tx.offer(3) && tx.post(4));
    EXPECT_FALSE(block_on(timeout(5ms, tx.send(5))));
    tx = {};
    for (int expected : {1, 2, 4})
        EXPECT_EQ(rx.try_recv(), expected);
    EXPECT_TRUE(rx.closed());
}

TEST(Channel, AMeasuredBoundCountsWhatTheItemsHoldAndLetsOnePast) {
    auto [tx, rx] = make_channel<std::string>(10, [](const std::string& text) { return text.size(); });
    std::string kept = "kept";
    EXPECT_TRUE(tx.offer("12345678") && tx.offer("123") && !tx.try_send(kept));
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(rx.try_recv(), "12345678");
    EXPECT_TRUE(tx.try_send(kept) && tx.offer("abc") && !tx.offer("x") && !tx.closed());
    rx = {};
    EXPECT_TRUE(tx.closed());
}

TEST(Channel, AMeasuredBoundCanAlsoCountItems) {
    auto [tx, rx] = make_channel<std::string>(10, [](const std::string& text) { return text.size(); }, 2);
    EXPECT_TRUE(tx.offer("") && tx.offer("") && !tx.offer(""));
    EXPECT_TRUE(rx.try_recv() && tx.offer("12345678901") && !tx.offer(""));
}

TEST(Channel, DroppingTheReceiverFailsAWaitingSend) {
    auto [tx, rx] = make_channel<int>(1);
    tx.post(1);
    std::jthread sender([&] { EXPECT_FALSE(tx.blocking_send(2)); });
    rx = {};
}

TEST(Channel, TasksAndThreadsKeepTheirOrderThroughOneSlot) {
    constexpr int count = 2000;
    using Item = std::pair<int, int>;
    auto [tx, rx] = make_channel<Item>(1);
    for (int source : {0, 1})
        spawn([](Sender<Item> out, int id) -> Task<> {
            for (int i = 0; i < count; ++i)
                co_await out.send({id, i});
        }(tx, source));
    std::jthread thread([out = std::move(tx)]() mutable {
        for (int i = 0; i < count; ++i)
            out.blocking_send({2, i});
        out = {};
    });
    std::array<int, 3> next{};
    while (auto item = rx.blocking_recv())
        EXPECT_EQ(item->second, next.at(item->first)++);
    EXPECT_EQ(next, (std::array{count, count, count}));
}

TEST(BlockingPool, RunsJobsSideBySideAndPassesOnTheirOutcome) {
    Inbox<int> first, second;
    spawn_blocking([&] { second.put(first.take() + 1); });
    EXPECT_EQ(block_on(run_blocking([&] { return first.put(1), second.take(); })), 2);
    EXPECT_THROW(block_on(run_blocking([] { throw std::range_error(""); })), std::range_error);
}

} // namespace
} // namespace qn::test
