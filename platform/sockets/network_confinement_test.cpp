#include <ifaddrs.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The suite starts servers, and a server announces itself on its LAN by broadcast: it runs in a
// private network whose one interface is the loopback. Told by listing the interfaces, never by
// sending anything to find out.
TEST(NetworkConfinementTest, TheTestsSeeTheLoopbackAloneAndItIsUp) {
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    // Every interface with whether it is up, once whatever addresses it has.
    std::map<std::string, bool> up;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        up[entry->ifa_name] = (entry->ifa_flags & IFF_UP) != 0;
    }
    freeifaddrs(list);
    std::string seen;
    for (const auto& [name, isUp] : up) {
        seen += " " + name + (isUp ? " (up)" : " (down)");
    }
    EXPECT_EQ(up, (std::map<std::string, bool>{{"lo", true}}))
        << "interfaces:" << seen << "\nrun the tests as tools/test.sh does, inside a private network: "
        << "unshare --net bash -c 'ip link set lo up && ctest ...'";
}

} // namespace
