#include "tests/ffi/raw.h"

// The sanitizers' allocators must refuse as the system's does, and not end the program.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

extern "C" [[gnu::visibility("default")]] const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace qn::test {
namespace {

namespace api = qn_client;

const auto threads_after_loading = thread_count();

TEST(Library, StartsNoThreadWhenLoaded) {
    EXPECT_EQ(threads_after_loading, 1U);
}

TEST(Call, ASuccessLeavesTheStatusAlone) {
    QnCallStatus status{7, {1, 2, nullptr}};
    EXPECT_EQ(take_text(qn_client_fn_func_core_version(&status)), "0.1.0 (protocolo 4)");
    EXPECT_EQ(std::tuple(status.code, status.error_buf.capacity, status.error_buf.len), std::tuple(7, 1U, 2U));
}

TEST(Call, ADeclaredErrorIsEncodedInTheStatus) {
    EXPECT_EQ(outcome(qn_client_fn_func_identity_public_key, hex_buffer("00000001 AA")),
              fmt::format("1 {}la clave debe tener 32 bytes", text_of(hex("00000001 0000001C"))));
    Inbox<std::string> events;
    try {
        api::ScreenStreamer().start(api::Host(std::make_shared<Mortal<api::HostDelegate>>(events)), 9999, 30, 1);
        ADD_FAILURE();
    } catch (const api::CoreError& error) {
        EXPECT_EQ(error.kind, api::CoreError::Kind::Network);
        EXPECT_STREQ(error.what(), "esa pantalla ya no está");
    }
    EXPECT_EQ(events.size(), 1U) << "the failed call kept its host";
}

TEST(Call, ABadArgumentIsNamedAndReleasesAllThatTheCallWasGiven) {
    Inbox<std::string> events;
    {
        api::Host host(std::make_shared<Mortal<api::HostDelegate>>(events));
        api::Viewer viewer(std::make_shared<Mortal<api::ViewerDelegate>>(events));
        auto with = [](auto function, const auto& object) {
            return [=](std::string_view digits) { return outcome(function, clone(object), hex_buffer(digits)); };
        };
        auto input = with(qn_client_fn_method_viewer_send_input, viewer);
        auto paths = with(qn_client_fn_method_viewer_send_files, viewer);
        auto frame = with(qn_client_fn_method_host_send_frame, host);
        auto sizes = with(qn_client_fn_method_host_set_resolutions, host);
        auto start = [&](std::string_view server, std::string_view secret, std::string_view keys) {
            return outcome(qn_client_fn_method_host_start, clone(host), hex_buffer(server), hex_buffer("FF"),
                           hex_buffer(secret), hex_buffer(keys), hex_buffer("61"));
        };
        const std::string server = "00000001 61 0009 00000000", frame_head = "0000000000000001 01";

        struct Case {
            std::string outcome, argument, reason;
        };
        for (const auto& [got, argument, reason] : std::initializer_list<Case>{
                 {input(""), "event", "not enough bytes remaining in buffer (0 < 4)"},
                 {input("00000000"), "event", "Invalid InputEvent enum value: 0"},
                 {input("00000005"), "event", "Invalid InputEvent enum value: 5"},
                 {input("FFFFFFFF"), "event", "Invalid InputEvent enum value: -1"},
                 {input("00000002 00000004 02"), "event", "Invalid MouseButton enum value: 4"},
                 {input("00000004 0004 02"), "event", "unexpected byte for Boolean"},
                 {input("00000004 0004 01 0000"), "event", "junk data left in buffer after lifting (count: 2)"},
                 {frame(frame_head + "00000003"), "frame", "Invalid VideoCodec enum value: 3"},
                 {frame(frame_head + "00000002 00000001 00000001 00000000 0000000A 010203"), "frame",
                  "not enough bytes remaining in buffer (0 < 1)"},
                 {paths("00000003 00000001 61 00000000"), "paths", "not enough bytes remaining in buffer (0 < 4)"},
                 {paths("00000001 0000000A 616263"), "paths", "not enough bytes remaining in buffer (3 < 10)"},
                 {paths("00000001 FFFFFFFF"), "paths", "number too small to fit in target type"},
                 {paths("00000001 00000002 61C3"), "paths", "incomplete utf-8 byte sequence from index 1"},
                 {paths("00000001 00000004 61E28241"), "paths", "invalid utf-8 sequence of 2 bytes from index 1"},
                 {sizes("80000000"), "sizes", "number too small to fit in target type"},
                 {sizes("7FFFFFFF 00000780 0000"), "sizes", "not enough bytes remaining in buffer (2 < 4)"},
                 {start(server + "00", "", ""), "server", "junk data left in buffer after lifting (count: 1)"},
                 {start(server, "0000", ""), "identity_secret", "not enough bytes remaining in buffer (2 < 4)"},
                 {start(server, "00000000", "00000000 00"), "api_keys",
                  "junk data left in buffer after lifting (count: 1)"},
                 {outcome(qn_client_fn_method_viewer_set_force_relay, clone(viewer), 2), "force",
                  "unexpected byte for Boolean"},
                 {outcome(qn_client_fn_func_hid_from_windows_scancode, 0x1E, -1), "extended",
                  "unexpected byte for Boolean"}})
            EXPECT_EQ(got, fmt::format("2 Failed to convert arg '{}': {}", argument, reason));

        EXPECT_EQ(outcome(qn_client_fn_method_host_reject, clone(host), QnByteBuffer{0, 5, nullptr}, hex_buffer("61")),
                  "2 ByteBuffer has null data with a non-zero length");
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(events.size(), 2U);
}

TEST(Handle, TheObjectEndsWithItsLastReference) {
    Inbox<std::string> events;
    auto* host = clone(api::Host(std::make_shared<Mortal<api::HostDelegate>>(events)));
    QnCallStatus status{};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(qn_client_fn_clone_host(host, &status), host);
    EXPECT_EQ(outcome(qn_client_fn_method_host_has_viewer, host), "ok");
    EXPECT_EQ(outcome(qn_client_fn_free_host, host), "ok");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(outcome(qn_client_fn_method_host_stop, host), "ok");
    EXPECT_EQ(events.size(), 1U);
}

TEST(Handle, ANullOneFailsTheCall) {
    for (const auto& got :
         {outcome(qn_client_fn_free_viewer, nullptr), outcome(qn_client_fn_clone_host, nullptr),
          outcome(qn_client_fn_method_viewer_browse, nullptr, hex_buffer("61")),
          outcome(qn_client_fn_method_screenstreamer_start, clone(api::ScreenStreamer()), nullptr, 1, 1, 1)})
        EXPECT_EQ(got, "2 assertion failed: the handle must not be null");
}

TEST(Buffer, IsZeroedAndGrowsWithItsBytes) {
    QnCallStatus status{};
    EXPECT_EQ(take_text(qn_client_buffer_alloc(0, &status)), "");
    EXPECT_EQ(take_text(qn_client_buffer_alloc(3, &status)), std::string(3, 0));

    auto buffer = buffer_of(bytes_of("0123456789"));
    for (auto [additional, capacity] : {std::pair{0U, 10U}, {5, 20}, {10, 20}, {90, 100}}) {
        buffer = qn_client_buffer_reserve(buffer, additional, &status);
        EXPECT_EQ(buffer.capacity, capacity);
    }
    EXPECT_EQ(take_text(buffer), "0123456789");

    std::uint8_t not_allocated = 0;
    EXPECT_EQ(take_text(qn_client_buffer_reserve({0, 0, &not_allocated}, 1, &status)), "");
    qn_client_buffer_free({0, 0, &not_allocated}, &status);
    EXPECT_EQ(status.code, 0);
}

TEST(Buffer, ABrokenRuleOrAnImpossibleSizeFailsTheCall) {
    std::uint8_t bytes[2]{};
    auto from_bytes = [](QnBorrowedBytes borrowed) { return outcome(qn_client_buffer_from_bytes, borrowed); };
    for (const auto& [got, reason] : std::initializer_list<std::pair<std::string, std::string>>{
             {outcome(qn_client_buffer_free, QnByteBuffer{1, 2, bytes}), "ByteBuffer length exceeds capacity"},
             {outcome(qn_client_buffer_reserve, QnByteBuffer{1, 0, nullptr}, 0),
              "ByteBuffer has null data with a non-zero capacity"},
             {from_bytes({-1, bytes}), "BorrowedBytes has a negative length"},
             {from_bytes({1, nullptr}), "BorrowedBytes has null data with a non-zero length"},
             {outcome(qn_client_buffer_alloc, 1ULL << 63), "capacity overflow"},
             {outcome(qn_client_buffer_reserve, hex_buffer("61"), UINT64_MAX), "capacity overflow"},
             {outcome(qn_client_buffer_alloc, INT64_MAX), "std::bad_alloc"},
             {outcome(qn_client_buffer_reserve, hex_buffer("61"), 1ULL << 62), "std::bad_alloc"}})
        EXPECT_EQ(got, "2 " + reason);
}

} // namespace
} // namespace qn::test
