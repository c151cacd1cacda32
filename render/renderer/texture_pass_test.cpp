/*
 * Checks the texture pass list without a device or surfaces: how a pass gets its operation, what a
 * reused record remembers, and how the block changes size. Records are told apart by the values
 * written into them, so a lost or misplaced copy shows up as a wrong number. Null surfaces are
 * enough, because the list stores the pointer and does not follow it.
 */
#include <gtest/gtest.h>

#include "render/renderer/texture_pass.h"

namespace {

TEST(KvTexturePassList, TheOperationComesFromTheKindAndWhetherThereIsAThirdValue) {
    struct Case {
        uint32_t mKind;
        uint32_t mValue3;
        uint32_t mOperation;
    };
    // A third value of 0 counts as present, so kind 0 with it gives 8; the marker kNoValue3 alone
    // means there is none.
    const Case cases[] = {
        {7, 5, 15}, {7, KvTexturePass::kNoValue3, 7}, {0, KvTexturePass::kNoValue3, 0}, {0, 0, 8},
        {9, 5, 16}, // a kind above 7 leaves the new record's 16
    };
    for (const Case& c : cases) {
        KvTexturePassList list;
        KvTexturePass& pass = list.AddTexturePass(nullptr, c.mKind, 1, 2, c.mValue3, 1, 0, -1);
        EXPECT_EQ(pass.mOperation, c.mOperation) << "kind " << c.mKind << " value3 " << c.mValue3;
        EXPECT_EQ(pass.mValue3, c.mValue3);
        EXPECT_EQ(pass.mNoCombine, 1);
        EXPECT_EQ(pass.mFlag2, 0);
        EXPECT_EQ(pass.mTexCoordIndex, -1);
        EXPECT_EQ(list.GetCount(), 1u);
    }
}

TEST(KvTexturePassList, ARecordReusedByALaterDrawKeepsItsOperationForAHighKind) {
    KvTexturePassList list;
    list.AddTexturePass(nullptr, 3, 0, 0, KvTexturePass::kNoValue3, 0, 1, 0);
    // Going back to 0 keeps the block and its contents, so record 0 still holds operation 3 when
    // kind 12 declines to write one.
    ASSERT_TRUE(list.SetSize(0));
    EXPECT_EQ(list.AddTexturePass(nullptr, 12, 0, 0, 0, 0, 1, 0).mOperation, 3u);
}

TEST(KvTexturePassList, TheBlockGrowsAndShrinksInStepsOfEightKeepingTheFirstRecords) {
    KvTexturePassList list;
    EXPECT_EQ(list.GetCapacity(), 8u);
    for (uint32_t i = 0; i < 3; ++i) {
        list.AddTexturePass(nullptr, i, 10 + i, 0, KvTexturePass::kNoValue3, 0, 1, 0);
    }
    ASSERT_TRUE(list.SetSize(9));
    EXPECT_EQ(list.GetCapacity(), 16u);
    EXPECT_EQ(list.GetCount(), 9u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].mOperation, i);
        EXPECT_EQ(list[i].mValue1, 10 + i);
    }
    EXPECT_EQ(list[3].mOperation, 16u) << "new records have their defaults";
    EXPECT_EQ(list[8].mValue1, 4u);
    EXPECT_EQ(list[8].mValue2, 6u);
    // Two records need one step, so the block is replaced by a smaller one and the survivors are
    // copied over.
    ASSERT_TRUE(list.SetSize(2));
    EXPECT_EQ(list.GetCapacity(), 8u);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[1].mValue1, 11u);
    ASSERT_TRUE(list.SetSize(-3));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCapacity(), 8u);

    // A ninth pass grows the block; the eight before it survive.
    for (uint32_t i = 0; i < 9; ++i) {
        list.AddTexturePass(nullptr, 0, i, 0, KvTexturePass::kNoValue3, 0, 1, 0);
    }
    EXPECT_EQ(list.GetCapacity(), 16u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].mValue1, i);
    }
}

} // namespace
