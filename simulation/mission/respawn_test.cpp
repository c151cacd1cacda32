/*
 * Drives the respawn handler through posted requests and checks the messages it posts in turn. The
 * fixture builds a company and a platoon led by player 0, with soldier 60 dead in it, and swaps in
 * an AI manager that records hand-overs. One test follows a full respawn field by field, one runs
 * without an AI hand-over in multiplayer, and one makes sure that refused requests create nothing
 * and leave the soldier unmarked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "state/records/mp_organisation.h"
#include "testsupport/simulation/control_test_fixture.h"

namespace {

// A placed charge: of item type 1 or not, and placed by someone.
class RespawnCharge final : public OruSimController {
public:
    RespawnCharge() : OruSimController(KvString("charge")) {}
    // Must match the id registered in SetUp and used in MakeCharge, or the factory would not build
    // this class.
    uint16_t GetClassId() const override { return 83; }
    bool IsExplosive() const override { return true; }
    bool IsItemType1() const override { return mType1; }
    int32_t GetPlacerId() const override { return mPlacer; }
    static KvObject* Create() { return static_cast<KvGameObject*>(new RespawnCharge); }
    bool mType1 = true;
    int32_t mPlacer = -1;
};

// Records each hand-over and answers with mHasAI, so a test can choose whether the handler
// announces a replacement.
class RespawnAI final : public OruDefaultAIMgr {
public:
    bool HandOverSoldierAI(int32_t oldId, int32_t newId) override {
        mHandOvers.push_back({oldId, newId});
        return mHasAI;
    }
    std::vector<std::pair<int32_t, int32_t>> mHandOvers;
    bool mHasAI = true;
};

class RespawnTest : public TsControlTest {
protected:
    void SetUp() override {
        TsControlTest::SetUp();
        mFactory.Register(83, &RespawnCharge::Create);
        gIOruAIMgr = &mRespawnAI;
        // Type 3 allows respawning; the refusal test sets 0 to forbid it.
        mControlState.mInfo.mRespawnType = 3;
        KvGameMessage* company = KvGameMessage::Create(kMsgID_AddCompany);
        company->AddStr("blue");
        company->AddULong(0);
        company->AddBool(true);
        Post(company);
        KvGameMessage* platoon = KvGameMessage::Create(kMsgID_AddPlatoon);
        platoon->AddStr("_Platoon1");
        platoon->AddULong(0);
        platoon->AddULong(0);
        Post(platoon);
        mRules.GetPlatoon(0, 0)->mLeader = 0;
        mDead = MakeHuman(60, 0, 0);
        mDead->mDead = true;
        // Drops the messages of the set-up, so that tests count only what the request causes.
        mMessages.Clear();
    }
    void TearDown() override {
        // Puts the fixture's own AI manager back before the base TearDown, so the global no longer
        // points at a member of this class.
        gIOruAIMgr = &mAI;
        TsControlTest::TearDown();
    }
    RespawnCharge* MakeCharge(int32_t id, bool type1, int32_t placer) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* charge = dynamic_cast<RespawnCharge*>(objects->CreateObjectRecord(83, id, 0));
        charge->mType1 = type1;
        charge->mPlacer = placer;
        mSim->AddController(charge);
        return charge;
    }
    void Respawn(int32_t id, int8_t sender) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_RespawnHuman);
        message->AddLong(id);
        PostFrom(message, sender);
    }
    // Keeps the listed ids in posting order, repeats included, and leaves out the rest, so
    // unrelated messages cannot upset the comparison.
    std::vector<uint16_t> RespawnIds() const {
        const std::vector<uint16_t> wanted = {71, 69, 343, 342, 123, 379, 198, 144, 22, 344};
        std::vector<uint16_t> ids;
        for (uint16_t id : PostedIds()) {
            for (uint16_t w : wanted) {
                if (id == w) {
                    ids.push_back(id);
                }
            }
        }
        return ids;
    }

    RespawnAI mRespawnAI;
    TsControlHuman* mDead = nullptr;
};

TEST_F(RespawnTest, ReplacesTheDeadSoldierInOrderAndPassesControl) {
    // Of the four charges only 70 and 71 go: 72 is of another item type and 73 was placed by 61.
    MakeCharge(70, true, 60);
    MakeCharge(71, true, 60);
    MakeCharge(72, false, 60);
    MakeCharge(73, true, 61);
    const uint16_t before = mSim->GetControllerCount();
    Respawn(60, 0);

    // The two 71s are the deletions and 69 is the creation, which must come before the messages
    // that name the new soldier.
    EXPECT_EQ(RespawnIds(),
              (std::vector<uint16_t>{71, 71, 69, 343, 342, 123, 123, 123, 123, 379, 198, 144, 22, 344}));
    const auto deleted = mMessages.WithId(kMsgID_DeleteGameObject);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0]->Param(0)->GetLong(), 70);
    EXPECT_EQ(deleted[1]->Param(0)->GetLong(), 71);
    EXPECT_FLOAT_EQ(mDead->mRespawnedUntil, mClock.GetGameTime() + 15.0f);

    const TsRecordedMessage* create = mMessages.Find(kMsgID_CreateGameObject);
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create->ParamCount(), 4);
    EXPECT_EQ(create->Param(0)->GetUShort(), 57);
    // The new id is not known beforehand, so it is read from the creation message and the later
    // messages are compared with it.
    const int32_t newId = create->Param(1)->GetLong();
    EXPECT_NE(newId, 60);
    EXPECT_EQ(create->Param(2)->GetChar(), 0);
    auto* init = dynamic_cast<const KvGameMessage*>(create->Param(3));
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->GetParamCount(), 16);
    EXPECT_STREQ(init->GetParam(0)->GetStr(), "Rifleman");
    EXPECT_STREQ(init->GetParam(1)->GetStr(), "rifleman.act");
    EXPECT_TRUE(mLog.Contains("Not enough insertion zones!"))
        << "the respawn zones were asked for a place, and the mission has none";
    EXPECT_FLOAT_EQ(init->GetParam(2)->GetFloat3()[2], 0.0f) << "placed on the map instead";
    // The message holds the count from before the respawn, while the manager's own has since gone
    // up by one, as checked below.
    EXPECT_EQ(init->GetParam(3)->GetUShort(), before);
    EXPECT_EQ(init->GetParam(6)->GetULong(), 1u);
    EXPECT_EQ(init->GetParam(7)->GetULong(), 2u);
    EXPECT_TRUE(init->GetParam(8)->GetBool());
    EXPECT_FALSE(init->GetParam(9)->GetBool()) << "not a campaign load";
    EXPECT_EQ(init->GetParam(11)->GetInt(), 0) << "stance";
    EXPECT_EQ(init->GetParam(12)->GetULong(), 7u);
    EXPECT_EQ(init->GetParam(13)->GetInt(), 13);
    EXPECT_EQ(init->GetParam(15)->GetInt(), 5) << "one more respawn";
    EXPECT_EQ(mSim->GetControllerCount(), before + 1);

    EXPECT_EQ(mMessages.Find(kMsgID_IncCompanyRespawns)->Param(0)->GetULong(), 0u);
    const TsRecordedMessage* kit = mMessages.Find(kMsgID_SetKitName);
    EXPECT_EQ(kit->Param(0)->GetLong(), newId);
    EXPECT_STREQ(kit->Param(1)->GetStr(), "missing.kit");
    EXPECT_EQ(kit->recipients, KvGroupMask(1, 0));
    const TsRecordedMessage* place = mMessages.Find(kMsgID_PlaceSoldier);
    ASSERT_EQ(place->ParamCount(), 9);
    EXPECT_TRUE(place->Param(5)->GetBool());
    EXPECT_TRUE(place->Param(8)->GetBool()) << "the owner leads the platoon";

    const TsRecordedMessage* control = mMessages.Find(kMsgID_PlayerTookSoldier);
    ASSERT_EQ(control->ParamCount(), 4) << "outside multiplayer no names";
    EXPECT_EQ(control->Param(1)->GetLong(), newId);
    EXPECT_EQ(control->Param(2)->GetLong(), 60);
    ASSERT_EQ(mRespawnAI.mHandOvers.size(), 1u);
    EXPECT_EQ(mRespawnAI.mHandOvers[0], std::make_pair(60, newId));
    const TsRecordedMessage* replaced = mMessages.Find(kMsgID_HumanReplaced);
    EXPECT_EQ(replaced->Param(0)->GetLong(), 60);
    EXPECT_EQ(replaced->Param(1)->GetLong(), newId);
}

// With mMinor 2 the game counts as multiplayer, so the control message has 6 parameters instead of
// 4. Control still passes although no AI was handed over.
TEST_F(RespawnTest, WithoutSoldierAINoReplacementIsAnnounced) {
    mRespawnAI.mHasAI = false;
    mControlState.mMinor = 2;
    mRules.AddToCompany(0, 0, 1);
    Respawn(60, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_HumanReplaced), 0u);
    const TsRecordedMessage* control = mMessages.Find(kMsgID_PlayerTookSoldier);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->ParamCount(), 6);
    EXPECT_TRUE(control->Param(3)->GetBool());
    EXPECT_EQ(KvWString::KvWStringUnits(control->Param(4)->GetUIStr()), KvWString("Sgt Roster"));
}

TEST_F(RespawnTest, OnlyTheOwnersDeadSoldierIsRespawned) {
    struct Case {
        const char* what;
        int8_t sender;
        bool dead;
        int32_t respawnType;
        bool logged;
    };
    // The first two cases fail the handler's own check, which logs; the third is turned down by
    // CanRespawn, after which the handler returns without that line.
    const Case cases[] = {
        {"another player's soldier", 3, true, 3, true},
        {"a soldier still alive", 0, false, 3, true},
        {"the rules allow no respawn", 0, true, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mMessages.Clear();
        mLog.Clear();
        mDead->mDead = k.dead;
        mControlState.mInfo.mRespawnType = k.respawnType;
        Respawn(60, k.sender);
        EXPECT_EQ(mMessages.Count(kMsgID_CreateGameObject), 0u);
        EXPECT_EQ(mMessages.Count(kMsgID_PlayerTookSoldier), 0u);
        EXPECT_EQ(mLog.Contains("which is not its own dead soldier"), k.logged);
        // The mark stays at -1, since it is set only after all checks have passed.
        EXPECT_FLOAT_EQ(mDead->mRespawnedUntil, -1.0f);
    }
    // No object has id 999, so the handler returns before it compares owners or asks the rules.
    Respawn(999, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_CreateGameObject), 0u);
}

} // namespace
