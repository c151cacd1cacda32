/*
 * Sends messages to soldier 21 and checks which of them change his state, which are dropped and
 * which are answered with a message of their own. MakeSet builds him in a given situation, Key or
 * a hand-built message given to Deliver carries the input, and the tests then read his flags, the
 * log and the recorded messages. Many tests are tables whose rows each get a fresh soldier. The
 * free camera and shot debugging switches are shared by all soldiers, so they are set again for
 * each soldier or row that depends on them.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// The defaults describe an AI soldier on foot with no control held, so a row names just what
// differs. Designated initialisers must keep the order of these fields.
struct HumanSetup {
    bool player = false;
    bool freeCamera = false;
    bool inVehicle = false;
    bool stunned = false;
    bool busy = false;
    uint8_t firing = 0;
    uint16_t input = 0;
    uint8_t action = 0;
};

class SimHumanMessagesTest : public SimHumanTest {
protected:
    std::unique_ptr<SimHuman> MakeSet(const HumanSetup& s) {
        HumanCreation creation;
        creation.mPlayer = s.player;
        auto human = Make(21, 0, creation);
        // A global, written on every call, false included, so that one row's free camera does not
        // reach the next soldier made here.
        gFreeCameraActive = s.freeCamera;
        human->mInVehicle = s.inVehicle ? 1 : 0;
        human->mStunned = s.stunned ? 1 : 0;
        // One busy entry is enough for IsBusy to answer true.
        human->GetMotion().mBusyStates[1] = s.busy ? 1 : 0;
        human->mState.mWeaponByte = s.firing;
        human->mState.mActionFlags = s.input;
        human->mState.mItemFlags = s.action;
        return human;
    }

    // A message from another machine's slot, for the soldier 21.
    static KvGameMessage* FromSlot(uint16_t id, int8_t slot) {
        // Adds the soldier's id as parameter 0; the caller appends the values behind it. The
        // reference from Create goes to the caller, and Deliver gives it up.
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(21);
        message->SetSender(slot);
        message->SetFromNetwork(true);
        return message;
    }

    // Takes over the caller's reference, so the message must not be used afterwards. The result
    // says that the message was delivered, not that it was obeyed: tests of refused input expect
    // true as well.
    bool Deliver(KvGameMessage* message) {
        const bool delivered = mObjects.Deliver(message);
        message->RemoveRef();
        return delivered;
    }
};

TEST_F(SimHumanMessagesTest, KeysSetAndClearTheStateFlagsAsTheSoldiersSituationAllows) {
    // The expected bits, in input: 0x1 forward, 0x2 backward, 0x4 and 0x8 sidestep left and right,
    // 0x10 run, 0x20 shuffle, 0x40 and 0x80 peek left and right, 0x100 stance. In action: 0x1
    // trigger, 0x2 magazine, 0x4 fire mode, 0x8 perform, 0x10 next item. Ids and bits stand as
    // plain numbers, so renumbering a constant makes its rows fail.
    const struct {
        const char* what;
        HumanSetup setup;
        uint16_t id;
        bool pressed;
        uint16_t input;
        uint8_t action;
    } cases[] = {
        {"forward pressed", {}, 1, true, 0x1, 0},
        {"backward released", {.input = 0x3}, 2, false, 0x1, 0},
        {"sidestep left", {}, 3, true, 0x4, 0},
        {"sidestep right released", {.input = 0x8}, 4, false, 0, 0},
        {"peek left", {}, 14, true, 0x40, 0},
        {"peek right", {}, 15, true, 0x80, 0},
        {"use_item pressed", {}, 11, true, 0, 0x1},
        {"use_item while perform_action is held", {.action = 0x8}, 11, true, 0, 0x8},
        {"use_item released while perform_action is held", {.action = 0x9}, 11, false, 0, 0x8},
        {"perform_action pressed", {}, 18, true, 0, 0x8},
        {"perform_action while firing the trigger", {.action = 0x1}, 18, true, 0, 0x1},
        {"perform_action while the motion is busy", {.busy = true}, 18, true, 0, 0},
        {"change_magazine pressed", {}, 205, true, 0, 0x2},
        {"change_magazine while firing", {.firing = 1}, 205, true, 0, 0},
        {"change_magazine while the trigger is held", {.action = 0x1}, 205, true, 0, 0x1},
        {"change_magazine released", {.action = 0x2}, 205, false, 0, 0},
        {"next_selective pressed", {}, 204, true, 0, 0x4},
        {"next_selective while perform_action is held", {.action = 0x8}, 204, true, 0, 0x8},
        {"select_next_item pressed", {}, 203, true, 0, 0x10},
        {"select_next_item released", {.action = 0x10}, 203, false, 0, 0},
        {"toggle_stance", {}, 20, true, 0x100, 0},
        {"run of an AI soldier", {}, 12, true, 0x10, 0},
        {"run of the player's soldier is the toggle's", {.player = true}, 12, true, 0, 0},
        {"shuffle", {}, 13, true, 0x20, 0},
        {"shuffle in a vehicle", {.inVehicle = true}, 13, true, 0, 0},
        {"run in a vehicle", {.inVehicle = true}, 12, true, 0, 0},
        {"forward in a vehicle", {.inVehicle = true}, 1, true, 0, 0},
        {"free camera: the player's forward", {.player = true, .freeCamera = true}, 1, true, 0, 0},
        {"free camera: the player's backward", {.player = true, .freeCamera = true}, 2, true, 0, 0},
        {"free camera: the player's sidestep left", {.player = true, .freeCamera = true}, 3, true, 0, 0},
        {"free camera: the player's sidestep right", {.player = true, .freeCamera = true}, 4, true, 0, 0},
        {"free camera: the player's peek left", {.player = true, .freeCamera = true}, 14, true, 0, 0},
        {"free camera: the player's peek right", {.player = true, .freeCamera = true}, 15, true, 0, 0},
        {"free camera: the player's trigger still works",
         {.player = true, .freeCamera = true},
         11,
         true,
         0,
         1},
        {"free camera: an AI soldier in a vehicle moves",
         {.freeCamera = true, .inVehicle = true},
         1,
         true,
         1,
         0},
        {"stunned: forward", {.stunned = true}, 1, true, 0, 0},
        {"stunned: use_item", {.stunned = true}, 11, true, 0, 0},
        {"stunned: release", {.stunned = true, .input = 0x1}, 1, false, 0x1, 0},
        {"release all controls", {.player = true, .input = 0x1FF, .action = 0x1F}, 19, true, 0x100, 0x1C},
        {"release all controls with the free camera",
         {.player = true, .freeCamera = true, .input = 0x1FF},
         19,
         true,
         0x10F,
         0},
        {"release all controls is the player's soldier's only",
         {.input = 0x1FF, .action = 0x1},
         19,
         true,
         0x1FF,
         0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto human = MakeSet(c.setup);
        // Holds for the stunned rows too: their keys arrive and are then ignored.
        ASSERT_TRUE(Key(21, c.id, c.pressed));
        // Both flag words are compared whole, so a key that touches a bit it should leave alone
        // fails its row as well.
        EXPECT_EQ(human->mState.mActionFlags, c.input);
        EXPECT_EQ(human->mState.mItemFlags, c.action);
    }
}

TEST_F(SimHumanMessagesTest, TheSmallSwitchesFollowTheirKeys) {
    // One soldier serves the whole test, so each step starts from what the steps before it left
    // behind.
    auto human = MakeSet({.player = true});
    Key(21, kMsgID_Run, true);
    EXPECT_EQ(human->mRunToggle, 1);
    Key(21, kMsgID_Run, false);
    EXPECT_EQ(human->mRunToggle, 0);
    Key(21, kMsgID_ViewFlagChanged, true);
    Key(21, kMsgID_ViewFlagChanged, false);
    EXPECT_TRUE(human->IsNightVisionOn()) << "a press toggles, a release does nothing";
    Key(21, kMsgID_ViewFlagChanged, true);
    EXPECT_FALSE(human->IsNightVisionOn());
    // Sent as false first, because the switch is on for a new soldier and a true would show no
    // change.
    Key(21, kMsgID_BlocksHumans, false);
    EXPECT_EQ(human->mBlocksHumans, 0);
    Key(21, kMsgID_BlocksHumans, true);
    EXPECT_EQ(human->mBlocksHumans, 1);

    // The standing player's stance key rustles; crouched it does not.
    Key(21, kMsgID_ToggleStance, true);
    // The first press found posture 0 and made the sound. With posture 1 the second press must add
    // none, so one sound is expected for two presses.
    human->GetMotion().mPosture = 1;
    Key(21, kMsgID_ToggleStance, true);
    ASSERT_EQ(mSound.mPlayed2D.size(), 1u);
    EXPECT_EQ(mSound.mPlayed2D[0].mFile, "f_side_rustle.wav");
    EXPECT_EQ(mSound.mPlayed2D[0].mVolume, 0.5f);
}

TEST_F(SimHumanMessagesTest, MoveAndSidestepSetDirectionAndGait) {
    // Id 9 takes directions 0 and 1, id 10 takes 2 and 3. In "shuffle forward" the run bit 0x10
    // goes off while shuffle 0x20 and forward 0x1 come on, giving 0x21. In "sidestep stop alone"
    // 0x24 loses the sidestep and, with no walk to keep the gait, the shuffle too.
    const struct {
        const char* what;
        uint16_t start;
        uint16_t id;
        int32_t direction;
        int32_t gait;
        uint16_t input;
    } cases[] = {
        {"walk forward", 0x30, 9, 0, 1, 0x1},
        {"run backward", 0x1, 9, 1, 2, 0x12},
        {"shuffle forward", 0x10, 9, 0, 3, 0x21},
        {"stop keeps the sidestep's run", 0x15, 9, 0, 0, 0x14},
        {"stop without a sidestep ends the run", 0x11, 9, 1, 0, 0},
        {"sidestep left at a run", 0, 10, 2, 2, 0x14},
        {"sidestep right keeps the walk's gait", 0x11, 10, 3, 3, 0x19},
        {"sidestep stop while walking keeps the run", 0x15, 10, 2, 0, 0x11},
        {"sidestep stop alone ends the shuffle", 0x24, 10, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto human = MakeSet({.input = c.start});
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddLong(21);
        // Direction and gait have to be added as ints and in this order; IsInputAccepted refuses
        // other classes.
        message->AddInt(c.direction);
        message->AddInt(c.gait);
        ASSERT_TRUE(Deliver(message));
        EXPECT_EQ(human->mState.mActionFlags, c.input);
    }
}

TEST_F(SimHumanMessagesTest, TurnAndPitchKeepTheAimInItsLimits) {
    // The pitch stops 0.08 short of straight up or down, at about 1.491.
    const float limit = kHalfPi - 0.08f;
    // Positive pitch looks down. The yaw is kept in one turn from zero, so a turn by -0.5 is
    // expected as about 5.78, and the gun's limit on the negative side as about 4.71 instead of
    // -1.57.
    const struct {
        const char* what;
        uint16_t id;
        float angle;
        bool shotDebug;
        bool freeCamera;
        bool gun;
        float yaw;
        float pitch;
    } cases[] = {
        {"pitch down by 10", 8, 10.0f, false, false, false, 0.0f, limit},
        {"pitch up by 10", 8, -10.0f, false, false, false, 0.0f, -limit},
        {"pitch under shot debugging", 8, 10.0f, true, false, false, 0.0f, 0.1f},
        {"turn wraps into one turn", 7, -0.5f, false, false, false, kTwoPi - 0.5f, 0.0f},
        {"turn with the player's free camera", 7, 1.0f, false, true, false, 0.0f, 0.0f},
        {"pitch with the player's free camera", 8, 1.0f, false, true, false, 0.0f, 0.0f},
        {"a gun keeps the aim a quarter turn from the body", 7, kHalfPi + 0.1f, false, false, true, kHalfPi,
         0.0f},
        {"a gun, turning right", 7, -(kHalfPi + 0.1f), false, false, true, kTwoPi - kHalfPi, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The player's soldier in every row, since he is the one whose aim the free camera takes
        // away.
        auto human = MakeSet({.player = true, .freeCamera = c.freeCamera});
        // Static, so it outlasts the soldier. The last row sets it to false; a row added behind it
        // with true would leave it on after the loop.
        SimHuman::sShotDebug = c.shotDebug;
        HumanTestGun gun;
        if (c.gun) {
            human->mMannedGun = &gun;
        }
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddLong(21);
        message->AddFloat(c.angle);
        ASSERT_TRUE(Deliver(message));
        // The yaw goes through sums and a wrap, so it is compared with a tolerance. The pitch is
        // either left at 0 or held at its limit, so it must match exactly.
        EXPECT_NEAR(human->mState.mLookYaw, c.yaw, 1e-5f);
        EXPECT_EQ(human->mState.mLookPitch, c.pitch);
        const KvVector3 aim = human->GetAimDirection();
        EXPECT_NEAR(aim.z, -std::sin(c.pitch), 1e-5f) << "the aim direction follows";
        if (c.gun) {
            EXPECT_NEAR(gun.mYaw, c.yaw, 1e-5f);
        }
        // The gun is declared after the soldier and is destroyed before him, so he must not be
        // left pointing at it.
        human->mMannedGun = nullptr;
    }
}

TEST_F(SimHumanMessagesTest, InputFromAMachineThatDoesNotOwnTheSoldierIsDroppedWithALogLine) {
    // The last row shows that being the server is not enough for a movement key: slot 0 is refused
    // because slot 5 owns the soldier.
    const struct {
        const char* what;
        int8_t owner;
        int8_t sender;
        bool network;
        uint16_t input;
    } cases[] = {
        {"this machine's own message", 0, 0, false, 0x1},
        {"the owner's machine", 5, 5, true, 0x1},
        {"another player's machine", 5, 3, true, 0},
        {"the server for a player's soldier", 5, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        auto human = Make(21, c.owner);
        KvGameMessage* message = FromSlot(kMsgID_MoveForward, c.sender);
        // FromSlot marks its messages as coming from the network; the first row takes that mark
        // off again.
        message->SetFromNetwork(c.network);
        message->AddBool(true);
        ASSERT_TRUE(Deliver(message));
        EXPECT_EQ(human->mState.mActionFlags, c.input);
        // The log line is expected exactly in the rows whose key is dropped, so a refusal without
        // a line fails, and so does a line for an accepted key.
        EXPECT_EQ(mLog.Contains("SimHuman::ProcessMessage: message 1 for game object id 21 from slot"),
                  c.input == 0)
            << mLog.Text();
    }
    // Every input id is checked, not movement alone.
    auto human = Make(21, 5);
    for (const uint16_t id : {uint16_t{11}, uint16_t{18}, uint16_t{20}, uint16_t{198}, uint16_t{205},
                              uint16_t{211}, uint16_t{456}}) {
        KvGameMessage* message = FromSlot(id, 3);
        // The blocking switch starts at 1, so the message carries false: a true that slipped
        // through would leave no trace. The other ids are sent as presses, and an accepted 11, for
        // example, would leave 0x1 in the item flags.
        message->AddBool(id != kMsgID_BlocksHumans);
        Deliver(message);
    }
    EXPECT_EQ(human->mState.mItemFlags, 0);
    EXPECT_FALSE(human->IsNightVisionOn());
    EXPECT_EQ(human->mBlocksHumans, 1);
}

TEST_F(SimHumanMessagesTest, TheServerPutsTheFirstItemInTheHandsOfAPlayersSoldierAndNobodyElseDoes) {
    // This machine plays soldier 21 (slot 5); the server is slot 1.
    mGroups.mLocal = 5;
    mGroups.mServer = 1;
    // The sender is neither the owner, slot 5, in either row. Slot 1 gets through because it owns
    // group 1 and the id is one of the item selection ids; slot 3 has neither in its favour.
    const struct {
        const char* what;
        int8_t sender;
        uint8_t changing;
    } cases[] = {
        {"the server equips him", 1, 1},
        {"another player's machine", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        auto human = Make(21, 5);
        KvGameMessage* select = FromSlot(kMsgID_SelectItem0, c.sender);
        select->AddBool(true);
        ASSERT_TRUE(Deliver(select));
        // The first select id maps to item 0, so an accepted message marks entry 0 as changing.
        EXPECT_EQ(human->mEquipChange[0], c.changing);
        EXPECT_EQ(mLog.Contains("which does not own it, dropped"), c.changing == 0) << mLog.Text();
    }
}

TEST_F(SimHumanMessagesTest, AnglesThatAreNotNumbersAndUnknownDirectionsOrGaitsNeverReachTheState) {
    // Direction 2 belongs to the sidestep and 0 to the move, so each is refused under the other
    // id. Gaits end at 3, which rules out 4 and -1. The floats 0.0 and 1.0 would be fitting
    // values, but their class is wrong. A null entry means that the parameter is left out of the
    // message.
    const struct {
        const char* what;
        uint16_t id;
        KvObject* first;
        KvObject* second;
    } cases[] = {
        {"turn by NaN", 7, KvFloat::CreateWith(NAN), nullptr},
        {"turn by infinity", 7, KvFloat::CreateWith(INFINITY), nullptr},
        {"turn by an int", 7, KvInt::CreateWith(1), nullptr},
        {"pitch without its angle", 8, nullptr, nullptr},
        {"pitch by -infinity", 8, KvFloat::CreateWith(-INFINITY), nullptr},
        {"move sideways", 9, KvInt::CreateWith(2), KvInt::CreateWith(1)},
        {"move at gait 4", 9, KvInt::CreateWith(0), KvInt::CreateWith(4)},
        {"move without a gait", 9, KvInt::CreateWith(0), nullptr},
        {"move by floats", 9, KvFloat::CreateWith(0.0f), KvFloat::CreateWith(1.0f)},
        {"sidestep forward", 10, KvInt::CreateWith(0), KvInt::CreateWith(1)},
        {"sidestep at gait -1", 10, KvInt::CreateWith(3), KvInt::CreateWith(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        // Starts with a sidestep held, so that a wrongly accepted message shows: a sidestep to the
        // right would clear this 0x4 and set 0x8.
        auto human = MakeSet({.input = 0x4});
        // A copy taken before delivery, which later changes to the soldier do not touch.
        const SimHumanState before = human->mState;
        KvGameMessage* message = KvGameMessage::Create(c.id);
        message->AddLong(21);
        if (c.first) {
            message->AddParam(c.first);
        }
        if (c.second) {
            message->AddParam(c.second);
        }
        ASSERT_TRUE(Deliver(message));
        EXPECT_EQ(human->mState.mActionFlags, before.mActionFlags);
        EXPECT_EQ(human->mState.mLookYaw, before.mLookYaw);
        EXPECT_EQ(human->mState.mLookPitch, before.mLookPitch);
        EXPECT_TRUE(mLog.Contains("with a value out of its range, dropped")) << mLog.Text();
    }
}

TEST_F(SimHumanMessagesTest, TheDeadPlayersKeysFollowTheNextMemberOnlyOnceTheDeathMotionEnded) {
    auto player = MakeSet({.player = true});
    // A first hit time is all it takes here for the soldier to count as dead.
    player->mState.mFirstHitTime = 1.0f;
    Key(21, kMsgID_UseItem, true);
    EXPECT_EQ(mMessages.Count(kMsgID_FollowNextMember), 0u) << "the death motion still plays";

    player->GetMotion().mDeathMotionDone = 1;
    // Three of these five messages count: the trigger's press and release and the zoom key. TurnBy
    // is not among the follow ids, and the analog zoom is bound to a handler of its own, past
    // ProcessMessage.
    Key(21, kMsgID_UseItem, true);
    Key(21, kMsgID_UseItem, false);
    Key(21, kMsgID_WeaponZoomOut, true);
    Key(21, kMsgID_TurnBy, true);
    Key(21, kMsgID_AnalogZoomIn, true);
    const auto follows = mMessages.WithId(kMsgID_FollowNextMember);
    ASSERT_EQ(follows.size(), 3u) << "a press and a release each, and no unlisted id";
    for (const TsRecordedMessage* follow : follows) {
        ASSERT_EQ(follow->ParamCount(), 1);
        EXPECT_EQ(follow->ParamClassId(0), kClassId_KvBool);
        EXPECT_FALSE(follow->Param(0)->GetBool());
        EXPECT_EQ(follow->recipients, KvSlotBit(0)) << "the local player's slot only";
    }
    EXPECT_EQ(player->mState.mItemFlags, 0) << "the dead pull no trigger";

    mMessages.Clear();
    // Dead and with his death motion finished, just like the player, but not the local player's
    // soldier, so his keys post nothing.
    auto ai = MakeSet({});
    ai->mState.mFirstHitTime = 1.0f;
    ai->GetMotion().mDeathMotionDone = 1;
    Key(21, kMsgID_UseItem, true);
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(SimHumanMessagesTest, TheDeadAndTheStunnedStillLeaveTheSimulationOnTheServersWord) {
    for (const bool dead : {true, false}) {
        SCOPED_TRACE(dead);
        // One round is dead and not stunned, the other stunned and alive, so each of the two
        // states is tried by itself.
        auto human = MakeSet({.stunned = !dead});
        if (dead) {
            human->mState.mFirstHitTime = 1.0f;
        }
        // He has to be in a room beforehand, or the null check at the end would prove nothing.
        ASSERT_NE(human->mRoom, nullptr);
        KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
        out->AddLong(21);
        ASSERT_TRUE(Deliver(out));
        EXPECT_TRUE(human->IsRemoved());
        EXPECT_EQ(human->mRoom, nullptr);
    }
}

TEST_F(SimHumanMessagesTest, LeavingTheMannedGunFreesItAndTheServerTellsTheOthers) {
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server);
        // Slot 0 is this machine. With the server there it owns group 1 and must pass the news on;
        // with the server in slot 1 it must stay silent.
        mGroups.mServer = server ? 0 : 1;
        mMessages.Clear();
        auto human = MakeSet({});
        HumanTestGun gun;
        gun.mManner = human.get();
        human->mMannedGun = &gun;
        // Set to firing so that the reset to 0 can be seen.
        human->mState.mWeaponByte = 1;
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveGun);
        // Not marked as coming from the network, so the sender is not examined.
        leave->AddLong(21);
        ASSERT_TRUE(Deliver(leave));
        EXPECT_EQ(human->mMannedGun, nullptr);
        EXPECT_EQ(gun.mManner, nullptr);
        EXPECT_EQ(human->mState.mWeaponByte, 0);
        EXPECT_EQ(human->GetMotion().mLeavingMountedGun, 1);
        // Deliver hands its message straight to the soldier, so the count holds just what
        // LeaveMannedGun posts in reply.
        EXPECT_EQ(mMessages.Count(kMsgID_LeaveGun), server ? 1u : 0u);
    }
}

TEST_F(SimHumanMessagesTest, OnlyTheSoldiersOwnerOrTheServerTakesHimOffTheGun) {
    mGroups.mServer = 0;
    auto human = MakeSet({});
    HumanTestGun gun;
    gun.mManner = human.get();
    human->mMannedGun = &gun;
    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveGun);
    leave->AddLong(21);
    leave->SetFromNetwork(true);
    // Slot 5 is neither the soldier's owner nor the server, both of which are slot 0 in this test.
    leave->SetSender(5);
    ASSERT_TRUE(Deliver(leave));
    // The refusal must leave both ends of the link intact, the soldier's pointer and the gun's.
    // The second message relies on that, as it finds him still on the gun.
    EXPECT_EQ(human->mMannedGun, &gun);
    EXPECT_EQ(gun.mManner, human.get());
    EXPECT_TRUE(
        mLog.Contains("message 440 for game object id 21 from slot 5, which does not own it, dropped"))
        << mLog.Text();
    KvGameMessage* server = KvGameMessage::Create(kMsgID_LeaveGun);
    server->AddLong(21);
    server->SetFromNetwork(true);
    server->SetSender(0);
    ASSERT_TRUE(Deliver(server));
    EXPECT_EQ(human->mMannedGun, nullptr);
}

TEST_F(SimHumanMessagesTest, AMovementKeyWhileManningAGunAsksTheServerToLeaveIt) {
    // Puts the server on another machine, so the request has to be addressed to slot 1 and nobody
    // else.
    mGroups.mServer = 1;
    auto human = MakeSet({});
    HumanTestGun gun;
    human->mMannedGun = &gun;
    Key(21, kMsgID_MoveForward, true);
    const TsRecordedMessage* leave = mMessages.Find(kMsgID_LeaveGun);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->Param(0)->GetLong(), 21);
    EXPECT_EQ(leave->recipients, KvSlotBit(1));
    // The key merely posted a request, so he still points at the gun, which is destroyed before he
    // is.
    human->mMannedGun = nullptr;
}

} // namespace
