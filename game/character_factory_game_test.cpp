/*
 * Puts a clip into the UI data manager's motion table by hand, then has a character from the
 * display manager register and play it by name. The character needs a geometry slot and a skeleton
 * before that, and its bounding box is read only after the motion has been advanced and posed.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "animation/character/motion_manager.h"
#include "animation/human/human_bone_map.h"
#include "display/oru_display_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "game/oru_game_mgr.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "ui/managers/oru_ui_data_mgr.h"

namespace {

class CharacterFactoryGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    }
    void TearDown() override {
        // The game is torn down first and the offscreen context cleared after it; the setting is
        // static, so it would otherwise outlast this test.
        TsRunningGameTest::TearDown();
        OruDisplayMgr::UseOffscreenContext(nullptr);
    }
};

// Characters made by the display manager share the UI data manager's motions: a motion one
// of them registered plays on another without a file read.
TEST_F(CharacterFactoryGameTest, CharactersShareTheProgramMotions) {
    ASSERT_NE(gOruUIDataMgr, nullptr);
    // `made` keeps ownership; the cast below only borrows the pointer, so the character is freed
    // even when the cast fails.
    std::unique_ptr<IMotionManager> made(gIOruDisplayMgr->CreateMotionManager());
    auto* character = dynamic_cast<MotionManager*>(made.get());
    ASSERT_NE(character, nullptr);
    MotionTable& motions = gOruUIDataMgr->GetMotionTable();
    EXPECT_EQ(character->GetMotionTable(), &motions);

    ASSERT_TRUE(character->SetGeometrySlotCount(1));
    TsSkeleton skeleton;
    TsSkeletonBuilder::Human().Build(skeleton);
    const int32_t count = skeleton.boneCount;
    ASSERT_TRUE(character->AdoptSkeleton(std::move(skeleton.root), count));
    MotionClip* idle = motions.Register(KvString("stand_idle"),
                                        TsClipBuilder::BindPose(TsSharedHumanSkeleton(), 8).Build("idle"));
    ASSERT_NE(idle, nullptr);
    // With a directory that does not exist, registering can succeed only through the clip already
    // in the table.
    character->SetMotionDirectory(KvString("/nonexistent/motion"));
    EXPECT_TRUE(character->RegisterMotion(KvString("stand_idle"), 0, 1, KvString(), false, 1, 0, 0x1u, 0));

    const KvString root;
    character->PlayMotion(KvString("stand_idle"), true, true, 0.0f, root, 0.0f, true, 0.0f);
    character->AdvanceMotions(0.05f);
    character->UpdatePose();
    character->UpdateAnchors(0.05f);
    character->UpdateBounds();
    // Comparing pointers shows that the channel plays the very clip registered above, not an equal
    // one loaded separately.
    EXPECT_EQ(character->GetChannelMotion(root), idle);
    EXPECT_EQ(character->GetMotionFlags(idle), 0x1u);
    EXPECT_NEAR(character->GetBoundingBox()->mMax.z, 1.6f, 1e-3f);

    HumanBoneMap map;
    ASSERT_TRUE(map.Build(character));
    EXPECT_STREQ(map.GetBoneNodeName(7).Chars(), "Head");
}

} // namespace
