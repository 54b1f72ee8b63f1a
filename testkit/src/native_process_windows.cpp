#include "testkit/src/native_process.h"

#include <filesystem>
#include <system_error>

#include <windows.h>

#include "base/src/utility.h"
#include "base/src/wide.h"

namespace qn::testkit {

namespace {

using Handle = Owned<void, CloseHandle>;

void require(bool succeeded, const char* step) {
    if (!succeeded)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), step);
}

struct Pipe {
    Handle out, in;
};

Pipe make_pipe() {
    HANDLE out = nullptr, in = nullptr;
    require(CreatePipe(&out, &in, nullptr, 0), "CreatePipe");
    return {Handle(out), Handle(in)};
}

HANDLE inheritable(const Handle& handle) {
    require(SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT), "SetHandleInformation");
    return handle.get();
}

/// Its processes end when its last handle closes, which the system does for a process that dies.
Handle make_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{{.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE}};
    require(SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits), "job");
    return job;
}

/// Backslashes count only in front of a quotation mark, where they must be doubled.
std::wstring in_quotes(const std::wstring& argument) {
    std::wstring text = L"\"";
    auto double_last_backslashes = [&] { text += text.substr(text.find_last_not_of(L'\\') + 1); };
    for (wchar_t letter : argument) {
        if (letter == L'"') {
            double_last_backslashes();
            text += L'\\';
        }
        text += letter;
    }
    double_last_backslashes();
    return text + L'"';
}

std::wstring command_line(const std::string& name, const std::vector<std::string>& arguments) {
    std::wstring self(32768, 0);
    self.resize(GetModuleFileNameW(nullptr, self.data(), self.size()));
    auto line = in_quotes(std::filesystem::path(self).replace_filename(widen(name + ".exe")).native());
    for (const auto& argument : arguments)
        line += L' ' + in_quotes(widen(argument));
    return line;
}

} // namespace

struct NativeProcess::State {
    Handle job = make_job();
    Handle process, input, output;
};

NativeProcess::NativeProcess(const std::string& name, const std::vector<std::string>& arguments)
    : state_(std::make_unique<State>()) {
    auto input = make_pipe(), output = make_pipe();
    STARTUPINFOW startup{.cb = sizeof startup,
                         .dwFlags = STARTF_USESTDHANDLES,
                         .hStdInput = inheritable(input.out),
                         .hStdOutput = inheritable(output.in),
                         .hStdError = GetStdHandle(STD_ERROR_HANDLE)};
    PROCESS_INFORMATION started{};
    require(CreateProcessW(nullptr, command_line(name, arguments).data(), nullptr, nullptr, true, CREATE_SUSPENDED,
                           nullptr, nullptr, &startup, &started),
            name.c_str());
    Handle thread(started.hThread);
    state_->process.reset(started.hProcess);
    state_->input = std::move(input.in);
    state_->output = std::move(output.out);
    AssignProcessToJobObject(state_->job.get(), started.hProcess);
    ResumeThread(started.hThread);
}

NativeProcess::~NativeProcess() {
    kill();
}

bool NativeProcess::write(std::string_view text) {
    DWORD written = 0;
    return WriteFile(state_->input.get(), text.data(), text.size(), &written, nullptr);
}

void NativeProcess::close_input() {
    state_->input.reset();
}

std::size_t NativeProcess::read(std::span<char> into) {
    DWORD size = 0;
    return ReadFile(state_->output.get(), into.data(), into.size(), &size, nullptr) ? size : 0;
}

int NativeProcess::wait() {
    DWORD status = 1;
    WaitForSingleObject(state_->process.get(), INFINITE);
    GetExitCodeProcess(state_->process.get(), &status);
    return static_cast<int>(status);
}

void NativeProcess::kill() {
    TerminateProcess(state_->process.get(), 1);
    wait();
}

void set_environment(const char* name, const char* value) {
    _wputenv_s(widen(name).c_str(), widen(value).c_str());
}

} // namespace qn::testkit
