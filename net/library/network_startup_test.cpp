/*
 * Checks the started flag and the address lookup against the real interfaces of the machine that
 * runs the tests, so expectations compare the functions with each other and name no address but
 * loopback.
 */
#include "net/library/network_startup.h"

#include <gtest/gtest.h>

#include <set>

#include "testsupport/foundation/log_capture.h"

namespace {

TEST(NetworkStartupTest, StartsAndCleansUpOnce) {
    EXPECT_TRUE(KvNetworkStartup());
    EXPECT_TRUE(KvIsNetworkStarted());
    KvNetworkCleanup();
    EXPECT_FALSE(KvIsNetworkStarted());
    KvNetworkCleanup();
    EXPECT_FALSE(KvIsNetworkStarted());
}

TEST(NetworkStartupTest, LocalAddressesIncludeLoopbackAndPreferAnother) {
    TsLogCapture log;
    EXPECT_FALSE(KvFindDialUpAddress());
    std::set<KvString> addresses{KvString("stale")};
    const int32_t count = KvListLocalAddresses(&addresses);
    ASSERT_GT(count, 0);
    EXPECT_EQ(KvListLocalAddresses(nullptr), count);
    EXPECT_EQ(addresses.count(KvString("stale")), 0u);
    EXPECT_EQ(addresses.count(KvString("127.0.0.1")), 1u) << "a preferred 127.0.0.1 is local";

    const KvString& local = KvGetLocalAddress();
    ASSERT_FALSE(local.IsEmpty());
    EXPECT_EQ(addresses.count(local), 1u);
    // A machine with loopback alone has nothing better to offer, so the preference is only checked
    // when several addresses were listed.
    if (addresses.size() > 1) {
        EXPECT_FALSE(local.StartsWith("127.")) << "another machine cannot reach loopback";
    }
    // Both calls must return the same stored string, not a copy.
    EXPECT_EQ(&KvGetLocalAddress(), &local);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
}

} // namespace
