#include <algorithm>

#include "client/src/wake/network_info.h"
#include "tests/wake/private_network.h"

namespace qn::test {
namespace {

TEST_F(PrivateNetwork, LinuxKnowsTheGatewayAndTheWirelessCard) {
    auto info = network_info();
    EXPECT_EQ(info.gateway_mac, "02:00:00:00:00:01");
    EXPECT_EQ(std::ranges::count(info.cards, NetworkCard{"02:00:00:00:00:21", "10.7.7.7", 31, false}), 1);
}

} // namespace
} // namespace qn::test
