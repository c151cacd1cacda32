/*
 * Checks KvList as a stack, as an ordered sequence and under removal. Contents are read forwards
 * through the iterators and, in several tests, backwards through mPrevious, so both directions of
 * linking are covered. Much of the rest concerns the sentinel: it ends each walk, supplies the
 * zero value of an empty list and must never be erased.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/list.h"

namespace {

template <typename T> std::vector<T> ListValues(KvList<T>& list) {
    std::vector<T> values;
    for (const T& value : list) {
        values.push_back(value);
    }
    return values;
}

// Walks backwards too, so a broken previous link shows.
template <typename T> std::vector<T> ListValuesBackwards(KvList<T>& list) {
    std::vector<T> values;
    for (auto* node = list.End().GetNode()->mPrevious; node != list.End().GetNode(); node = node->mPrevious) {
        // Inserting at the front undoes the backward walk, so the result compares with the same
        // expected vector as ListValues.
        values.insert(values.begin(), node->mValue);
    }
    return values;
}

TEST(KvList, AsStackPopsInReverseOrderAndYieldsZeroWhenEmpty) {
    KvList<int> stack;
    for (int value : {1, 2, 3}) {
        stack.PushFront(value);
    }
    EXPECT_EQ(stack.FrontNode()->mValue, 3);

    std::vector<int> popped;
    int out = -1;
    // The pop that ends the loop still writes the sentinel's value, which is why out reads 0
    // afterwards rather than 1.
    while (stack.PopFront(out)) {
        popped.push_back(out);
    }
    EXPECT_EQ(popped, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(stack.GetCount(), 0);

    // A nonzero start shows that a failed pop overwrites out.
    out = 7;
    EXPECT_FALSE(stack.PopFront(out));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(stack.FrontNode()->mValue, 0);
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(KvList, InsertionsLandInOrder) {
    // 'f' pushes front, 'b' pushes back, 'm' inserts before the second element.
    struct Case {
        // Each operation is a letter and one digit, parted by single spaces. "b1 f2 b3 f4" builds
        // 1, then 2 1, then 2 1 3, then 4 2 1 3.
        const char* ops;
        std::vector<int> want;
    } cases[] = {
        {"b1 b2 b3", {1, 2, 3}}, {"f1 f2 f3", {3, 2, 1}}, {"b1 f2 b3 f4", {4, 2, 1, 3}},
        {"b1 b3 m2", {1, 2, 3}}, {"f5 m6", {5, 6}},
    };
    for (const Case& c : cases) {
        KvList<int> list;
        // Skips three characters when a space follows and two at the last operation, so the
        // pointer lands on the terminator and not past it.
        for (const char* op = c.ops; *op; op += op[2] ? 3 : 2) {
            const int value = op[1] - '0';
            if (op[0] == 'f') {
                list.PushFront(value);
            } else if (op[0] == 'b') {
                list.PushBack(value);
            } else {
                KvList<int>::Iterator second = list.Begin();
                // With a single element this reaches End(), and inserting there appends: "f5 m6"
                // gives 5, 6.
                ++second;
                EXPECT_EQ(*list.InsertBefore(second, value), value);
            }
        }
        EXPECT_EQ(ListValues(list), c.want) << c.ops;
        EXPECT_EQ(ListValuesBackwards(list), c.want) << c.ops;
        EXPECT_EQ(list.GetCount(), static_cast<int32_t>(c.want.size())) << c.ops;
    }
}

TEST(KvList, EraseKeepsOtherIteratorsValid) {
    KvList<std::string> list;
    KvList<std::string>::Iterator first = list.PushBack("first node with a heap-held text");
    KvList<std::string>::Iterator middle = list.PushBack("middle");
    KvList<std::string>::Iterator last = list.PushBack("last");

    EXPECT_TRUE(list.Erase(middle.GetNode()));
    EXPECT_EQ(*first, "first node with a heap-held text");
    EXPECT_EQ(*last, "last");
    // Stepping from first to last shows that the neighbours were joined across the erased node.
    ++first;
    EXPECT_EQ(first, last);
    EXPECT_EQ(ListValuesBackwards(list),
              (std::vector<std::string>{"first node with a heap-held text", "last"}));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(KvList, EraseRefusesTheSentinel) {
    KvList<int> list;
    // On an empty list FrontNode is the sentinel, which is a member of the list and so must not be
    // deleted.
    EXPECT_FALSE(list.Erase(list.FrontNode()));
    list.PushBack(1);
    EXPECT_FALSE(list.Erase(list.End().GetNode()));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(KvList, EraseAtLeavesTheIteratorAtTheEnd) {
    KvList<int> list;
    list.PushBack(1);
    KvList<int>::Iterator second = list.PushBack(2);
    list.PushBack(3);

    KvList<int>::Iterator end = list.End();
    EXPECT_FALSE(list.EraseAt(end));
    EXPECT_EQ(list.GetCount(), 3);

    // A default iterator holds two null pointers, which compare equal, so it counts as being at
    // the end and Erase is never reached.
    KvList<int>::Iterator none;
    EXPECT_FALSE(list.EraseAt(none));
    EXPECT_EQ(none, list.End());

    EXPECT_TRUE(list.EraseAt(second));
    // The iterator was moved off its node, which is now deleted.
    EXPECT_EQ(second, list.End());
    EXPECT_EQ(ListValuesBackwards(list), (std::vector<int>{1, 3}));
}

TEST(KvList, IncrementStopsAtTheEnd) {
    KvList<int> list;
    KvList<int>::Iterator only = list.PushBack(9);
    KvList<int>::Iterator old = only++;
    EXPECT_EQ(*old, 9);
    EXPECT_EQ(only, list.End());
    // A further step must not wrap round the circle to the first node.
    ++only;
    EXPECT_EQ(only, list.End());
}

TEST(KvList, RemoveAllEmptiesAndTheListStaysUsable) {
    KvList<std::string> list;
    for (const char* text : {"one text long enough for the heap", "two", "three"}) {
        list.PushBack(text);
    }
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    // With the last node gone the sentinel points at itself again, which is what lets the next
    // push work.
    EXPECT_EQ(list.Begin(), list.End());
    list.PushFront("again");
    EXPECT_EQ(ListValues(list), (std::vector<std::string>{"again"}));
}

} // namespace
