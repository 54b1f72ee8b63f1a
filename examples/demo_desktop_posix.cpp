#include "examples/demo.h"

namespace qn::demo {

const std::size_t file_size = 48 << 20;

void use_desktop(ChildProcess& host, ChildProcess& viewer) {
    constexpr int count = 30;
    for (int i = 0; i < count; ++i)
        expect(viewer.hear("frame"), host.hear("frame"));
    show("   {} frames arrived as they were sent\n", count);
    passed("frames");

    for (const auto* event : {"move 0.25 0.75", "press 4", "release 4"}) {
        viewer.tell(event);
        expect(host.hear("input"), event);
    }
    passed("input");
}

} // namespace qn::demo
