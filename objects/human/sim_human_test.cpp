/*
 * Checks how a soldier comes into being: what it takes from its creation message, what it keeps
 * when the message or position is unusable, which handlers it registers, and what the class
 * factory returns. Some tests use the fixture's Make, which handles creation in full, while others
 * construct the object directly to look at it before or without a valid Initialize. The fixture's
 * recorded messages, log and registrations serve as the evidence.
 */
#include "objects/human/sim_human.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "objects/object_classes.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// Each row pairs an owner and creation message with the expected result. Activation is 0 for the
// local player's soldier, 1 for another soldier owned locally and 2 for one owned elsewhere. Codes
// up to 18 appear as sent, while 19 and 400 become 0. The rows that fail placement still expect
// their activation and code, so those do not depend on finding a room.
TEST_F(SimHumanTest, CreationSetsActivationCodeAndPlacementFromTheCreationMessage) {
    const struct {
        const char* what;
        int8_t owner;
        int8_t local;
        HumanCreation creation;
        int32_t activation;
        uint32_t code;
        bool placed;
    } cases[] = {
        {"the local player's own soldier", 0, 0, {{5, 5, 0}, true, 0, 0, 7}, 0, 7, true},
        {"a soldier the local machine simulates", 0, 0, {{5, 5, 0}, false, 0, 0, 18}, 1, 18, true},
        {"another machine's player", 3, 0, {{5, 5, 0}, true, 0, 0, 0}, 2, 0, true},
        {"another machine's AI", 3, 0, {{5, 5, 0}, false, 0, 0, 0}, 2, 0, true},
        {"code 19 is not kept", 0, 0, {{5, 5, 0}, false, 0, 0, 19}, 1, 0, true},
        {"code 400 is not kept", 0, 0, {{5, 5, 0}, false, 0, 0, 400}, 1, 0, true},
        {"no room at the position", 0, 0, {{50, 50, 0}, false, 0, 0, 3}, 1, 3, false},
        {"a position that is not a number", 0, 0, {{NAN, 5, 0}, false, 0, 0, 3}, 1, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ownership is judged by comparing this with the owner passed to Make, so owner 3 with
        // local 0 stands for another machine.
        mGroups.mLocal = c.local;
        mMessages.Clear();
        auto human = Make(7, c.owner, c.creation);
        EXPECT_EQ(human->GetActivationState(), c.activation);
        EXPECT_EQ(human->mCreationCode, c.code);
        EXPECT_EQ(mMessages.Count(kMsgID_GameObjectName), c.activation == 0 ? 1u : 0u)
            << "only the player's own soldier takes the player's name";
        EXPECT_EQ(human->mPlatoonIndex, 2);
        EXPECT_EQ(human->mMemberIndex, 4);
        EXPECT_EQ(human->GetCompanyIndex(), 1);
        EXPECT_STREQ(human->mActorFileName.Chars(), "rifleman_woodland.atr");
        if (c.placed) {
            EXPECT_EQ(human->mRoom, &mScene.Room(0));
            EXPECT_EQ(human->mEyeRoom, &mScene.Room(0));
            EXPECT_NE(human->mLevel, nullptr);
            // Checking the current, network and previous states together shows that the first step
            // does not start from a jump out of the default position.
            EXPECT_EQ(human->mState.mPosition.x, 5.0f);
            EXPECT_EQ(human->mSpawnEyePoint.z, 1.8f);
            EXPECT_EQ(human->mNetState.mPosition.y, 5.0f)
                << "the network state starts where the soldier does";
            EXPECT_EQ(human->mPrevState.mPosition.y, 5.0f);
        } else {
            EXPECT_EQ(human->mRoom, nullptr);
            EXPECT_EQ(human->mState.mPosition.x, 1000.0f) << "the default state is kept";
        }
    }
}

// The heading 1e-7 stands for a value that is not quite zero yet must face along x like zero. The
// motion set depends on the allied flag alone: allied soldiers expect 0, the others 1, whatever
// the heading.
TEST_F(SimHumanTest, HeadingGivesFacingAndAimAndTheAlliedFlagTheFirstMotionSet) {
    const struct {
        float heading;
        bool allied;
        KvVector3 facing;
        uint8_t secondSet;
    } cases[] = {
        {0.0f, true, {1, 0, 0}, 0},
        {1e-7f, false, {1, 0, 0}, 1},
        {kHalfPi, true, {0, 1, 0}, 0},
        {kPi, false, {-1, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        HumanCreation creation;
        creation.mHeading = c.heading;
        creation.mAllied = c.allied;
        auto human = Make(8, 0, creation);
        const KvVector3 facing = human->GetFacingDirection();
        const KvVector3 aim = human->GetAimDirection();
        EXPECT_NEAR(facing.x, c.facing.x, 1e-6f);
        EXPECT_NEAR(facing.y, c.facing.y, 1e-6f);
        EXPECT_NEAR(aim.x, c.facing.x, 1e-6f);
        EXPECT_NEAR(aim.y, c.facing.y, 1e-6f);
        // Compared exactly, because a new soldier must start with no lag between body and aim, or
        // it could begin turning.
        EXPECT_EQ(human->mState.mLookYaw, human->mState.mHeading);
        EXPECT_EQ(human->GetMotion().mSecondMotionSet, c.secondSet);
    }
}

// Covers three unusable inputs: too few parameters, the right number with one of the wrong type,
// and no message at all. Each must leave the default position and write the log line.
TEST_F(SimHumanTest, ACreationMessageOfAnotherShapeLeavesTheSoldierUnplacedAndSaysSo) {
    KvGameMessage* shortMessage = KvGameMessage::Create(kMsgID_InitHuman);
    shortMessage->AddStr("Rifleman");
    shortMessage->AddFloat3(5, 5, 0);
    KvGameMessage* wrongType = CreationMessage({});
    // The position as a single float.
    KvGameMessage* reshaped = KvGameMessage::Create(kMsgID_InitHuman);
    for (int32_t i = 0; i < wrongType->GetParamCount(); ++i) {
        if (i == 2) {
            reshaped->AddFloat(5.0f);
        } else {
            // The parameter now belongs to two messages, so it gets a reference for the second
            // before being added; both messages are released at the end.
            wrongType->GetParam(i)->AddRef();
            reshaped->AddParam(wrongType->GetParam(i));
        }
    }
    for (KvObject* data : {static_cast<KvObject*>(shortMessage), static_cast<KvObject*>(reshaped),
                           static_cast<KvObject*>(nullptr)}) {
        // Cleared per case, so a line logged for an earlier message cannot satisfy the check.
        mLog.Clear();
        SimHuman human(KvString(""));
        human.SetId(4);
        human.Initialize(data);
        EXPECT_EQ(human.mRoom, nullptr);
        EXPECT_EQ(human.mState.mPosition.x, 1000.0f);
        EXPECT_TRUE(mLog.Contains("SimHuman::Initialize: game object id 4 keeps its default state"))
            << mLog.Text();
    }
    shortMessage->RemoveRef();
    wrongType->RemoveRef();
    reshaped->RemoveRef();
}

TEST_F(SimHumanTest, TwoSoldiersMadeInARowTakeDifferentInterleaveSlots) {
    SimHuman first(KvString(""));
    SimHuman second(KvString(""));
    // Being different and both below 2, the slots must be 0 and 1, so two soldiers made in a row
    // do their interleaved work on alternate frames.
    EXPECT_NE(first.mInterleaveSlot, second.mInterleaveSlot);
    EXPECT_LT(first.mInterleaveSlot, 2u);
    EXPECT_LT(second.mInterleaveSlot, 2u);
}

TEST_F(SimHumanTest, RegistersItsFortyIdsInOrderAfterItsBasesAndRemovesThemAll) {
    auto human = Make(12, 0);
    // Registration is compared in this exact order, so a handler added or moved in the class needs
    // the same change here.
    const std::vector<uint16_t> expected = {
        75,  335, 336, 327, 198, 199, 200, 201, 203, 211, 456, 11,  18,  204, 205,
        1,   2,   3,   4,   7,   8,   9,   10,  20,  12,  13,  14,  15,  206, 207,
        208, 215, 29,  30,  123, 124, 379, 19,  439, 440, 446, 342, 345,
    };
    std::vector<uint16_t> registered;
    for (const auto& r : mObjects.mRegistered) {
        EXPECT_EQ(r.mObjectId, 12);
        registered.push_back(r.mMessageId);
    }
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), 202), 0) << "select_4 is not the soldier's";

    human->UnregisterHandlers();
    std::vector<uint16_t> removed;
    for (const auto& r : mObjects.mUnregistered) {
        removed.push_back(r.mMessageId);
    }
    // Removal may happen in any order, so both lists are sorted first. Repeats survive sorting, so
    // an id removed twice or left behind still fails.
    std::sort(removed.begin(), removed.end());
    std::vector<uint16_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(removed, sorted);
    EXPECT_FALSE(Key(12, kMsgID_UseItem, true)) << "nothing reaches a soldier without handlers";
}

TEST_F(SimHumanTest, TheClassFactoryMakesAnEmptyNamedSoldierOfClass57) {
    const KvObjectFactory::Creator creator = OruObjectClasses::Instance().GetCreator(57);
    // Asserted rather than expected, since the next line calls through the pointer.
    ASSERT_NE(creator, nullptr);
    KvObject* made = creator();
    auto* human = dynamic_cast<SimHuman*>(made);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->GetClassId(), 57);
    EXPECT_TRUE(human->IsHuman());
    // The cast brings both sides to the interface type before the pointers are compared.
    EXPECT_EQ(human->GetHuman(), static_cast<ISimHuman*>(human));
    EXPECT_STREQ(human->GetControllerName().Chars(), "");
    EXPECT_FALSE(human->IsDead());
    // The creator hands its caller a reference, and this gives it up, so human must not be used
    // afterwards.
    made->RemoveRef();
}

} // namespace
