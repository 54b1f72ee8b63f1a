// Several threads call random exports on live hosts and viewers, round after round. The sanitizers, a watchdog and
// the end of each round judge the outcome. The seed fixes what each thread draws, but not how the threads interleave.
//   stress_tests [SECONDS [SEED]]
#include <random>

#include "tests/stress/world.h"

namespace qn::test {
namespace {

constexpr int caller_count = 4;

void play_round(Tally& tally) {
    World world(tally);
    auto end = Deadline::after(100ms + below(3000) * 1ms);
    std::array<std::jthread, caller_count> callers;
    for (auto& caller : callers)
        caller = std::jthread([&] {
            while (!end.passed()) {
                world.act();
                std::this_thread::sleep_for(below(2000) * 1us);
            }
        });
}

void run(std::chrono::seconds duration, std::uint32_t seed) {
    fmt::println("stress: {} s with seed {}", duration.count(), seed);
    std::fflush(stdout);
    seed_dice(seed);
    EnvironmentVariable no_capture("QN_APP_AUDIO", "1"), no_playback("QN_NULL_AUDIO", "1");
    std::jthread watchdog([](std::stop_token stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(100ms))
            check_for_hangs();
    });

    // A slow machine gets longer, since a run without a session has shown nothing.
    Tally tally{};
    auto end = Deadline::after(duration);
    while (!end.passed() || tally.frames == 0) {
        if (Clock::now() > end.time + 4 * patience)
            give_up("no frame ever came through");
        play_round(tally);
    }
    fmt::println("stress: {} calls, {} direct and {} relayed sessions, {} frames, {} files sent, {} downloaded, "
                 "sound {} times",
                 tally.calls.load(), tally.direct.load(), tally.relayed.load(), tally.frames.load(),
                 tally.uploads.load(), tally.downloads.load(), tally.sounds.load());
}

} // namespace
} // namespace qn::test

int main(int argc, char** argv) {
    qn::test::run(std::chrono::seconds(argc > 1 ? std::stoi(argv[1]) : 60),
                  argc > 2 ? std::stoul(argv[2]) : std::random_device()());
}
