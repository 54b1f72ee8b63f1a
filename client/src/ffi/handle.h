// The references by which the app holds the library's objects, and the library the app's delegates.
// For any thread. Whoever drops the last reference destroys the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qn::ffi {

/// One counted reference to an object. In C it is a pointer, the same for every reference to that object.
template <class T>
class Handle {
public:
    using element_type = T;

    explicit Handle(std::shared_ptr<T> object) : shared_(new Shared{std::move(object)}) {}
    /// Takes over a reference that the app passed. A null one throws when it is used.
    explicit Handle(void* raw) : shared_(static_cast<Shared*>(raw)) {}
    Handle(Handle&& other) noexcept : Handle(other.release()) {}
    Handle& operator=(Handle&&) = delete;

    ~Handle() {
        if (shared_ && shared_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete shared_;
    }

    static void* clone(void* raw) {
        check(raw);
        static_cast<Shared*>(raw)->references.fetch_add(1, std::memory_order_relaxed);
        return raw;
    }

    void check() const { check(shared_); }

    T* operator->() const {
        check();
        return shared_->object.get();
    }

    void* release() { return std::exchange(shared_, nullptr); }

private:
    struct Shared {
        const std::shared_ptr<T> object;
        std::atomic<std::size_t> references = 1;
    };

    static void check(const void* raw) {
        if (!raw)
            throw std::invalid_argument("assertion failed: the handle must not be null");
    }

    Shared* shared_;
};

/// Calls one of the app's functions. An interpreter that is shutting down ends a thread that calls into it, with an
/// unwinding that no barrier may stop and no task survives. Such a thread stays here until the process has gone.
void enter_app(auto call) {
    try {
        call();
    } catch (...) {
        while (!std::current_exception())
            std::this_thread::sleep_for(std::chrono::hours(1));
        throw;
    }
}

/// An entry of a delegate's function table, whatever its signature.
using TableEntry = void (*)();

/// The table that the app registered last. It stays the app's, and is read afresh for every call.
template <class Delegate>
constinit inline std::atomic<const TableEntry*> registered_table = nullptr;

/// How many operations come before the table's `free` entry.
template <class Delegate>
constexpr std::size_t slot_count = 0;

/// The number by which the app knows one of its delegates. Dropping it tells the app to free that delegate.
template <class Delegate>
class DelegateHandle {
public:
    using element_type = Delegate;

    explicit DelegateHandle(std::uint64_t number) : number_(number) {}
    DelegateHandle(DelegateHandle&& other) noexcept : number_(std::exchange(other.number_, std::nullopt)) {}
    DelegateHandle& operator=(DelegateHandle&&) = delete;

    ~DelegateHandle() {
        const auto* table = registered_table<Delegate>.load();
        if (number_ && table && table[slot_count<Delegate>])
            enter_app([&] { reinterpret_cast<void (*)(std::uint64_t)>(table[slot_count<Delegate>])(*number_); });
    }

    std::uint64_t number() const { return *number_; }

private:
    std::optional<std::uint64_t> number_;
};

} // namespace qn::ffi
