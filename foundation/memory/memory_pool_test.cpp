#include "foundation/memory/memory_pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/diagnostics/memory_log.h"
#include "testsupport/foundation/memory_log_fixture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

struct PoolTestRecord {
    int32_t mValue = 0;
    PoolTestRecord* mNextFree = nullptr;
};

int gPoolTestRecordsDestroyed = 0;

struct PoolTestCountedRecord {
    ~PoolTestCountedRecord() { ++gPoolTestRecordsDestroyed; }
    PoolTestCountedRecord* mNextFree = nullptr;
};

std::vector<PoolTestRecord*> TakeRecords(KvMemoryPool<PoolTestRecord>& pool, int n) {
    std::vector<PoolTestRecord*> records;
    for (int i = 0; i < n; ++i) {
        records.push_back(pool.Get());
    }
    return records;
}

} // namespace

TEST(KvMemoryPool, FreshPoolHandsOutEachBlockInAddressOrder) {
    KvMemoryPool<PoolTestRecord> pool("Fresh", 2, 4, 1);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    std::vector<PoolTestRecord*> r = TakeRecords(pool, 8);
    for (int i = 1; i < 8; ++i) {
        if (i != 4) {
            EXPECT_EQ(r[i], r[i - 1] + 1) << i;
        }
    }
    EXPECT_EQ(pool.GetBlockCount(), 2);
    for (PoolTestRecord* p : r) {
        EXPECT_EQ(p->mNextFree, nullptr);
    }
}

TEST(KvMemoryPool, GivenBackRecordsComeBackLastInFirstOutWithTheirValues) {
    KvMemoryPool<PoolTestRecord> pool("Lifo", 1, 4, 1);
    PoolTestRecord* a = pool.Get();
    PoolTestRecord* b = pool.Get();
    PoolTestRecord* c = pool.Get();
    a->mValue = 11;
    b->mValue = 22;
    pool.GiveBack(a);
    pool.GiveBack(b);
    PoolTestRecord* first = pool.Get();
    PoolTestRecord* second = pool.Get();
    EXPECT_EQ(first, b);
    EXPECT_EQ(first->mValue, 22);
    EXPECT_EQ(second, a);
    EXPECT_EQ(second->mValue, 11);
    EXPECT_EQ(pool.Get(), c + 1); // then the untouched rest of the block
}

TEST(KvMemoryPool, GrowsByBlocksPerExtensionHandingOutTheNewestBlockFromItsEnd) {
    KvMemoryPool<PoolTestRecord> pool("Grow", 1, 4, 3);
    std::vector<PoolTestRecord*> r = TakeRecords(pool, 4);
    EXPECT_EQ(pool.GetBlockCount(), 1);
    std::vector<PoolTestRecord*> grown = TakeRecords(pool, 12);
    EXPECT_EQ(pool.GetBlockCount(), 4);
    // Three new blocks, newest first, each from its last record down to its first.
    for (int i = 0; i < 12; ++i) {
        if (i % 4 != 0) {
            EXPECT_EQ(grown[i], grown[i - 1] - 1) << i;
        }
    }
    pool.Get();
    EXPECT_EQ(pool.GetBlockCount(), 7);
}

TEST(KvMemoryPool, ReclaimAllFreesEverythingInAddressOrderBlockByBlock) {
    KvMemoryPool<PoolTestRecord> pool("Reclaim", 1, 4, 3);
    std::vector<PoolTestRecord*> r = TakeRecords(pool, 16);
    ASSERT_EQ(pool.GetBlockCount(), 4);
    pool.ReclaimAll();
    std::vector<PoolTestRecord*> again = TakeRecords(pool, 16);
    // Blocks in the order they were made: the first, then the grown ones oldest first (handed
    // out above as records 12..15, 8..11, 4..7 from their ends).
    const int expected[16] = {0, 1, 2, 3, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(again[i], r[expected[i]]) << i;
    }
    EXPECT_EQ(pool.GetBlockCount(), 4);
}

TEST(KvMemoryPool, DestructionRunsEveryRecordsDestructorOnce) {
    gPoolTestRecordsDestroyed = 0;
    {
        KvMemoryPool<PoolTestCountedRecord> pool("Counted", 2, 8, 1);
        for (int i = 0; i < 17; ++i) {
            pool.Get();
        }
        EXPECT_EQ(gPoolTestRecordsDestroyed, 0);
    }
    EXPECT_EQ(gPoolTestRecordsDestroyed, 24);
}

TEST(KvMemoryPool, ReleasingBlocksDestroysTheirRecordsAndFreesTheKeptOnesInOrder) {
    gPoolTestRecordsDestroyed = 0;
    KvMemoryPool<PoolTestCountedRecord> pool("Release", 2, 4, 1);
    std::vector<PoolTestCountedRecord*> first;
    for (int i = 0; i < 8; ++i) {
        first.push_back(pool.Get());
    }
    for (int i = 0; i < 9; ++i) {
        pool.Get();
    }
    ASSERT_EQ(pool.GetBlockCount(), 5);
    pool.ReleaseBlocksPast(2);
    EXPECT_EQ(gPoolTestRecordsDestroyed, 12);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // The kept records, all free again, come out as after ReclaimAll, and growth starts afresh.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pool.Get(), first[i]) << i;
    }
    pool.Get();
    EXPECT_EQ(pool.GetBlockCount(), 3);
    pool.ReleaseBlocksPast(4);
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_EQ(gPoolTestRecordsDestroyed, 12);
}

// A block of records its owner built is handed out like a grown one and counted among the
// blocks, but releasing it neither destroys nor frees the records: the owner does.
TEST(KvMemoryPool, AnAdoptedBlockIsHandedOutLikeAGrownOneAndLeftToItsOwner) {
    gPoolTestRecordsDestroyed = 0;
    std::vector<PoolTestCountedRecord> owned(3);
    {
        KvMemoryPool<PoolTestCountedRecord> pool("Adopt", 1, 2, 1);
        pool.Get();
        pool.Get();
        EXPECT_FALSE(pool.HasFree());
        EXPECT_FALSE(pool.AdoptBlock(nullptr, 3));
        EXPECT_FALSE(pool.AdoptBlock(owned.data(), 0));
        ASSERT_TRUE(pool.AdoptBlock(owned.data(), 3));
        EXPECT_TRUE(pool.HasFree());
        EXPECT_EQ(pool.GetBlockCount(), 2);
        EXPECT_EQ(pool.Get(), &owned[2]);
        EXPECT_EQ(pool.Get(), &owned[1]);
        EXPECT_EQ(pool.Get(), &owned[0]);
        EXPECT_EQ(owned[0].mNextFree, nullptr);
        pool.ReleaseBlocksPast(1);
        EXPECT_EQ(pool.GetBlockCount(), 1);
        EXPECT_EQ(gPoolTestRecordsDestroyed, 0);
        ASSERT_TRUE(pool.AdoptBlock(owned.data(), 3));
    }
    // The pool's own block went with it; the adopted records are still the owner's.
    EXPECT_EQ(gPoolTestRecordsDestroyed, 2);
}

// A block adopted as handed out is counted among the blocks, but its records never reach the
// free list and are never written: its owner hands them out and builds them itself. A pool that
// runs dry grows past it, and releasing it leaves the records to the owner.
TEST(KvMemoryPool, ABlockAdoptedAsHandedOutIsCountedButNeverHandedOutOrWritten) {
    PoolTestRecord marker;
    std::vector<PoolTestRecord> owned(3);
    for (PoolTestRecord& record : owned) {
        record.mValue = 42;
        record.mNextFree = &marker;
    }
    KvMemoryPool<PoolTestRecord> pool("Handed", 1, 2, 1);
    const std::vector<PoolTestRecord*> first = TakeRecords(pool, 2);
    EXPECT_FALSE(pool.AdoptHandedOutBlock(nullptr, 3));
    EXPECT_FALSE(pool.AdoptHandedOutBlock(owned.data(), 0));
    ASSERT_TRUE(pool.AdoptHandedOutBlock(owned.data(), 3));
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_FALSE(pool.HasFree());
    for (PoolTestRecord* record : TakeRecords(pool, 4)) {
        EXPECT_TRUE(record < owned.data() || record >= owned.data() + owned.size());
    }
    EXPECT_EQ(pool.GetBlockCount(), 4);
    pool.ReleaseBlocksPast(1);
    EXPECT_EQ(pool.GetBlockCount(), 1);
    for (const PoolTestRecord& record : owned) {
        EXPECT_EQ(record.mValue, 42);
        EXPECT_EQ(record.mNextFree, &marker);
    }
    EXPECT_EQ(pool.Get(), first[0]);
}

using KvMemoryPoolLogTest = TsMemoryLogTest;

TEST_F(KvMemoryPoolLogTest, WithMemdumpEachGrowthWritesOneLine) {
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    KvMemoryPool<PoolTestRecord> pool("KvBool", 1, 2, 2);
    TakeRecords(pool, 2);
    TakeRecords(pool, 1); // grows to 3 blocks
    TakeRecords(pool, 3); // the rest of the grown blocks: no growth
    TakeRecords(pool, 1); // grows to 5 blocks
    const std::string text = mDir.Read("memory.log");
    EXPECT_TRUE(std::regex_match(text, std::regex("KvMemoryPool::ExtendPool KvBool to 1 = [0-9]+\n"
                                                  "KvMemoryPool::ExtendPool KvBool to 3 = [0-9]+\n"
                                                  "KvMemoryPool::ExtendPool KvBool to 5 = [0-9]+\n")))
        << text;
}

TEST_F(KvMemoryPoolLogTest, WithoutMemdumpGrowthWritesNothingAndOpensNoFile) {
    KvMemoryPool<PoolTestRecord> pool("KvChar", 1, 2, 1);
    TakeRecords(pool, 5);
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_FALSE(LogExists());
}
