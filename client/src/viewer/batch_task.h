// What sending and downloading have in common: a task that runs the app's batches of files one after another,
// hears the host's answers as events, and stops a batch when the app cancels, the host refuses or the session ends.
#pragma once

#include <functional>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "client/src/held_bytes.h"
#include "proto/src/peer_messages.h"

namespace qn::viewer {

constexpr std::size_t most_files_per_batch = 100;

/// Why a batch ends early.
struct Stop {
    std::string reason;
    bool session_gone = false; ///< then nobody is told
};

template <class T = void>
using Step = Result<T, Stop>;

inline std::unexpected<Stop> stop(std::string reason) {
    return std::unexpected(Stop{std::move(reason)});
}

/// The queue through which the session's reader hands a batch task the host's answers, bounded in bytes. It never
/// waits for room, so what a host sends past that is dropped.
template <class Event>
Channel<Event> make_event_channel(std::size_t capacity) {
    return make_channel<Event>(capacity, &held_bytes<Event>);
}

/// A `Command` is a batch of `Files`, or cancels the running batch and those behind it.
/// `GiveUp` is the message that tells the host to drop a file.
template <class Command, class Event, class GiveUp>
class BatchTask {
public:
    BatchTask(Receiver<Command> commands, Receiver<Event> events, Sender<ViewerToHost> out, const char* cancelled_text)
        : commands_(std::move(commands)),
          events_(std::move(events)),
          out_(std::move(out)),
          cancelled_text_(cancelled_text) {}
    virtual ~BatchTask() = default;

    /// Until one of the queues closes.
    Task<> run() {
        for (;;) {
            while (pending_.empty())
                if (auto input = co_await next_input(); !input && input.error().session_gone)
                    co_return;
            auto batch = std::move(pending_.front());
            pending_.pop_front();
            if (!co_await run_batch(std::move(batch)))
                co_return;
        }
    }

protected:
    using Batch = Command::Files;

    /// Fails only when the session is gone.
    virtual Task<Step<>> run_batch(Batch batch) = 0;

    /// Sees every event, also between batches.
    virtual void note(const Event& event) = 0;

    /// Waits until `heard` is true of what was noted. False when the host takes too long.
    Task<Step<bool>> hear_from_host(std::function<bool()> heard) {
        auto deadline = Deadline::after(answer_limit);
        while (!heard()) {
            auto event = co_await unless(deadline, next_event());
            if (!event)
                co_return false;
            QN_CO_TRY(*std::move(event));
        }
        co_return true;
    }

    /// Asks the host for the next file with the message that `opening` makes of its id. Once that is queued, the
    /// file is the current one until it is done or refused.
    template <class Opening>
    Task<Step<std::uint32_t>> begin_file(Opening opening) {
        auto id = next_id_++;
        QN_CO_TRY(co_await queue_message(opening(id)));
        co_return current_.emplace(id);
    }
    void file_done() { current_.reset(); }

    /// A refusal of the current file stops the batch.
    Task<Step<Event>> next_event() {
        std::optional<Event> event;
        while (!event)
            event = QN_CO_TRY(co_await next_input());
        if (auto* refused = about_current<typename Event::Refused>(*event)) {
            file_done();
            co_return stop(std::move(refused->message));
        }
        co_return *std::move(event);
    }

    /// `next_event` would not wait.
    bool has_event() const { return !events_.empty(); }

    /// The event as a `Kind`, when it is one and concerns the current file.
    template <class Kind>
    Kind* about_current(Event& event) const {
        auto* kind = std::get_if<Kind>(&event.value);
        return kind && kind->id == current_ ? kind : nullptr;
    }

    /// Skips the events before it.
    template <class Kind>
    Task<Step<Kind>> wait_for() {
        for (;;) {
            auto event = QN_CO_TRY(co_await next_event());
            if (auto* wanted = about_current<Kind>(event))
                co_return std::move(*wanted);
        }
    }

    /// Waits for room, and hears the app meanwhile, so that a host which reads nothing holds up no cancel.
    Task<Step<>> queue_message(ViewerToHost message) {
        while (!out_.try_send(message)) {
            if (out_.closed())
                co_return session_gone();
            co_await any_ready(commands_, out_);
            QN_CO_TRY(take_command());
        }
        co_return {};
    }

    /// Without waiting for room, for what the host must hear whatever the app does next. The next file waits for room
    /// first, so the queue is never two messages past its capacity.
    Step<> tell_host(ViewerToHost message) {
        if (!out_.post(std::move(message)))
            return session_gone();
        return {};
    }

    /// Gives up the current file, if there is one, and gives the error that the app is to hear.
    Step<std::optional<std::string>> end_batch(Step<> outcome) {
        if (outcome)
            return std::nullopt;
        if (outcome.error().session_gone)
            return session_gone();
        if (auto id = std::exchange(current_, std::nullopt); id)
            QN_TRY(tell_host({GiveUp{*id}}));
        return outcome.error().reason;
    }

private:
    static constexpr auto answer_limit = 5s;

    static std::unexpected<Stop> session_gone() { return std::unexpected(Stop{.session_gone = true}); }

    // Nothing for a new batch. Commands come first, so that no flood of events delays a cancel.
    Task<Step<std::optional<Event>>> next_input() {
        co_await any_ready(commands_, events_);
        if (QN_CO_TRY(take_command()))
            co_return std::nullopt;
        auto event = events_.try_recv();
        if (!event)
            co_return session_gone();
        note(*event);
        co_return event;
    }

    // Whether there was a command. A new batch waits behind the others, and a cancel stops this one.
    Step<bool> take_command() {
        auto command = commands_.try_recv();
        if (!command)
            return commands_.closed() ? session_gone() : Step<bool>(false);
        if (auto* batch = std::get_if<Batch>(&command->value)) {
            pending_.push_back(std::move(*batch));
            return true;
        }
        pending_.clear();
        return stop(cancelled_text_);
    }

    Receiver<Command> commands_;
    Receiver<Event> events_;
    Sender<ViewerToHost> out_;
    const char* cancelled_text_;
    std::deque<Batch> pending_;
    std::uint32_t next_id_ = 1;
    std::optional<std::uint32_t> current_;
};

} // namespace qn::viewer
