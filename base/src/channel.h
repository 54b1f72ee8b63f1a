// The one kind of queue: many senders, one receiver, first in first out, bounded or not.
// Every end works from any thread. The queue closes with its last sender, or with its receiver.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>

#include "base/src/locked.h"
#include "base/src/wait.h"

namespace qn {

constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

/// What an item counts against its queue's capacity, such as the bytes that it holds. Without one, each counts 1.
template <class T>
using Measure = std::size_t (*)(const T&);

namespace detail {

template <class T>
struct Queue {
    std::deque<T> items;
    std::size_t capacity = 0, held = 0, most_items = unbounded;
    Measure<T> measure = nullptr;
    bool has_senders = true, has_receiver = true;
    WakeList senders, receiver;

    bool has_room() const { return held < capacity && items.size() < most_items; }
    std::size_t cost(const T& item) const { return measure ? measure(item) : 1; }

    bool push(T& item) {
        if (!has_receiver)
            return false;
        held += cost(item);
        items.push_back(std::move(item));
        receiver.wake_all();
        return true;
    }

    T pop() {
        T item = std::move(items.front());
        items.pop_front();
        held -= cost(item);
        return item;
    }
};

template <class T>
using SharedQueue = std::shared_ptr<Locked<Queue<T>>>;

} // namespace detail

/// Copies feed the same queue. Each way of sending says whether the item went in; if not, it is dropped.
/// A default-made sender is one whose queue is closed.
template <class T>
class Sender {
public:
    Sender() = default;

    explicit Sender(const detail::SharedQueue<T>& shared)
        : queue_(shared.get(), [keep = shared](auto*) mutable {
              auto last = std::move(keep);
              auto queue = last->lock();
              queue->has_senders = false;
              queue->receiver.wake_all();
          }) {}

    /// Only when there is room right now.
    bool offer(T item) const { return try_send(item); }

    /// As `offer`, but an item that does not go in stays with the caller.
    bool try_send(T& item) const {
        if (!queue_)
            return false;
        auto queue = queue_->lock();
        return queue->has_room() && queue->push(item);
    }

    /// Never waits and never lacks room: for the few items of a caller that can neither wait nor lose them.
    bool post(T item) const { return queue_ && queue_->lock()->push(item); }

    /// Waits for room.
    Task<bool> send(T item) const {
        bool sent = false;
        co_await until([&](const Waker& waker) {
            if (!queue_)
                return true;
            auto queue = queue_->lock();
            sent = queue->has_room() && queue->push(item);
            return queue->senders.ready_or_wait(sent || !queue->has_receiver, waker);
        });
        co_return sent;
    }

    /// Waits for room, on a dedicated thread.
    bool blocking_send(T item) const { return detail::wait_here(send(std::move(item))); }

    /// As a source: there is room, or the queue is closed.
    bool ready(const Waker& waker) const {
        if (!queue_)
            return true;
        auto queue = queue_->lock();
        return queue->senders.ready_or_wait(queue->has_room() || !queue->has_receiver, waker);
    }

    /// Nothing sent goes in any more.
    bool closed() const { return !queue_ || !queue_->lock()->has_receiver; }

    /// As a source, through `until`: nothing sent goes in any more.
    bool closed(const Waker& waker) const {
        if (!queue_)
            return true;
        auto queue = queue_->lock();
        return queue->senders.ready_or_wait(!queue->has_receiver, waker);
    }

    /// False for a default-made sender.
    explicit operator bool() const { return queue_ != nullptr; }

private:
    detail::SharedQueue<T> queue_;
};

/// A default-made receiver is never ready, which leaves it out of a wait on several sources.
template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(detail::SharedQueue<T> queue) : queue_(std::move(queue)) {}
    Receiver(Receiver&&) = default;

    Receiver& operator=(Receiver other) noexcept {
        queue_.swap(other.queue_);
        return *this;
    }

    ~Receiver() {
        if (!queue_)
            return;
        std::deque<T> unread; // destroyed after the lock is released
        auto queue = queue_->lock();
        queue->has_receiver = false;
        queue->items.swap(unread);
        queue->held = 0;
        queue->senders.wake_all();
    }

    std::optional<T> try_recv() {
        if (!queue_)
            return std::nullopt;
        auto queue = queue_->lock();
        if (queue->items.empty())
            return std::nullopt;
        std::optional<T> item(queue->pop());
        queue->senders.wake_all();
        return item;
    }

    /// The next item, or nothing once the queue is closed.
    Task<std::optional<T>> recv() {
        co_await any_ready(*this);
        co_return try_recv();
    }

    /// As `recv`, holding up the calling thread; also nothing after `limit`.
    std::optional<T> blocking_recv(std::optional<Duration> limit = std::nullopt) {
        detail::wait_here(any_ready(*this, limit ? Deadline::after(*limit) : Deadline{Instant::max()}));
        return try_recv();
    }

    bool empty() const { return !queue_ || queue_->lock()->items.empty(); }

    /// No sender and no item is left.
    bool closed() const {
        if (!queue_)
            return false;
        auto queue = queue_->lock();
        return queue->items.empty() && !queue->has_senders;
    }

    /// As a source: there is an item, or the queue is closed.
    bool ready(const Waker& waker) {
        if (!queue_)
            return false;
        auto queue = queue_->lock();
        return queue->receiver.ready_or_wait(!queue->items.empty() || !queue->has_senders, waker);
    }

private:
    detail::SharedQueue<T> queue_;
};

template <class T>
struct Channel {
    Sender<T> tx;
    Receiver<T> rx;
};

/// An item goes in while the queue holds less than `capacity`, so one item may take it past that, and while it holds
/// fewer than `most_items`.
template <class T>
Channel<T> make_channel(std::size_t capacity = unbounded, Measure<T> measure = nullptr,
                        std::size_t most_items = unbounded) {
    auto queue = std::make_shared<Locked<detail::Queue<T>>>();
    {
        auto empty = queue->lock();
        empty->capacity = capacity;
        empty->measure = measure;
        empty->most_items = most_items;
    }
    return {Sender<T>(queue), Receiver<T>(queue)};
}

} // namespace qn
