#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/hash_table.h"
#include "testsupport/foundation/log_capture.h"

namespace {

using KvNamePointerTable = KvHashTable<KvString, const void*>;

const int kHashTableValueA = 1, kHashTableValueB = 2, kHashTableValueC = 3;

TEST(KvHashTable, StartSlotIsLengthTimesSignedByteSum) {
    KvNamePointerTable table(KvString(), nullptr, 300);
    struct Case {
        const char* name;
        int32_t slot;
    } cases[] = {{"abc", 282},
                 {"a", 97},
                 {"", 0},
                 {"Room_12", 49},
                 // A byte above 127 makes the product negative; the slot must stay in the table.
                 {"\xff", 195}};
    for (const Case& c : cases) {
        EXPECT_EQ(table.StartSlot(c.name), c.slot) << c.name;
    }
}

TEST(KvHashTable, AddGetRemove) {
    KvNamePointerTable table(KvString(), nullptr, 256);
    EXPECT_TRUE(table.Add("hum01", &kHashTableValueA));
    EXPECT_TRUE(table.Add("veh02", &kHashTableValueB));
    EXPECT_EQ(table.Get("hum01"), &kHashTableValueA);
    EXPECT_EQ(table.Get("veh02"), &kHashTableValueB);
    EXPECT_EQ(table.Get("none"), nullptr);
    EXPECT_TRUE(table.Remove("hum01"));
    EXPECT_EQ(table.Get("hum01"), nullptr);
    EXPECT_FALSE(table.Remove("hum01"));
    EXPECT_EQ(table.Get("veh02"), &kHashTableValueB);
}

// "ab", "ba" and "`c" share one start slot in any table: same length, same byte sum.
TEST(KvHashTable, CollidingKeysTakeTheFollowingSlotsAndSurviveRemovalInTheChain) {
    KvNamePointerTable table(KvString(), nullptr, 300);
    const int32_t start = table.StartSlot("ab");
    ASSERT_EQ(table.StartSlot("ba"), start);
    ASSERT_EQ(table.StartSlot("`c"), start);
    table.Add("ab", &kHashTableValueA);
    table.Add("ba", &kHashTableValueB);
    table.Add("`c", &kHashTableValueC);
    EXPECT_EQ(table.GetKeyAt(start), KvString("ab"));
    EXPECT_EQ(table.GetKeyAt(start + 1), KvString("ba"));
    EXPECT_EQ(table.GetKeyAt(start + 2), KvString("`c"));

    // A hole in the middle of the chain must not hide the key behind it.
    EXPECT_TRUE(table.Remove("ba"));
    EXPECT_EQ(table.Get("`c"), &kHashTableValueC);
    EXPECT_EQ(table.Get("ab"), &kHashTableValueA);
    // The next colliding key fills the hole.
    table.Add("ba", &kHashTableValueB);
    EXPECT_EQ(table.GetKeyAt(start + 1), KvString("ba"));
}

TEST(KvHashTable, KeyStartingAtTheLastSlotWrapsToTheFirst) {
    KvHashTable<int32_t, int32_t> table(-1, 0, 8);
    table.Add(7, 70);
    table.Add(15, 150);
    table.Add(23, 230);
    EXPECT_EQ(table.GetKeyAt(7), 7);
    EXPECT_EQ(table.GetKeyAt(0), 15);
    EXPECT_EQ(table.GetKeyAt(1), 23);
    EXPECT_EQ(table.Get(23), 230);
    table.Remove(15);
    EXPECT_EQ(table.Get(23), 230);
}

TEST(KvHashTable, SameKeyTwiceFillsTwoSlotsAndRemoveFreesTheFirstMet) {
    KvHashTable<int32_t, int32_t> table(-1, 0, 8);
    table.Add(3, 30);
    table.Add(3, 31);
    EXPECT_EQ(table.Get(3), 30);
    table.Remove(3);
    EXPECT_EQ(table.Get(3), 31);
    table.Remove(3);
    EXPECT_EQ(table.Get(3), 0);
}

TEST(KvHashTable, FullTableRefusesTheAddAndKeepsEveryEntry) {
    TsLogCapture log;
    KvHashTable<int32_t, int32_t> table(-1, 0, 4);
    for (int32_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(table.Add(k * 4, k + 1));
    }
    EXPECT_FALSE(table.Add(99, 5));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"KvHashTable::Add() table full, slots: 4\n"});
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(table.Get(k * 4), k + 1);
    }
    EXPECT_EQ(table.Get(99), 0);
    // Room again after a removal.
    table.Remove(8);
    EXPECT_TRUE(table.Add(99, 5));
    EXPECT_EQ(table.Get(99), 5);
}

TEST(KvHashTable, EmptyKeyIsRefusedAndAllocatedEmptyTextIsAKey) {
    TsLogCapture log;
    KvNamePointerTable table(KvString(), nullptr, 16);
    EXPECT_FALSE(table.Add(KvString(), &kHashTableValueA));
    EXPECT_TRUE(log.Contains("KvHashTable::Add() called with empty key"));
    EXPECT_EQ(table.Get(KvString()), nullptr);
    EXPECT_TRUE(table.Add(KvString(""), &kHashTableValueB));
    EXPECT_EQ(table.Get(KvString("")), &kHashTableValueB);
    EXPECT_EQ(table.Get(KvString()), nullptr);
}

} // namespace
