// Structured log events. The library installs no receiver, and without one an event costs one atomic load.
// Any thread may log; the receiver runs on that thread.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qn::log {

enum class Level { Error, Warn, Info, Debug };

struct FieldText {
    std::string_view name;
    std::string value;
};

struct Event {
    Level level;
    std::string_view target;
    std::string_view message;
    std::span<const FieldText> fields;
};

using Receiver = void (*)(const Event&);

void set_receiver(Receiver receiver);
Receiver receiver();

/// A named value, which is formatted only when somebody listens.
template <class T>
struct Field {
    std::string_view name;
    const T& value;
};

template <class T>
Field<T> field(std::string_view name, const T& value) {
    return {name, value};
}

/// The events of one module: `constexpr log::Target logger{"qn_client::host"};`
struct Target {
    std::string_view name;

    void error(std::string_view message, const auto&... fields) const { emit(Level::Error, message, fields...); }
    void warn(std::string_view message, const auto&... fields) const { emit(Level::Warn, message, fields...); }
    void info(std::string_view message, const auto&... fields) const { emit(Level::Info, message, fields...); }
    void debug(std::string_view message, const auto&... fields) const { emit(Level::Debug, message, fields...); }

private:
    template <class... T>
    void emit(Level level, std::string_view message, const Field<T>&... fields) const {
        if (auto receive = receiver()) {
            std::array<FieldText, sizeof...(T)> texts{FieldText{fields.name, fmt::format("{}", fields.value)}...};
            receive({level, name, message, texts});
        }
    }
};

} // namespace qn::log
