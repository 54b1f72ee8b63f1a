// The demo: runs the host app and the viewer app as two processes, plays the service and both users, and checks each
// step. Unlike the apps it is no example of embedding, since it uses the test kit for the server and the tokens.
#include <filesystem>
#include <fstream>
#include <random>

#include "examples/console.h"
#include "examples/demo.h"
#include "testkit/src/local_server.h"
#include "testkit/src/token_issuer.h"

namespace qn::demo {
namespace {

namespace fs = std::filesystem;

constexpr auto remote_id = "123456789";
constexpr auto session_id = "demo";

/// The folders of both computers, deleted afterwards.
struct Folders {
    Folders() {
        for (const auto& folder : {incoming, shared / "photos", downloads})
            fs::create_directories(folder);
    }

    ~Folders() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root = fs::temp_directory_path() / fmt::format("qn-demo-{:08x}", std::random_device()());
    fs::path incoming = root / "incoming", shared = root / "shared", downloads = root / "downloads";
};

/// Gives what it wrote.
std::string write_noise(const fs::path& path) {
    std::vector<std::uint64_t> words(file_size / sizeof(std::uint64_t));
    std::ranges::generate(words, std::mt19937_64(fs::hash_value(path)));
    std::string content(reinterpret_cast<const char*>(words.data()), file_size);
    std::ofstream(path, std::ios::binary) << content;
    return content;
}

void expect_file(const fs::path& path, const std::string& content) {
    std::ostringstream found;
    found << std::ifstream(path, std::ios::binary).rdbuf();
    if (found.view() != content)
        throw std::runtime_error(fmt::format("{} is not what was sent", path.string()));
}

class Demo {
public:
    void connect() {
        expect(host_.hear("registered"), remote_id);
        viewer_.tell("connect " +
                     issuer_.issue({session_id, remote_id, example::from_hex(viewer_.hear("key")), "Ana"}));
        expect(host_.hear("incoming"), fmt::format("{} Ana", session_id));
        host_.tell(fmt::format("accept {}", session_id));

        auto at_host = host_.hear("connected"), at_viewer = viewer_.hear("connected");
        auto space = at_host.find(' ');
        expect(at_viewer, at_host);
        show("   host's security code    {}\n", at_host.substr(space + 1));
        show("   viewer's security code  {}\n", at_viewer.substr(space + 1));
        show("   route                   {}\n", at_viewer.substr(0, space));
        show("   round trip              {:.2f} ms\n", std::stod(viewer_.hear("rtt")));
    }

    void desktop() { use_desktop(host_, viewer_); }

    void clipboard() {
        viewer_.tell("clipboard ¿Me ves?");
        expect(host_.hear("clipboard"), "¿Me ves?");
        host_.tell("clipboard ¡Sí, te veo!");
        expect(viewer_.hear("clipboard"), "¡Sí, te veo!");
    }

    void send() {
        auto content = write_noise(folders_.root / "report.bin");
        transfer("send", (folders_.root / "report.bin").string());
        expect(host_.hear("received"), "1");
        expect_file(folders_.incoming / "report.bin", content);
    }

    void browse() {
        shared_content_ = write_noise(folders_.shared / "backup.bin");
        viewer_.tell("browse");
        expect(viewer_.hear("browse"), "folder 0 photos");
        expect(viewer_.hear("browse"), fmt::format("file {} backup.bin", file_size));
        expect(viewer_.hear("browse"), "done");
    }

    void download() {
        transfer("download", "backup.bin");
        expect(host_.hear("downloaded"), "1");
        expect_file(folders_.downloads / "backup.bin", shared_content_);
    }

    void sound() {
        constexpr int wanted = 25;
        switch_sound("on");
        auto deadline = Clock::now() + ChildProcess::patience;
        for (int packets = 0; packets < wanted; packets = std::stoi(viewer_.hear("packets"))) {
            if (Clock::now() > deadline)
                throw std::runtime_error(fmt::format("only {} packets of sound came", packets));
            std::this_thread::sleep_for(50ms);
            viewer_.tell("packets");
        }
        switch_sound("off");
        show("   {} packets of sound arrived\n", wanted);
    }

    void leave() {
        viewer_.tell("close");
        host_.hear("left");
        if (viewer_.finish() != 0 || host_.finish() != 0)
            throw std::runtime_error("an app failed as it exited");
    }

private:
    std::vector<std::string> after_server(std::vector<std::string> arguments) const {
        auto server = server_.info();
        arguments.insert(arguments.begin(), {server.host, std::to_string(server.port), server.cert_sha256});
        return arguments;
    }

    void transfer(const std::string& command, const std::string& path) {
        auto draw_bar = [](std::uint64_t done, std::uint64_t total) {
            constexpr std::uint64_t width = 40;
            show("\r   [{:<{}}] {:2} of {} MiB", std::string(width * done / total, '#'), width, done >> 20,
                 total >> 20);
        };
        viewer_.tell(command + " " + path);
        std::string news;
        while ((news = viewer_.hear(command)).starts_with("progress")) {
            std::uint64_t done = 0, total = 0;
            std::istringstream(news.substr(news.find(' '))) >> done >> total;
            draw_bar(done, std::max<std::uint64_t>(total, 1));
        }
        expect(news, "done");
        draw_bar(file_size, file_size);
        show("\n");
    }

    void switch_sound(const std::string& state) {
        viewer_.tell("sound " + state);
        expect(viewer_.hear("sound"), state);
        expect(host_.hear("sound"), state);
    }

    Folders folders_;
    testkit::LocalServer server_;
    testkit::TokenIssuer issuer_;
    ChildProcess host_{"qn_host_app",
                       after_server({remote_id, example::to_hex(issuer_.public_key()), testkit::TokenIssuer::name,
                                     folders_.incoming.string(), folders_.shared.string()})};
    ChildProcess viewer_{"qn_viewer_app", after_server({host_.hear("identity"), folders_.downloads.string()})};
    std::string shared_content_;
};

void run() {
    // The host app supplies its sound, and the viewer app plays it to nowhere.
    testkit::set_environment("QN_APP_AUDIO", "1");
    testkit::set_environment("QN_NULL_AUDIO", "1");
    Demo demo;
    demo.connect();
    passed("connect");
    demo.desktop();
    for (auto [name, step] : {std::pair{"clipboard", &Demo::clipboard},
                              {"send", &Demo::send},
                              {"browse", &Demo::browse},
                              {"download", &Demo::download},
                              {"sound", &Demo::sound}}) {
        (demo.*step)();
        passed(name);
    }
    demo.leave();
}

} // namespace
} // namespace qn::demo

int main() try { qn::demo::run(); } catch (const std::exception& failure) {
    std::cerr << "\nthe demo failed: " << failure.what() << '\n';
    return 1;
}
