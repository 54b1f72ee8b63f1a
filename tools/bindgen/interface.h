// The library's interface as the generator sees it: the blobs of a built library, parsed.
// docs/interface.md gives their layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qn::bindgen {

/// An argument or a field.
struct Member {
    std::string name, type, doc;
};

struct Variant {
    std::string name, doc;
    std::vector<Member> fields;
};

struct Item {
    std::string kind, owner, name, doc;
    std::string result, error;
    int slot = -1;
    std::vector<Member> members;
    std::vector<Variant> variants;
    std::uint16_t checksum = 0;

    /// "method_host_accept", which follows "qn_client_fn_" and "qn_client_checksum_".
    std::string symbol() const;
};

struct Interface {
    std::uint32_t contract_version;
    std::vector<Item> items; ///< by slot, then by name

    std::vector<Item> of_kind(std::string_view kind) const;
    std::vector<Item> owned_by(const Item& owner) const;

    /// "record", "object" and so on for a type that has a blob, and empty for any other.
    std::string kind_of(std::string_view type) const;
};

/// Empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Loads a Linux build of the library. Throws when it cannot.
Interface read_interface(const std::filesystem::path& library);

std::string c_header(const Interface& api);
std::string cpp_header(const Interface& api);

} // namespace qn::bindgen
