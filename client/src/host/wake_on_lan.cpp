#include "client/src/host/wake_on_lan.h"

#include "base/src/log.h"
#include "client/src/wake/magic_packets.h"

namespace qn::host {

void wake_on_lan_task(std::vector<MacAddress> macs) {
    constexpr log::Target logger{"qn_client::host"};
    auto packets = send_magic_packets(macs);
    logger.info("sent Wake-on-LAN packets", log::field("computers", macs.size()), log::field("packets", packets));
}

} // namespace qn::host
