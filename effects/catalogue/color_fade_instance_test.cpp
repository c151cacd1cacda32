/*
 * Drives fades through an EffectManager and checks their values, their end and their saved bytes.
 * The fades are taken straight from the pool and filled by hand, as the family has no class to
 * create them from. Time is measured from each fade's first Update, so the tests call it once to
 * start the clock and again to reach the moment they check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/catalogue/effect_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The alphas differ, 0.25 and 1, so a fade that wrongly moved alpha would be noticed. The duration
// stays at the pool's default of 1000.
ColorFadeInstance* WhiteToBlack(EffectManager& catalogue, float delay, uint8_t hold) {
    ColorFadeInstance* fade = catalogue.GetPool<ColorFadeInstance>().Create();
    fade->mStartColor = KvColor(1.0f, 1.0f, 1.0f, 0.25f);
    fade->mEndColor = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    fade->mCurrentColor = fade->mStartColor;
    fade->mStartValue = 2.0f;
    fade->mEndValue = 4.0f;
    fade->mDelay = delay;
    fade->mHold = hold;
    return fade;
}

TEST(ColorFadeTest, TheColourAndValueFollowTheFadeAndTheAlphaStays) {
    struct Case {
        const char* name;
        float delay;
        uint8_t hold;
        float at;
        bool live;
        float grey;
        float value;
    };
    // The times count from the first update. The last case is 1 ms past the delay and duration
    // together, 300 + 1000, and its grey and value are not read.
    const Case cases[] = {
        {"halfway", 0.0f, 0, 500.0f, true, 0.5f, 3.0f},
        {"still in its delay", 300.0f, 0, 200.0f, true, 1.0f, 2.0f},
        {"halfway after its delay", 300.0f, 0, 800.0f, true, 0.5f, 3.0f},
        {"at its end", 0.0f, 0, 1000.0f, true, 0.0f, 4.0f},
        {"held past its end", 300.0f, 1, 5000.0f, true, 0.0f, 4.0f},
        {"past its end", 300.0f, 0, 1301.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectManager catalogue;
        ColorFadeInstance* fade = WhiteToBlack(catalogue, c.delay, c.hold);
        // Starting at 100 and not at 0 makes sure the start time is subtracted.
        catalogue.Update(100.0f, nullptr);
        catalogue.Update(100.0f + c.at, nullptr);
        ASSERT_EQ(catalogue.GetPool<ColorFadeInstance>().GetLiveCount(), c.live ? 1 : 0);
        // The fade has gone back to the pool, so its fields no longer tell anything about this
        // case.
        if (!c.live) {
            continue;
        }
        EXPECT_FLOAT_EQ(fade->mCurrentColor.r, c.grey);
        EXPECT_FLOAT_EQ(fade->mCurrentColor.g, c.grey);
        EXPECT_FLOAT_EQ(fade->mCurrentColor.b, c.grey);
        EXPECT_EQ(fade->mCurrentColor.a, 0.25f);
        EXPECT_FLOAT_EQ(fade->mCurrentValue, c.value);
    }
}

TEST(ColorFadeTest, AFadeOfNoDurationJumpsToItsEndAndAReleasedOneStartsAfresh) {
    EffectManager catalogue;
    ColorFadeInstance* fade = WhiteToBlack(catalogue, 0.0f, 1);
    fade->mDuration = 0.0f;
    // One update is enough: with no delay and no duration, progress is 1 at an elapsed time of 0.
    catalogue.Update(10.0f, nullptr);
    EXPECT_EQ(fade->mCurrentColor.r, 0.0f);
    EXPECT_EQ(fade->mCurrentValue, 4.0f);
    KvNode node;
    fade->mNode = &node;
    EXPECT_TRUE(EffectManager::FollowsOwner(*fade, &node));
    catalogue.Release(fade);
    ColorFadeInstance* again = catalogue.GetPool<ColorFadeInstance>().Create();
    // The checks after this only mean something if it is the same object, since a new one would
    // have the defaults anyway.
    ASSERT_EQ(again, fade) << "the pool hands the released object out again";
    EXPECT_EQ(again->mCurrentColor.r, 1.0f);
    EXPECT_EQ(again->mEndValue, 1.0f);
    EXPECT_EQ(again->mDuration, 1000.0f);
    EXPECT_EQ(again->mStartTime, -1.0f);
    EXPECT_EQ(again->mNode, nullptr);
    EXPECT_EQ(again->mNodeId, kNoEffectOwner);
}

TEST(ColorFadeTest, TheSavedFadeIsPinnedAndReadsBackWithoutItsNode) {
    EffectManager catalogue;
    ASSERT_TRUE(catalogue.RegisterAll());
    ColorFadeInstance* fade = WhiteToBlack(catalogue, 300.0f, 1);
    fade->mKeep = 1;
    fade->mNodeId = 9;
    catalogue.Update(100.0f, nullptr);
    // 900 - 100 - 300 leaves 500 of 1000, so the save holds the fade halfway: grey 0.5 and value
    // 3.
    catalogue.Update(900.0f, nullptr);
    KvBinaryWriter out;
    catalogue.WriteInstances(out);

    TsBytes expected;
    // The eight sections before the fades', each empty.
    expected.Zeros(8 * 4);
    // What comes before the fade's own fields: one record, of type 5. The serial is read from the
    // fade and not written out as a number.
    expected.U32(1).U32(5).U32(0).U8(1).U8(1).U32(fade->mSerial);
    expected.F32(1).F32(1).F32(1).F32(0.25f).F32(0).F32(0).F32(0).F32(1);
    // The current colour at halfway, with the alpha still at its start of 0.25.
    expected.F32(0.5f).F32(0.5f).F32(0.5f).F32(0.25f);
    expected.F32(2).F32(4).F32(3).U32(9).F32(300).U8(1).F32(1000).F32(100);
    // Two more empty sections follow the fades'.
    expected.Zeros(2 * 4);
    ASSERT_EQ(out.Bytes(), expected.Bytes());

    EffectManager loaded;
    ASSERT_TRUE(loaded.RegisterAll());
    KvNode node;
    node.mEffectOwnerId = 9;
    // A node with the saved id is on offer, so the null pointer below shows that reading does not
    // look for it.
    loaded.AddOwner(&node);
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(loaded.ReadInstances(in));
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(loaded.GetPool<ColorFadeInstance>().GetLiveCount(), 1);
    const auto* read =
        static_cast<const ColorFadeInstance*>(loaded.GetPool<ColorFadeInstance>().GetLive().Begin());
    EXPECT_EQ(read->mNode, nullptr) << "no restorer finds the node again";
    EXPECT_EQ(read->mKeep, 1);
    KvBinaryWriter again;
    loaded.WriteInstances(again);
    // Equal bytes show that the id 9 survives although the node was not found again.
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // The fade goes on from where it was saved.
    loaded.Update(1150.0f, nullptr);
    // 1150 - 100 - 300 is 750 of 1000, so red has gone from 1 down to 0.25. The start time came
    // from the save and was not set anew.
    EXPECT_FLOAT_EQ(read->mCurrentColor.r, 0.25f);
}

} // namespace
