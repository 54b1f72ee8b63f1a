// Generates the C header and the C++ binding from the description that a built library carries.
//   qn_bindgen write|check LIBRARY FOLDER
#include <fstream>

#include "tools/bindgen/interface.h"
#include "tools/bindgen/spelling.h"

namespace qn::bindgen {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    // An untouched file spares its users a rebuild.
    if (read_file(path) != text && !(std::ofstream(path, std::ios::binary) << text << std::flush))
        throw std::runtime_error(fmt::format("cannot write {}", path.string()));
}

void check(const std::filesystem::path& path, const std::string& text) {
    if (read_file(path) != text)
        throw std::runtime_error(fmt::format("{} is stale: run ./dev bindings", path.string()));
}

void run(const std::vector<std::string_view>& arguments) {
    if (arguments.size() != 3 || (arguments[0] != "write" && arguments[0] != "check"))
        throw std::runtime_error("usage: qn_bindgen write|check LIBRARY FOLDER");
    auto action = arguments[0] == "write" ? write : check;
    auto api = read_interface(arguments[1]);
    std::filesystem::path folder = arguments[2];
    action(folder / "qn_client.h", c_header(api));
    action(folder / "qn_client.hpp", cpp_header(api));
}

} // namespace
} // namespace qn::bindgen

int main(int argc, char** argv) {
    try {
        qn::bindgen::run({argv + 1, argv + argc});
        return 0;
    } catch (const std::exception& failure) {
        fmt::print(stderr, "{}\n", failure.what());
        return 1;
    }
}
