/*
 * Runs a soldier's whole Update and checks what comes out of it: key and turn messages, avoidance,
 * the stuck behaviour and giving way. In the first fixture a frame steps the clock, lets the
 * soldier think, records his messages and delivers them to his human, who then moves unless the
 * test holds him still. The second fixture puts two soldiers into an AI manager behind the global
 * pointer and sets their contacts by hand; there the humans are never stepped, and the tests
 * mostly read the soldiers' own state and controls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// A behaviour of the test's own: each frame it does what the test gives it.
class SoldierFrameBehavior final : public AIBehaviorOf<250, 4, 0> {
public:
    explicit SoldierFrameBehavior(std::function<void(AISoldier*)> step) : mStep(std::move(step)) {}
    // Leaving done and push unwritten, it neither reports an end nor asks for another behaviour,
    // so it keeps running until something goes on top or the stack is cleared.
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)done, (void)push;
        // Lets a test see whether a frame reached the behaviours at all.
        ++mRuns;
        mStep(soldier);
    }
    std::function<void(AISoldier*)> mStep;
    int mRuns = 0;
};

// One key message as the soldier's human received it.
using SoldierFrameKey = std::pair<uint16_t, bool>;

class AISoldierFrameTest : public SimHumanTest {
protected:
    void SetUp() override {
        mHuman = Make(3, 0);
        // The id 3 matches the one given to Make; it ties the soldier to this human and comes
        // first in his key messages.
        mSoldier = mTeam.AddSoldier(0, 0, KvString("Able"), 3);
        ASSERT_NE(mSoldier, nullptr);
    }
    SoldierFrameBehavior* Give(std::function<void(AISoldier*)> step) {
        auto* behavior = new SoldierFrameBehavior(std::move(step));
        // The stack holds the behaviour from here on; the returned pointer is good only while it
        // stays there.
        mSoldier->mBehaviors->PushFront(behavior);
        return behavior;
    }
    // One frame: the clock steps, the AI thinks, its messages reach the human, who then steps.
    void Frame(bool stepHuman = true) {
        mTime.AdvanceMs(50);
        mClock.Update();
        // Cleared each frame, so mMessages holds the latest frame only, while mSent, mKeys and
        // mTurns gather over the whole test.
        mMessages.Clear();
        mSoldier->Update();
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            mSent.push_back(m.id);
            // Two parameters with a bool second mark a key message: the object's id, then pressed
            // or released.
            if (m.ParamCount() == 2 && m.ParamClassId(1) == kClassId_KvBool) {
                mKeys.emplace_back(m.id, m.Param(1)->GetBool());
            }
            if (m.id == kMsgID_TurnBy) {
                mTurns.push_back(m.Param(1)->GetFloat());
            }
            mObjects.Deliver(m.message);
        }
        if (stepHuman) {
            mHuman->Update();
        }
    }
    std::vector<SoldierFrameKey> KeysWithId(uint16_t id) const {
        std::vector<SoldierFrameKey> found;
        for (const SoldierFrameKey& key : mKeys) {
            if (key.first == id) {
                found.push_back(key);
            }
        }
        return found;
    }

    std::unique_ptr<SimHuman> mHuman;
    AIFireTeam mTeam;
    AISoldier* mSoldier = nullptr;
    std::vector<uint16_t> mSent;
    std::vector<SoldierFrameKey> mKeys;
    std::vector<float> mTurns;
};

TEST_F(AISoldierFrameTest, AKeyHeldForTenFramesIsPressedOnceAndReleasedOnce) {
    int frame = 0;
    Give([&frame](AISoldier* soldier) {
        // Pressed in frames 0 to 9 and left alone in the last four, so one change each way is due.
        if (frame++ < 10) {
            soldier->PressForward();
        }
    });
    for (int i = 0; i < 14; ++i) {
        Frame();
    }
    const std::vector<SoldierFrameKey> expected = {{kMsgID_MoveForward, true}, {kMsgID_MoveForward, false}};
    EXPECT_EQ(KeysWithId(kMsgID_MoveForward), expected);
    const TsRecordedMessage* none = mMessages.Find(kMsgID_MoveForward);
    EXPECT_EQ(none, nullptr) << "nothing more once the key rests";
    EXPECT_GT(mHuman->GetPosition().x, 5.05f) << "the human walked on the AI's keys alone";
}

TEST_F(AISoldierFrameTest, TheTurnIsTheWantedYawLessTheLiveOneWithinOneCircle) {
    // The yaws lie on either side of the full circle: 0.1 - 6.2 = -6.1, and adding 6.283 gives the
    // short turn of 0.183.
    mHuman->mState.mLookYaw = 6.2f;
    mHuman->mState.mLookDirection = KvVector3(std::cos(6.2f), std::sin(6.2f), 0.0f);
    Give([](AISoldier* soldier) {
        soldier->FaceToward(soldier->mBodyPoint + KvVector3(std::cos(0.1f), std::sin(0.1f), 0.0f) * 5.0f, 0,
                            nullptr);
    });
    Frame(false);
    ASSERT_EQ(mTurns.size(), 1u);
    EXPECT_NEAR(mTurns[0], 0.1f - 6.2f + 2.0f * 3.14159265f, 1e-4f);
    EXPECT_NEAR(mTurns[0], 0.183f, 1e-3f);
}

TEST_F(AISoldierFrameTest, AFinishedTurnMotionTurnsTheWantedFacingAtOnce) {
    struct Case {
        int32_t motion;
        float degrees;
    };
    const Case cases[] = {{140, 270.0f}, {139, 90.0f}, {135, 180.0f}, {143, 180.0f}, {100, 0.0f}};
    for (const Case& c : cases) {
        Frame();
        mTurns.clear();
        const KvVector3 facing = mHuman->mState.mHeadingVector;
        // Set by hand as if the motion had just ended; the soldier's next Update takes the flag
        // and turns mDesiredDir.
        mHuman->GetMotion().mTurnMotion = c.motion;
        mHuman->GetMotion().mTurnPending = 1;
        Frame(false);
        const float r = c.degrees * 3.14159265f / 180.0f;
        // Turns the heading counterclockwise about z: 90 degrees takes (1, 0) to (0, 1), and 270
        // comes out as a quarter turn the other way.
        const KvVector3 expected(facing.x * std::cos(r) - facing.y * std::sin(r),
                                 facing.x * std::sin(r) + facing.y * std::cos(r), 0.0f);
        EXPECT_NEAR(mSoldier->mDesiredDir.x, expected.x, 1e-4f) << c.motion;
        EXPECT_NEAR(mSoldier->mDesiredDir.y, expected.y, 1e-4f) << c.motion;
        EXPECT_EQ(mSoldier->mSmoothTurn, 0) << "any finished one-shot motion turns at once" << c.motion;
        EXPECT_EQ(mHuman->GetMotion().mTurnPending, 0) << "taken once";
        if (c.degrees != 0.0f) {
            ASSERT_EQ(mTurns.size(), 1u) << c.motion;
        }
        // Looking where the body faces leaves no remaining turn for the next case, and the angles
        // must follow the changed vector.
        mHuman->mState.mLookDirection = mHuman->mState.mHeadingVector;
        mHuman->mState.UpdateAnglesFromDirection();
    }
}

TEST_F(AISoldierFrameTest, AFrameWhoseAvoidanceTookTheLegsStillSendsGaitAndControls) {
    SoldierFrameBehavior* behavior = Give([](AISoldier* soldier) { soldier->PressForward(); });
    mSoldier->mGait = 2;
    // A vehicle that is gone still takes the legs for one frame.
    mSoldier->mAvoidVehicleId = 99;
    Frame();
    EXPECT_EQ(mSoldier->mAvoiding, 1);
    // The behaviour did not run, so no forward key goes out, yet the gait still sends its own.
    EXPECT_EQ(behavior->mRuns, 0);
    EXPECT_EQ(KeysWithId(kMsgID_Run), (std::vector<SoldierFrameKey>{{kMsgID_Run, true}}));
    EXPECT_TRUE(KeysWithId(kMsgID_MoveForward).empty());
    // Dropping the id is what gives the legs back on the next frame.
    EXPECT_EQ(mSoldier->mAvoidVehicleId, -1);
    Frame();
    EXPECT_EQ(mSoldier->mAvoiding, 0);
    EXPECT_EQ(behavior->mRuns, 1);
    EXPECT_EQ(KeysWithId(kMsgID_MoveForward), (std::vector<SoldierFrameKey>{{kMsgID_MoveForward, true}}));
}

TEST_F(AISoldierFrameTest, TheAIsKeysComeFromTheLocalMachineAndAPeerClaimingThemIsDropped) {
    Give([](AISoldier* soldier) { soldier->PressForward(); });
    Frame(false);
    ASSERT_EQ(mMessages.Count(kMsgID_MoveForward), 1u);
    const TsRecordedMessage* key = mMessages.Find(kMsgID_MoveForward);
    EXPECT_FALSE(key->fromNetwork);
    EXPECT_EQ(key->recipients, KvSlotBit(0));
    EXPECT_EQ(key->message->GetParam(0)->GetLong(), 3);
    EXPECT_NE(mHuman->mState.mActionFlags & SimHuman::kInputForward, 0);

    // A peer's copy of the same key, sent as though the AI had pressed it, is network input.
    mHuman->mState.mActionFlags = 0;
    KvGameMessage* forged = KvGameMessage::Create(kMsgID_MoveForward);
    forged->AddLong(3);
    forged->AddBool(true);
    forged->SetFromNetwork(true);
    forged->SetSender(5);
    mObjects.Deliver(forged);
    forged->RemoveRef();
    EXPECT_EQ(mHuman->mState.mActionFlags & SimHuman::kInputForward, 0);
    EXPECT_TRUE(mLog.Contains("which does not own it, dropped")) << mLog.Text();
}

TEST_F(AISoldierFrameTest, AfterASecondStuckThereIsOneStuckBehaviourAndOneLogLine) {
    Give([](AISoldier* soldier) { soldier->PressForward(); });
    // The human is never stepped, so the held key moves him nowhere.
    for (int i = 0; i < 19; ++i) {
        Frame(false);
    }
    EXPECT_EQ(mSoldier->GetTopBehaviorType(), 4) << "not yet a second";
    for (int i = 0; i < 60; ++i) {
        Frame(false);
    }
    EXPECT_EQ(mSoldier->GetTopBehaviorType(), 7);
    int stuck = 0;
    for (AIBehavior* b = mSoldier->mBehaviors->GetTop(); b; b = b->mNext) {
        stuck += b->GetType() == 7 ? 1 : 0;
    }
    EXPECT_EQ(stuck, 1);

    // A second soldier stuck later writes no second line: the line is once per process.
    std::unique_ptr<SimHuman> other = Make(4, 0, HumanCreation{KvVector3(2.0f, 2.0f, 0.0f)});
    AISoldier* second = mTeam.AddSoldier(0, 1, KvString("Baker"), 4);
    second->mBehaviors->PushFront(new SoldierFrameBehavior([](AISoldier* s) { s->PressForward(); }));
    // Frame steps only the first soldier, so the second gets his own loop: 40 frames, or 2 s.
    for (int i = 0; i < 40; ++i) {
        mTime.AdvanceMs(50);
        mClock.Update();
        mMessages.Clear();
        second->Update();
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            mObjects.Deliver(m.message);
        }
    }
    EXPECT_EQ(second->GetTopBehaviorType(), 7);
    const std::string text = mLog.Text();
    size_t lines = 0;
    for (size_t at = text.find("I'M STUCK AT"); at != std::string::npos;
         at = text.find("I'M STUCK AT", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << text;
    EXPECT_TRUE(mLog.Contains("Able: I'M STUCK AT 5 5 0")) << text;
}

// Two soldiers whose humans touch, each with his own fire team in one platoon.
class AISoldierPassTest : public SimHumanTest {
protected:
    void SetUp() override {
        // The global must point at this manager before the soldiers think, and TearDown clears it
        // because the manager goes with the fixture.
        gOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("side"));
        mAI.AddPlatoonAI(0, 0, KvString("platoon"));
        mAI.AddFireTeamAI(0, 0, 0, KvString("team"), true);
        for (int32_t i = 0; i < 2; ++i) {
            mHumans.push_back(
                Make(10 + i, 0, HumanCreation{KvVector3(4.0f + 0.5f * static_cast<float>(i), 5.0f, 0.0f)}));
            SimHuman* human = mHumans.back().get();
            // The human's indices repeat those passed to AddSoldierAI. Both soldiers are in team
            // 0, as members 0 and 1, with objects 10 and 11.
            human->mCompanyIndex = 0;
            human->mPlatoonIndex = 0;
            human->mTeamIndex = 0;
            human->mMemberIndex = i;
            mSoldiers.push_back(mAI.AddSoldierAI(0, 0, 0, i, KvString("s"), 10 + i));
        }
    }
    void TearDown() override { gOruAIMgr = nullptr; }
    // Makes each human the other's only contact, so the two touch from both sides whichever of
    // them thinks first.
    void Touch() {
        mHumans[0]->mContacts[0] = mHumans[1].get();
        mHumans[0]->mContactCount = 1;
        mHumans[1]->mContacts[0] = mHumans[0].get();
        mHumans[1]->mContactCount = 1;
    }

    OruAIMgr mAI;
    std::vector<std::unique_ptr<SimHuman>> mHumans;
    std::vector<AISoldier*> mSoldiers;
};

TEST_F(AISoldierPassTest, OfPriorities3And5TheFiveYieldsWhicheverThinksFirst) {
    for (bool fiveFirst : {false, true}) {
        // Soldier 0 (at x 4) has 5 and looks along +x at soldier 1 (3), half a metre ahead.
        mSoldiers[0]->mPassPriority = 5;
        mSoldiers[1]->mPassPriority = 3;
        // A yield kept from the first order could decide the second, so both start without one.
        mSoldiers[0]->mYieldTo = nullptr;
        mSoldiers[1]->mYieldTo = nullptr;
        for (int frame = 0; frame < 3; ++frame) {
            mTime.AdvanceMs(50);
            mClock.Update();
            Touch();
            mMessages.Clear();
            for (int i : fiveFirst ? std::vector<int>{0, 1} : std::vector<int>{1, 0}) {
                mSoldiers[static_cast<size_t>(i)]->Update();
            }
            EXPECT_EQ(mSoldiers[0]->mAvoiding, 1) << fiveFirst << frame;
            EXPECT_EQ(mSoldiers[1]->mAvoiding, 0) << fiveFirst << frame;
            EXPECT_NE(mSoldiers[0]->mControls->mActionFlags & SimHuman::kInputBackward, 0)
                << fiveFirst << frame;
        }
        // Only the last frame's messages are here; 11 is the human of soldier 1.
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            EXPECT_FALSE(m.id == kMsgID_MoveBackward && m.message->GetParam(0)->GetLong() == 11)
                << "the three keeps its way";
        }
    }
}

// A soldier clearing his line of fire beside a friend who stands still (a player's soldier, who
// passes first): each step toward the friend touches him and makes the soldier give way, so the
// clearing step must not take him straight back, or the two keys alternate and he stays put.
TEST_F(AISoldierPassTest, ClearingHisLineASoldierKeepsToTheSideHeGaveWayOn) {
    const struct {
        int32_t member;
        bool friendOnTheRight;
        uint16_t keptKey;
    } kCases[] = {
        {0, true, SimHuman::kInputSidestepLeft},
        {1, false, SimHuman::kInputSidestepRight},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.member);
        AISoldier& soldier = *mSoldiers[0];
        SimHuman& friendly = *mHumans[1];
        // The member number picks the first side: 0 steps right and 1 steps left, and in both
        // cases the friend stands on that side.
        mHumans[0]->mMemberIndex = c.member;
        // Heading along +y puts +x on his right, so 4.5 against his own 4.0 is to the right and
        // 3.5 to the left.
        mHumans[0]->SetHeading(kPi / 2.0f);
        ASSERT_TRUE(friendly.TeleportTo(KvVector3(c.friendOnTheRight ? 4.5f : 3.5f, 5.0f, 0.0f)));
        soldier.mBehaviors->Clear();
        soldier.mBehaviors->PushFront(
            new SoldierFrameBehavior([](AISoldier* s) { s->PressClearingSidestep(); }));
        mSoldiers[1]->mSuspended = 1;
        // The side remembered from the case before would otherwise settle the first step.
        soldier.mGaveWaySide = 0;
        const uint16_t toward =
            c.friendOnTheRight ? SimHuman::kInputSidestepRight : SimHuman::kInputSidestepLeft;
        std::string keys;
        bool touching = false;
        for (int frame = 0; frame < 12; ++frame) {
            mTime.AdvanceMs(100);
            mClock.Update();
            // The greater number yields, as in the test above, so with 100 against 0 it is this
            // soldier who gives way.
            soldier.mPassPriority = 100;
            mSoldiers[1]->mPassPriority = 0;
            // The contact is made up from the step before: only a step toward the friend touches
            // him, and every other frame empties the list.
            if (touching) {
                mHumans[0]->mContacts[0] = &friendly;
                mHumans[0]->mContactCount = 1;
            } else {
                mHumans[0]->mContactCount = 0;
            }
            mHumans[1]->mContactCount = 0;
            mSoldiers[1]->Update();
            soldier.Update();
            const uint16_t flags = soldier.mControls->mActionFlags;
            // T is a step toward the friend, A one away, and a dash neither; T wins if both bits
            // are set.
            keys += (flags & toward) ? 'T' : (flags & c.keptKey) ? 'A' : '-';
            // The sweep of a step toward the friend meets him; a step away leaves him.
            touching = (flags & toward) != 0;
        }
        // The first step goes by the member number, toward the friend; the give-way then holds.
        EXPECT_EQ(keys, "TAAAAAAAAAAA");
    }
}

TEST_F(AISoldierPassTest, WithinAMetreOfItsGoalASoldierNeverSteers) {
    AISoldier& soldier = *mSoldiers[0];
    Touch();
    mClock.Update();
    soldier.Update();
    struct Case {
        float goalDistance;
        bool steers;
    };
    const Case cases[] = {{0.0f, false}, {0.5f, false}, {0.99f, false}, {3.0f, true}};
    for (const Case& c : cases) {
        // Set across the line to the goal and reset per case, so an untouched vector is told by
        // its y of exactly 1.
        soldier.mDesiredDir = KvVector3(0.0f, 1.0f, 0.0f);
        const KvVector3 goal = soldier.mBodyPoint + KvVector3(c.goalDistance, 0.0f, 0.0f);
        const KvVector3 obstacle = soldier.mBodyPoint + KvVector3(0.4f, 0.0f, 0.0f);
        EXPECT_EQ(soldier.SteerAround(obstacle, 0.35f, 2.0f, goal, 0), c.steers) << c.goalDistance;
        if (!c.steers) {
            EXPECT_EQ(soldier.mDesiredDir.y, 1.0f) << c.goalDistance;
        } else {
            EXPECT_GT(std::fabs(soldier.mDesiredDir.y), 0.5f) << "turned well aside of the obstacle";
        }
    }
}

} // namespace
