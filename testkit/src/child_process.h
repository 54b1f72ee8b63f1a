// Runs another program and talks to it in lines over its standard input and output.
// The child ends with this object at the latest, and with the thread that started it however that dies.
// For one thread at a time. Every failure is thrown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "testkit/src/native_process.h"

namespace qn::testkit {

class ChildProcess {
public:
    static constexpr std::chrono::seconds patience{30};

    /// `name` is a program in the folder of this one, without ".exe". It inherits the environment.
    ChildProcess(const std::string& name, const std::vector<std::string>& arguments);
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess() { process_.kill(); }

    void tell(std::string_view line);

    /// What follows `topic` in the oldest unread line whose first word it is. The other lines stay for later.
    std::string hear(std::string_view topic, std::chrono::seconds limit = patience);

    /// Ends the child's input, waits for it to exit, and gives its exit status.
    int finish();

private:
    void read_lines();

    const std::string name_;
    NativeProcess process_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::jthread reader_{[this] { read_lines(); }};
};

} // namespace qn::testkit
