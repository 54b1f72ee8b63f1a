// A viewer in a console.
//   qn_viewer_app SERVER PORT FINGERPRINT HOST_KEY DOWNLOAD_FOLDER
// Commands: connect TOKEN, move X Y, click X Y, scroll DX DY, press HID, release HID, resolutions, resolution WIDTH
// HEIGHT, clipboard TEXT, send PATH, browse [PATH], download PATH, sound on|off, packets, close.
#include "viewer_screen.h"

namespace {

using namespace qn_client;
using example::say;

/// The library calls this on its own threads. It must not own the `Viewer`, or the two keep each other alive.
struct Delegate : ViewerDelegate {
    void on_status(std::string status) override { say("status", status); }
    void on_closed(std::string reason) override { say("closed", reason); }
    void on_rtt(double milliseconds) override { say("rtt", milliseconds); }
    void on_clipboard(std::string text) override { say("clipboard", text); }

    void on_connected(bool direct, std::string security_code) override {
        say("connected", direct ? "direct" : "relayed", security_code);
    }

    // A frame that the screen refuses becomes a request for a keyframe, since the frames after it
    // may not decode without one.
    void on_frame(VideoFrame frame) override {
        if (screen(frame))
            return;
        // The lock gives null once the viewer is gone, and the request is then dropped; otherwise
        // it holds the viewer just for this call.
        if (auto alive = viewer.lock())
            alive->request_keyframe();
    }

    // Prints the size of the display being shown, and nothing when no entry has the id `current`.
    void on_displays(std::vector<DisplayInfo> displays, std::uint32_t current) override {
        for (const auto& display : displays)
            if (display.id == current)
                say("display", display.width, display.height);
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
        // The entries go out before the closing line, so "done" or "failed" marks the end of a
        // listing, even an empty one.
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
        // An error wins over `on`, and is read only when there is one.
        say("sound", error ? "failed " + *error : on ? "on" : "off");
    }

    example::ViewerScreen screen = example::open_viewer_screen();
    std::weak_ptr<Viewer> viewer; ///< set before it connects
};

/// Nothing for a command that is no input.
std::vector<InputEvent> parse_input(const std::string& command, const std::string& rest) {
    // The key's number is parsed here, apart from the positions below: "press 4" gives hid 4 with
    // down true, "release 4" the same with false. Text that is no number makes `stoi` throw.
    if (command == "press" || command == "release")
        return {{InputEvent::Key{static_cast<std::uint16_t>(std::stoi(rest)), command == "press"}}};
    // Numbers that are missing stay 0: "scroll 0 3" gives x 0 and y 3, while "move 0.5" gives x
    // 0.5 and y 0.
    float x = 0, y = 0;
    std::istringstream(rest) >> x >> y;
    if (command == "move")
        return {{InputEvent::MouseMove{x, y}}};
    if (command == "scroll")
        return {{InputEvent::Scroll{x, y}}};
    // One command makes two events at the same spot, pressed and then released. Their order
    // matters, because `main` sends them as they stand in the list.
    if (command == "click")
        return {{InputEvent::MouseButton{MouseButton::Left, true, x, y, 1}},
                {InputEvent::MouseButton{MouseButton::Left, false, x, y, 1}}};
    // With an empty list the loop in `main` sends nothing, so an unknown command passes silently.
    return {};
}

// Joins the sizes into one line, such as "1920x1080 1280x720 ", or an empty text when there are
// none.
void list_resolutions(const Viewer& viewer) {
    std::ostringstream sizes;
    for (auto [width, height] : viewer.remote_resolutions())
        sizes << width << 'x' << height << ' ';
    say("resolutions", sizes.str());
}

void ask_for_resolution(const Viewer& viewer, const std::string& size) {
    // Without numbers both stay 0, and 0 by 0 asks for the display's own mode.
    std::uint32_t width = 0, height = 0;
    std::istringstream(size) >> width >> height;
    viewer.set_resolution(width, height);
}

} // namespace

// The handler below covers the whole body, so a bad argument count or port ends as a message and
// exit code 1.
int main(int argc, char** argv) try {
    // Five arguments, and the program's own name as the sixth.
    if (argc != 6)
        throw std::invalid_argument("usage: qn_viewer_app SERVER PORT FINGERPRINT HOST_KEY DOWNLOAD_FOLDER");
    ServerInfo server{argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3]};

    auto delegate = std::make_shared<Delegate>();
    auto viewer = std::make_shared<Viewer>(delegate);
    // The delegate must exist before the viewer that takes it, so the link back is set afterwards.
    // It has to be there before `connect`, or `on_frame` could not ask for a keyframe.
    delegate->viewer = viewer;
    // Counts from the next `connect` on, so it comes before any command is read.
    viewer->set_supported_codecs({VideoCodec::H264});

    // A real app takes this key to the service's API, which answers with the session token.
    say("key", example::to_hex(viewer->new_session_key()));

    // The lambda refers to the locals of `main`, so it may run only while they live.
    example::read_commands([&](const std::string& command, const std::string& rest) {
        if (command == "connect")
            viewer->connect(server, rest, example::from_hex(argv[4]));
        else if (command == "resolutions")
            list_resolutions(*viewer);
        else if (command == "resolution")
            ask_for_resolution(*viewer, rest);
        else if (command == "clipboard")
            viewer->send_clipboard(rest);
        else if (command == "send")
            viewer->send_files({rest});
        else if (command == "browse")
            viewer->browse(rest);
        else if (command == "download")
            viewer->download({rest}, argv[5]);
        else if (command == "sound")
            viewer->set_audio(rest == "on");
        else if (command == "packets")
            say("packets", viewer->audio_packets_received());
        else if (command == "close")
            viewer->close();
        else
            for (const auto& event : parse_input(command, rest))
                viewer->send_input(event);
    });
} catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
}
