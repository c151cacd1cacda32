/*
 * Checks KvHashTable against its rule that the first slot in probe order holding a key answers for
 * it, though the table finds that slot through a side index. Small tables with hand-picked keys
 * fix start slots, wrapping, double entries and refusals. A larger one runs beside a plain
 * slot-by-slot scan over a mirrored list of values, and the two must agree after each batch of
 * adds and removes. Tests that provoke a refusal hold a TsLogCapture while they do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/hash_table.h"
#include "testsupport/foundation/log_capture.h"

namespace {

using KvNamePointerTable = KvHashTable<KvString, const void*>;

// The name tables store addresses, so these serve as distinct pointers that tell entries apart;
// their numbers are not read.
const int kHashTableValueA = 1, kHashTableValueB = 2, kHashTableValueC = 3;

TEST(KvHashTable, StartSlotIsLengthTimesSignedByteSum) {
    KvNamePointerTable table(KvString(), nullptr, 300);
    // "abc" gives 3 * (97 + 98 + 99) = 882, and 882 % 300 = 282. For the byte 0xff the product is
    // -1, which as an unsigned 32-bit number is 4294967295 and leaves 195.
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
    // 2 * 195 = 390 leaves 90 of 300, far enough from the end that start + 1 and start + 2 need no
    // wrap.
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
    // 7, 15 and 23 all leave 7 modulo 8, so they take slots 7, 0 and 1. The empty key -1 marks
    // free slots and cannot itself be stored.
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
    // Both entries start at slot 3 and lie in 3 and 4, at distances 0 and 1. The smaller distance
    // answers Get and is the one Remove frees.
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
        // 0, 4, 8 and 12 share start slot 0 and fill slots 0 to 3 in turn.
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
    // 99 starts at slot 3, finds it taken and wraps round to slot 2, which key 8 left.
    EXPECT_TRUE(table.Add(99, 5));
    EXPECT_EQ(table.Get(99), 5);
}

TEST(KvHashTable, EmptyKeyIsRefusedAndAllocatedEmptyTextIsAKey) {
    TsLogCapture log;
    KvNamePointerTable table(KvString(), nullptr, 16);
    EXPECT_FALSE(table.Add(KvString(), &kHashTableValueA));
    EXPECT_TRUE(log.Contains("KvHashTable::Add() called with empty key"));
    EXPECT_EQ(table.Get(KvString()), nullptr);
    // KvString() and KvString("") must compare unequal for this: the first marks free slots, the
    // second is stored like any other key.
    EXPECT_TRUE(table.Add(KvString(""), &kHashTableValueB));
    EXPECT_EQ(table.Get(KvString("")), &kHashTableValueB);
    EXPECT_EQ(table.Get(KvString()), nullptr);
}

// The documented rule, slot by slot: first slot in probe order holding the key.
const void* ProbeByTheRule(const KvNamePointerTable& table, const std::vector<const void*>& values,
                           const KvString& key) {
    // The table gives out keys by slot but not values, so the caller's list must mirror it slot
    // for slot. A free slot does not end the scan, because removal leaves holes in front of keys
    // that are still there.
    const int32_t size = table.GetSize();
    const int32_t start = table.StartSlot(key);
    for (int32_t i = 0; i < size; ++i) {
        const int32_t slot = (start + i) % size;
        if (table.GetKeyAt(slot) == key) {
            return values[static_cast<size_t>(slot)];
        }
    }
    return nullptr;
}

// Names whose documented start slots pile up, added twice, removed and added again: every
// answer, and where each entry lands, must be what the slot-by-slot rule gives.
TEST(KvHashTable, ManyClusteredNamesAnswerAsTheProbeOrderSays) {
    const int32_t kSlots = 509;
    KvNamePointerTable table(KvString(), nullptr, kSlots);
    std::vector<const void*> values(kSlots, nullptr);
    // Each mark is an address of its own, so two entries under one name can be told apart. The
    // marks used reach 433, within the 510 elements.
    static const char kMarks[kSlots + 1] = {};
    auto name = [](int32_t i) { return KvString(("actor_" + std::to_string(i)).c_str()); };
    auto add = [&](const KvString& key, int32_t mark) {
        // Worked out before Add, while the slot is still free; a free slot holds the unallocated
        // KvString() given as the empty key.
        const int32_t start = table.StartSlot(key);
        int32_t expected = -1;
        for (int32_t i = 0; i < kSlots && expected < 0; ++i) {
            if (!table.GetKeyAt((start + i) % kSlots).IsAllocated()) {
                expected = (start + i) % kSlots;
            }
        }
        ASSERT_GE(expected, 0);
        ASSERT_TRUE(table.Add(key, &kMarks[mark]));
        ASSERT_EQ(table.GetKeyAt(expected), key) << "first free slot in probe order";
        values[static_cast<size_t>(expected)] = &kMarks[mark];
    };
    auto remove = [&](const KvString& key) {
        const void* expected = ProbeByTheRule(table, values, key);
        ASSERT_EQ(table.Remove(key), expected != nullptr);
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            // Once names have been added back, both entries of one name may carry the same mark. A
            // matching value is therefore not enough, and only the slot the table has freed is
            // cleared.
            if (values[static_cast<size_t>(slot)] == expected && !table.GetKeyAt(slot).IsAllocated()) {
                values[static_cast<size_t>(slot)] = nullptr;
            }
        }
    };
    auto expectAll = [&](const char* when) {
        // Names 300 to 459 are never added, so misses are compared as well.
        for (int32_t i = 0; i < 460; ++i) {
            const KvString key = name(i);
            ASSERT_EQ(table.Get(key), ProbeByTheRule(table, values, key)) << when << " " << key;
        }
    };

    for (int32_t i = 0; i < 300; ++i) {
        add(name(i), i);
    }
    // 34 names get a second entry, marked 400 to 433 to stay apart from the first marks 0 to 299.
    // That takes 334 of the 509 slots.
    for (int32_t i = 0; i < 100; i += 3) {
        add(name(i), 400 + i / 3); // a second copy lands later in the probe order
    }
    expectAll("after adding");
    for (int32_t round = 0; round < 4; ++round) {
        // Even numbers go in rounds 0 and 2, odd ones in 1 and 3. A name with two entries loses
        // only the one met first, and the other must answer for it meanwhile.
        for (int32_t i = round; i < 300; i += 2) {
            remove(name(i));
        }
        expectAll("after removing");
        for (int32_t i = round; i < 300; i += 2) {
            add(name(i), i);
        }
        expectAll("after adding back");
    }
    EXPECT_EQ(table.Get("no_such_actor"), nullptr);
    EXPECT_FALSE(table.Remove("no_such_actor"));
}

// Every slot taken: the search for a free one must wrap and then give up.
TEST(KvHashTable, FreeSlotSearchWrapsPastTheLastSlot) {
    // 130 slots need three 64-bit words, the last using only two bits. Its bits past slot 129 look
    // free, so FreeInRange has to reject them by its upper bound.
    KvHashTable<int32_t, int32_t> table(-1, 0, 130);
    for (int32_t key = 0; key < 130; ++key) {
        // Keys 125 to 129 start at slots of the same number and 130 to 254 at slots 0 to 124, so
        // each finds its start slot free.
        ASSERT_TRUE(table.Add(125 + key, key + 1)) << key;
    }
    EXPECT_EQ(table.GetKeyAt(129), 129);
    EXPECT_EQ(table.GetKeyAt(0), 130);
    TsLogCapture log;
    EXPECT_FALSE(table.Add(7, 1));
    // 133 % 130 = 3, so this opens slot 3.
    ASSERT_TRUE(table.Remove(133));
    ASSERT_TRUE(table.Add(360, 99)); // starts at slot 100, the free one is slot 3
    EXPECT_EQ(table.GetKeyAt(3), 360);
    EXPECT_EQ(table.Get(360), 99);
    EXPECT_EQ(table.Get(133), 0);
}

} // namespace

TEST(KvHashTable, RemovePairFreesOnlyTheSlotHoldingThatValue) {
    KvNamePointerTable table(KvString(), nullptr, 8);
    ASSERT_TRUE(table.Add("door", &kHashTableValueA));
    ASSERT_TRUE(table.Add("door", &kHashTableValueB));
    // The key matches twice but neither value does, so nothing is freed.
    EXPECT_FALSE(table.RemovePair("door", &kHashTableValueC));
    // The entry with value A comes first in probe order and must be passed over; Remove would have
    // freed that one.
    EXPECT_TRUE(table.RemovePair("door", &kHashTableValueB));
    EXPECT_EQ(table.Get("door"), &kHashTableValueA);
    EXPECT_FALSE(table.RemovePair("door", &kHashTableValueB));
    EXPECT_TRUE(table.RemovePair("door", &kHashTableValueA));
    EXPECT_EQ(table.Get("door"), nullptr);
}
