/*
 * Drives control transfers, observation and view queries through the simulation and checks what
 * comes out. A test makes soldiers with an id, an owner and an activation state, posts a request
 * or assignment as a chosen sender slot, then reads the recorded messages, the log and the
 * soldiers. State 0 stands for a soldier steered by a player here, 1 for one steered by the AI and
 * 2 for one steered on another machine. The body of a request also names a slot, and several tests
 * make it differ from the sender to show which of the two counts. Recorded messages pile up within
 * a test, so it clears them before counting anew.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/recipient_groups.h"
#include "simulation/camera/sim_camera.h"
#include "testsupport/simulation/control_test_fixture.h"

namespace {

class ControlTransferTest : public TsControlTest {
protected:
    // The body slot is free to differ from the slot the message is posted from. Callers pass -1 as
    // giveUp when no soldier is handed back.
    KvGameMessage* Request(int8_t bodySlot, int32_t take, int32_t giveUp) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_RequestControl);
        message->AddChar(bodySlot);
        message->AddLong(take);
        message->AddLong(giveUp);
        return message;
    }
    // The platoon refers to its company by index, so the company is posted first. Both postings
    // are recorded too, which is why callers clear the messages before they count.
    void AddCompany(const char* name, uint32_t index) {
        KvGameMessage* add = KvGameMessage::Create(kMsgID_AddCompany);
        add->AddStr(name);
        add->AddULong(index);
        add->AddBool(true);
        Post(add);
        KvGameMessage* platoon = KvGameMessage::Create(kMsgID_AddPlatoon);
        platoon->AddStr("_Platoon1");
        platoon->AddULong(index);
        platoon->AddULong(0);
        Post(platoon);
    }
    // Keeps the order of posting and drops unrelated traffic: posted ids 21, 5, 22 would give 21,
    // 22. Ids 31 and 211 are let through although the take-over test does not expect them, so that
    // a stray one makes its comparison fail.
    std::vector<uint16_t> FlowIds() const {
        std::vector<uint16_t> ids;
        for (uint16_t id : PostedIds()) {
            if (id == 21 || id == 22 || id == 23 || id == 24 || id == 31 || id == 171 || id == 211) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

TEST_F(ControlTransferTest, TakeOverRunsRequestAssignmentLocalControlAndView) {
    TsControlHuman* a = MakeHuman(10, 0, 1);
    TsControlHuman* b = MakeHuman(11, 0, 0);
    ASSERT_TRUE(a && b);
    // The body names slot 5; the request came from this machine's slot 0.
    PostFrom(Request(5, 10, 11), 0);

    // The whole vector is compared, so a step that is missing, repeated or out of order fails, not
    // just a wrong first or last message.
    EXPECT_EQ(FlowIds(), (std::vector<uint16_t>{21, 22, 23, 24, 171}));
    const TsRecordedMessage* assign = mMessages.Find(kMsgID_PlayerTookSoldier);
    ASSERT_NE(assign, nullptr);
    // Four parameters here: slot, soldier taken, soldier given up and a flag. The two display
    // names that can follow them are absent.
    ASSERT_EQ(assign->ParamCount(), 4);
    // Slot 0 is the sender's. A 5 here would mean that the body had been believed.
    EXPECT_EQ(assign->Param(0)->GetChar(), 0);
    EXPECT_EQ(assign->Param(1)->GetLong(), 10);
    EXPECT_EQ(assign->Param(2)->GetLong(), 11);
    EXPECT_FALSE(assign->Param(3)->GetBool());
    EXPECT_EQ(assign->recipients, KvGroupMask(1, 1));
    EXPECT_EQ(mMessages.Find(kMsgID_ObservedObject)->Param(0)->GetLong(), 10);
    EXPECT_EQ(a->GetOwner(), 0);
    EXPECT_EQ(a->GetActivationState(), 0);
    // The soldier given up goes from state 0 to 1, so the AI steers it again instead of leaving it
    // without a driver.
    EXPECT_EQ(b->GetActivationState(), 1);
    // The order counts as well: the controls are reset before the reload is asked for.
    EXPECT_EQ(a->mCalls, (std::vector<std::string>{"reset controls", "reload"}));
    EXPECT_EQ(mSim->GetServerSoldierId(), 10);
}

TEST_F(ControlTransferTest, RefusedRequestsAssignNothing) {
    struct Case {
        const char* what;
        int32_t activationA;
        int8_t ownerB;
        int8_t sender;
        bool logged;
    };
    // The first two rows are refused by the state of the soldier asked for, and silently. The last
    // two ask for a soldier in state 1, which could be had, and fail over the one given up; these
    // leave a line in the log.
    const Case cases[] = {
        {"soldier already steered by a player", 0, 0, 0, false},
        {"soldier steered on another machine", 2, 0, 0, false},
        {"giving up a soldier of another player", 1, 3, 0, true},
        {"a client giving up the server's soldier", 1, 0, 3, true},
    };
    // Each case uses two new ids, 20 and 21, then 22 and 23, up to 27, so no case meets soldiers
    // that an earlier one changed.
    int32_t id = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mMessages.Clear();
        MakeHuman(id, 0, k.activationA);
        MakeHuman(id + 1, k.ownerB, 0);
        // The body names the owner of the soldier given up, so the last two rows would look
        // rightful by the body alone. In the third row it says 3 while the message comes from 0,
        // and in the fourth it says 0 while it comes from 3.
        PostFrom(Request(k.ownerB, id, id + 1), k.sender);
        EXPECT_EQ(mMessages.Count(kMsgID_PlayerTookSoldier), 0u);
        // The log is not cleared between cases. The id in the text keeps a line from an earlier
        // case from matching a later one.
        EXPECT_EQ(mLog.Contains("may not take over human " + std::to_string(id)), k.logged);
        id += 2;
    }
    mMessages.Clear();
    MakeHuman(40, 0, 1);
    // Soldier 41 was never made. The request for 40 after it is a valid one, so a count of 1 shows
    // both that the first was ignored and that requests still get through.
    PostFrom(Request(0, 41, -1), 0);
    PostFrom(Request(0, 40, -1), 0);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerTookSoldier), 1u) << "a missing soldier is ignored";
}

TEST_F(ControlTransferTest, MultiplayerTakeOverStaysWithinTheSendersCompany) {
    // Set in the two tests whose outcome depends on companies, here and in the observe test.
    mControlState.mMinor = 2;
    AddCompany("blue", 0);
    AddCompany("red", 1);
    mRules.AddToCompany(0, 3, 1);
    TsControlHuman* own = MakeHuman(10, 0, 1);
    TsControlHuman* enemy = MakeHuman(12, 0, 1);
    // Both soldiers are made with the same owner and state, so the company is what separates the
    // refused request from the granted one.
    enemy->mCompany = 1;
    ASSERT_TRUE(own && enemy);
    // Drops the messages recorded while the companies were set up.
    mMessages.Clear();
    PostFrom(Request(3, 12, -1), 3);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerTookSoldier), 0u);
    EXPECT_TRUE(mLog.Contains("System ID 3 may not take over human 12"));

    PostFrom(Request(3, 10, -1), 3);
    const TsRecordedMessage* assign = mMessages.Find(kMsgID_PlayerTookSoldier);
    ASSERT_NE(assign, nullptr);
    // Two more parameters than in the take-over without companies: the display names for the
    // soldier given up and for the one taken.
    ASSERT_EQ(assign->ParamCount(), 6);
    EXPECT_EQ(assign->Param(0)->GetChar(), 3);
    EXPECT_TRUE(assign->Param(3)->GetBool());
    // The slot is remote: A passes to it and is steered there.
    EXPECT_EQ(own->GetOwner(), 3);
    EXPECT_EQ(own->GetActivationState(), 2);
    // Slot 3 belongs to another machine, so nothing is announced as controlled on this one.
    EXPECT_EQ(mMessages.Count(kMsgID_ControlledObject), 0u);
}

TEST_F(ControlTransferTest, AssignmentSetsNamesAndViewFlagOnlyFromTheServer) {
    TsControlHuman* a = MakeHuman(10, 0, 1);
    TsControlHuman* b = MakeHuman(11, 0, 0);
    b->mViewFlag = 1;
    // Builds the same body for both postings, so the sender is the one thing that differs between
    // the refused and the accepted assignment.
    auto assignment = [] {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_PlayerTookSoldier);
        message->AddChar(4);
        message->AddLong(10);
        message->AddLong(11);
        message->AddBool(true);
        // The names come in the opposite order to the ids: first the one for the soldier given up
        // (11), then the one for the soldier taken (10).
        message->AddParam(KvUIStr::CreateWith(KvWString("for B")));
        message->AddParam(KvUIStr::CreateWith(KvWString("for A")));
        return message;
    };
    PostFrom(assignment(), 3);
    EXPECT_TRUE(
        mLog.Contains("OruSimulationMgr::HandleControlTransfer: message 22 from system ID 3 refused"));
    // The refused message must leave no trace. Owner 4 would show that it was applied before the
    // sender was checked.
    EXPECT_EQ(a->GetOwner(), 0);
    EXPECT_EQ(mMessages.Count(kMsgID_ViewFlagChanged), 0u);

    PostFrom(assignment(), 0);
    EXPECT_EQ(a->GetOwner(), 4);
    EXPECT_EQ(a->GetActivationState(), 2);
    // The soldier given up ends with slot 0 and in state 1, that is, with the server's AI and not
    // with the player who left it.
    EXPECT_EQ(b->GetOwner(), 0);
    EXPECT_EQ(b->GetActivationState(), 1);
    EXPECT_EQ(b->GetDisplayName(), KvWString("for B"));
    EXPECT_EQ(a->GetDisplayName(), KvWString("for A"));
    const TsRecordedMessage* view = mMessages.Find(kMsgID_ViewFlagChanged);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Param(0)->GetLong(), 10);
    EXPECT_TRUE(view->Param(1)->GetBool());
    // Another player's soldier: this machine neither takes it nor releases its input.
    EXPECT_EQ(mMessages.Count(kMsgID_ControlledObject), 0u);
    EXPECT_EQ(mMessages.Count(kMsgID_InputMissionStart), 0u);
}

TEST_F(ControlTransferTest, ObserveIsGrantedWithinACompanyAndRefusedAcrossCompanies) {
    mControlState.mMinor = 2;
    AddCompany("blue", 0);
    AddCompany("red", 1);
    mRules.AddToCompany(0, 3, 1);
    mRules.AddToCompany(1, 5, 1);
    MakeHuman(30, 3, 2);
    MakeHuman(31, 5, 2);
    auto observe = [](int8_t body, int32_t id) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ObserveHuman);
        message->AddChar(body);
        message->AddLong(id);
        return message;
    };
    mMessages.Clear();
    // Slot 3 sends while the body says 5. The view goes to slot 3 alone, so the answer follows the
    // sender as well.
    PostFrom(observe(5, 30), 3);
    const TsRecordedMessage* view = mMessages.Find(kMsgID_ObservedObject);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Param(0)->GetLong(), 30);
    EXPECT_EQ(view->recipients, KvSlotBit(3));

    mMessages.Clear();
    // Judged by the body, slot 5 would be asking for its own soldier and would be granted it.
    // Judged by the sender, company 0 asks for a soldier of company 1.
    PostFrom(observe(5, 31), 3);
    EXPECT_EQ(mMessages.Count(kMsgID_ObservedObject), 0u);
    EXPECT_TRUE(
        mLog.Contains("OruSimulationMgr::HandleObserveHuman: System ID 3 requested to observe human 31 "
                      "whose owner is SystemID 5 but they do not share the same company."));
    EXPECT_TRUE(mLog.Contains("    Requestor: Company = 0"));
    EXPECT_TRUE(mLog.Contains("    Observee:  Company = 1"));
}

TEST_F(ControlTransferTest, ObserverModeTakesAndReturnsTheCameraSoldier) {
    TsControlHuman* followed = MakeHuman(50, 0, 1);
    mSim->GetSimCamera()->SetFollowed(followed);
    Post(KvGameMessage::Create(kMsgID_GamePaused));
    Post(KvGameMessage::Create(kMsgID_GameResumed));
    const auto taken = mMessages.WithId(kMsgID_ControlledObject);
    // Stops the test unless there are two records, since both are indexed below. The pause gives
    // -1, no soldier, and the resume gives back the soldier the camera follows.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0]->Param(0)->GetLong(), -1);
    EXPECT_EQ(taken[1]->Param(0)->GetLong(), 50);
    // 23 with -1 takes nothing into view; 23 with the soldier does.
    ASSERT_EQ(mMessages.Count(kMsgID_ObservedObject), 1u);
    EXPECT_EQ(mMessages.Find(kMsgID_ObservedObject)->Param(0)->GetLong(), 50);
}

TEST_F(ControlTransferTest, TheViewIsTheFollowedSoldiersEyesOrTheCamerasOwnPlace) {
    SimCamera* camera = mSim->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    TsControlHuman* followed = MakeHuman(50, 0, 1);
    followed->mPosition = {4.0f, 5.0f, 6.0f};
    camera->SetPosition({-1.0f, -2.0f, 9.0f});
    // Modes 0 and 1 look from the soldier's eyes, 1.6 above its position, so z 6.0 becomes 7.6.
    // Modes 2 to 4 use the camera's own place even while following. Mode 0 with nobody to follow
    // gives the origin, not the camera's place.
    const struct {
        int32_t mode;
        bool following;
        KvVector3 view;
    } cases[] = {
        {0, true, {4.0f, 5.0f, 7.6f}},    {1, true, {4.0f, 5.0f, 7.6f}},   {2, true, {-1.0f, -2.0f, 9.0f}},
        {3, true, {-1.0f, -2.0f, 9.0f}},  {4, true, {-1.0f, -2.0f, 9.0f}}, {0, false, {0.0f, 0.0f, 0.0f}},
        {3, false, {-1.0f, -2.0f, 9.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode) + (k.following ? " following" : " alone"));
        camera->SetMode(k.mode);
        camera->SetFollowed(k.following ? followed : nullptr);
        // Starts from a value no case expects, so a component that the call left unwritten would
        // show.
        KvVector3 view{99.0f, 99.0f, 99.0f};
        // The call goes through the global interface pointer, aimed at the real manager for this
        // one call and set back to the fixture's mSimView before the checks.
        gIOruSimulationMgr = mSim.get();
        gIOruSimulationMgr->GetViewPosition(view);
        gIOruSimulationMgr = &mSimView;
        EXPECT_FLOAT_EQ(view.x, k.view.x);
        EXPECT_FLOAT_EQ(view.y, k.view.y);
        EXPECT_FLOAT_EQ(view.z, k.view.z);
    }
}

TEST_F(ControlTransferTest, TheViewFlagIsTheObserversCameraOrTheFollowedSoldiers) {
    SimCamera* camera = mSim->GetSimCamera();
    ASSERT_NE(camera, nullptr);
    TsControlHuman* followed = MakeHuman(50, 0, 1);
    followed->mViewFlag = 1;
    camera->SetViewFlag(2);
    // The observer's camera wins even when a soldier is followed, giving 2 and not 1. Outside
    // observer mode the soldier's flag counts, and without a soldier the answer is 0.
    const struct {
        bool observer;
        bool following;
        uint8_t flag;
    } cases[] = {{false, true, 1}, {false, false, 0}, {true, true, 2}, {true, false, 2}};
    for (const auto& k : cases) {
        mControlState.mObserver = k.observer;
        camera->SetFollowed(k.following ? followed : nullptr);
        EXPECT_EQ(mSim->GetViewFlag(), k.flag) << k.observer << k.following;
    }
}

TEST_F(ControlTransferTest, TheWeaponRatingIsTheActorsSkillWithinZeroToEightAndEightInArcadeMode) {
    TsControlHuman* human = MakeHuman(10, 0, 1);
    ASSERT_NE(human, nullptr);
    struct Case {
        int32_t skill;
        bool arcade;
        int32_t rating;
    };
    // Skill is held between 0 and 8: -3 gives 0, 5 stays 5 and 12 gives 8. Arcade mode gives 8
    // whatever the skill, here for a skill of 1.
    const Case cases[] = {{-3, false, 0}, {0, false, 0}, {5, false, 5}, {12, false, 8}, {1, true, 8}};
    for (const Case& c : cases) {
        human->mWeaponSkill = c.skill;
        mControlState.mInfo.mArcadeMode = c.arcade;
        EXPECT_EQ(mSim->GetWeaponRatingInt(human), c.rating) << c.skill << " " << c.arcade;
    }
    // The last case leaves arcade mode on. It is turned off so that the 0 for a null actor is
    // tested under the ordinary rule.
    mControlState.mInfo.mArcadeMode = false;
    EXPECT_EQ(mSim->GetWeaponRatingInt(nullptr), 0);
}

} // namespace
