/*
 * Exercises KvHashtable with string and integer keys: adding, replacing, looking up, refusing the
 * null key and chaining inside a bucket. Lookups go through the side index by full hash, so the
 * tests that care about bucket order start at a found node and follow mNext by hand. Tables keyed
 * by KvString use 65535 as the default, and a Get answering it means the key is absent or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/hashtable.h"
#include "testsupport/foundation/log_capture.h"

namespace {

using KvNameIndexTable = KvHashtable<KvString, uint16_t>;

// Walks one bucket's chain, newest first.
std::vector<std::string> ChainOf(const KvNameIndexTable& table, const KvString& anyKeyOfBucket) {
    std::vector<std::string> keys;
    // The walk starts at the given key's own node, not at the bucket head, so keys added later to
    // the same bucket are left out. An absent key yields an empty vector.
    for (auto* node = table.FindNode(anyKeyOfBucket); node; node = node->mNext) {
        keys.push_back(node->mKey.Chars());
    }
    return keys;
}

TEST(KvHashtable, AddAndGetByName) {
    KvNameIndexTable table(100, KvString(), 65535);
    EXPECT_TRUE(table.Add("m16", 3));
    EXPECT_TRUE(table.Add("ak47", 7));
    EXPECT_EQ(table.Get("m16"), 3);
    EXPECT_EQ(table.Get("ak47"), 7);
    EXPECT_EQ(table.Get("m4"), 65535);
    EXPECT_EQ(table.GetCount(), 2);
}

TEST(KvHashtable, AddOfPresentKeyReplacesValueWithoutNewNode) {
    KvNameIndexTable table(20, KvString(), 65535);
    table.Add("actor", 1);
    table.Add("actor", 9);
    EXPECT_EQ(table.Get("actor"), 9);
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(KvHashtable, KeysOfOneBucketChainNewestFirst) {
    // Same length and byte sum ('a' + 'b' == '`' + 'c'), so one bucket.
    KvNameIndexTable table(16, KvString(), 65535);
    // The chain checks below only hold if all three keys share a bucket, so the test stops here
    // when they do not.
    ASSERT_EQ(KvString("ab").Hash(16), KvString("ba").Hash(16));
    ASSERT_EQ(KvString("ab").Hash(16), KvString("`c").Hash(16));
    table.Add("ab", 1);
    table.Add("ba", 2);
    table.Add("`c", 3);
    EXPECT_EQ(table.Get("ab"), 1);
    EXPECT_EQ(table.Get("ba"), 2);
    EXPECT_EQ(table.Get("`c"), 3);
    // FindNode of the oldest key returns its node, which ends the chain.
    EXPECT_EQ(ChainOf(table, "ab"), std::vector<std::string>{"ab"});
    EXPECT_EQ(ChainOf(table, "`c"), (std::vector<std::string>{"`c", "ba", "ab"}));
}

TEST(KvHashtable, NullKeyIsRefusedWithItsLogLine) {
    TsLogCapture log;
    KvNameIndexTable table(100, KvString(), 65535);
    EXPECT_FALSE(table.Add(KvString(), 4));
    EXPECT_EQ(table.Get(KvString()), 65535);
    EXPECT_EQ(table.FindNode(KvString()), nullptr);
    EXPECT_EQ(table.GetCount(), 0);
    // One line per refused call, in call order; GetCount logs nothing.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"KvHashtable::Add() called with null key\n",
                                                        "KvHashtable::Get() called with null key\n",
                                                        "KvHashtable::FindNode() called with null key\n"}));
}

TEST(KvHashtable, AllocatedEmptyTextIsAKeyInBucketZero) {
    TsLogCapture log;
    KvNameIndexTable table(100, KvString(), 65535);
    const KvString empty("");
    ASSERT_TRUE(empty.IsAllocated());
    // Absent, not refused: the allocated empty text differs from the null key, so Add accepts it
    // next.
    EXPECT_EQ(table.Get(empty), 65535);
    EXPECT_TRUE(table.Add(empty, 12));
    EXPECT_EQ(table.Get(empty), 12);
    EXPECT_EQ(table.Get(KvString()), 65535);
    // Only the Add line is ruled out, because the Get of the null key just above logs its own
    // refusal.
    EXPECT_FALSE(log.Contains("Add() called with null key"));
}

TEST(KvHashtable, IntegerKeysIncludingNegativeStayInsideTheTable) {
    KvHashtable<int32_t, int32_t> table(16, 65535, -1);
    // 0, 16 and -16 are multiples of the bucket count. A plain signed remainder would turn -1 into
    // index -1, before the array.
    const int32_t keys[] = {0, 15, 16, 17, 1000, -1, -16};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(table.Add(keys[i], i * 10));
    }
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(table.Get(keys[i]), i * 10) << keys[i];
    }
    // 65535 is this table's null key and is refused; 32 is merely absent. Both answer the default.
    EXPECT_EQ(table.Get(65535), -1);
    EXPECT_EQ(table.Get(32), -1);
}

TEST(KvHashtable, ZeroBucketsBehaveAsOne) {
    // The count of 0 is raised to 1, so 5 and 6 must share the only bucket.
    KvHashtable<int32_t, int32_t> table(0, -1, 0);
    EXPECT_EQ(table.GetBucketCount(), 1);
    table.Add(5, 50);
    table.Add(6, 60);
    EXPECT_EQ(table.Get(5), 50);
    EXPECT_EQ(table.Get(6), 60);
}

// Names of one shape share few documented buckets; every one must still be found with its own
// value, the last Add of a key must win, and names never added must be absent.
TEST(KvHashtable, ManyNamesOfOneShapeKeepTheirValues) {
    KvNameIndexTable table(1000, KvString(), 65535);
    auto name = [](int32_t i) { return KvString(("actor_" + std::to_string(i)).c_str()); };
    for (int32_t i = 0; i < 5000; ++i) {
        ASSERT_TRUE(table.Add(name(i), static_cast<uint16_t>(i)));
    }
    // Replacements lie in 60000 to 60999, above every first value and below the default, so a
    // stale value cannot pass for a new one: key 1001 goes from 1001 to 60001.
    for (int32_t i = 0; i < 5000; i += 7) {
        ASSERT_TRUE(table.Add(name(i), static_cast<uint16_t>(60000 + i % 1000)));
    }
    EXPECT_EQ(table.GetCount(), 5000);
    for (int32_t i = 0; i < 5000; ++i) {
        const uint16_t expected = static_cast<uint16_t>(i % 7 == 0 ? 60000 + i % 1000 : i);
        ASSERT_EQ(table.Get(name(i)), expected) << i;
    }
    for (int32_t i = 5000; i < 6000; ++i) {
        ASSERT_EQ(table.Get(name(i)), 65535) << i;
        ASSERT_EQ(table.FindNode(name(i)), nullptr) << i;
    }
    // The chains stay those of the documented buckets.
    const auto* node = table.FindNode(name(1));
    // The index supplies the starting node; following mNext from it must never leave the bucket of
    // name(1).
    for (; node; node = node->mNext) {
        EXPECT_EQ(node->mKey.Hash(1000), name(1).Hash(1000));
    }
}

} // namespace
