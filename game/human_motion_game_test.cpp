/*
 * Loads a sample mission on a test server and checks every soldier's character, skeleton and
 * current model, then looks up two walk clips in the motion table that the UI data manager hands
 * out. The clip pointer and the table's count are kept as a baseline, and a further HumanMotion is
 * loaded and compared with them.
 */
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_table.h"
#include "data/files/actor_file.h"
#include "objects/human/sim_human.h"
#include "testsupport/game/sample_mission_server.h"
#include "ui/managers/oru_ui_data_mgr.h"

namespace {

class HumanMotionGameTest : public TsSampleMissionServerTest {
protected:
    // Starts the server only; the test calls LoadMission() itself before it asks for the soldiers.
    void SetUp() override { StartServer(TsSampleFieldMap()); }
};

TEST_F(HumanMotionGameTest, EachSoldierLoadsTheSampleSoldierAndTheMotionsAreReadOnce) {
    LoadMission();
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    // The mission file's four and the two of the opposing force its start spawns.
    ASSERT_EQ(soldiers.size(), 6u) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Could not load character")) << mLog.Text();
    for (SimHuman* soldier : soldiers) {
        SCOPED_TRACE(soldier->GetActorFileName().Chars());
        IMotionManager* character = soldier->GetMotion().GetCharacter();
        // Fatal, since the lines below dereference the pointer: one soldier without a character
        // ends the whole test, not just his turn of the loop.
        ASSERT_NE(character, nullptr) << "made by the display manager's character factory";
        EXPECT_EQ(character->GetBoneCount(), 22);
        EXPECT_EQ(soldier->GetMotion().GetBoneMap()->GetNodeCount(), 22);
        // Slots count from 0, so the last one is expected: with four slots, index 3.
        EXPECT_EQ(character->GetCurrentGeometry(), character->GetGeometrySlotCount() - 1);
        EXPECT_NE(character->GetCurrentModel(), nullptr);
    }

    MotionTable& motions = gOruUIDataMgr->GetMotionTable();
    MotionClip* walk = motions.FindMotion(KvString("086_tum_w1"));
    ASSERT_NE(walk, nullptr) << mLog.Text();
    EXPECT_EQ(walk->GetFlags(), 0x200201u);
    MotionClip* binaryWalk = motions.FindMotion(KvString("088_tum_w3"));
    ASSERT_NE(binaryWalk, nullptr);
    EXPECT_EQ(binaryWalk->GetFlags(), 0x200201u);
    const size_t count = motions.GetCount();

    // With the motion files gone, a further soldier's motions can only be the shared ones.
    std::filesystem::remove_all(std::filesystem::path(mRoot.Path()) / "data" / "motion");
    // Index 1 is in range because the size assertion above ends the test unless there are six
    // soldiers.
    HumanMotion another(soldiers[1]);
    another.Load(*soldiers[1]->GetActorData());
    EXPECT_EQ(motions.GetCount(), count);
    // Compares addresses, not contents: a clip replaced by an equal one would leave the count
    // unchanged but fail here.
    EXPECT_EQ(motions.FindMotion(KvString("086_tum_w1")), walk);
    EXPECT_EQ(walk->GetFlags(), 0x200201u);
    EXPECT_EQ(another.GetCharacter()->GetBoneCount(), 22);
}

} // namespace
