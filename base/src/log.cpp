#include "base/src/log.h"

#include <atomic>

namespace qn::log {

namespace {
constinit std::atomic<Receiver> installed;
}

void set_receiver(Receiver receiver) {
    installed = receiver;
}

Receiver receiver() {
    return installed;
}

} // namespace qn::log
