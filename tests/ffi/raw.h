// Calling the library as a binding does, with the bytes in plain sight.
#pragma once

#include <qn_client.hpp>

#include "tests/support/helpers.h"

namespace qn::test {

inline QnByteBuffer buffer_of(ByteView bytes) {
    QnCallStatus status{};
    return qn_client_buffer_from_bytes({static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
}

inline QnByteBuffer hex_buffer(std::string_view digits) {
    return buffer_of(hex(digits));
}

/// Frees the buffer.
inline std::string take_text(QnByteBuffer buffer) {
    return std::string(qn_client::detail::Buffer(buffer).bytes());
}

/// A clone, for one call to consume.
inline auto* clone(const auto& object) {
    return qn_client::detail::lower(object.handle()).release();
}

/// "ok", or the status code and the contents of its buffer. The call must then have returned nothing but zeros.
std::string outcome(auto function, auto... arguments) {
    QnCallStatus status{};
    if constexpr (std::is_void_v<decltype(function(arguments..., &status))>) {
        function(arguments..., &status);
    } else {
        auto result = function(arguments..., &status);
        auto bytes = std::bit_cast<std::array<char, sizeof result>>(result);
        EXPECT_TRUE(status.code == 0 || bytes == decltype(bytes)());
    }
    return status.code == 0 ? "ok" : fmt::format("{} {}", status.code, take_text(status.error_buf));
}

/// A delegate that does nothing, and says when it is freed.
template <class Delegate>
struct Mortal : Delegate {
    explicit Mortal(Inbox<std::string>& inbox) : events(inbox) {}
    ~Mortal() override { events.put("freed"); }

    Inbox<std::string>& events;
};

} // namespace qn::test
