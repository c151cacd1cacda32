/*
 * Checks KvArray's growth arithmetic, its late allocation, its copies and its refusals. Arrays are
 * filled through ArrayOfCount with 100, 101 and so on, and ExpectPrefixKept reads the same
 * sequence back, so an element lost or misplaced by a move to new storage shows up. Tables of
 * cases pin the count and capacity a growth step must give. Allocation is watched through
 * GetData(), which is null until storage exists and changes when the elements move.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/containers/array.h"

namespace {

// The values start at 100 so that a kept element cannot be mistaken for the zeros of fresh
// storage. A count of 0 gives an array with its step and capacity but no storage yet.
KvArray<int> ArrayOfCount(int32_t step, int32_t count) {
    KvArray<int> array(step);
    for (int32_t i = 0; i < count; ++i) {
        array.Add(100 + i);
    }
    return array;
}

// n must not pass the count, which operator[] asserts in debug builds. On a mismatch ASSERT_EQ
// leaves only this helper; the calling test runs on.
void ExpectPrefixKept(const KvArray<int>& array, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(array[i], 100 + i) << "element " << i;
    }
}

TEST(KvArray, ConstructorSetsStepAndCapacity) {
    // Below 1 the step is still 1, since capacities are divided by it, while the capacity stays 0.
    struct Case {
        int32_t n, step, capacity;
    } cases[] = {{0, 1, 0}, {-5, 1, 0}, {1, 1, 1}, {7, 7, 7}};
    for (const Case& c : cases) {
        KvArray<int> array(c.n);
        EXPECT_EQ(array.GetGrowthStep(), c.step) << "n " << c.n;
        EXPECT_EQ(array.GetCapacity(), c.capacity) << "n " << c.n;
        EXPECT_EQ(array.GetCount(), 0) << "n " << c.n;
    }
}

// The world keeps many small lists that stay empty; none of them may cost an allocation.
TEST(KvArray, StorageWaitsForTheFirstElement) {
    KvArray<int> fresh(8);
    EXPECT_EQ(fresh.GetData(), nullptr);
    EXPECT_EQ(fresh.GetCapacity(), 8);
    // Takes SetSize's short path: the capacity of 8 is already one step, so only the count is set.
    ASSERT_TRUE(fresh.SetSize(0));
    EXPECT_EQ(fresh.GetData(), nullptr);
    ASSERT_TRUE(fresh.SetSizeExact(0));
    EXPECT_EQ(fresh.GetData(), nullptr);

    KvArray<int> copy(fresh);
    KvArray<int> assigned = ArrayOfCount(3, 5);
    // The source has no storage, so a copy without any is not taken for a failed allocation and
    // the swap goes ahead: the five old elements go and step 8 replaces 3.
    assigned = fresh;
    for (const KvArray<int>* array : {&copy, &assigned}) {
        EXPECT_EQ(array->GetData(), nullptr);
        EXPECT_EQ(array->GetCapacity(), 8);
        EXPECT_EQ(array->GetGrowthStep(), 8);
        EXPECT_EQ(array->GetCount(), 0);
    }

    // The first element gets the whole first step, so the next seven stay where it is.
    ASSERT_EQ(fresh.Add(100), 0);
    const int* data = fresh.GetData();
    ASSERT_NE(data, nullptr);
    for (int32_t i = 1; i < 8; ++i) {
        ASSERT_EQ(fresh.Add(100 + i), i);
    }
    EXPECT_EQ(fresh.GetData(), data);
    EXPECT_EQ(fresh.GetCapacity(), 8);
    ExpectPrefixKept(fresh, 8);

    KvArray<int> sized(4);
    // The capacity of 4 already covers 3, so nothing grows; the storage is made here because n is
    // above 0.
    ASSERT_TRUE(sized.SetSize(3));
    ASSERT_NE(sized.GetData(), nullptr);
    EXPECT_EQ(sized.GetCapacity(), 4);
    EXPECT_EQ(sized[2], 0);

    KvArray<int> exact(4);
    ASSERT_TRUE(exact.SetSizeExact(2));
    ASSERT_NE(exact.GetData(), nullptr);
    EXPECT_EQ(exact.GetCapacity(), 4);
}

// Emptied to its smallest size, an array lets its storage go and grows again as new.
TEST(KvArray, SetSizeExactToZeroReleasesAndTheArrayGrowsAgain) {
    KvArray<int> array = ArrayOfCount(10, 40);
    // The capacity had grown 10, 20, 40. One step differs from 40, so the storage is released and
    // the new capacity of 10 is only noted.
    ASSERT_TRUE(array.SetSizeExact(0));
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 10);
    EXPECT_EQ(array.GetCount(), 0);
    for (int32_t i = 0; i < 12; ++i) {
        ASSERT_EQ(array.Add(100 + i), i);
    }
    EXPECT_EQ(array.GetCapacity(), 20);
    ExpectPrefixKept(array, 12);
}

TEST(KvArray, AddDoublesInWholeSteps) {
    // Step 3 with 7 adds goes 3, 6, 12; step 1 with 5 adds goes 1, 2, 4, 8. Step 0 is taken as 1
    // with capacity 0, so its first add grows from nothing to one step.
    struct Case {
        int32_t step, adds, capacity;
    } cases[] = {{0, 1, 1},    {1, 3, 4},    {1, 5, 8},  {10, 1, 10}, {10, 10, 10},
                 {10, 11, 20}, {10, 21, 40}, {3, 7, 12}, {7, 8, 14},  {128, 129, 256}};
    for (const Case& c : cases) {
        KvArray<int> array(c.step);
        for (int32_t i = 0; i < c.adds; ++i) {
            ASSERT_EQ(array.Add(100 + i), i) << "step " << c.step;
        }
        EXPECT_EQ(array.GetCapacity(), c.capacity) << "step " << c.step << " adds " << c.adds;
        EXPECT_EQ(array.GetCount(), c.adds);
        ExpectPrefixKept(array, c.adds);
    }
}

// A step of one is the common choice: one element at a time must not copy the array each time.
TEST(KvArray, AddReallocatesOnlyLogarithmicallyOften) {
    KvArray<int> array(1);
    const int* data = nullptr;
    int32_t moves = 0;
    for (int32_t i = 0; i < 40000; ++i) {
        ASSERT_EQ(array.Add(i), i);
        // New storage is made before the old is freed, so a move changes the address.
        if (array.GetData() != data) {
            data = array.GetData();
            ++moves;
        }
    }
    // Capacities run 1, 2, 4 and on to 65536, the first power of two to hold 40000: 2^0 to 2^16
    // makes 17 storages, the first one included.
    EXPECT_LE(moves, 17);
    EXPECT_EQ(array[39999], 39999);
    EXPECT_EQ(array[0], 0);
}

TEST(KvArray, AddOfOwnElementSurvivesReallocation) {
    KvArray<std::string> array(2);
    array.Add("a long enough text to live on the heap");
    array.Add("second");
    ASSERT_EQ(array.GetCapacity(), 2);
    // The argument refers into the storage about to be replaced. AddGrowing copies it into the new
    // storage before moving the elements; the other order would copy a moved-from string.
    EXPECT_EQ(array.Add(array[0]), 2);
    EXPECT_EQ(array[2], "a long enough text to live on the heap");
    EXPECT_EQ(array[0], array[2]);
}

TEST(KvArray, SetSizeGrowsInStepsAndNeverShrinks) {
    // 25 elements at step 10 need three steps, hence 30. A size of -3 counts as 0 and keeps the
    // capacity of 20, as does going down to 5.
    struct Case {
        int32_t step, count, n;
        int32_t wantCount, wantCapacity;
    } cases[] = {
        {10, 20, 25, 25, 30}, {10, 20, -3, 0, 20}, {10, 20, 5, 5, 20},
        {10, 20, 20, 20, 20}, {1, 0, 4, 4, 4},     {10, 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        KvArray<int> array = ArrayOfCount(c.step, c.count);
        ASSERT_TRUE(array.SetSize(c.n));
        EXPECT_EQ(array.GetCount(), c.wantCount) << "n " << c.n;
        EXPECT_EQ(array.GetCapacity(), c.wantCapacity) << "n " << c.n;
        ExpectPrefixKept(array, c.count < c.wantCount ? c.count : c.wantCount);
    }
}

TEST(KvArray, SetSizeExactMovesToTheChosenCapacity) {
    // 40 elements at step 10 sit in a capacity of 40. Size 15 moves them to two steps, 20, and 0
    // or -1 goes down to the minimum of one step, 10.
    struct Case {
        int32_t step, count, n;
        int32_t wantCapacity;
    } cases[] = {
        {10, 40, 0, 10},  {10, 40, 15, 20}, {10, 40, 45, 50}, {10, 40, 40, 40},
        {10, 40, -1, 10}, {1, 3, 1, 1},     {4, 0, 9, 12},
    };
    for (const Case& c : cases) {
        KvArray<int> array = ArrayOfCount(c.step, c.count);
        ASSERT_TRUE(array.SetSizeExact(c.n));
        const int32_t wantCount = c.n < 0 ? 0 : c.n;
        EXPECT_EQ(array.GetCount(), wantCount) << "n " << c.n;
        EXPECT_EQ(array.GetCapacity(), c.wantCapacity) << "n " << c.n;
        ExpectPrefixKept(array, c.count < wantCount ? c.count : wantCount);
    }
}

TEST(KvArray, SetSizeExactKeepsStorageWhenCapacityFits) {
    KvArray<int> array = ArrayOfCount(10, 40);
    const int* before = array.GetData();
    // 31 rounds up to 40, the capacity already there, so the elements stay where they are.
    ASSERT_TRUE(array.SetSizeExact(31));
    EXPECT_EQ(array.GetData(), before);
}

TEST(KvArray, ElementsPastTheOldCountAreZeroInFreshStorage) {
    KvArray<int> array = ArrayOfCount(10, 20);
    // 30 passes the capacity of 20, so zero-initialised storage is made. Growing the count within
    // existing storage would show whatever it held.
    ASSERT_TRUE(array.SetSize(30));
    for (int32_t i = 20; i < 30; ++i) {
        EXPECT_EQ(array[i], 0) << "element " << i;
    }
}

// Step times step count passes the 32-bit range: refused, not wrapped into a small buffer.
TEST(KvArray, CapacityOverflowIsRefusedAndChangesNothing) {
    const int32_t huge = std::numeric_limits<int32_t>::max();
    KvArray<int> array = ArrayOfCount(10, 12);
    // Rounded up to steps of 10, 2147483647 becomes 2147483650, past the 32-bit limit. Reallocate
    // refuses that before allocating, and the count is set only after it succeeds.
    EXPECT_FALSE(array.SetSize(huge));
    EXPECT_FALSE(array.SetSizeExact(huge - 5));
    EXPECT_EQ(array.GetCount(), 12);
    EXPECT_EQ(array.GetCapacity(), 20);
    ExpectPrefixKept(array, 12);
}

TEST(KvArray, CopiesAreDeepAndKeepShape) {
    KvArray<std::string> source(4);
    source.Add("x");
    source.Add("y");

    KvArray<std::string> copy(source);
    EXPECT_EQ(copy.GetCapacity(), 4);
    EXPECT_EQ(copy.GetGrowthStep(), 4);
    ASSERT_EQ(copy.GetCount(), 2);
    copy[0] = "changed";
    EXPECT_EQ(source[0], "x");

    KvArray<std::string> assigned(1);
    assigned.Add("old");
    // The swap takes over the source's step as well, so 1 becomes 4.
    assigned = source;
    EXPECT_EQ(assigned.GetGrowthStep(), 4);
    ASSERT_EQ(assigned.GetCount(), 2);
    EXPECT_EQ(assigned[1], "y");

    KvArray<std::string>& self = assigned;
    assigned = self;
    ASSERT_EQ(assigned.GetCount(), 2);
    EXPECT_EQ(assigned[0], "x");
}

TEST(KvArray, RangeForVisitsTheCountElements) {
    KvArray<int> array = ArrayOfCount(8, 3);
    int sum = 0;
    for (int value : array) {
        sum += value;
    }
    EXPECT_EQ(sum, 100 + 101 + 102);
}

#ifndef NDEBUG
TEST(KvArrayDeathTest, IndexPastCountAssertsInDebugBuilds) {
    KvArray<int> array = ArrayOfCount(10, 3);
    // Slot 3 lies inside the capacity of 10 but past the count. The pattern matches the text of
    // the asserted condition, which names index.
    EXPECT_DEATH(array[3] = 1, "index");
    EXPECT_DEATH(array[-1] = 1, "index");
}
#endif

} // namespace
