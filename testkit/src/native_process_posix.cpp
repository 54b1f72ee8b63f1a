#include "testkit/src/native_process.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <system_error>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/src/utility.h"

namespace qn::testkit {

struct NativeProcess::State {
    ~State() { close(socket); }

    int socket = -1; ///< unlike a pipe, it can be written to without SIGPIPE
    pid_t id = -1;
    std::optional<int> status;
};

NativeProcess::NativeProcess(const std::string& name, const std::vector<std::string>& arguments)
    : state_(std::make_unique<State>()) {
    auto program = std::filesystem::read_symlink("/proc/self/exe").replace_filename(name);
    std::vector<const char*> argv{program.c_str()};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    int ends[2];
    if (access(argv[0], X_OK) != 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::system_error(errno, std::generic_category(), program.string());
    state_->socket = ends[0];
    OnExit close_far_end([&] { close(ends[1]); });

    pid_t parent = getpid();
    state_->id = fork();
    if (state_->id < 0)
        throw std::system_error(errno, std::generic_category(), program.string());
    if (state_->id == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == parent && dup2(ends[1], STDIN_FILENO) >= 0 && dup2(ends[1], STDOUT_FILENO) >= 0)
            execv(argv[0], const_cast<char**>(argv.data()));
        _exit(127);
    }
}

NativeProcess::~NativeProcess() {
    kill();
}

bool NativeProcess::write(std::string_view text) {
    return send(state_->socket, text.data(), text.size(), MSG_NOSIGNAL) == std::ssize(text);
}

void NativeProcess::close_input() {
    shutdown(state_->socket, SHUT_WR);
}

std::size_t NativeProcess::read(std::span<char> into) {
    return std::max<ssize_t>(TEMP_FAILURE_RETRY(recv(state_->socket, into.data(), into.size(), 0)), 0);
}

int NativeProcess::wait() {
    if (!state_->status) {
        int status = -1;
        TEMP_FAILURE_RETRY(waitpid(state_->id, &status, 0));
        state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return *state_->status;
}

void NativeProcess::kill() {
    // Once the child has been waited for, its id may be another process's.
    if (!state_->status)
        ::kill(state_->id, SIGKILL);
    wait();
}

void set_environment(const char* name, const char* value) {
    setenv(name, value, 1);
}

} // namespace qn::testkit
