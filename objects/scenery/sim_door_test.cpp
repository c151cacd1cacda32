/*
 * Drives doors with messages and a hand-set clock, then judges them by the recorded messages,
 * display times, sounds, script reports and log lines. MakeDoor takes each door through the set-up
 * message that SimDynamic::Initialize reads; Send then hands it an order, and Update steps it
 * after the clock has moved. An operate order that a door issues itself is recorded first, so
 * DeliverOperates has to play it back before the door acts on it. Several tests clear the
 * recordings between phases, so that a count covers the last action alone.
 */
#include <string>
#include <vector>

#include "data/files/explosion_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_door.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

class SimDoorTest : public SimDynamicTest {
protected:
    // Gives the door its id, owner and handlers before set-up, then passes the four parameters in
    // the order Initialize reads them: room object, node, no parent, map-placed. Ownership ends in
    // mObjectsMade, while mObjects gets the raw pointer for delivery. The closing Update gets the
    // first step over before a test starts its timing.
    SimDoor& MakeDoor(DynTestNode& node, int32_t id = 7) {
        auto door = std::make_unique<SimDoor>();
        door->SetId(id);
        door->SetOwner(0);
        door->RegisterHandlers();
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
        init->AddParam(KvVoidPtr::CreateWith(&mRoomObject));
        init->AddParam(KvVoidPtr::CreateWith(&node));
        init->AddParam(KvVoidPtr::CreateWith(nullptr));
        init->AddBool(true);
        door->Initialize(init);
        init->RemoveRef();
        // Taken before the unique_ptr is moved from; the door itself does not move, so the
        // reference stays good for the caller.
        SimDoor& made = *door;
        mObjects.Add(id, door.get());
        mObjectsMade.push_back(std::move(door));
        made.Update();
        return made;
    }
    // Serves both door orders, since each carries a door id, an operator id and a flag; lock
    // orders pass -1 as the operator. By default the message counts as local, from system 0.
    void Send(uint16_t id, int32_t door, int32_t operatorId, bool flag, int8_t sender = 0,
              bool network = false) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(door);
        message->AddLong(operatorId);
        message->AddBool(flag);
        message->SetFromNetwork(network);
        message->SetSender(sender);
        mObjects.Deliver(message);
        message->RemoveRef();
    }
    // Delivers the recorded 457s as every machine receives them.
    void DeliverOperates() {
        const auto operates = mMessages.WithId(kMsgID_OperateDoor);
        for (const TsRecordedMessage* m : operates) {
            Send(kMsgID_OperateDoor, m->Param(0)->GetLong(), m->Param(1)->GetLong(), m->Param(2)->GetBool());
        }
        // Cleared after the loop, because the pointers in operates refer to the recorded messages.
        mMessages.Clear();
    }
};

// A soldier's shape where the test puts him: an upright cylinder 0.3 wide and 1.8 high.
class DoorTestHuman final : public OruSimController {
public:
    bool IsHuman() const override { return true; }
    void StandAt(KvSimRoom* room, const KvVector3& at) {
        mCollision2DKind = kCollisionCylinder;
        mCollision3DKind = kCollisionCylinder;
        mCylinder2DRadius = mCylinder3DRadius = 0.3f;
        mCylinder2DHeight = mCylinder3DHeight = 1.8f;
        mWorldPosition = at;
        // Marks the directly written position as current; left dirty, it could be worked out
        // afresh and lost.
        mTransformDirty = 0;
        mNodeDirty = 0;
        SetRoom(room);
        // Linking comes last, once the shape, position and room are the ones the door has to find
        // him by.
        RelinkToVoxels();
    }
    ~DoorTestHuman() override {
        UnlinkFromVoxels();
        SetRoom(nullptr);
    }
};

// Comparing whole records catches a field written in the wrong order or width as well as a wrong
// value.
std::vector<uint8_t> DoorBytes(const KvObject& object) {
    KvBinaryWriter out;
    object.Write(out);
    return out.Bytes();
}

TEST_F(SimDoorTest, TheDoorStateStreamsAndTravelsWithItsHoldTime) {
    SimDoorState state;
    state.mFlags = 0x15;
    state.mHoldTime = 1.5f;
    TsBytes expected;
    // The expected record is nine bytes: four zero bytes, one byte of flags and the four-byte hold
    // time.
    expected.U32(0).U8(0x15).F32(1.5f);
    EXPECT_EQ(DoorBytes(state), expected.Bytes());
    SimDoorState back;
    KvBinaryReader in(expected.Data(), expected.Size(), "door.sav");
    back.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(DoorBytes(back), expected.Bytes());

    // Starts with id 0 and one parameter, so the checks show that AppendTo sets the message id
    // itself and adds its two values behind what is already there.
    KvGameMessage* message = KvGameMessage::Create(0);
    message->AddLong(7);
    state.AppendTo(message);
    EXPECT_EQ(message->GetId(), kMsgID_DynamicState);
    ASSERT_EQ(message->GetParamCount(), 3);
    EXPECT_EQ(message->GetParam(1)->GetUChar(), 0x15);
    EXPECT_EQ(message->GetParam(2)->GetTypedClassId(), kClassId_KvFloat);
    EXPECT_FLOAT_EQ(message->GetParam(2)->GetFloat(), 1.5f);
    message->RemoveRef();

    // 0x1F fills the five low bits and is taken, while 0x20 sets the sixth and is refused. A hold
    // time that is missing or not finite refuses the whole update: with 0x03 and NAN the flags
    // stay 0, though both bits lie within 0x1F.
    const struct {
        uint8_t flags;
        float hold;
        bool withHold;
        bool taken;
    } cases[] = {
        {0x1F, 0.5f, true, true},      {0x20, 0.5f, true, false},  {0x03, NAN, true, false},
        {0x03, INFINITY, true, false}, {0x03, 0.0f, false, false},
    };
    for (const auto& c : cases) {
        SimDoorState received;
        KvGameMessage* update = KvGameMessage::Create(kMsgID_DynamicState);
        update->AddLong(7);
        update->AddUChar(c.flags);
        if (c.withHold) {
            update->AddFloat(c.hold);
        }
        // Index 1 steps over the object id in parameter 0. The cast makes a failure print the
        // flags as a number, not as a character.
        EXPECT_EQ(received.ApplyUpdate(*update, 1), c.taken) << int{c.flags};
        EXPECT_EQ(received.mFlags, c.taken ? c.flags : 0);
        update->RemoveRef();
    }
}

TEST_F(SimDoorTest, ADoorSavesItsOpenByteAfterTheSceneryRecord) {
    DynTestNode node("front<door>", "");
    SimDoor& door = MakeDoor(node);
    door.mOpen = 1;
    const std::vector<uint8_t> bytes = DoorBytes(door);
    std::vector<uint8_t> scenery;
    {
        KvBinaryWriter out;
        // The qualified call skips the door's own override, which gives the record without the
        // open byte to compare against.
        door.SimDynamic::Write(out);
        scenery = out.Bytes();
    }
    scenery.push_back(1);
    EXPECT_EQ(bytes, scenery);

    DynTestNode other("front<door>", "");
    // The second door starts closed and under another id, so the open state and the equal bytes
    // can only come from the load.
    SimDoor& loaded = MakeDoor(other, 8);
    KvBinaryReader in(bytes.data(), bytes.size(), "door.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_FALSE(loaded.IsDoorClosed());
    EXPECT_EQ(DoorBytes(loaded), bytes);
}

TEST_F(SimDoorTest, OnlyTheServerOperatesOrLocksADoor) {
    DynTestNode node("front<door>", "");
    SimDoor& door = MakeDoor(node);
    // Sender 5 is refused over the network, while the same order without the network flag is
    // obeyed. Further down, sender 0 is obeyed over the network too, so there the sender decides.
    Send(kMsgID_SetDoorLocked, door.GetId(), -1, true, 5, true);
    EXPECT_FALSE(door.IsDoorLocked());
    Send(kMsgID_SetDoorLocked, door.GetId(), -1, true);
    EXPECT_TRUE(door.IsDoorLocked());
    // A peer's 457 would unlock it.
    Send(kMsgID_OperateDoor, door.GetId(), 3, true, 5, true);
    EXPECT_TRUE(door.IsDoorLocked());
    EXPECT_FALSE(door.IsSwinging());
    EXPECT_TRUE(mLog.Contains("SimDoor: message 457 from system ID 5 refused, only the server sends it"));
    Send(kMsgID_OperateDoor, door.GetId(), 3, true, 0, true);
    EXPECT_FALSE(door.IsDoorLocked());
    EXPECT_TRUE(door.IsSwinging());
}

TEST_F(SimDoorTest, TheMissionsDoorListMarksAndLocksADoorUntilItIsOperated) {
    const struct {
        bool first;
        bool locked;
        uint8_t flags;
    } cases[] = {{false, false, 0x00}, {true, false, 0x08}, {false, true, 0x10}, {true, true, 0x18}};
    // Each case needs its own id, because the doors of earlier cases stay in mObjects.
    int32_t id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.flags});
        DynTestNode node("front<door>", "");
        SimDoor& door = MakeDoor(node, id++);
        // Both bits are set beforehand, so the case with neither attribute proves that
        // SetDoorAttributes clears bits as well as setting them.
        door.DoorState()->Set(SimDoorState::kMissionAttribute | SimDoorState::kLocked, true);
        door.SetDoorAttributes(c.first, c.locked);
        EXPECT_EQ(door.GetDoorFlag(), c.flags);
        EXPECT_EQ(door.IsDoorLocked(), c.locked);
        Send(kMsgID_OperateDoor, door.GetId(), 3, true);
        EXPECT_EQ(door.GetDoorFlag() & 0x18, 0) << "operating a door clears both";
    }
}

TEST_F(SimDoorTest, AReversedDoorGoesBackFromTheSamePose) {
    mDisplay.mLength = 2.0f;
    DynTestNode node("front<door>", "");
    SimDoor& door = MakeDoor(node);
    SetTime(10.0f);
    Send(kMsgID_OperateDoor, door.GetId(), 3, true);
    SetTime(10.6f);
    door.Update();
    ASSERT_FALSE(mDisplay.mTimes.empty());
    const float poseBefore = mDisplay.mTimes.back();
    EXPECT_NEAR(poseBefore, 0.6f, 1e-4);
    Send(kMsgID_OperateDoor, door.GetId(), 3, false);
    // Emptied so that the single time recorded next is the first pose after the reversal.
    mDisplay.mTimes.clear();
    door.Update();
    ASSERT_EQ(mDisplay.mTimes.size(), 1u);
    EXPECT_NEAR(mDisplay.mTimes[0], poseBefore, 1e-4) << "no jump";
    // Closing from 0.6 takes 0.6 s, from 10.6 to 11.2, and not the model's full 2 s. At 11.1 there
    // is still 0.1 s to run, so the door must be swinging.
    SetTime(11.1f);
    door.Update();
    EXPECT_TRUE(door.IsSwinging());
    SetTime(11.2f);
    door.Update();
    EXPECT_FALSE(door.IsSwinging());
    EXPECT_TRUE(door.IsDoorClosed());
}

TEST_F(SimDoorTest, HitsOpenOrSpareTheDoorByGunDistanceAndLock) {
    // A shot opens the door when the gun fires more than one projectile, the distance is below 3.0
    // and the door is unlocked. The limit itself is outside: 2.9 opens and 3.0 does not. Each
    // refused case breaks one condition alone.
    const struct {
        uint16_t projectiles;
        float distance;
        bool locked;
        bool opens;
    } cases[] = {
        {1, 1.0f, false, false},
        {2, 2.9f, false, true},
        {2, 3.0f, false, false},
        {2, 1.0f, true, false},
    };
    int32_t id = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        mData.mGun.mProjectileCount = c.projectiles;
        // The key has to be spelled this way, as ReadModelProperties looks for exactly this text.
        DynTestNode node("front<door>", "destroycatagory=heavy\r\n");
        SimDoor& door = MakeDoor(node, id++);
        if (c.locked) {
            Send(kMsgID_SetDoorLocked, door.GetId(), -1, true);
        }
        mMessages.Clear();
        float energy = 100.0f;
        door.ApplyShotHit(nullptr, 1, 0, c.distance, {}, {}, {}, {1.0f, 0.0f, 0.0f}, energy);
        EXPECT_EQ(mMessages.WithId(kMsgID_OperateDoor).size(), c.opens ? 1u : 0u);
        if (c.locked) {
            // A locked door takes all of the shot's energy, so the 100 put in comes back as 0.
            EXPECT_EQ(energy, 0.0f);
        }
        DeliverOperates();
        EXPECT_EQ(door.IsSwinging(), c.opens);
    }
}

TEST_F(SimDoorTest, ALockedDoorSurvivesBlastsAndAStunBlastTouchesNoDoor) {
    DynTestNode lockedNode("front<door>", "");
    SimDoor& locked = MakeDoor(lockedNode, 40);
    Send(kMsgID_SetDoorLocked, locked.GetId(), -1, true);
    DynTestNode stunNode("back<door>", "");
    SimDoor& stunned = MakeDoor(stunNode, 41);
    ExplosionData blast;
    blast.mBlastRadius = 8.0f;
    ExplosionData stun = blast;
    stun.mStunOnly = 1;
    // Drops what set-up and locking recorded, so the empty list below speaks for the two blasts.
    // Both go off at distance 1.0, well inside the radius of 8.
    mMessages.Clear();
    locked.ApplyBlastDamage(nullptr, blast, 0, true, false, true, false, nullptr, 1.0f, {}, {}, true);
    stunned.ApplyBlastDamage(nullptr, stun, 0, true, false, true, false, nullptr, 1.0f, {}, {}, true);
    EXPECT_TRUE(mMessages.Messages().empty());
    EXPECT_FALSE(locked.IsDead());
    EXPECT_FALSE(stunned.IsDead());
    EXPECT_TRUE(locked.IsDoorLocked());
}

TEST_F(SimDoorTest, SoundsPlayAsItStartsOpeningAndOnceItHasClosed) {
    mDisplay.mLength = 1.0f;
    DynTestNode node("front<door>", "startSound=1:open.wav:0:1.0:\r\nstopSound=1:shut.wav:0:1.0:\r\n");
    SimDoor& door = MakeDoor(node);
    // One sound per swing means that the end of opening and the start of closing are silent,
    // although the node names both a start and a stop sound.
    const struct {
        bool open;
        float until;
        size_t sounds;
        bool reportedOpen;
    } swings[] = {{true, 2.0f, 1, true}, {false, 4.0f, 1, false}};
    float now = 0.0f;
    for (const auto& swing : swings) {
        mSound.mPlayedAt.clear();
        mScript.mDoorsOpened.clear();
        mScript.mDoorsClosed.clear();
        Send(kMsgID_OperateDoor, door.GetId(), 3, swing.open);
        // Each swing gets 2 s in eight steps, twice the animation's length. 0.25 is exact in
        // binary floating point, so the clock reaches 2.0 and 4.0 without drift.
        while (now < swing.until) {
            now += 0.25f;
            SetTime(now);
            door.Update();
        }
        EXPECT_EQ(mSound.mPlayedAt.size(), swing.sounds) << swing.open;
        EXPECT_EQ(mScript.mDoorsOpened.size(), swing.reportedOpen ? 1u : 0u);
        EXPECT_EQ(mScript.mDoorsClosed.size(), swing.reportedOpen ? 0u : 1u);
        EXPECT_EQ(door.IsDoorClosed(), !swing.open);
    }
}

TEST_F(SimDoorTest, AHumanInAClosingDoorHoldsItUntilItSwingsOpenAgain) {
    mDisplay.mLength = 2.0f;
    DynTestNode node("front<door>", "collision2d=box\r\ncollision3d=box\r\n");
    SimDoor& door = MakeDoor(node);
    // Frames of 0.1 s, which the clock passes on whole.
    float now = 0.0f;
    const auto frame = [&]() {
        now += 0.1f;
        SetTime(now);
        door.Update();
    };
    Send(kMsgID_OperateDoor, door.GetId(), 3, true);
    // Opening takes 2 s, so by 3.0 the door rests fully open. Closing then runs for about 1 s,
    // which leaves it near pose 1.0, halfway, when the human steps in.
    while (now < 3.0f) {
        frame();
    }
    ASSERT_FALSE(door.IsDoorClosed());
    Send(kMsgID_OperateDoor, door.GetId(), 3, false);
    while (now < 4.0f) {
        frame();
    }
    EXPECT_FALSE(door.IsBlocked());

    DoorTestHuman human;
    // Against the leaf's edge, the leaf swinging into him.
    human.StandAt(door.mRoom, door.GetWorldPosition() + KvVector3(0.7f, 0.0f, 0.0f));
    ASSERT_TRUE(door.IsBlocked()) << "a soldier stands in the swing";
    const float blockedAt = now;
    mDisplay.mTimes.clear();
    // The 6 s limit ends the loop if the order never comes; the check after it then fails instead
    // of the test hanging.
    while (mMessages.WithId(kMsgID_OperateDoor).empty() && now < blockedAt + 6.0f) {
        frame();
        EXPECT_TRUE(door.DoorState()->Has(SimDoorState::kBlocked));
    }
    EXPECT_NEAR(now - blockedAt, 5.0f, 0.15f) << "after 5 s blocked the server turns it back";
    ASSERT_FALSE(mDisplay.mTimes.empty());
    const float held = mDisplay.mTimes.back();
    // The tolerance allows for one frame of 0.1 s, the most the pose may move before the block
    // takes hold.
    for (const float pose : mDisplay.mTimes) {
        EXPECT_NEAR(pose, held, 0.11f) << "the door holds where the soldier stopped it";
    }
    const auto operates = mMessages.WithId(kMsgID_OperateDoor);
    ASSERT_EQ(operates.size(), 1u);
    EXPECT_EQ(operates[0]->Param(0)->GetLong(), door.GetId());
    // The door names itself as the operator, since no player asked for this swing.
    EXPECT_EQ(operates[0]->Param(1)->GetLong(), door.GetId());
    EXPECT_TRUE(operates[0]->Param(2)->GetBool());
    DeliverOperates();

    human.StandAt(door.mRoom, door.GetWorldPosition() + KvVector3(3.0f, 0.0f, 0.0f));
    const float reversedAt = now;
    while (door.IsSwinging() && now < reversedAt + 3.0f) {
        frame();
    }
    // From pose 1.0 the rest of the 2 s animation takes 1 s; a swing restarted from closed would
    // take 2 s and miss the tolerance.
    EXPECT_NEAR(now - reversedAt, 1.0f, 0.15f) << "it opens from where it stood";
    EXPECT_FALSE(door.IsDoorClosed()) << "it swung open again";
    EXPECT_FALSE(door.DoorState()->Has(SimDoorState::kBlocked));
    EXPECT_TRUE(mMessages.WithId(kMsgID_OperateDoor).empty());
}

} // namespace
