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
    auto* host = qn_client_fn_constructor_host_new(1, &status);
    const ServerInfo server{"127.0.0.1", 1, std::string(64, '0')};
    std::pair<const char*, std::function<void()>> calls[] = {
        {"identity_public_key",
         [&, argument = lowered(secret)] {
             qn_client_buffer_free(qn_client_fn_func_identity_public_key(argument, &status), &status);
         }},
        // Fails for want of API keys once it has read the secret.
        {"Host.start",
         [&, arguments = std::tuple(qn_client_fn_clone_host(host, &status), lowered(server), lowered(std::string("t")),
                                    lowered(secret), lowered(std::vector<Bytes>()), lowered(std::string()))] {
             std::apply([&](auto... argument) { qn_client_fn_method_host_start(argument..., &status); }, arguments);
             qn_client_buffer_free(status.error_buf, &status);
         }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_FALSE(call_leaves(secret, call)) << name;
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
