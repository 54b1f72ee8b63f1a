// Waiting, in real time, for what another thread does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qn::test {

/// Far longer than anything should take, also on a busy machine.
constexpr std::chrono::seconds patience(30);

/// Events that any thread puts in, and that the test takes out in order.
template <class T>
class Inbox {
public:
    void put(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }

    /// Ends the test when nothing comes.
    T take(std::source_location where = std::source_location::current()) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [this] { return !items_.empty(); }))
            throw std::runtime_error(std::string("nothing came at ") + where.file_name() + ":" +
                                     std::to_string(where.line()));
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
};

/// For a state that no event announces: `ASSERT_TRUE(eventually([&] { return host.has_viewer(); }));`
[[nodiscard]] bool eventually(auto holds) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace qn::test
