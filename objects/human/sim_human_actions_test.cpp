/*
 * Checks the perform action, climbing, the item reset and the naming of a soldier by stepping a
 * simulated human against a fake view and target. The view decides what the target search returns
 * and whom the camera follows. Key presses and steps then drive the soldier, and the tests read
 * the recorded messages, the log and the soldier's own fields. The soldier has id 10 and the
 * target id 31, so a mix-up of the two in a message shows.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

class SimHumanActionsTest : public SimHumanTest {
protected:
    // The target is registered under the same id it reports, so a lookup by id 31 and a search
    // through the view lead to one object.
    SimHumanActionsTest() {
        mTarget.SetId(31);
        mObjects.Add(31, &mTarget);
    }
    std::unique_ptr<SimHuman> Soldier() {
        HumanCreation creation;
        creation.mPlayer = true;
        return Make(10, 0, creation);
    }
    // A press of the perform action held for `steps` steps, then let go.
    void PressAndHold(SimHuman& human, int steps) {
        Key(10, kMsgID_PerformAction, true);
        for (int i = 0; i < steps; ++i) {
            Step(human);
        }
        // The release needs a step of its own: that step cancels a door use and records the action
        // as up, so that the next press counts as new.
        Key(10, kMsgID_PerformAction, false);
        Step(human);
    }

    HumanTestSimView mView;
    HumanTestTarget mTarget;
};

TEST_F(SimHumanActionsTest, ThePerformActionUsesWhatTheSearchFinds) {
    // Each row sets up what the search returns and gives the expected counts after three held
    // steps. The last column is the id left in mUseTargetId, with -1 where no door use or
    // manipulation began.
    struct Case {
        const char* what;
        bool found;
        bool door;
        bool locked;
        bool followed;
        bool manipulatable;
        size_t uses;
        size_t texts;
        int32_t useTarget;
    };
    const Case cases[] = {
        {"an unlocked door", true, true, false, false, false, 1, 0, 31},
        {"a locked door, followed", true, true, true, true, false, 0, 1, -1},
        {"a locked door, not followed", true, true, true, false, false, 0, 0, -1},
        {"an object to manipulate", true, false, false, false, true, 1, 0, 31},
        {"anything else, every step", true, false, false, false, false, 3, 0, -1},
        {"nothing", false, false, false, false, false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // Messages are cleared and a new soldier is made for each row, so neither counts nor a
        // stored target id carry over from the row before.
        mMessages.Clear();
        mTarget.mDoor = c.door;
        mTarget.mLocked = c.locked;
        mTarget.mManipulatable = c.manipulatable;
        auto human = Soldier();
        mView.mUseTarget = c.found ? &mTarget : nullptr;
        // The view holds a plain pointer to this row's soldier, so it has to be set again after
        // each new one is made.
        mView.mFollowed = c.followed ? human.get() : nullptr;
        PressAndHold(*human, 3);
        EXPECT_EQ(mView.mUseDistance, 2.0f) << c.what;
        EXPECT_EQ(mMessages.Count(kMsgID_UseTarget), c.uses) << c.what;
        EXPECT_EQ(mMessages.Count(kMsgID_HudText), c.texts) << c.what;
        EXPECT_EQ(human->mUseTargetId, c.useTarget) << c.what;
        for (const TsRecordedMessage* use : mMessages.WithId(kMsgID_UseTarget)) {
            // Stops the test here on a wrong count, before the parameters are read by index.
            ASSERT_EQ(use->ParamCount(), 2) << c.what;
            EXPECT_EQ(use->Param(0)->GetLong(), 10) << c.what;
            EXPECT_EQ(use->Param(1)->GetLong(), 31) << c.what;
        }
        EXPECT_FALSE(human->GetMotion().IsUsingDoor()) << c.what << ": letting go cancels the door use";
    }
}

// Seven held steps in two presses must give two lines: the first step of each press shows one, and
// the release step between them makes the second press new.
TEST_F(SimHumanActionsTest, EachPressAtALockedDoorShowsTheLineOnce) {
    mTarget.mDoor = true;
    mTarget.mLocked = true;
    auto human = Soldier();
    mView.mUseTarget = &mTarget;
    mView.mFollowed = human.get();
    PressAndHold(*human, 5);
    PressAndHold(*human, 2);
    const std::vector<const TsRecordedMessage*> lines = mMessages.WithId(kMsgID_HudText);
    ASSERT_EQ(lines.size(), 2u);
    const TsRecordedMessage& line = *lines[0];
    ASSERT_EQ(line.ParamCount(), 4);
    EXPECT_EQ(line.ParamClassId(0), kClassId_KvChar);
    EXPECT_EQ(line.Param(0)->GetChar(), 0) << "the local player";
    EXPECT_EQ(line.ParamClassId(1), kClassId_KvChar);
    EXPECT_EQ(line.ParamClassId(2), kClassId_KvUIStr);
    EXPECT_EQ(line.ParamClassId(3), kClassId_KvChar);
}

// Two presses of four steps give two use messages, since the door motion blocks further searches
// until the release cancels it. The third press comes while peeking and must leave the count at
// two.
TEST_F(SimHumanActionsTest, AnUnlockedDoorIsUsedOncePerPressAndNotWhilePeeking) {
    mTarget.mDoor = true;
    auto human = Soldier();
    mView.mUseTarget = &mTarget;
    PressAndHold(*human, 4);
    PressAndHold(*human, 4);
    EXPECT_EQ(mMessages.Count(kMsgID_UseTarget), 2u);

    human->mState.mActionFlags = SimHuman::kInputPeekLeft;
    // This step lets the motion take up the peek before the action is pressed, as ChooseAction
    // asks the motion and not the input flags.
    Step(*human);
    PressAndHold(*human, 1);
    EXPECT_EQ(mMessages.Count(kMsgID_UseTarget), 2u) << "peeking";
}

TEST_F(SimHumanActionsTest, ClimbingStartsWhereNothingIsToBeUsedAndAnItemUseResets) {
    // The scene must outlive the ChooseAction call below, since the climb test needs the ledge to
    // be there.
    TsBuiltScene ledge(TsLedgeScene(1.1f), true);
    HumanCreation creation;
    creation.mPosition = KvVector3(5.5f, 5.0f, 0.0f);
    creation.mHeading = kPi;
    auto human = Make(10, 0, creation);
    human->UpdateCollisionBounds();
    human->mState.mItemFlags = SimHuman::kActionPerform;
    // Called directly, with no key press or step, so the checks below see the state just as the
    // climb starts.
    human->ChooseAction();
    EXPECT_EQ(human->mClimbing, 1);
    EXPECT_EQ(human->mState.mMotionStyle, 4u);
    EXPECT_TRUE(human->GetMotion().IsClimbing());

    // All four values are set away from their reset state first, so the checks after ResetItemUse
    // can't pass by default.
    human->mItemByte = 1;
    human->mItemIndex = 12;
    human->GetMotion().mDeviceUseStates[HumanMotion::kSensorUse] = 1;
    human->GetMotion().mItemPlaced = 1;
    human->ResetItemUse();
    EXPECT_EQ(human->mItemByte, 0);
    EXPECT_EQ(human->mItemIndex, -1);
    EXPECT_FALSE(human->GetMotion().IsUsingSensor());
    EXPECT_EQ(human->GetMotion().mItemPlaced, 0);
}

// One soldier goes through all rows in order, so the refused names in rows two and three must
// leave the name from row one in place. The lengths 128 and 129 sit on either side of the limit.
TEST_F(SimHumanActionsTest, TheNameIsTakenOnlyForTheSoldiersOwnIdAndWithinItsLength) {
    auto human = Soldier();
    struct Case {
        const char* what;
        int32_t id;
        std::string name;
        // Null means the row's own name is expected to be taken.
        const char* kept;
    };
    const Case cases[] = {
        {"its own id", 10, "rifleman_woodland.kit", "rifleman_woodland.kit"},
        {"another id", 11, "other.kit", "rifleman_woodland.kit"},
        {"too long", 10, std::string(129, 'a'), "rifleman_woodland.kit"},
        {"the longest", 10, std::string(128, 'b'), nullptr},
    };
    for (const Case& c : cases) {
        KvGameMessage* name = KvGameMessage::Create(kMsgID_SetKitName);
        name->AddLong(c.id);
        name->AddStr(c.name.c_str());
        human->HandleSetName(name);
        // The handler is called directly and nothing is posted, so the test gives up the reference
        // from Create itself.
        name->RemoveRef();
        const std::string expected = c.kept ? c.kept : c.name;
        EXPECT_EQ(std::string(human->mNameString.Chars()), expected) << c.what;
        EXPECT_EQ(std::string(human->GetKitName().Chars()), expected) << c.what;
    }
    EXPECT_TRUE(
        mLog.Contains("SimHuman::HandleSetName: game object id 10 was sent a name over 128 characters"))
        << mLog.Text();
}

} // namespace
