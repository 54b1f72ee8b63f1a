// A host in a console. It needs no sound card: it makes up its sound.
//   qn_host_app SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER INCOMING_FOLDER SHARED_FOLDER
// Commands: accept SESSION, reject SESSION, clipboard TEXT. Sound needs QN_APP_AUDIO in the environment.
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "host_desktop.h"

namespace {

using namespace qn_client;
using namespace std::chrono_literals;
using example::HostDesktop;
using example::say;

/// The library calls this on its own threads. It must not own the `Host`, or the two keep each other alive.
struct Delegate : HostDelegate {
    Delegate(std::string incoming, std::string shared) : incoming_folder(incoming), shared_folder(shared) {}

    void on_registered(std::string remote_id) override { say("registered", remote_id); }
    void on_incoming(std::string session_id, std::string user, bool) override { say("incoming", session_id, user); }
    void on_error(std::string message) override { say("error", message); }
    void on_disconnected(std::string reason) override { say("offline", reason); }
    void on_clipboard(std::string text) override { say("clipboard", text); }

    void on_viewer_connected(std::string, bool direct, std::string security_code, std::vector<VideoCodec>) override {
        say("connected", direct ? "direct" : "relayed", security_code);
        with_desktop(&HostDesktop::viewer_came);
    }

    void on_viewer_disconnected(std::string, std::string reason) override {
        with_desktop(&HostDesktop::viewer_left);
        say("left", reason);
    }

    void on_keyframe_requested() override { with_desktop(&HostDesktop::request_keyframe); }
    void on_input(InputEvent event) override { with_desktop(&HostDesktop::apply, event); }
    bool can_change_resolution() override { return HostDesktop::has_resolutions; }

    void on_set_resolution(std::uint32_t width, std::uint32_t height) override {
        with_desktop(&HostDesktop::set_resolution, width, height);
    }

    std::optional<std::string> incoming_files_folder() override { return incoming_folder; }
    std::optional<std::string> shared_files_root() override { return shared_folder; }
    void on_files_received(std::string, std::vector<std::string> names) override { say("received", names.size()); }
    void on_files_downloaded(std::vector<std::string> names) override { say("downloaded", names.size()); }

    bool audio_allowed() override { return true; }
    void on_audio_sending(bool sending) override { say("sound", sending ? "on" : "off"); }

    template <class Method, class... Arguments>
    void with_desktop(Method method, const Arguments&... arguments) {
        if (auto alive = desktop.lock())
            std::invoke(method, alive, arguments...);
    }

    const std::string incoming_folder, shared_folder;
    std::weak_ptr<HostDesktop> desktop; ///< set before the host starts
};

/// The library drops the samples while nobody listens.
void send_tone(std::stop_token stop, Host host) {
    constexpr std::uint32_t sample_rate = 48'000;
    std::vector<float> samples(sample_rate / 50);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2F * std::sin(2 * std::numbers::pi_v<float> * 500 * i / sample_rate);
    for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested();
         std::this_thread::sleep_until(next += 20ms))
        host.push_audio(samples, sample_rate, 1);
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 9)
        throw std::invalid_argument(
            "usage: qn_host_app SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER INCOMING_FOLDER SHARED_FOLDER");
    ServerInfo server{argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3]};

    // A real app makes its identity once, keeps the secret, and registers the public half with the service's API.
    auto identity = generate_identity_key();
    say("identity", example::to_hex(identity.public_));

    auto delegate = std::make_shared<Delegate>(argv[7], argv[8]);
    Host host(delegate);
    auto desktop = HostDesktop::create(host);
    delegate->desktop = desktop;
    host.start(server, argv[4], identity.secret, {example::from_hex(argv[5])}, argv[6]);

    std::jthread sound(send_tone, host);
    example::read_commands([&](const std::string& command, const std::string& rest) {
        if (command == "accept")
            host.accept(rest);
        else if (command == "reject")
            host.reject(rest, "Ahora no");
        else if (command == "clipboard")
            host.send_clipboard(rest);
    });
} catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
}
