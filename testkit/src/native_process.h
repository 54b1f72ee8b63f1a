// What `ChildProcess` needs of the system. One thread may read while another does the rest.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn::testkit {

class NativeProcess {
public:
    NativeProcess(const std::string& name, const std::vector<std::string>& arguments);
    ~NativeProcess();

    bool write(std::string_view text);
    void close_input();

    /// 0 once the output has ended.
    std::size_t read(std::span<char> into);

    /// The exit status, which is not 0 after a crash.
    int wait();

    /// Returns when the process is gone.
    void kill();

private:
    struct State;

    std::unique_ptr<State> state_;
};

/// For the children that start afterwards. Call it before other threads run.
void set_environment(const char* name, const char* value);

} // namespace qn::testkit
