#include <csignal>
#include <fstream>

#include <asio/io_context.hpp>
#include <libyuv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/src/utility.h"
#include "bench/figures.h"
#include "bench/measure.h"
#include "client/src/yuv.h"
#include "quic/src/udp.h"
#include "testkit/src/child_process.h"

namespace qn::bench {

namespace {

using Socket = asio::ip::udp::socket;

constexpr int width = 1920, height = 1080;
constexpr yuv::Size size{width, height};

Socket loopback_socket() {
    static asio::io_context context;
    return {context, quic::udp_address(localhost, 0)};
}

void run(const std::string& program, const std::vector<std::string>& arguments) {
    if (testkit::ChildProcess(program, arguments).finish() != 0)
        throw std::runtime_error(program + " failed");
}

Bytes picture(std::size_t bytes) {
    Bytes pixels(bytes);
    std::ranges::generate(pixels, [state = 1U]() mutable { return (state = state * 1664525 + 1013904223) >> 24; });
    return pixels;
}

// Run by run in turn, so that a change of the machine's load or clock falls on both.
double ratio_of_times(auto ours, auto theirs) {
    constexpr int runs = 101;
    std::vector<double> our_times, their_times;
    for (int turn = 0; turn < runs; ++turn) {
        our_times.push_back(seconds_for(ours));
        their_times.push_back(seconds_for(theirs));
    }
    return quantile(our_times, 0.5) / quantile(their_times, 0.5);
}

// A program's writes into its files, which the kernel counts; read while the program has exited but not yet been
// waited for.
std::uint64_t bytes_written_by(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0)
        throw std::system_error(error, std::generic_category(), program);
    OnExit reap([&] {
        kill(child, SIGKILL);
        TEMP_FAILURE_RETRY(waitpid(child, nullptr, 0));
    });
    siginfo_t ending{};
    if (TEMP_FAILURE_RETRY(waitid(P_PID, child, &ending, WEXITED | WNOWAIT)) != 0)
        throw std::system_error(errno, std::generic_category(), program);
    if (ending.si_code != CLD_EXITED || ending.si_status != 0)
        throw std::runtime_error(program + " failed");
    std::ifstream accounting(fmt::format("/proc/{}/io", child));
    std::uint64_t bytes = 0;
    for (std::string word; accounting >> word;)
        if (word == "wchar:")
            accounting >> bytes;
    return bytes;
}

} // namespace

double reference_rate(const Folder& folder) {
    std::string key = folder / "key.pem", certificate = folder / "certificate.pem";
    if (!exists(Folder(key)))
        run("/bin/sh", {"-c", R"(openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=bench \
                                 -keyout "$0" -out "$1" 2>/dev/null)",
                        key, certificate});
    auto port = std::to_string(loopback_socket().local_endpoint().port());
    constexpr auto serve = R"(exec /usr/sbin/gtlsserver --quiet -d "$0" 127.0.0.1 "$@" 2>/dev/null)";
    testkit::ChildProcess server("/bin/sh", {"-c", serve, folder, port, key, certificate});
    std::this_thread::sleep_for(500ms); // it does not say when it listens

    // The client saves into /dev/null, which costs it next to nothing, and the kernel counts what it saved.
    auto downloads = folder / "reference";
    create_directories(downloads);
    OnExit clean_up([&] { remove_all(downloads); });
    create_symlink("/dev/null", downloads / large_file);
    std::uint64_t bytes = 0;
    auto seconds = seconds_for([&] {
        bytes = bytes_written_by("/usr/bin/gtlsclient",
                                 {"--quiet", "--exit-on-all-streams-close", "--download=" + downloads.string(),
                                  "127.0.0.1", port, fmt::format("https://127.0.0.1/{}", large_file)});
    });
    if (bytes != large_file_bytes)
        throw std::runtime_error(fmt::format("the reference delivered {} bytes of {}", bytes, large_file_bytes));
    return large_file_bytes / seconds;
}

double udp_round_trip() {
    constexpr int trips = 10'000;
    auto near = loopback_socket(), far = loopback_socket();
    near.connect(far.local_endpoint());
    far.connect(near.local_endpoint());
    std::jthread echo([&] {
        std::array<char, 64> datagram{};
        for (int trip = 0; trip < trips; ++trip)
            far.send(asio::buffer(datagram, far.receive(asio::buffer(datagram))));
    });
    std::array<char, 64> datagram{};
    auto one_trip = [&] {
        near.send(asio::buffer(datagram));
        near.receive(asio::buffer(datagram));
    };
    return median_of(trips, [&] { return seconds_for(one_trip); });
}

double to_nv12_over_libyuv() {
    auto bgra = picture(width * height * 4);
    Bytes nv12(width * height * 3 / 2);
    auto* chroma = nv12.data() + width * height;
    return ratio_of_times(
        [&] { yuv::bgra_to_nv12({bgra, size, width * 4}, whole(size), size, whole(size), nv12); },
        [&] { libyuv::ARGBToNV12(bgra.data(), width * 4, nv12.data(), width, chroma, width, width, height); });
}

double to_bgra_over_libyuv() {
    auto nv12 = picture(width * height * 3 / 2);
    Bytes bgra(width * height * 4);
    auto* chroma = nv12.data() + width * height;
    return ratio_of_times(
        [&] { yuv::nv12_to_bgra({nv12, size, width}, whole(size), size, whole(size), bgra); },
        [&] { libyuv::NV12ToARGB(nv12.data(), width, chroma, width, bgra.data(), width * 4, width, height); });
}

} // namespace qn::bench
