// The user interface of the example apps: they print what happens as lines, and read commands as lines.
// A line's first word is its topic. Any thread may print.
#pragma once

#include <iostream>
#include <mutex>
#include <sstream>

#include <qn_client.hpp>

namespace example {

template <class... Words>
void say(std::string_view topic, const Words&... words) {
    std::ostringstream line;
    line << topic;
    ((line << ' ' << words), ...);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line.str() << std::endl;
}

/// Calls `obey(topic, rest)` for each line until the input ends. A refused command is reported, and ends nothing.
template <class Obey>
void read_commands(Obey obey) {
    std::cin.tie(nullptr);
    for (std::string line; std::getline(std::cin, line);) {
        auto topic = line.substr(0, line.find(' '));
        try {
            obey(topic, line.erase(0, topic.size() + 1));
        } catch (const qn_client::CoreError& error) {
            say(topic, "failed", error.what());
        }
    }
}

inline std::string to_hex(const qn_client::Bytes& bytes) {
    std::string text;
    for (auto byte : bytes)
        text += {"0123456789abcdef"[byte / 16], "0123456789abcdef"[byte % 16]};
    return text;
}

inline qn_client::Bytes from_hex(const std::string& text) {
    qn_client::Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

/// Both apps print the same line for the same frame.
inline void say_frame(const qn_client::VideoFrame& frame) {
    std::string_view data(reinterpret_cast<const char*>(frame.data.data()), frame.data.size());
    say("frame", frame.sequence, frame.keyframe ? "key" : "delta", frame.width, frame.height, data.size(),
        std::hash<std::string_view>()(data));
}

} // namespace example
