// Small things that many tests need.
#pragma once

#include <filesystem>
#include <optional>

#include "base/src/bytes.h"
#include "base/src/error.h"
#include "base/src/wait.h"
#include "tests/support/inbox.h"

namespace qn::test {

/// "00 C0 A8" as bytes.
Bytes hex(std::string_view digits);

/// Bytes without a pattern, the same for the same seed.
Bytes noise(std::size_t size, std::uint32_t seed = 1);

/// The value of a result that must be a success; ends the test otherwise.
template <class T>
T must(Result<T> result) {
    if (!result)
        throw std::runtime_error(result.error().text());
    return *std::move(result);
}

template <class T>
std::string error_of(const Result<T>& result) {
    return result ? "no error" : result.error().text();
}

/// Runs a task to its end, within the tests' patience, however far the test moves the clock.
template <class T>
T await(Task<T> task) {
    struct RealDeadline {
        std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now() + patience;
        bool ready(const Waker& waker) const {
            waker.wake_at(Clock::now() + 1s);
            return std::chrono::steady_clock::now() > time;
        }
    } deadline;
    auto finished = block_on(unless(deadline, std::move(task)));
    if (!finished)
        throw std::runtime_error("a task did not end");
    if constexpr (!std::is_void_v<T>)
        return *std::move(finished);
}

/// Collects the log events of all threads while it lives, each as "target: message name=value ...".
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    ~LogCapture();

    /// The next event that contains `text`, skipping the others.
    std::string wait_for(std::string_view text);

    Inbox<std::string> lines;
};

/// An empty folder that is deleted with all that it holds.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }

    /// The folder, or an item in it, as an app would name it.
    std::string text(std::string_view item = "") const;

private:
    std::filesystem::path path_;
};

/// Sets a variable while it lives.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value);
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    ~EnvironmentVariable() { set(previous_ ? previous_->c_str() : nullptr); }

private:
    void set(const char* value) const;

    const char* name_;
    std::optional<std::string> previous_;
};

/// What the process holds now, for tests that look for leaks.
std::size_t thread_count();
std::size_t handle_count();

} // namespace qn::test
