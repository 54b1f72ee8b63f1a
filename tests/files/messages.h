// Messages and callbacks as short texts, so that a test reads like the conversation that it expects.
#pragma once

#include <fmt/ranges.h>

#include "base/src/channel.h"
#include "base/src/fields.h"
#include "proto/src/peer_messages.h"
#include "tests/files/disk.h"

namespace qn::test {

/// A record is its fields with blanks between them, a list its length, and what is absent "-".
template <class T>
std::string said(const T& value) {
    if constexpr (requires { value.has_value(); })
        return value ? said(*value) : "-";
    else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>)
        return fmt::to_string(value);
    else if constexpr (std::is_enum_v<T>)
        return fmt::to_string(+std::to_underlying(value));
    else if constexpr (std::ranges::range<T>)
        return fmt::format("[{}]", value.size());
    else
        return std::apply([](auto&... field) { return fmt::to_string(fmt::join(Names{said(field)...}, " ")); },
                          fields_of(value));
}

/// Ends the test unless the next message of the queue is a `Kind`.
template <class Kind, class Message>
std::string next(Receiver<Message>& queue) {
    return said(std::get<Kind>(queue.blocking_recv(patience).value().value));
}

/// Waits until the queue closes, and counts the messages that came.
template <class Message>
std::size_t left_in(Receiver<Message>& queue) {
    std::size_t count = 0;
    while (queue.blocking_recv(patience))
        ++count;
    EXPECT_TRUE(queue.closed());
    return count;
}

/// Waits for an event of a task that has a time limit to sit out first.
template <class T>
T take_in_time(Inbox<T>& inbox) {
    EXPECT_TRUE(eventually([&] { return !inbox.empty() || (Clock::advance(500ms), false); }));
    return inbox.take();
}

} // namespace qn::test
