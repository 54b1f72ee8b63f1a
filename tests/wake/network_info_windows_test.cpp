#include <bit>

#include <winsock2.h>

#include <iphlpapi.h>

#include "client/src/wake/network_info.h"
#include "tests/wake/private_network.h"

// Wine cannot resolve a neighbour. This takes the place of the import, and answers for the namespace's gateway.
DWORD WINAPI SendARP(IPAddr destination, IPAddr source, PVOID mac, PULONG length) {
    using namespace qn;
    if (std::bit_cast<Ipv4>(destination) != Ipv4{192, 168, 77, 1} ||
        std::bit_cast<Ipv4>(source) != Ipv4{192, 168, 77, 20} || *length < sizeof(MacAddress))
        return ERROR_BAD_NET_NAME;
    *static_cast<MacAddress*>(mac) = {2, 0, 0, 0, 0, 1};
    *length = sizeof(MacAddress);
    return NO_ERROR;
}

namespace qn::test {
namespace {

TEST_F(PrivateNetwork, WindowsAsksTheGatewayForItsMac) {
    EXPECT_EQ(network_info().gateway_mac, "02:00:00:00:00:01");
}

} // namespace
} // namespace qn::test
