// The call frame, the proxies and the encoding by themselves, for what no export can be made to do.
#include "client/src/ffi/blob.h"
#include "client/src/ffi/proxy.h"
#include "proto/src/records.h"
#include "tests/support/helpers.h"

namespace qn::test {
struct Oracle {};
} // namespace qn::test

template <>
constexpr std::size_t qn::ffi::slot_count<qn::test::Oracle> = 1;

namespace qn::test {
namespace {

using namespace ffi;
using Folder = std::optional<std::string>;

static_assert(checksum(std::string_view("abc")) == 0x170c);

template <class T>
Bytes lowered(const T& value) {
    return to_bytes(Crossing<T>::lower(value).bytes());
}

TEST(Values, HaveTheLayoutThatBindingsRelyOn) {
    EXPECT_EQ(lowered(CoreError{CoreError::Kind::Network, "abc"}), hex("00000002 00000003 616263"));
    EXPECT_EQ(lowered(InputEvent{InputEvent::Key{4, true}}), hex("00000004 0004 01"));
    EXPECT_EQ(lowered(InputEvent{InputEvent::MouseButton{MouseButton::Middle, false, 0.5, -2, 2}}),
              hex("00000002 00000003 00 3F000000 C0000000 02"));
    EXPECT_EQ(lowered(std::vector<Folder>{{}, "a"}), hex("00000002 00 01 00000001 61"));

    VideoFrame frame{1, true, VideoCodec::H264, 1920, 1080, {{0x67}, {}}, {0xAA, 0xBB}, 9};
    auto bytes = hex("0000000000000001 01 00000002 00000780 00000438 00000002 00000001 67 00000000 00000002 AABB "
                     "0000000000000009");
    EXPECT_EQ(lowered(frame), bytes);
    EXPECT_EQ(must(lift_value<VideoFrame>(bytes)), frame);
    EXPECT_THROW(lower_count(std::size_t{1} << 31), std::length_error);
}

TEST(Call, AFailureWithoutATextStillHasAMessage) {
    for (auto fail : {+[] { throw 7; }, +[] { throw std::runtime_error(""); }}) {
        CallStatus status{};
        call(Signature<void>(), fail, {}, &status);
        EXPECT_EQ(status.code, CallCode::UnexpectedFailure);
        EXPECT_EQ(text_of(Buffer(status.error_buf).bytes()), "Unknown panic!");
        call(Signature<void>(), fail, {}, nullptr);
    }
}

/// What the app's function does. Its address is the delegate's handle.
struct Script {
    int code;
    std::string_view message;
    std::string_view answer; ///< in hexadecimal; nothing is stored when it is empty
    int freed = 0;
};

template <class T>
void play(std::uint64_t handle, T* result, CallStatus* status) {
    const auto& script = *reinterpret_cast<Script*>(handle);
    *status = {static_cast<CallCode>(script.code), Buffer::copy_of(bytes_of(script.message)).release()};
    if constexpr (std::same_as<T, ByteBuffer>)
        *result = Buffer::copy_of(hex(script.answer)).release();
    else if (!script.answer.empty())
        *result = static_cast<T>(hex(script.answer)[0]);
}

void count_free(std::uint64_t handle) {
    ++reinterpret_cast<Script*>(handle)->freed;
}

struct ForeignOracle : Proxy<Oracle, 0> {
    explicit ForeignOracle(Script& script) : Proxy(DelegateHandle<Oracle>(reinterpret_cast<std::uint64_t>(&script))) {}

    template <class T>
    std::string ask() {
        try {
            return testing::PrintToString(call_app(Signature<T>(), 0));
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
};

template <class T>
std::string answer(Script script) {
    static const TableEntry table[] = {reinterpret_cast<TableEntry>(play<Raw<T>>),
                                       reinterpret_cast<TableEntry>(count_free)};
    registered_table<Oracle> = table;
    auto text = ForeignOracle(script).ask<T>();
    EXPECT_EQ(script.freed, 1);
    return text;
}

TEST(Proxy, ChecksTheStatusAndTheAnswer) {
    const std::string failure = "Callback interface failure: ";
    for (const auto& [got, wanted] : std::initializer_list<std::pair<std::string, std::string>>{
             {answer<bool>({0}), "false"},
             {answer<bool>({0, "", "01"}), "true"},
             {answer<bool>({0, "", "02"}), failure + "unexpected byte for Boolean"},
             {answer<bool>({1, "unread"}), "Callback interface method returned unexpected error"},
             {answer<bool>({-3}), failure},
             {answer<Folder>({2, "no disk", "00"}), failure + "no disk"},
             {answer<Folder>({0}), failure + "not enough bytes remaining in buffer (0 < 1)"},
             {answer<Folder>({0, "", "02"}), failure + "unexpected tag byte for Option"},
             {answer<Folder>({0, "", "00"}), "(nullopt)"},
             {answer<Folder>({0, "", "01 00000000"}), "(\"\")"}})
        EXPECT_EQ(got, wanted);
}

TEST(Proxy, ReadsTheTableAfreshForEveryCall) {
    Script script{0, "", "01"};
    ForeignOracle oracle(script);
    static const TableEntry empty[2]{};
    registered_table<Oracle> = nullptr;
    EXPECT_EQ(oracle.ask<bool>(), "the function table of Oracle has not been set");
    registered_table<Oracle> = empty;
    EXPECT_EQ(oracle.ask<bool>(), "entry 0 in the function table of Oracle has not been set");
    answer<bool>({0});
    EXPECT_EQ(oracle.ask<bool>(), "true");
}

} // namespace
} // namespace qn::test
