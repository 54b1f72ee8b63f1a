// A viewer in a console. It prints a line for each frame where a real app would show it.
//   qn_viewer_app SERVER PORT FINGERPRINT HOST_KEY DOWNLOAD_FOLDER
// Commands: connect TOKEN, move X Y, press HID, release HID, clipboard TEXT, send PATH, browse [PATH], download PATH,
// sound on|off, packets, close.
#include "console.h"

namespace {

using namespace qn_client;
using example::say;

/// The library calls this on its own threads.
struct Delegate : ViewerDelegate {
    void on_status(std::string status) override { say("status", status); }
    void on_closed(std::string reason) override { say("closed", reason); }
    void on_frame(VideoFrame frame) override { example::say_frame(frame); }
    void on_rtt(double milliseconds) override { say("rtt", milliseconds); }
    void on_clipboard(std::string text) override { say("clipboard", text); }

    void on_connected(bool direct, std::string security_code) override {
        say("connected", direct ? "direct" : "relayed", security_code);
    }

    void on_files_progress(std::string, std::uint32_t, std::uint32_t, std::uint64_t sent,
                           std::uint64_t total) override {
        say("send", "progress", sent, total);
    }

    void on_files_finished(std::uint32_t, std::uint32_t, std::optional<std::string> error) override {
        say("send", error ? "failed " + *error : "done");
    }

    void on_dir_listing(std::uint32_t, std::string, std::vector<RemoteEntry> entries,
                        std::optional<std::string> error) override {
        for (const auto& entry : entries)
            say("browse", entry.dir ? "folder" : "file", entry.size, entry.name);
        say("browse", error ? "failed " + *error : "done");
    }

    void on_download_progress(std::string, std::uint32_t, std::uint32_t, std::uint64_t received,
                              std::uint64_t total) override {
        say("download", "progress", received, total);
    }

    void on_download_finished(std::uint32_t, std::uint32_t, std::string, std::optional<std::string> error) override {
        say("download", error ? "failed " + *error : "done");
    }

    void on_audio(bool on, std::optional<std::string> error) override {
        say("sound", error ? "failed " + *error : on ? "on" : "off");
    }
};

InputEvent parse_input(const std::string& command, const std::string& rest) {
    if (command != "move")
        return {InputEvent::Key{static_cast<std::uint16_t>(std::stoi(rest)), command == "press"}};
    InputEvent::MouseMove move{};
    std::istringstream(rest) >> move.x >> move.y;
    return {move};
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 6)
        throw std::invalid_argument("usage: qn_viewer_app SERVER PORT FINGERPRINT HOST_KEY DOWNLOAD_FOLDER");
    ServerInfo server{argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3]};

    Viewer viewer(std::make_shared<Delegate>());
    viewer.set_supported_codecs({VideoCodec::H264});

    // A real app takes this key to the service's API, which answers with the session token.
    say("key", example::to_hex(viewer.new_session_key()));

    example::read_commands([&](const std::string& command, const std::string& rest) {
        if (command == "connect")
            viewer.connect(server, rest, example::from_hex(argv[4]));
        else if (command == "move" || command == "press" || command == "release")
            viewer.send_input(parse_input(command, rest));
        else if (command == "clipboard")
            viewer.send_clipboard(rest);
        else if (command == "send")
            viewer.send_files({rest});
        else if (command == "browse")
            viewer.browse(rest);
        else if (command == "download")
            viewer.download({rest}, argv[5]);
        else if (command == "sound")
            viewer.set_audio(rest == "on");
        else if (command == "packets")
            say("packets", viewer.audio_packets_received());
        else if (command == "close")
            viewer.close();
    });
} catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
}
