#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/models/name_table.h"

namespace {

TEST(KvNameTable, TheBucketIsTheSignedSumOfTheLastTwelveCharactersModulo223) {
    struct Case {
        const char* mKey;
        uint32_t mBucket;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", (97 + 98) % 223},
        // Twelve characters count, the thirteenth from the end does not.
        {"abcdefghijkl", (97 * 12 + 66) % 223},
        {"Xabcdefghijkl", (97 * 12 + 66) % 223},
        // Bytes from 0x80 up count negative: -1 lands on 222, -2 - 1 on 220.
        {"\xff", 222},
        {"\xfe\xff", 220},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvNameTableBucket(KvString(c.mKey)), c.mBucket) << '"' << c.mKey << '"';
    }
}

TEST(KvNameTable, KeysThatShareABucketAreToldApartAndKeepTheirOrder) {
    KvNameTable<int> table;
    int values[40];
    std::vector<std::string> keys;
    // Forty keys of one bucket: the last twelve characters are the same, the start differs.
    for (int i = 0; i < 40; ++i) {
        keys.push_back("models\\" + std::to_string(i) + "\\crate_01.qob");
        ASSERT_TRUE(table.Add(KvString(keys.back().c_str()), &values[i]));
    }
    const uint32_t bucket = KvNameTableBucket(KvString(keys[0].c_str()));
    ASSERT_EQ(table.Bucket(bucket).size(), 40u) << "one bucket grew past its first capacities";
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(table.Find(KvString(keys[i].c_str())), &values[i]) << keys[i];
    }
    EXPECT_EQ(table.Find(KvString("models\\99\\crate_01.qob")), nullptr);

    // A second entry of one key is found only after the first goes; the others keep their order.
    int shadow = 0;
    ASSERT_TRUE(table.Add(KvString(keys[5].c_str()), &shadow));
    EXPECT_EQ(table.Find(KvString(keys[5].c_str())), &values[5]);
    EXPECT_FALSE(table.Remove(KvString(keys[5].c_str()), &values[6])) << "key and value must both match";
    EXPECT_TRUE(table.Remove(KvString(keys[5].c_str()), &values[5]));
    EXPECT_EQ(table.Find(KvString(keys[5].c_str())), &shadow);
    EXPECT_EQ(table.Bucket(bucket)[5].mValue, &values[6]);
    EXPECT_EQ(table.Bucket(bucket).back().mValue, &shadow);

    table.Clear();
    EXPECT_EQ(table.Find(KvString(keys[0].c_str())), nullptr);
}

// Hands out a fixed number of allocations, shared by every copy, then runs out.
template <typename T> struct TsRationedAllocator {
    using value_type = T;
    std::shared_ptr<int> mLeft;
    explicit TsRationedAllocator(std::shared_ptr<int> left) : mLeft(std::move(left)) {}
    template <typename U> TsRationedAllocator(const TsRationedAllocator<U>& other) : mLeft(other.mLeft) {}
    T* allocate(size_t n) {
        if (*mLeft <= 0) {
            throw std::bad_alloc();
        }
        --*mLeft;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
    template <typename U> bool operator==(const TsRationedAllocator<U>& other) const {
        return mLeft == other.mLeft;
    }
};

// The buckets take their allocator from the default-constructed one, so the ration is global.
std::shared_ptr<int> gRation = std::make_shared<int>(1 << 30);
template <typename T> struct TsGlobalRation : TsRationedAllocator<T> {
    TsGlobalRation() : TsRationedAllocator<T>(gRation) {}
    template <typename U>
    TsGlobalRation(const TsGlobalRation<U>& other) : TsRationedAllocator<T>(other.mLeft) {}
    template <typename U> struct rebind { using other = TsGlobalRation<U>; };
};

TEST(KvNameTable, AFullBucketThatCannotGrowRefusesTheEntryAndKeepsTheOthers) {
    *gRation = 1 << 30;
    KvNameTable<int, TsGlobalRation<KvNameTableEntry<int>>> table;
    int a = 1;
    int b = 2;
    ASSERT_TRUE(table.Add(KvString("a"), &a)) << "the first entry fits the first capacity";
    *gRation = 0;
    EXPECT_FALSE(table.Add(KvString("a"), &b));
    *gRation = 1 << 30;
    ASSERT_EQ(table.Bucket(97).size(), 1u);
    EXPECT_EQ(table.Find(KvString("a")), &a);
    EXPECT_TRUE(table.Add(KvString("a"), &b)) << "with memory again the bucket grows";
    EXPECT_EQ(table.Bucket(97).size(), 2u);
}

} // namespace
