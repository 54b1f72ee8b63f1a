#include "client/src/win/plain/worker_slot.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using win::WorkerSlot;

void wait_for_signal(const std::atomic<bool>& stop) {
    EXPECT_TRUE(eventually([&] { return stop.load(); }));
}

TEST(WorkerSlot, RacingStartsAndStopsNeverRunTwoThreadsAndLeaveNone) {
    std::atomic<int> running = 0;
    auto held = std::make_shared<int>();
    WorkerSlot slot;
    auto restart = [&] {
        for (int round = 0; round < 20; ++round) {
            must(slot.start([&running, held](const auto& stop) {
                EXPECT_EQ(++running, 1);
                wait_for_signal(stop);
                --running;
            }));
            if (round % 3 == 1)
                slot.stop();
        }
        slot.stop();
    };
    {
        std::jthread first(restart), second(restart), third(restart);
    }
    EXPECT_EQ(held.use_count(), 1);
}

TEST(WorkerSlot, ItsOwnThreadCanStopItWhileAnotherWaitsForThatThread) {
    bool ended = false;
    WorkerSlot slot;
    must(slot.start([&](const auto& stop) {
        wait_for_signal(stop);
        slot.stop();
        ended = true;
    }));
    slot.stop();
    EXPECT_TRUE(ended);
}

TEST(WorkerSlot, WorkStartedFromItsOwnThreadBeginsAfterThatThreadEnded) {
    Inbox<std::string> events;
    WorkerSlot slot;
    must(slot.start([&](const auto& stop) {
        must(slot.start([&](const auto&) { events.put("second begins"); }));
        EXPECT_TRUE(stop);
        slot.stop();
        events.put("first ends");
    }));
    EXPECT_EQ(events.take(), "first ends");
    EXPECT_EQ(events.take(), "second begins");
}

TEST(WorkerSlot, ItsOwnThreadCanDestroyIt) {
    Inbox<std::unique_ptr<WorkerSlot>> handed_over;
    Inbox<bool> signalled;
    auto slot = std::make_unique<WorkerSlot>();
    must(slot->start([&](const auto& stop) {
        handed_over.take();
        signalled.put(stop);
    }));
    handed_over.put(std::move(slot));
    EXPECT_TRUE(signalled.take());
}

} // namespace
} // namespace qn::test
