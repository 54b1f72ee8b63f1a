// The plain C example again, in C++17 over the installed binding: a host and a viewer in one process.
//   session_app SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER
// It prints the viewer's session key and reads a session token. Then each key that the viewer presses is answered with
// a frame, and each frame with a key. A further line ends the session; the end of the input exits in the middle of it.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include <qn_client.hpp>

namespace {

using namespace qn_client;

void say(const std::string& topic, const std::string& text) {
    std::printf("%s %s\n", topic.c_str(), text.c_str());
    std::fflush(stdout);
}

// The delegates must not own the objects, and a callback may come after `main` has dropped them.
std::mutex objects_mutex;
std::optional<Host> the_host;
std::optional<Viewer> the_viewer;

template <class Object, class Use>
void with(std::optional<Object>& object, Use use) {
    std::lock_guard<std::mutex> lock(objects_mutex);
    if (object)
        use(*object);
}

void press_key() {
    with(the_viewer, [](const Viewer& viewer) { viewer.send_input({InputEvent::Key{4, true}}); });
}

struct HostApp : HostDelegate {
    void on_incoming(std::string session_id, std::string, bool) override {
        with(the_host, [&](const Host& host) { host.accept(session_id); });
    }

    void on_viewer_connected(std::string, bool, std::string security_code, std::vector<VideoCodec>) override {
        say("host-code", security_code);
    }

    void on_viewer_disconnected(std::string, std::string reason) override { say("left", reason); }

    void on_input(InputEvent) override {
        VideoFrame frame{0, true, VideoCodec::H264, 1920, 1080, {}, {'p', 'i', 'c', 't', 'u', 'r', 'e'}, 0};
        with(the_host, [&](const Host& host) { host.send_frame(frame); });
    }

    std::optional<std::string> incoming_files_folder() override { return std::nullopt; }
};

struct ViewerApp : ViewerDelegate {
    void on_connected(bool, std::string security_code) override {
        say("viewer-code", security_code);
        press_key();
    }

    void on_frame(VideoFrame frame) override {
        if (++frames == 100)
            say("hundredth-frame", std::string(frame.data.begin(), frame.data.end()));
        press_key();
    }

    std::atomic<int> frames{0};
};

Bytes from_hex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: session_app SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER\n", stderr);
        return 2;
    }
    ServerInfo server{argv[1], static_cast<std::uint16_t>(std::stoul(argv[2])), argv[3]};
    try {
        the_host.emplace(std::make_shared<HostApp>());
        the_viewer.emplace(std::make_shared<ViewerApp>());
        auto identity = generate_identity_key();
        the_host->start(server, argv[4], identity.secret, {from_hex(argv[5])}, argv[6]);

        std::string line;
        std::string key;
        for (auto byte : the_viewer->new_session_key()) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            key += digits;
        }
        say("key", key);
        if (std::getline(std::cin, line))
            the_viewer->connect(server, line, identity.public_);
        while (std::getline(std::cin, line))
            the_viewer->close();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::lock_guard<std::mutex> lock(objects_mutex);
    the_viewer.reset();
    the_host.reset();
}
