#include <dlfcn.h>
#include <link.h>

#include "tests/ffi/raw.h"

namespace qn::test {
namespace {

/// All the bytes of an exported symbol.
std::string_view symbol_bytes(std::string name) {
    std::ranges::transform(name, name.begin(), toupper);
    void* address = dlsym(RTLD_DEFAULT, ("QN_CLIENT_META_" + name).c_str());
    Dl_info info;
    ElfW(Sym)* symbol = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT))
        throw std::runtime_error("no blob for " + name);
    return {static_cast<const char*>(address), symbol->st_size};
}

std::uint16_t fold(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3;
    auto parts = std::bit_cast<std::array<std::uint16_t, 4>>(hash);
    return parts[0] ^ parts[1] ^ parts[2] ^ parts[3];
}

TEST(Blob, EveryChecksumIsTheFoldOverItsSymbol) {
#define NAME_AND_CHECKSUM(function, value) {#function, function()},
    std::map<std::string, std::uint16_t> checksums{QN_CLIENT_CHECKSUMS(NAME_AND_CHECKSUM)};
    EXPECT_EQ(checksums.size(), 95U);
    for (const auto& [function, checksum] : checksums)
        EXPECT_EQ(fold(symbol_bytes(function.substr(std::strlen("qn_client_checksum_")))), checksum) << function;
}

TEST(Blob, HasTheDocumentedLayout) {
    EXPECT_EQ(symbol_bytes("method_hostdelegate_on_files_received"),
              std::string("kind method\nmodule qn_client\nowner HostDelegate\nname on_files_received\nasync false\n"
                          "slot 13\ndoc These files of the viewer were saved. May come after "
                          "`on_viewer_disconnected` of their session.\nargument folder string\n"
                          "argument names list<string>\nresult void\n") +
                  '\0');
}

} // namespace
} // namespace qn::test
