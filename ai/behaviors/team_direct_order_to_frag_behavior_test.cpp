/*
 * Checks the order to throw into a room with a point man and two riflemen at a doorway. Order
 * builds it and StepTeam updates it, returning whether it has ended. The tests read the parts
 * dealt out from the soldiers' stacks and from the ids kept in the order, then change those stacks
 * by hand to play the course of a throw. They also check the call-outs, the ways a door id can end
 * the order or be dropped, and the stored bytes.
 */
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The point man and two riflemen in the house; only the last one carries grenades and
// flashbangs unless a case says otherwise.
class TeamDirectOrderToFragTest : public AIDoorTest {
protected:
    // Soldiers are addressed by index here and by object id in the order: index 1 is id 11 and
    // index 2 is id 12. As the only carrier, the last one becomes the thrower although he comes
    // after the other rifleman.
    void SetUp() override {
        AIDoorTest::SetUp();
        for (float y : {2.0f, 3.0f, 4.0f}) {
            mSoldiers.push_back(Member(KvVector3(3.0f, y, 0.0f)));
        }
        GiveThrown(2, AIDoorTestData::kFrag, 1);
        GiveThrown(2, AIDoorTestData::kFlash, 1);
        mTeam->mLastVoiceTime = Now() - 10.0f;
    }
    // Goes through SetPortal so that the pointer and the saved name are both filled in. Passing -1
    // as the door asks for a throw without opening.
    std::unique_ptr<TeamDirectOrderToFragBehavior> Order(int32_t kind, int32_t door = kDoorId) {
        auto made = std::make_unique<TeamDirectOrderToFragBehavior>();
        TeamDirectOrderToFragBehavior& order = *made;
        order.mGrenadeKind = kind;
        order.mDoorId = door;
        order.SetPortal(mPortal);
        return made;
    }

    std::vector<AISoldier*> mSoldiers;
};

TEST_F(TeamDirectOrderToFragTest, OneSoldierOpensAndTheOtherThrowsOrALoneOneDoesBothInTurn) {
    const struct {
        const char* name;
        bool secondRifleman;
        bool attached;
    } cases[] = {
        {"two besides the point man", true, true},
        {"one besides the point man", false, true},
        {"the door of another doorway", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (AISoldier* soldier : mSoldiers) {
            soldier->GetBehaviors()->Clear();
        }
        // A first-hit time other than kAlive takes the second soldier out of the able ones, which
        // leaves the thrower alone beside the point man. Setting it in both cases restores him for
        // the next round.
        mMembers[1]->mState.mFirstHitTime = c.secondRifleman ? SimHuman::kAlive : 1.0f;
        if (!c.attached) {
            // With the door detached the portal no longer holds it, so the order drops the id but
            // still goes ahead.
            mPortal->DetachController(mDoor.get());
        }
        auto orderMade = Order(TeamDirectOrderToFragBehavior::kFrag);
        TeamDirectOrderToFragBehavior& order = *orderMade;
        EXPECT_FALSE(StepTeam(order));
        EXPECT_EQ(order.mThrowerId, 12);
        // A lone thrower has the door work in front, which puts the throw at index 1; with an
        // opener the throw is his front behaviour.
        auto* thrown = dynamic_cast<FragRoomBehavior*>(
            mSoldiers[2]->GetBehaviors()->GetTypedAt(c.secondRifleman ? 0 : 1));
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->mPortalName, KvString("d_front"));
        EXPECT_EQ(thrown->mDoorId, c.attached ? kDoorId : -1);
        const auto* openerWork = dynamic_cast<OpenSpecifiedDoorBehavior*>(Top(mSoldiers[1]));
        const auto* ownWork = dynamic_cast<OpenSpecifiedDoorBehavior*>(Top(mSoldiers[2]));
        if (!c.attached) {
            EXPECT_EQ(order.mDoorId, -1) << "dropped: the throw goes ahead without opening";
            EXPECT_EQ(openerWork, nullptr);
            EXPECT_EQ(order.mOpenerId, -1);
        } else if (c.secondRifleman) {
            ASSERT_NE(openerWork, nullptr);
            EXPECT_EQ(openerWork->mDoorId, kDoorId);
            EXPECT_EQ(openerWork->mTag, 1);
            EXPECT_EQ(order.mOpenerId, 11);
        } else {
            ASSERT_NE(ownWork, nullptr) << "he opens the door himself before he throws";
            EXPECT_EQ(ownWork->mDoorId, kDoorId);
        }
        EXPECT_TRUE(Top(mSoldiers[0]) == nullptr) << "never the point man";
        // Attached again so that the fixture's doorway is whole when the case is over.
        if (!c.attached) {
            mPortal->AttachController(mDoor.get());
        }
    }
    EXPECT_EQ(Said(TeamDirectOrderToFragBehavior::kVoiceGrenade), 3u) << "each order is called out";
}

TEST_F(TeamDirectOrderToFragTest, NobodyCarryingTheGrenadeSaysSoAndEnds) {
    // Emptying the inventory takes the grenade and the flashbang together, so both kinds find no
    // carrier.
    mMembers[2]->GetInventory()->ClearItems();
    for (int32_t kind : {TeamDirectOrderToFragBehavior::kFrag, TeamDirectOrderToFragBehavior::kFlashbang}) {
        SCOPED_TRACE(kind);
        mTeam->mLastVoiceTime = Now() - 10.0f;
        auto orderMade = Order(kind);
        TeamDirectOrderToFragBehavior& order = *orderMade;
        EXPECT_TRUE(StepTeam(order));
        // The order ends before any work is handed out, so the stacks must still be empty.
        for (AISoldier* soldier : mSoldiers) {
            EXPECT_TRUE(soldier->GetBehaviors()->IsEmpty());
        }
    }
    EXPECT_EQ(Said(TeamDirectOrderToFragBehavior::kVoiceNoGrenade), 2u);
}

TEST_F(TeamDirectOrderToFragTest, AStuckThrowerIsWaitedForAndTheOrderEndsWithHimWatchingTheDoorway) {
    const struct {
        const char* name;
        int32_t kind;
    } cases[] = {{"grenade", TeamDirectOrderToFragBehavior::kFrag},
                 {"flashbang", TeamDirectOrderToFragBehavior::kFlashbang}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (AISoldier* soldier : mSoldiers) {
            soldier->GetBehaviors()->Clear();
        }
        // Without a door only the thrower gets work, which keeps the other rifleman's stack out of
        // the way.
        auto orderMade = Order(c.kind, -1);
        TeamDirectOrderToFragBehavior& order = *orderMade;
        StepTeam(order);
        AIBehaviorStack* thrower = mSoldiers[2]->GetBehaviors();
        ASSERT_FALSE(thrower->IsEmpty());
        // Being stuck lies over the throw. For a grenade it is simply not covering, and for a
        // flashbang it is one of the types waited for, so neither kind ends.
        thrower->PushFront(new StuckBehavior(KvVector3(3.0f, 4.0f, 0.0f)));
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_FALSE(StepTeam(order));
        }
        EXPECT_NE(dynamic_cast<StuckBehavior*>(thrower->GetTypedAt(0)), nullptr);
        // The throw over, he watches the doorway and the order ends.
        thrower->Clear();
        // The other rifleman is kept busy because a wholly idle team would have the order laid out
        // afresh instead of ending it.
        mSoldiers[1]->GetBehaviors()->PushFront(new StuckBehavior(KvVector3(3.0f, 3.0f, 0.0f)));
        EXPECT_TRUE(StepTeam(order));
        const auto* watch = dynamic_cast<CoverAreaBehavior*>(thrower->GetTypedAt(0));
        ASSERT_NE(watch, nullptr);
        // The portal's centre lies at x = 6, and the watch is aimed there.
        EXPECT_FLOAT_EQ(watch->mPoint.x, 6.0f);
        EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 12.0f);
    }
    // A grenade thrower who has gone back to covering ends the order too.
    for (AISoldier* soldier : mSoldiers) {
        soldier->GetBehaviors()->Clear();
    }
    auto orderMade = Order(TeamDirectOrderToFragBehavior::kFrag, -1);
    TeamDirectOrderToFragBehavior& order = *orderMade;
    StepTeam(order);
    // The cover goes in front of a throw that is still on the stack: for a grenade the front
    // behaviour alone decides that it is over.
    mSoldiers[2]->GetBehaviors()->PushFront(mAI.GetCoverAreaBehavior());
    EXPECT_TRUE(StepTeam(order));
}

TEST_F(TeamDirectOrderToFragTest, SomethingNearerThanTheDoorwayThatIsNoDoorEndsItAndTheStreamFormIsPinned) {
    // Soldier 11 stands nearer to the point man than the doorway does; 12 far beyond it.
    ASSERT_TRUE(mMembers[2]->TeleportTo(KvVector3(15.0f, 3.0f, 0.0f)));
    // The point man stands at (3, 2). Soldier 11 is 1 m away, nearer than the doorway at x = 6, so
    // the order ends. Soldier 12 is about 12 m away, and 99 belongs to no object, so both ids are
    // dropped and the order goes on.
    for (const auto& [id, ends] : {std::pair{11, true}, std::pair{12, false}, std::pair{99, false}}) {
        SCOPED_TRACE(id);
        auto orderMade = Order(TeamDirectOrderToFragBehavior::kFrag, id);
        TeamDirectOrderToFragBehavior& order = *orderMade;
        EXPECT_EQ(StepTeam(order), ends);
        if (!ends) {
            EXPECT_EQ(order.mDoorId, -1);
        }
    }
    auto orderMade = Order(TeamDirectOrderToFragBehavior::kFlashbang);
    TeamDirectOrderToFragBehavior& order = *orderMade;
    // The fields are set by hand and no step is run, so the bytes depend on these values alone.
    order.mStarted = true;
    order.mThrowerId = 12;
    order.mOpenerId = 11;
    order.mAbleAtStart = 3;
    KvBinaryWriter out;
    order.Write(out);
    const uint32_t capacity = order.mPortalName.Capacity();
    TsBytes expected;
    expected.U16(0).U16(0).U8(1).I32(kDoorId).I32(4).I32(12).I32(11).I32(3);
    // A string is stored as its capacity, then its characters, then zeros up to that capacity; the
    // name takes 7 of them.
    expected.U32(capacity).Str("d_front").Zeros(capacity - 7);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    TeamDirectOrderToFragBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "frag order");
    loaded.Read(in);
    // Being exactly at the end shows that Read takes as many bytes as Write put out.
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    // The loaded order has a portal name but no portal pointer, and writing it again must still
    // give the same bytes.
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
