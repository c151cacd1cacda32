// The briefing's squad as a player meets it in the running game: the quick mission's briefing
// stands three menu soldiers with their outfit's first items in their hands, shows the outfit
// again when it is chosen, and lets them all go when it is left or the mission starts.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/oru_game_mgr.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/screens/sp_briefing.h"

namespace {

// The briefing's shell map has one room, whose geometry the model cache keeps by name once
// loaded, as it keeps every map room's.
constexpr uint32_t kBriefingShellRooms = 1;

class BriefingSoldiersGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs("MAIN"); }, 10)) << mLog.Text();
    }
    bool OpenIs(const char* name) const { return mDriver->OpenScreens() == std::vector<std::string>{name}; }
    // MAIN, then the quick mission's training yard, then its briefing.
    void Brief() {
        if (!OpenIs("QUICK_MISSION")) {
            ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
        }
        ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs("QUICK_MISSION"); }, 5)) << mLog.Text();
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
        ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs("SINGLE_BRIEFING"); }, 5)) << mLog.Text();
        mBriefing = dynamic_cast<SPBriefing*>(mDriver->Find({"SINGLE_BRIEFING"}));
        ASSERT_NE(mBriefing, nullptr);
        ASSERT_EQ(mBriefing->GetMemberCount(), 3);
    }
    // What each member holds in his right hand, as the hand's node shows it: a model, kept by
    // address alone, so that one gone early is seen missing from the cache, not read.
    std::vector<const KvGeometryObject*> Held() const {
        std::vector<const KvGeometryObject*> held;
        for (int32_t m = 0; m < mBriefing->GetMemberCount(); ++m) {
            const UIHuman* soldier = mBriefing->GetSoldier(m);
            const KvNode* hand = soldier ? soldier->GetItemSlot(0).mNode : nullptr;
            held.push_back(hand && hand->GetChildCount() == 1
                               ? static_cast<const KvGeometryObject*>(hand->GetChild(0))
                               : nullptr);
        }
        return held;
    }
    KvModelCache& Cache() const { return *gKvRenderer->GetModelCache(); }
    bool Cached(const KvGeometryObject* model) const { return Cache().Owns(model); }

    std::unique_ptr<TsScreenDriver> mDriver;
    SPBriefing* mBriefing = nullptr;
};

// Each showing of the outfit puts a new rifle in every hand; the rifles put down stay loaded as
// long as their soldiers stand, and no soldier's leaving takes another's. Left and shown again,
// the squad stands anew, and the mission starts from it and runs.
TEST_F(BriefingSoldiersGameTest, TheSquadsHandItemsLiveAsLongAsTheirSoldiers) {
    const uint32_t shell = Cache().GetModelCount();
    for (int32_t shown = 0; shown < 2; ++shown) {
        ASSERT_NO_FATAL_FAILURE(Brief());
        mDriver->Frame();
        const std::vector<const KvGeometryObject*> first = Held();
        for (size_t m = 0; m < first.size(); ++m) {
            ASSERT_NE(first[m], nullptr) << "member " << m << mLog.Text();
            EXPECT_TRUE(Cached(first[m])) << m;
        }
        ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "DETAILTAB_EQUIPMENT"}));
        ASSERT_TRUE(
            mDriver->Click({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "OUTFIT_LIST", "OUTFIT_0"}));
        mDriver->Frame();
        const std::vector<const KvGeometryObject*> again = Held();
        for (size_t m = 0; m < again.size(); ++m) {
            ASSERT_NE(again[m], nullptr) << m;
            EXPECT_NE(again[m], first[m]) << m;
            EXPECT_TRUE(Cached(again[m])) << m;
            EXPECT_TRUE(Cached(first[m])) << "member " << m << "'s rifle put down is still his";
        }
        if (shown == 0) {
            ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "BACK"}));
            ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs("QUICK_MISSION"); }, 5)) << mLog.Text();
            EXPECT_EQ(gOruUIDataMgr->GetHumanCount(), 0);
            EXPECT_EQ(Cache().GetModelCount(), shell + kBriefingShellRooms)
                << "the squad's models go with the squad";
        }
    }
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] { return gOruStateMgr->GetLevel3() == 6 && mDriver->OpenScreens().empty(); }, 40))
        << mLog.Text();
    EXPECT_EQ(gOruUIDataMgr->GetHumanCount(), 0);
}

} // namespace
