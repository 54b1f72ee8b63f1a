#include "client/src/ffi/crossing.h"
#include "client/src/net/server_info.h"
#include "tests/ffi/raw.h"
#include "tests/secrets/freed_blocks.h"

namespace qn::test {
namespace {

template <class T>
QnByteBuffer lowered(const T& value) {
    auto raw = ffi::Crossing<T>::lower(value).release();
    return std::bit_cast<QnByteBuffer>(raw);
}

/// The app's buffers, its arguments before the call and its results after it, are its own to wipe: only what the
/// library frees during the call counts.
bool call_leaves(ByteView secret, const std::function<void()>& call) {
    keep_freed_blocks();
    call();
    return freed_block_held(secret);
}

TEST(IdentitySecret, NoBlockThatTheLibraryFreesKeepsIt) {
    const auto secret = noise(32);
    QnCallStatus status{};
    ASSERT_TRUE(call_leaves(secret, [&] { qn_client_buffer_free(buffer_of(secret), &status); }))
        << "a freed block that holds it goes unseen";

    auto* host = qn_client_fn_constructor_host_new(1, &status);
    const ServerInfo server{"127.0.0.1", 1, std::string(64, '0')};
    std::string outcome;
    struct Call {
        const char* name;
        std::function<void()> run;
        std::string_view outcome; ///< the end of it, which shows that the call has read the secret
    };
    Call calls[] = {
        {"identity_public_key",
         [&, argument = lowered(secret)] {
             auto key = qn_client_fn_func_identity_public_key(argument, &status);
             outcome = std::to_string(key.len);
             qn_client_buffer_free(key, &status);
         },
         "36"},
        {"Host.start",
         [&, arguments = std::tuple(qn_client_fn_clone_host(host, &status), lowered(server), lowered(std::string("t")),
                                    lowered(secret), lowered(std::vector<Bytes>()), lowered(std::string()))] {
             std::apply([&](auto... argument) { qn_client_fn_method_host_start(argument..., &status); }, arguments);
             outcome = take_text(status.error_buf);
         },
         "faltan las claves de la API"},
    };
    for (const auto& call : calls) {
        EXPECT_FALSE(call_leaves(secret, call.run)) << call.name;
        EXPECT_TRUE(outcome.ends_with(call.outcome)) << outcome;
    }
    qn_client_fn_free_host(host, &status);

    keep_freed_blocks();
    auto generated = qn_client_fn_func_generate_identity_key(&status);
    std::array<std::uint8_t, 32> handed_out;
    std::copy_n(generated.data + 4, handed_out.size(), handed_out.begin());
    EXPECT_FALSE(freed_block_held(handed_out)) << "generate_identity_key";
    qn_client_buffer_free(generated, &status);
}

} // namespace
} // namespace qn::test
