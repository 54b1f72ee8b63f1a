#include "testkit/src/child_process.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/ranges.h>

namespace qn::testkit {

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& arguments)
    : name_(name), process_(name, arguments) {}

void ChildProcess::tell(std::string_view line) {
    if (!process_.write(fmt::format("{}\n", line)))
        throw std::runtime_error(fmt::format("{} no longer listens", name_));
}

std::string ChildProcess::hear(std::string_view topic, std::chrono::seconds limit) {
    auto find = [&] {
        return std::ranges::find(lines_, topic, [](std::string_view line) { return line.substr(0, line.find(' ')); });
    };
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ended_ || find() != lines_.end(); });
    auto line = find();
    if (line == lines_.end()) {
        auto recent = lines_.end() - std::min<std::ptrdiff_t>(std::ssize(lines_), 10);
        throw std::runtime_error(fmt::format("{} {} \"{}\". Its last unread lines:\n  {}", name_,
                                             ended_ ? "ended before it said" : "did not say", topic,
                                             fmt::join(recent, lines_.end(), "\n  ")));
    }
    auto rest = line->substr(std::min(line->size(), topic.size() + 1));
    lines_.erase(line);
    return rest;
}

int ChildProcess::finish() {
    process_.close_input();
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, patience, [this] { return ended_; }))
        throw std::runtime_error(fmt::format("{} did not exit", name_));
    return process_.wait();
}

void ChildProcess::read_lines() {
    std::string line;
    std::array<char, 4096> piece{};
    while (auto size = process_.read(piece)) {
        std::lock_guard lock(mutex_);
        for (char letter : std::span(piece).first(size)) {
            if (letter == '\n')
                lines_.push_back(std::exchange(line, {}));
            else if (letter != '\r')
                line += letter;
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

} // namespace qn::testkit
