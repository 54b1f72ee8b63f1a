// What the host app shares: on Windows the real desktop, elsewhere a made-up one. Any thread may call it.
#pragma once

#include "console.h"

namespace example {

class HostDesktop {
public:
    static const bool has_resolutions;

    static std::shared_ptr<HostDesktop> create(const qn_client::Host& host);

    virtual ~HostDesktop() = default;

    virtual void request_keyframe() = 0;
    virtual void apply(const qn_client::InputEvent& event) = 0;

    virtual void viewer_came() {}
    virtual void viewer_left() {}
    virtual void set_resolution(std::uint32_t /*width*/, std::uint32_t /*height*/) {}
};

} // namespace example
