/*
 * Log events go from the receiver `collect` through the global pointer `capture` into the inbox of
 * the live LogCapture, where a test waits for them. The rest makes bytes and temporary folders,
 * and keeps a variable's old value before it sets a new one.
 */
#include "tests/support/helpers.h"

#include <algorithm>
#include <random>

#include "base/src/locked.h"
#include "base/src/log.h"

namespace qn::test {

namespace {

Locked<LogCapture*> capture;

void collect(const log::Event& event) {
    auto line = fmt::format("{}: {}", event.target, event.message);
    for (const auto& field : event.fields)
        line += fmt::format(" {}={}", field.name, field.value);
    // The lock is held through the put, so the capture cannot change between the check and the
    // use.
    if (auto current = capture.lock(); *current)
        (*current)->lines.put(line);
}

} // namespace

Bytes hex(std::string_view digits) {
    std::string packed(digits);
    std::erase(packed, ' ');
    Bytes bytes;
    for (std::size_t i = 0; i < packed.size(); i += 2)
        bytes.push_back(std::stoi(packed.substr(i, 2), nullptr, 16));
    return bytes;
}

// A linear congruential generator modulo 2^32. Its low bits repeat soon, so only the top byte is
// used; seed 1 starts with 60.
Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::ranges::generate(bytes, [state = seed]() mutable { return (state = state * 1664525 + 1013904223) >> 24; });
    return bytes;
}

// The pointer is set before events can come. Have one capture at a time, since a second replaces
// the first.
LogCapture::LogCapture() {
    capture.exchange(this);
    log::set_receiver(collect);
}

LogCapture::~LogCapture() {
    log::set_receiver(nullptr);
    capture.take();
}

// Patience starts anew with each line, so a steady flow of others can prolong the wait.
std::string LogCapture::wait_for(std::string_view text) {
    for (;;)
        if (auto line = lines.take(); line.contains(text))
            return line;
}

TempFolder::TempFolder() {
    std::random_device random;
    do
        path_ = std::filesystem::temp_directory_path() / fmt::format("qn-test-{:08x}", random());
    while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::text(std::string_view item) const {
    auto full = item.empty() ? path_ : path_ / std::u8string(item.begin(), item.end());
    auto utf8 = full.make_preferred().u8string();
    return {utf8.begin(), utf8.end()};
}

EnvironmentVariable::EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name))
        previous_ = previous;
    set(value);
}

} // namespace qn::test
