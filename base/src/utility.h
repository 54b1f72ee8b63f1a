// Small language helpers that every layer uses.
#pragma once

#include <concepts>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

namespace qn {

/// A visitor made of lambdas.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

template <class T, class Variant>
constexpr bool is_alternative = false;

template <class T, class... Alternatives>
constexpr bool is_alternative<T, std::variant<Alternatives...>> = (std::same_as<T, Alternatives> || ...);

/// One of the kinds that a message's `value` can hold.
template <class T, class Message>
concept AlternativeOf = is_alternative<T, decltype(Message::value)>;

/// Runs an action when the scope is left, however that happens. The action must not throw.
template <class Action>
class [[nodiscard]] OnExit {
public:
    explicit OnExit(Action action) : action_(std::move(action)) {}
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() { action_(); }

private:
    Action action_;
};

template <auto release>
struct Releaser {
    void operator()(auto* object) const { release(object); }
};

/// Owns an object of a C library: `Owned<OpusEncoder, opus_encoder_destroy>`.
template <class T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

/// Truncates towards zero, stopping at the ends of the integer's range. NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To saturate(From value) {
    using Limits = std::numeric_limits<To>;
    if (value >= static_cast<From>(Limits::max()))
        return Limits::max();
    if (value > static_cast<From>(Limits::min()))
        return static_cast<To>(value);
    return value < 0 ? Limits::min() : 0;
}

} // namespace qn
