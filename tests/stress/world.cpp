#include "tests/stress/world.h"

#include <fstream>
#include <list>
#include <random>

#include "tests/stress/apps.h"

namespace qn::test {

namespace {

constexpr auto app_fault = "the app failed on purpose";
constexpr int deepest_call = 3;
constexpr std::array file_sizes{0, 1'000, 70'000, 900'000};

struct Call {
    std::source_location where;
    Instant start;
};

constinit std::atomic<std::uint32_t> next_seed;
constinit thread_local int depth = 0;

Locked<std::list<Call>>& calls_under_way() {
    static Locked<std::list<Call>> calls;
    return calls;
}

// A call may be refused, may refuse to block a worker, and may pass on its callback's failure. Nothing else.
void watched(const std::function<void()>& call, std::source_location where = std::source_location::current()) {
    auto entry = [&](auto calls) {
        return calls->insert(calls->end(), {where, Clock::now()});
    }(calls_under_way().lock());
    ++depth;
    try {
        call();
    } catch (const api::CoreError&) {
    } catch (const api::UnexpectedFailure& failure) {
        if (std::string_view text = failure.what(); !text.contains("this call blocks") && !text.contains(app_fault))
            give_up(fmt::format("the call at line {} failed: {}", where.line(), text));
    }
    --depth;
    calls_under_way().lock()->erase(entry);
}

struct Action {
    std::uint32_t weight;
    std::function<void()> call;
    std::source_location where = std::source_location::current();
};

void do_one_of(std::initializer_list<Action> actions) {
    std::uint32_t total = 0;
    for (const auto& action : actions)
        total += action.weight;
    auto drawn = below(total);
    for (const auto& action : actions) {
        if (drawn < action.weight)
            return watched(action.call, action.where);
        drawn -= action.weight;
    }
}

/// The object in the slot, or a new one that `App` listens to.
template <class App, class Object>
Object occupant(Slot<Object>& slot, World& world, std::uint32_t index) {
    if (auto object = slot.copy())
        return *object;
    Object made(std::make_shared<App>(world, index));
    slot.exchange(made);
    return made;
}

/// One in five does not exist.
std::string any_file() {
    return std::to_string(below(file_sizes.size() + 1));
}

api::VideoFrame any_frame() {
    return {0, one_in(3), api::VideoCodec::H264, 640, 480, {{7}, {8}}, Bytes(below(one_in(20) ? 500'000 : 5'000))};
}

} // namespace

void seed_dice(std::uint32_t seed) {
    next_seed = seed;
}

std::uint32_t below(std::uint32_t limit) {
    thread_local std::mt19937 dice(next_seed++);
    return dice() % limit;
}

void give_up(std::string_view why) {
    fmt::println(stderr, "stress: {}", why);
    std::abort();
}

void check_for_hangs() {
    if (auto calls = calls_under_way().lock(); !calls->empty() && Clock::now() - calls->front().start > patience)
        give_up(fmt::format("the call at line {} hangs", calls->front().where.line()));
}

World::World(Tally& counts) : tally(counts) {
    for (int name = 0; int size : file_sizes)
        std::ofstream(shared.path() / std::to_string(name++), std::ios::binary) << text_of(noise(size));
}

World::~World() {
    ending_ = true;
    // A callback that is still acting may fill a slot again.
    bool released = eventually([&] {
        for (auto& slot : hosts_)
            watched([&] { slot.take(); });
        for (auto& slot : viewers_)
            watched([&] { slot.take(); });
        return delegates == 0;
    });
    if (!released)
        give_up(fmt::format("{} delegates are never freed: a task hangs or has leaked", delegates.load()));
}

void World::act() {
    ++tally.calls;
    do_one_of({
        {100, [&] { act_on_host(below(host_count)); }},
        {150, [&] { act_on_viewer(below(viewer_count)); }},
        {1, [&] { act_alone(); }},
    });
}

void World::react() {
    if (ending_ || depth > deepest_call)
        return;
    if (one_in(4))
        act();
    if (one_in(200))
        std::this_thread::sleep_for(below(20) * 1ms);
    if (one_in(1000))
        throw std::runtime_error(app_fault);
}

void World::answer(std::uint32_t host, const std::string& session_id) {
    react();
    if (auto object = hosts_[host].copy())
        do_one_of({{9, [&] { object->accept(session_id); }}, {1, [&] { object->reject(session_id, "no"); }}});
}

// What ends a session is rare, and what is missing is soon made, so that most calls meet a live session.
void World::act_on_host(std::uint32_t index) {
    auto host = occupant<HostApp>(hosts_[index], *this, index);
    auto recent_session = std::to_string(sessions_ - below(3));
    do_one_of({
        {registered[index] ? 1U : 500U, [&] { start(host, index); }},
        {1, [&] { host.stop(), registered[index] = false; }},
        {1, [&] { hosts_[index].take(), registered[index] = false; }},
        {1, [&] { host.disconnect_viewer("adiós"); }},
        {10, [&] { host.accept(recent_session); }},
        {2, [&] { host.reject(recent_session, "no"); }},
        {20, [&] { host.has_viewer(); }},
        {300, [&] { host.send_frame(any_frame()); }},
        {50, [&] { host.send_clipboard("del anfitrión"); }},
        {20, [&] { host.set_control_allowed(!one_in(8)); }},
        {20, [&] { host.set_displays({{1, "A", 640, 480}, {2, "B", 800, 600}}, below(3)); }},
        {20, [&] { host.set_resolutions({{640, 480}, {below(2000), 600}}); }},
        {100, [&] { host.push_audio(std::vector(below(4000), 0.25F), one_in(2) ? 48000 : below(96000), below(4)); }},
    });
}

void World::act_on_viewer(std::uint32_t index) {
    auto viewer = occupant<ViewerApp>(viewers_[index], *this, index);
    do_one_of({
        {busy[index] ? 3U : 100U, [&] { connect(viewer, index); }},
        {2, [&] { viewer.close(), busy[index] = false; }},
        {2, [&] { viewers_[index].take(), busy[index] = false; }},
        {2, [&] { viewer.new_session_key(); }},
        {10, [&] { viewer.set_force_relay(one_in(2)); }},
        {10, [&] { viewer.set_supported_codecs(std::vector(below(3), api::VideoCodec::H264)); }},
        {200, [&] { viewer.send_input({api::InputEvent::Key{4, one_in(2)}}); }},
        {50, [&] { viewer.send_clipboard("del visor"); }},
        {20, [&] { viewer.request_keyframe(); }},
        {20, [&] { viewer.select_display(below(3)); }},
        {20, [&] { viewer.set_resolution(below(20000), below(20000)); }},
        {30, [&] { viewer.set_audio(!one_in(3)); }},
        {15, [&] { viewer.send_files({shared.text(any_file()), shared.text(any_file())}); }},
        {10, [&] { viewer.cancel_files(); }},
        {20, [&] { viewer.browse(one_in(2) ? "" : any_file()); }},
        {15, [&] { viewer.download({any_file(), any_file()}, received.text()); }},
        {10, [&] { viewer.cancel_download(); }},
        {20, [&] { viewer.can_browse(), viewer.browse_root_name(), viewer.connection_lost(); }},
        {20, [&] { viewer.can_set_resolution(), viewer.remote_resolutions(); }},
        {20, [&] { viewer.can_play_audio(), viewer.audio_packets_received(); }},
    });
}

void World::act_alone() {
    do_one_of({
        {1, [&] { api::identity_public_key(api::generate_identity_key().secret), api::core_version(); }},
        {1, [&] { api::windows_displays(), api::windows_input_desktop(); }},
        // The server refuses this token, so no magic packet goes out.
        {1, [&] { api::wake(server_info(), "no card"); }},
    });
}

void World::start(const api::Host& host, std::uint32_t index) {
    registered[index] = false;
    host.start(server_info(), std::to_string(index), identity_.secret, {issuer_.public_key()}, issuer_.name);
    registered[index] = true;
}

void World::connect(const api::Viewer& viewer, std::uint32_t index) {
    busy[index] = false;
    auto host = std::to_string(index % host_count);
    viewer.connect(server_info(), issuer_.issue({std::to_string(++sessions_), host, viewer.new_session_key()}),
                   identity_.public_);
    busy[index] = true;
}

api::ServerInfo World::server_info() const {
    auto [host, port, cert_sha256] = server_.info();
    return {host, port, cert_sha256};
}

} // namespace qn::test
