// A value that can only be reached through its mutex.
// Never call the app, and never wait in a task, while holding the lock.
#pragma once

#include <mutex>
#include <utility>

namespace qn {

template <class T>
class Locked {
public:
    class Guard {
    public:
        Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}
        T& operator*() const { return value_; }
        T* operator->() const { return &value_; }

    private:
        std::lock_guard<std::mutex> lock_;
        T& value_;
    };

    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    Guard lock() { return {mutex_, value_}; }

    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    /// Hands back the old value, so that its destructor runs outside the lock.
    T exchange(T value) { return std::exchange(*lock(), std::move(value)); }
    T take() { return exchange(T()); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace qn
