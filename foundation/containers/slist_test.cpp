#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/slist.h"

namespace {

// Owns heap memory and counts its own destruction: a node deleted through a non-virtual path
// leaks (ASan reports it) and misses the count.
class SListOwningNode : public KvSListNode<int> {
public:
    SListOwningNode(int value, int* destroyed)
        : KvSListNode<int>(value), mText(std::make_unique<std::string>(64, 'x')), mDestroyed(destroyed) {}
    ~SListOwningNode() override { ++*mDestroyed; }

private:
    std::unique_ptr<std::string> mText;
    int* mDestroyed;
};

template <typename T> std::vector<T> SListValues(const KvSList<T>& list) {
    std::vector<T> values;
    for (const KvSListNode<T>* node = list.Begin(); node; node = node->mNext) {
        values.push_back(node->mValue);
    }
    return values;
}

TEST(KvSList, DerivedNodesAreDestroyedThroughTheirOwnDestructor) {
    int destroyed = 0;
    {
        KvSList<int> list;
        for (int value : {1, 2, 3, 4}) {
            list.Append(std::make_unique<SListOwningNode>(value, &destroyed));
        }
        list.Append(new KvSListNode<int>(5));
        EXPECT_TRUE(list.Remove(list.Find(2)));
        EXPECT_EQ(destroyed, 1);
        list.Clear();
        EXPECT_EQ(destroyed, 4);
        list.Append(std::make_unique<SListOwningNode>(6, &destroyed));
    }
    EXPECT_EQ(destroyed, 5);
}

// Appending after each removal shows a tail left pointing at a deleted node.
TEST(KvSList, RemoveRelinksHeadAndTail) {
    struct Case {
        std::vector<int> start;
        int remove;
        std::vector<int> want;
    } cases[] = {
        {{1, 2, 3}, 1, {2, 3}},
        {{1, 2, 3}, 2, {1, 3}},
        {{1, 2, 3}, 3, {1, 2}},
        {{7}, 7, {}},
    };
    for (const Case& c : cases) {
        KvSList<int> list;
        for (int value : c.start) {
            list.Append(new KvSListNode<int>(value));
        }
        ASSERT_TRUE(list.Remove(list.Find(c.remove)));
        EXPECT_EQ(SListValues(list), c.want) << "remove " << c.remove;
        EXPECT_EQ(list.GetCount(), static_cast<int32_t>(c.want.size()));
        if (c.want.empty()) {
            EXPECT_EQ(list.Begin(), nullptr);
            EXPECT_EQ(list.GetTail(), nullptr);
        }
        list.Append(new KvSListNode<int>(9));
        std::vector<int> appended = c.want;
        appended.push_back(9);
        EXPECT_EQ(SListValues(list), appended) << "remove " << c.remove;
    }
}

TEST(KvSList, RemoveOfAForeignNodeChangesNothing) {
    KvSList<int> list;
    list.Append(new KvSListNode<int>(1));
    KvSListNode<int> stranger(1);
    EXPECT_FALSE(list.Remove(&stranger));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(SListValues(list), (std::vector<int>{1}));
}

// The whole value is compared: two 64-bit values alike in their low 32 bits differ.
TEST(KvSList, FindReturnsTheFirstEqualValue) {
    KvSList<int64_t> list;
    list.Append(new KvSListNode<int64_t>(0x1'0000'0005));
    KvSListNode<int64_t>* firstFive = new KvSListNode<int64_t>(5);
    list.Append(firstFive);
    list.Append(new KvSListNode<int64_t>(5));
    EXPECT_EQ(list.Find(5), firstFive);
    EXPECT_EQ(list.Find(0x1'0000'0005), list.Begin());
    EXPECT_EQ(list.Find(0x2'0000'0005), nullptr);
}

TEST(KvSList, CopyHoldsItsOwnNodesInOrder) {
    KvSList<std::string> source;
    for (const char* text : {"alpha, long enough for the heap", "beta", "gamma"}) {
        source.Append(new KvSListNode<std::string>(text));
    }
    KvSList<std::string> copy(source);
    EXPECT_EQ(SListValues(copy), SListValues(source));
    EXPECT_NE(copy.Begin(), source.Begin());

    copy.Remove(copy.Begin());
    EXPECT_EQ(source.GetCount(), 3);

    KvSList<std::string> assigned;
    assigned.Append(new KvSListNode<std::string>("old"));
    assigned = source;
    EXPECT_EQ(SListValues(assigned), SListValues(source));
    EXPECT_EQ(assigned.GetTail()->mValue, "gamma");
}

} // namespace
