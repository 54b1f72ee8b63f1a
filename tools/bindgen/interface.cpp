#include "tools/bindgen/interface.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <sstream>

#include <dlfcn.h>
#include <elf.h>

#include "tools/bindgen/spelling.h"

namespace qn::bindgen {

namespace {

std::vector<std::string> dynamic_symbols(const std::string& file) {
    const auto& header = *reinterpret_cast<const Elf64_Ehdr*>(file.data());
    std::span sections(reinterpret_cast<const Elf64_Shdr*>(&file.at(header.e_shoff)), header.e_shnum);
    std::vector<std::string> names;
    for (const auto& table : sections) {
        if (table.sh_type != SHT_DYNSYM)
            continue;
        const auto* first = reinterpret_cast<const Elf64_Sym*>(&file.at(table.sh_offset));
        for (const auto& symbol : std::span(first, table.sh_size / sizeof(Elf64_Sym)))
            names.emplace_back(&file.at(sections[table.sh_link].sh_offset + symbol.st_name));
    }
    return names;
}

void parse_line(std::istream& line, Item& item) {
    auto until = [&](char end) {
        std::string text;
        std::getline(line, text, end);
        return text;
    };
    auto word = [&] { return until(' '); };
    auto rest = [&] { return until('\n'); };

    auto key = word();
    if (key == "kind")
        item.kind = word();
    else if (key == "owner")
        item.owner = word();
    else if (key == "name")
        item.name = word();
    else if (key == "slot")
        item.slot = std::stoi(word());
    else if (key == "doc")
        item.doc = rest();
    else if (key == "result")
        item.result = word();
    else if (key == "error")
        item.error = word();
    else if (key == "variant")
        item.variants.push_back({word(), rest()});
    else if (key == "argument" || key == "field")
        (item.variants.empty() ? item.members : item.variants.back().fields).push_back({word(), word(), rest()});
}

Item parse_blob(const char* blob) {
    Item item;
    std::istringstream lines(blob);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream line(text);
        parse_line(line, item);
    }
    return item;
}

template <class T>
T* find(void* library, const std::string& symbol) {
    void* address = dlsym(library, symbol.c_str());
    if (!address)
        throw std::runtime_error(dlerror());
    return reinterpret_cast<T*>(address);
}

std::vector<Item> those_with(std::vector<Item> items, std::string Item::* field, std::string_view value) {
    std::erase_if(items, [&](const Item& item) { return item.*field != value; });
    return items;
}

} // namespace

std::string Item::symbol() const {
    return owner.empty() ? fmt::format("{}_{}", kind, name) : fmt::format("{}_{}_{}", kind, lower_case(owner), name);
}

std::vector<Item> Interface::of_kind(std::string_view kind) const {
    return those_with(items, &Item::kind, kind);
}

std::vector<Item> Interface::owned_by(const Item& owner) const {
    return those_with(items, &Item::owner, owner.name);
}

std::string Interface::kind_of(std::string_view type) const {
    auto found = std::ranges::find(items, type, &Item::name);
    return found == items.end() ? "" : found->kind;
}

std::string read_file(const std::filesystem::path& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

Interface read_interface(const std::filesystem::path& library) {
    void* loaded = dlopen(absolute(library).c_str(), RTLD_LAZY);
    if (!loaded)
        throw std::runtime_error(dlerror());

    Interface api{find<std::uint32_t()>(loaded, "qn_client_contract_version")()};
    for (const auto& symbol : dynamic_symbols(read_file(library))) {
        if (!symbol.starts_with("QN_CLIENT_META_"))
            continue;
        auto& item = api.items.emplace_back(parse_blob(find<char>(loaded, symbol)));
        if (!item.result.empty())
            item.checksum = find<std::uint16_t()>(loaded, "qn_client_checksum_" + item.symbol())();
    }
    std::ranges::sort(api.items, {},
                      [](const Item& item) { return std::tie(item.owner, item.slot, item.kind, item.name); });
    return api;
}

} // namespace qn::bindgen
