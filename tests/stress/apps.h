// The delegates of the stress program. Every callback gives the world a chance to react.
#pragma once

#include "tests/stress/world.h"

namespace qn::test {

class App {
public:
    App(World& world, std::uint32_t index) : world_(world), index_(index) { ++world_.delegates; }
    App(const App&) = delete;
    ~App() { --world_.delegates; }

protected:
    using Text = std::optional<std::string>;
    using Names = std::vector<std::string>;

    void count(std::atomic<std::uint64_t>& counter, std::uint64_t amount = 1) {
        counter += amount;
        world_.react();
    }

    /// `answer`, and now and then a refusal.
    template <class T>
    T mostly(T answer) {
        world_.react();
        return one_in(10) ? T() : answer;
    }

    World& world_;
    std::uint32_t index_;
};

struct HostApp final : App, api::HostDelegate {
    using App::App;

    void on_registered(std::string) override { world_.react(); }
    void on_incoming(std::string session_id, std::string, bool) override { world_.answer(index_, session_id); }
    void on_viewer_connected(std::string, bool, std::string, std::vector<api::VideoCodec>) override { world_.react(); }
    void on_viewer_disconnected(std::string, std::string) override { world_.react(); }
    void on_keyframe_requested() override { world_.react(); }
    void on_error(std::string) override { world_.react(); }
    void on_disconnected(std::string) override { world_.react(); }
    void on_input(api::InputEvent) override { world_.react(); }
    void on_clipboard(std::string) override { world_.react(); }
    void on_select_display(std::uint32_t) override { world_.react(); }
    bool can_change_resolution() override { return mostly(true); }
    void on_set_resolution(std::uint32_t, std::uint32_t) override { world_.react(); }
    Text incoming_files_folder() override { return mostly<Text>(world_.received.text()); }
    void on_files_received(std::string, Names names) override { count(world_.tally.uploads, names.size()); }
    Text shared_files_root() override { return mostly<Text>(world_.shared.text()); }
    void on_files_downloaded(Names names) override { count(world_.tally.downloads, names.size()); }
    bool audio_allowed() override { return mostly(true); }
    void on_audio_sending(bool sending) override { count(world_.tally.sounds, sending); }
};

struct ViewerApp final : App, api::ViewerDelegate {
    using App::App;
    using Index = std::uint32_t;
    using Size = std::uint64_t;

    void on_status(std::string) override { world_.react(); }
    void on_connected(bool direct, std::string) override { count(direct ? world_.tally.direct : world_.tally.relayed); }
    void on_frame(api::VideoFrame) override { count(world_.tally.frames); }
    void on_rtt(double) override { world_.react(); }
    void on_displays(std::vector<api::DisplayInfo>, std::uint32_t) override { world_.react(); }
    void on_control_allowed(bool) override { world_.react(); }
    void on_clipboard(std::string) override { world_.react(); }
    void on_files_progress(std::string, Index, Index, Size, Size) override { world_.react(); }
    void on_files_finished(Index, Index, Text) override { world_.react(); }
    void on_dir_listing(std::uint32_t, std::string, std::vector<api::RemoteEntry>, Text) override { world_.react(); }
    void on_download_progress(std::string, Index, Index, Size, Size) override { world_.react(); }
    void on_download_finished(Index, Index, std::string, Text) override { world_.react(); }
    void on_audio(bool, Text) override { world_.react(); }

    void on_closed(std::string) override {
        world_.busy[index_] = false;
        world_.react();
    }
};

} // namespace qn::test
