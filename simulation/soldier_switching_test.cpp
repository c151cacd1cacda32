#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/network_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "testsupport/simulation/mission_test_fixture.h"

namespace {

// A soldier with his place in the organisation.
class SwitchTestHuman final : public OruSimController, public ISimHuman, public IOruRulesSoldier {
public:
    // One object plays controller, human and rules soldier at once, so GetHuman and
    // GetRulesSoldier both lead back to it and its place comes from its own fields.
    SwitchTestHuman() : OruSimController(KvString("switch soldier")) {}

    // Must match the id registered with the factory in SetUp and the one passed to
    // CreateObjectRecord.
    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    IOruRulesSoldier* GetRulesSoldier() override { return this; }
    bool IsDisabled() const override { return mDead; }
    bool IsRespawnRequested() const override { return mRespawnRequested; }
    void SetRespawnRequested(bool requested) override { mRespawnRequested = requested; }
    uint8_t GetMotionFlag() const override { return mMotionFlag; }

    int32_t GetObjectId() const override { return GetId(); }
    int32_t GetCompanyIndex() const override { return mSide; }
    int32_t GetPlatoonIndex() const override { return 0; }
    int32_t GetFireTeamIndex() const override { return mTeam; }
    int32_t GetMemberIndex() const override { return mMember; }
    bool AcceptsCasualty(uint8_t) override { return true; }
    int32_t GetRespawnCount() const override { return 0; }
    bool IsRespawnBarred() const override { return false; }

    static KvObject* Create() { return static_cast<KvGameObject*>(new SwitchTestHuman); }

    int32_t mSide = 0;
    int32_t mTeam = 0;
    int32_t mMember = 0;
    // Read through IsDisabled only. The rules manager keeps its own record of who is alive, so a
    // soldier can be dead here and still count as a valid member there.
    bool mDead = false;
    bool mRespawnRequested = false;
    // While this is 0 a dead soldier's key press is used up but no respawn message goes out; 1
    // lets the request through.
    uint8_t mMotionFlag = 0;
};

// The game state as the switching code reads it. Tests set the level, the observer flag and the
// viewed and controlled ids by hand; no request changes them, so mViewed stays put after a key.
class SwitchTestState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return 6; }
    uint8_t GetLevel2() const override { return mMinor; }
    bool IsMultiplayer() const override { return mMinor == 2 || mMinor == 3; }
    OruGameInfo* GetOruGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    bool IsObserverFlagSet() const override { return mObserver; }
    uint32_t GetObservedObjectId() const override { return static_cast<uint32_t>(mViewed); }
    uint32_t GetControlledObjectId() const override { return static_cast<uint32_t>(mControlled); }
    // Sets the flag at once, so the rest of the same key press already runs as an observer; the
    // counter shows whether it was called.
    void BecomeObserver() override {
        mObserver = true;
        ++mBecameObserver;
    }

    // Level 1 keeps searches in the platoon even with the observer flag set. A test needs 2 or 3
    // here as well to reach the controller list.
    uint8_t mMinor = 1;
    OruGameInfo mInfo;
    bool mObserver = false;
    int32_t mViewed = -1;
    int32_t mControlled = -1;
    int32_t mBecameObserver = 0;
};

// What the rules ask of the simulation about a soldier.
class SwitchTestSimView final : public OruDefaultSimulationMgr {
public:
    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override {
        return gKvGameObjectMgr ? dynamic_cast<SwitchTestHuman*>(gKvGameObjectMgr->GetObject(objectId))
                                : nullptr;
    }
    // The result says whether the object exists; owner is written only if it does and the pointer
    // is not null.
    bool GetObjectOwner(int32_t objectId, int8_t* owner) const override {
        const KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
        if (object && owner) {
            *owner = object->GetOwner();
        }
        return object != nullptr;
    }
};

class SwitchTestNetwork final : public OruDefaultNetworkMgr {
public:
    // True makes SwitchView tell only the local player, ahead of its observer and control
    // branches.
    bool IsClosingConnections() const override { return mClosing; }
    bool mClosing = false;
};

// Requests are expected to go to the server slot, while keys come from the local slot. They differ
// so that a wrong recipient shows up in Switch().
constexpr int8_t kServerSlot = 0;
constexpr int8_t kLocalSlot = 1;

// Side 0, platoon 0: _Alpha 11 12 13, _Bravo 21 22, _Charlie 31 32, a support team with 51.
// Side 1 has one fire team, _Alpha with 61. The controller list holds them in that order.
class SoldierSwitchingTest : public TsMissionLoadTest {
protected:
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        // The globals are recorded before the lines below replace them; TearDown puts these values
        // back.
        mSaved = {gKvObjectFactory, gIOruSimulationMgr, gIOruNetworkMgr, gKvRecipientGroups};
        gKvObjectFactory = &mFactory;
        mFactory.Register(57, &SwitchTestHuman::Create);
        gIOruStateMgr = &mSwitchState;
        gIOruSimulationMgr = &mView;
        gIOruNetworkMgr = &mNetwork;
        gKvRecipientGroups = &mRules;
        mRules.ResetGroups();
        mRules.SetLocalPlayer(kLocalSlot);
        mRules.SetGroupOwner(kServerSlot, 1);
        for (int8_t slot = 0; slot < 4; ++slot) {
            mRules.AddToGroup(slot, 1, 1);
            if (slot != kServerSlot) {
                mRules.AddToGroup(slot, 1, 3);
            }
        }
        // The server is the only slot added with 2, the mode SwitchView and the respawn request
        // post with, so those messages should reach the server alone.
        mRules.AddToGroup(kServerSlot, 1, 2);
        mSim->ResetMission(false);

        Company("Blue", 0, {"_Alpha", "_Bravo", "_Charlie", "Support Team 1"},
                {{11, 12, 13}, {21, 22}, {31, 32}, {51}});
        Company("Red", 1, {"_Alpha"}, {{61}});
        // Building the organisation posted messages of its own; dropping them lets each test start
        // from an empty record.
        mMessages.Clear();
    }
    void TearDown() override {
        // The soldiers are taken out of the simulation's controller list before the base class
        // tears the mission down.
        for (auto& entry : mHumans) {
            mSim->RemoveController(entry.second);
        }
        gKvObjectFactory = mSaved.mFactory;
        gIOruSimulationMgr = mSaved.mView;
        gIOruNetworkMgr = mSaved.mNetwork;
        gKvRecipientGroups = mSaved.mGroups;
        TsMissionLoadTest::TearDown();
    }

    // Builds one side with a single platoon. Each entry of members belongs to the team at the same
    // position in teams, so both need the same length. The position in a vector becomes the team
    // or member index.
    void Company(const char* name, uint32_t side, const std::vector<const char*>& teams,
                 const std::vector<std::vector<int32_t>>& members) {
        KvGameMessage* company = KvGameMessage::Create(kMsgID_AddCompany);
        company->AddStr(name);
        company->AddULong(side);
        company->AddBool(side == 0);
        Post(company);
        KvGameMessage* platoon = KvGameMessage::Create(kMsgID_AddPlatoon);
        platoon->AddStr("_Platoon1");
        platoon->AddULong(side);
        platoon->AddULong(0);
        Post(platoon);
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        for (size_t t = 0; t < teams.size(); ++t) {
            KvGameMessage* team = KvGameMessage::Create(kMsgID_AddFireTeam);
            team->AddStr(teams[t]);
            team->AddULong(side);
            team->AddULong(0);
            team->AddULong(static_cast<uint32_t>(t));
            Post(team);
            for (size_t m = 0; m < members[t].size(); ++m) {
                const int32_t id = members[t][m];
                // The soldier is entered twice under one id: first as a slot in the organisation,
                // then as an object below. Member searches need the slot to find him, while
                // availability and life are read from the object.
                KvGameMessage* place = KvGameMessage::Create(kMsgID_PlaceSoldier);
                place->AddLong(id);
                place->AddULong(side);
                place->AddULong(0);
                place->AddULong(static_cast<uint32_t>(t));
                place->AddULong(static_cast<uint32_t>(m));
                place->AddBool(false);
                place->AddChar(kServerSlot);
                place->AddBool(false);
                place->AddBool(false);
                Post(place);
                auto* human =
                    dynamic_cast<SwitchTestHuman*>(objects->CreateObjectRecord(57, id, kServerSlot));
                // In a helper, ASSERT ends only this function; the test that called it carries on.
                ASSERT_NE(human, nullptr);
                human->mSide = static_cast<int32_t>(side);
                human->mTeam = static_cast<int32_t>(t);
                human->mMember = static_cast<int32_t>(m);
                // State 1 is the one that counts as available, so at the start every soldier
                // passes an availability search.
                human->SetActivationState(1);
                mSim->AddController(human);
                mHumans[id] = human;
            }
        }
    }

    // Dead in the organisation and in the world.
    void Kill(int32_t id) {
        // Both records are changed because different keys read different ones: the platoon search
        // asks the rules manager, whereas the observer walk and the named team keys go by
        // IsDisabled.
        SwitchTestHuman* human = mHumans.at(id);
        human->mDead = true;
        MPTeamRecord* team = mRules.GetFireTeam(human->mSide, 0, human->mTeam);
        ASSERT_NE(team, nullptr);
        team->SetSlotActive(human->mMember, id, 0);
    }

    // A key of this machine, released unless said otherwise.
    void Key(uint16_t id, bool pressed = false, int8_t sender = kLocalSlot) {
        KvGameMessage* key = KvGameMessage::Create(id);
        // Ids below the Alpha key carry the pressed flag as their parameter. The named team keys
        // are posted without one, as their handler reads none.
        if (id < kMsgID_FollowTeamAlpha) {
            key->AddBool(pressed);
        }
        key->SetSender(sender);
        Post(key);
    }

    // The one switch asked for: "control new old", "observe new" or "observed new"; "" for none.
    std::string Switch() const {
        // Several requests are joined without a separator, so two at once give something like
        // "control 12 11control 13 11", which matches no expected text. A double switch therefore
        // fails the comparison.
        std::string asked;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id == kMsgID_RequestControl) {
                EXPECT_EQ(m.recipients, KvSlotBit(kServerSlot));
                EXPECT_EQ(m.Param(0)->GetChar(), kLocalSlot);
                // For a control request parameter 1 is the new id and 2 the old one; parameter 0
                // is the asking slot, checked above.
                asked += "control " + std::to_string(m.Param(1)->GetLong()) + " " +
                         std::to_string(m.Param(2)->GetLong());
            } else if (m.id == kMsgID_ObserveHuman) {
                EXPECT_EQ(m.recipients, KvSlotBit(kServerSlot));
                asked += "observe " + std::to_string(m.Param(1)->GetLong());
            } else if (m.id == kMsgID_ObservedObject) {
                EXPECT_EQ(m.recipients, KvSlotBit(kLocalSlot));
                asked += "observed " + std::to_string(m.Param(0)->GetLong());
            }
        }
        return asked;
    }

    SwitchTestState mSwitchState;
    SwitchTestSimView mView;
    SwitchTestNetwork mNetwork;
    KvObjectFactory mFactory;
    std::map<int32_t, SwitchTestHuman*> mHumans;
    struct {
        KvObjectFactory* mFactory;
        IOruSimulationMgr* mView;
        IOruNetworkMgr* mNetwork;
        IKvRecipientGroups* mGroups;
    } mSaved{};
};

TEST_F(SoldierSwitchingTest, MemberSearchWraps) {
    struct Case {
        const char* name;
        uint16_t key;
        int32_t viewed;
        std::vector<int32_t> dead;
        const char* asked;
    };
    // With 13 viewed and 21 to 51 dead, no later member is left in Alpha and teams 1, 2 and 3
    // yield nobody, so the search comes round to member 0 and asks for 11. Going back from 11, (0
    // + 3) % 4 is team 3, hence 51. Everyone is at activation state 1, so availability never
    // decides a case.
    const Case cases[] = {
        {"next within the fire team", kMsgID_FollowNextMember, 11, {}, "control 12 11"},
        {"next goes on to the next fire team", kMsgID_FollowNextMember, 13, {}, "control 21 13"},
        {"next counts every team of the platoon", kMsgID_FollowNextMember, 32, {}, "control 51 32"},
        {"next from the last member of the last team", kMsgID_FollowNextMember, 51, {}, "control 11 51"},
        {"next skips members who are not valid", kMsgID_FollowNextMember, 51, {11}, "control 12 51"},
        {"next ends with the own team's earlier members",
         kMsgID_FollowNextMember,
         13,
         {21, 22, 31, 32, 51},
         "control 11 13"},
        {"previous within the fire team", kMsgID_FollowPreviousMember, 12, {}, "control 11 12"},
        {"previous from member 0 of team 0", kMsgID_FollowPreviousMember, 11, {}, "control 51 11"},
        {"previous takes the team's last member", kMsgID_FollowPreviousMember, 21, {}, "control 13 21"},
        {"previous ends with the own team's later members",
         kMsgID_FollowPreviousMember,
         11,
         {21, 22, 31, 32, 51},
         "control 13 11"},
        {"nobody else is valid", kMsgID_FollowNextMember, 11, {12, 13, 21, 22, 31, 32, 51}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every soldier is revived in both records before each case, so the dead of one row do not
        // leak into the next.
        for (auto& entry : mHumans) {
            entry.second->mDead = false;
            mRules.GetFireTeam(entry.second->mSide, 0, entry.second->mTeam)
                ->SetSlotActive(entry.second->mMember, entry.first, 1);
        }
        for (int32_t id : c.dead) {
            Kill(id);
        }
        mSwitchState.mViewed = c.viewed;
        mMessages.Clear();
        Key(c.key);
        EXPECT_EQ(Switch(), c.asked);
    }
}

TEST_F(SoldierSwitchingTest, OnlyTheReleaseOfThisMachinesKeyActs) {
    mSwitchState.mViewed = 11;
    // A press alone must do nothing, for a member key as well as for a team key.
    Key(kMsgID_FollowNextMember, true);
    Key(kMsgID_FollowNextTeam, true);
    EXPECT_EQ(Switch(), "");
    // Slot 3 stands for another machine. The second key is a named one, which makes the sender
    // check in a different handler.
    Key(kMsgID_FollowNextMember, false, 3);
    Key(kMsgID_FollowTeamBravo, false, 3);
    EXPECT_EQ(Switch(), "");
    EXPECT_TRUE(mLog.Contains("which is not this machine's key, dropped"));
    // Has no parameter and no sender set. The parameter check comes first, so the log names the
    // lacking parameters and the flag is never read.
    KvGameMessage* bare = KvGameMessage::Create(kMsgID_FollowPreviousMember);
    Post(bare);
    EXPECT_EQ(Switch(), "");
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
    // With nobody viewed there is no place to search from, so even a valid release asks for
    // nothing.
    mSwitchState.mViewed = -1;
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "");
}

TEST_F(SoldierSwitchingTest, TheOwnSoldierLooksForAnAvailableOneFirst) {
    mSwitchState.mViewed = 11;
    mSwitchState.mControlled = 11;
    // 0 marks 11 as under player control and mControlled makes him the player's own, which brings
    // in the search for an available soldier. 12 is at 2 and refused, so 13, still at 1, is taken.
    mHumans[11]->SetActivationState(0);
    mHumans[12]->SetActivationState(2); // another machine's player has him
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "control 13 11");

    // Nobody available: the next valid member all the same.
    mHumans[13]->SetActivationState(0);
    for (int32_t id : {21, 22, 31, 32, 51}) {
        mHumans[id]->SetActivationState(2);
    }
    mMessages.Clear();
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "control 12 11");
    EXPECT_EQ(mSwitchState.mBecameObserver, 0);

    // Dead and nobody available: an observer, who then watches the next valid member.
    mHumans[11]->mDead = true;
    mMessages.Clear();
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(mSwitchState.mBecameObserver, 1);
    EXPECT_EQ(Switch(), "observe 12");
}

TEST_F(SoldierSwitchingTest, ADeadPlayersKeyAsksForHisRespawnOnce) {
    // Set so that the rules allow a respawn; the other conditions are a dead soldier at state 0
    // and motion flag 1.
    mSwitchState.mInfo.mRespawnType = 3;
    mSwitchState.mViewed = 11;
    mSwitchState.mControlled = 11;
    SwitchTestHuman* own = mHumans[11];
    own->SetActivationState(0);
    own->mDead = true;
    own->mMotionFlag = 1;
    Key(kMsgID_FollowNextMember);
    const auto requests = mMessages.WithId(kMsgID_RespawnHuman);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->Param(0)->GetLong(), 11);
    EXPECT_EQ(requests[0]->recipients, KvSlotBit(kServerSlot));
    EXPECT_TRUE(own->mRespawnRequested);
    mMessages.Clear();
    // Other keys are pressed on purpose: the pending mark is kept on the soldier, so it stops team
    // and member keys alike, and neither sends a second request or a switch.
    Key(kMsgID_FollowNextTeam);
    Key(kMsgID_FollowPreviousMember);
    EXPECT_EQ(mMessages.Count(kMsgID_RespawnHuman), 0u);
    EXPECT_EQ(Switch(), "");

    // Until his motion allows it the press is spent without a request.
    own->mRespawnRequested = false;
    own->mMotionFlag = 0;
    mMessages.Clear();
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(mMessages.Count(kMsgID_RespawnHuman), 0u);
    EXPECT_EQ(Switch(), "");
}

TEST_F(SoldierSwitchingTest, FireTeamKeysTakeTheFirstValidMemberOfTheNextTeam) {
    struct Case {
        const char* name;
        uint16_t key;
        int32_t viewed;
        std::vector<int32_t> dead;
        const char* asked;
    };
    // From 12 in team 0 the next team is 1, so 21 is asked for, or 22 if 21 is dead; with both
    // dead team 2 gives 31. Going back wraps to team 3 and 51, since support teams count here. 61
    // is alone in a platoon of one team, where the handler returns before searching.
    const Case cases[] = {
        {"next team", kMsgID_FollowNextTeam, 12, {}, "control 21 12"},
        {"its first valid member", kMsgID_FollowNextTeam, 12, {21}, "control 22 12"},
        {"a team without one is passed", kMsgID_FollowNextTeam, 12, {21, 22}, "control 31 12"},
        {"previous team wraps below 0", kMsgID_FollowPreviousTeam, 12, {}, "control 51 12"},
        {"from the last team to the first", kMsgID_FollowNextTeam, 51, {}, "control 11 51"},
        {"a platoon of one fire team", kMsgID_FollowNextTeam, 61, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t id : c.dead) {
            Kill(id);
        }
        mSwitchState.mViewed = c.viewed;
        mMessages.Clear();
        Key(c.key);
        EXPECT_EQ(Switch(), c.asked);
        // Undoes this case's deaths in both records. Side and platoon are fixed at 0, so the dead
        // lists may name only soldiers of Blue.
        for (int32_t id : c.dead) {
            mHumans[id]->mDead = false;
            mRules.GetFireTeam(0, 0, mHumans[id]->mTeam)->SetSlotActive(mHumans[id]->mMember, id, 1);
        }
    }
}

TEST_F(SoldierSwitchingTest, ObserversWalkTheControllerListOfTheirSide) {
    // Level 2 together with the observer flag sends both kinds of key along the controller list
    // instead of through the platoon.
    mSwitchState.mMinor = 2;
    mSwitchState.mObserver = true;
    mSwitchState.mViewed = 32;
    Kill(11);
    // 51 is of a support team and 61 of the other side; 11 is dead.
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "observe 12");
    mMessages.Clear();
    mSwitchState.mViewed = 12;
    // A team key takes the same walk backwards: from 12 past 11, round to 61 and 51, and on to 32,
    // the last member of Charlie and not its first.
    Key(kMsgID_FollowPreviousTeam);
    EXPECT_EQ(Switch(), "observe 32");
    int32_t id = 0;
    mSwitchState.mViewed = 61;
    // 61 is the only soldier of his side, so the walk comes full circle. id was 0 before the call,
    // so -1 proves that a failed search resets it.
    EXPECT_FALSE(mSim->FindNextObservable(id, true));
    EXPECT_EQ(id, -1);
    // Without the side limit the walk from 61 wraps, skips the dead 11 and takes 12 from the other
    // side.
    EXPECT_TRUE(mSim->FindNextObservable(id, false));
    EXPECT_EQ(id, 12);
}

TEST_F(SoldierSwitchingTest, NamedFireTeamKeysSwitchToTheirFirstLivingMember) {
    // The named keys act only if the rules manager can give the team's indices, so a failure here
    // would make every check below meaningless.
    ASSERT_TRUE(mRules.EstablishLocalFireTeamIndices(11));
    mSwitchState.mViewed = 11;
    Key(kMsgID_FollowTeamAlpha);
    EXPECT_EQ(Switch(), ""); // already with a living soldier of that team
    Key(kMsgID_FollowTeamCharlie);
    EXPECT_EQ(Switch(), "control 31 11");
    mMessages.Clear();
    // Marking the object alone is enough, since this handler looks at IsDisabled; 21 is passed
    // over and 22 taken.
    mHumans[21]->mDead = true;
    Key(kMsgID_FollowTeamBravo);
    EXPECT_EQ(Switch(), "control 22 11");
    mMessages.Clear();
    // The viewed soldier belongs to Alpha but is dead, so the early return for a team already in
    // view does not apply and the first living member, 12, is requested.
    mHumans[11]->mDead = true;
    Key(kMsgID_FollowTeamAlpha);
    EXPECT_EQ(Switch(), "control 12 11");
}

TEST_F(SoldierSwitchingTest, TheSwitchIsAskedForByTheGamesState) {
    // The same key and the same target, 12, are used twice, so only the kind of message can
    // differ. The control branch is covered by the tests above.
    mSwitchState.mViewed = 11;
    mNetwork.mClosing = true;
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "observed 12");
    mNetwork.mClosing = false;
    mSwitchState.mObserver = true; // observing in a local game searches the platoon
    mMessages.Clear();
    Key(kMsgID_FollowNextMember);
    EXPECT_EQ(Switch(), "observe 12");
}

} // namespace
