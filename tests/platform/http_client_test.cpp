// The address rule of outgoing requests: only public addresses are connected to.
#include "platform/http_client.h"

#include <gtest/gtest.h>

namespace {

// An IPv4 address mapped into IPv6 is judged by the address inside it, so the list has mapped
// forms with either answer. The private 172 block is tried at its upper edge, where a second
// number of 31 is refused and 32 allowed. Text that is no address, or empty, is refused too.
TEST(HttpClientAddressRule, InternalAddressesAreRefused) {
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", false},
        {"127.8.9.1", false},
        {"::1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:127.0.0.1", false},
        {"169.254.1.1", false},
        {"fe80::1", false},
        {"fd00::1", false},
        {"fc00::5", false},
        {"0.0.0.0", false},
        {"::", false},
        {"224.0.0.1", false},
        {"ff02::1", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.1.1", false},
        {"100.64.0.1", false},
        {"255.255.255.255", false},
        {"not an address", false},
        {"", false},
        {"93.184.216.34", true},
        {"172.32.0.1", true},
        {"8.8.8.8", true},
        {"2606:4700:4700::1111", true},
        {"::ffff:93.184.216.34", true},
    };
    // The address is printed on failure to name the row.
    for (const Case& c : cases) EXPECT_EQ(IsPublicAddress(c.address), c.allowed) << c.address;
}

}  // namespace
