/*
 * Drives an attack on the fixture's building of three rooms and checks where the team is sent,
 * which rooms count as cleared and what the stream holds. Tests either play the attack through
 * Update and Arrive, which stand in for the game loop and the walking, or set the fields by hand
 * to try the room search alone. The per-room vectors follow the structure's room order: hall 0,
 * south 1, north 2. The stream tests load hand-written bytes and check that the reader ends where
 * it should.
 */
#include "ai/behaviors/attack_structure_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/team_location_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/structure_test_fixture.h"

namespace {

class AttackStructureTest : public AIStructureTest {
protected:
    // Runs one update and returns its done flag. The push pointer must stay null because the
    // attack keeps its moves in its own mChildren and does not hand them to the team's stack.
    uint8_t Update(AttackStructureBehavior& attack) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        attack.UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done;
    }
    // The move is laid out, then the point man stands at its target with his walk over, and the
    // next update finds the team there.
    uint8_t Arrive(AttackStructureBehavior& attack) {
        const TeamLocationBehavior* move = Move(attack);
        EXPECT_NE(move, nullptr);
        if (!move) {
            return 0;
        }
        // The target is copied before the updates, since the last one may end the move and take
        // its memory with it.
        const KvVector3 target = move->mTarget;
        EXPECT_EQ(Update(attack), 0) << "laid out";
        EXPECT_TRUE(move->mStarted);
        KvSimLevel* level = gKvSimScene->FindLevelAt(target);
        EXPECT_NE(level, nullptr);
        // The human, the soldier AI's two cached points and the room are all set, so whichever of
        // them the attack or the move reads, the point man is at the target.
        if (level) {
            EXPECT_TRUE(mMembers[0]->TeleportTo(target));
            mPointMan->mBodyPoint = target;
            mPointMan->mPosition = target;
            StandIn(mPointMan, level->mRoom);
        }
        mPointMan->GetBehaviors()->Clear();
        return Update(attack);
    }
    // Null when the sub-stack is empty or its top is not a team move, so tests check it before
    // reading the target.
    static const TeamLocationBehavior* Move(const AttackStructureBehavior& attack) {
        return dynamic_cast<const TeamLocationBehavior*>(attack.mChildren->GetTypedAt(0));
    }
    static std::vector<uint8_t> Written(const AIBehavior& behavior) {
        KvBinaryWriter out;
        behavior.Write(out);
        return out.Bytes();
    }
};

TEST_F(AttackStructureTest, TheTeamGoesWhereTheEnemyWasSeenThenRoomByRoomUntilAllAreCleared) {
    // The first update starts the attack: it takes the structure from the enemy's room, counts its
    // three rooms and queues a move to the very point where he was seen, not to the room's centre.
    SeeEnemyIn(mSouth, KvVector3(20.0f, 1.0f, 0.0f));
    AttackStructureBehavior attack;
    EXPECT_EQ(Update(attack), 0);
    EXPECT_EQ(attack.mStructure, mStructure);
    EXPECT_EQ(attack.mRoomsLeft, 3);
    ASSERT_NE(Move(attack), nullptr);
    EXPECT_EQ(Move(attack)->mTarget, KvVector3(20.0f, 1.0f, 0.0f));

    // The team arrives where the enemy was: that room of the building is cleared.
    EXPECT_EQ(Arrive(attack), 0);
    // South is entry 1, so its flag alone is set and the count drops from 3 to 2.
    EXPECT_EQ(attack.mCleared, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(attack.mRoomsLeft, 2);

    // From the yard, the hall is the one uncleared neighbour.
    EXPECT_EQ(Update(attack), 0);
    ASSERT_NE(Move(attack), nullptr);
    EXPECT_EQ(Move(attack)->mTarget, KvVector3(13.0f, 5.0f, 0.0f));
    EXPECT_EQ(Arrive(attack), 0);
    EXPECT_EQ(attack.mRoomsLeft, 1);

    // Going back into the south room counts it once.
    auto* again = new TeamLocationBehavior();
    // A move back into south is queued by hand. Its flag is already set, so the arrival must leave
    // the count at 1; counting it again would end the attack with the north room unvisited.
    again->mTarget = KvVector3(19.0f, 2.5f, 0.0f);
    attack.mChildren->PushFront(again);
    EXPECT_EQ(Arrive(attack), 0);
    EXPECT_EQ(attack.mRoomsLeft, 1);

    // The north room, reached through the hall.
    EXPECT_EQ(Update(attack), 0);
    ASSERT_NE(Move(attack), nullptr);
    EXPECT_EQ(Move(attack)->mTarget, KvVector3(19.0f, 7.5f, 0.0f));
    EXPECT_EQ(Arrive(attack), 0);
    EXPECT_EQ(attack.mRoomsLeft, 0);
    EXPECT_EQ(attack.mCleared, (std::vector<uint8_t>{1, 1, 1}));
    // The last arrival still returned 0, so the end is reported one update later. The unchanged
    // round shows that a count of zero alone ends it.
    const int32_t rounds = attack.mSearchRound;
    EXPECT_EQ(Update(attack), 1) << "nothing left to clear";
    EXPECT_EQ(attack.mSearchRound, rounds) << "no search is made";
}

TEST_F(AttackStructureTest, TheSearchTakesTheFirstListedNeighbourAndReachesItsOwnRoomOnlyThroughOne) {
    AttackStructureBehavior attack;
    // The fields are filled by hand in place of StartAttack. Both vectors need one entry per room,
    // and the round must differ from the marks, or rooms would pass for already searched; hence
    // marks of 0 and a round of 1.
    attack.mStructure = mStructure;
    attack.mCleared.assign(3, 0);
    attack.mVisitMark.assign(3, 0);
    attack.mRoomsLeft = 3;
    attack.mSearchRound = 1;
    EXPECT_EQ(attack.FindUnclearedRoom(mHall), mNorth) << "north is listed before south";

    // Only the hall, where the search begins, is uncleared. The start room is not tested itself:
    // the search goes on into north, the first neighbour, and finds the hall among north's
    // neighbours. Marks of 2 on hall and north show that south was never entered. Raising the
    // round to 2 voids older marks without resetting them.
    attack.mCleared = {0, 1, 1};
    attack.mSearchRound = 2;
    EXPECT_EQ(attack.FindUnclearedRoom(mHall), mHall) << "back to the hall from the north room";
    EXPECT_EQ(attack.mVisitMark, (std::vector<int32_t>{2, 0, 2}));

    // With no room uncleared the search runs out and gives null, here from the yard outside the
    // building.
    attack.mCleared = {1, 1, 1};
    attack.mSearchRound = 3;
    EXPECT_EQ(attack.FindUnclearedRoom(mYard), nullptr);
}

TEST_F(AttackStructureTest, AnAttackThatCannotStartEndsAtOnce) {
    // A start needs the point man outdoors and an enemy last seen indoors; each case breaks one of
    // these.
    const struct {
        const char* what;
        KvSimRoom* pointMan;
        KvSimRoom* enemy;
    } cases[] = {
        {"the point man indoors", mHall, mSouth},
        {"no indoor enemy", mYard, mYard},
        {"no enemy at all", mYard, nullptr},
    };
    for (const auto& c : cases) {
        // Threats would otherwise carry over from one case to the next and give the last one an
        // enemy.
        mTeam->mThreats.clear();
        StandIn(c.pointMan);
        if (c.enemy) {
            SeeEnemyIn(c.enemy, KvVector3(5.0f, 5.0f, 0.0f));
        }
        AttackStructureBehavior attack;
        EXPECT_EQ(Update(attack), 1) << c.what;
        EXPECT_TRUE(attack.mChildren->IsEmpty()) << c.what;
    }
}

TEST_F(AttackStructureTest, ASaveMidAttackKeepsFlagsMarksAndCounters) {
    SeeEnemyIn(mSouth, KvVector3(20.0f, 1.0f, 0.0f));
    AttackStructureBehavior attack;
    Update(attack);
    Arrive(attack);
    Update(attack);
    // The pending move is dropped so that the base part of the stream is just the four zero bytes
    // below.
    attack.mChildren->Clear();
    ASSERT_EQ(attack.mSearchRound, 1);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00,       // base
        0x01,                         // started
        0x00, 0x00, 0x00, 0x00,       // structure 0
        0x03, 0x00, 0x00, 0x00,       // three rooms
        0x00, 0x00, 0x00, 0x00, 0x00, // hall: not cleared, unmarked
        0x01, 0x01, 0x00, 0x00, 0x00, // south: cleared, and the search set out from it
        0x00, 0x00, 0x00, 0x00, 0x00, // north
        0x01, 0x00, 0x00, 0x00,       // one search
        0x02, 0x00, 0x00, 0x00,       // two rooms left
    };
    EXPECT_EQ(Written(attack), expected);
    // A mark unlike the others shows that each mark returns to its own room: 1 for south, 7 for
    // north.
    attack.mVisitMark[2] = 7;
    const std::vector<uint8_t> saved = Written(attack);
    AttackStructureBehavior loaded;
    KvBinaryReader in(saved.data(), saved.size(), "attack");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(loaded.mStarted);
    EXPECT_EQ(loaded.mStructure, mStructure);
    EXPECT_EQ(loaded.mCleared, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(loaded.mVisitMark, (std::vector<int32_t>{0, 1, 7}));
    EXPECT_EQ(loaded.mSearchRound, 1);
    EXPECT_EQ(loaded.mRoomsLeft, 2);
    EXPECT_EQ(Written(loaded), saved);
}

TEST_F(AttackStructureTest, AStructureTheSceneLacksLoadsAsNoneAndEndsTheAttack) {
    // The scene's one structure has index 0, so these are a negative index, the first past the end
    // and one far past it.
    for (const int32_t index : {-1, 1, 4096}) {
        KvBinaryWriter out;
        out.WriteU32(0);
        out.WriteU8(1);
        out.WriteI32(index);
        // More rooms than any structure of the scene has, all read past.
        out.WriteU32(5);
        // Each room takes five bytes, a flag and a mark. They must be consumed even without a
        // structure, or the round and the count behind them would be read from the wrong place;
        // AtEnd checks this.
        for (int i = 0; i < 5; ++i) {
            out.WriteU8(1);
            out.WriteI32(3);
        }
        out.WriteI32(4);
        out.WriteI32(2);
        AttackStructureBehavior loaded;
        KvBinaryReader in(out.Data(), out.Size(), "attack");
        loaded.Read(in);
        ASSERT_TRUE(in.Ok()) << index;
        EXPECT_TRUE(in.AtEnd()) << index;
        EXPECT_EQ(loaded.mStructure, nullptr) << index;
        EXPECT_TRUE(loaded.mCleared.empty()) << index;
        // The stream said started, yet without a structure the next update reports done.
        EXPECT_EQ(Update(loaded), 1) << index;
    }
    // A room count beyond the bytes left fails the load.
    KvBinaryWriter out;
    out.WriteU32(0);
    out.WriteU8(1);
    out.WriteI32(0);
    // Nothing follows this count, which is also above kMaxRooms, 4096.
    out.WriteU32(1000000);
    AttackStructureBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "attack");
    loaded.Read(in);
    EXPECT_FALSE(in.Ok());
}

TEST_F(AttackStructureTest, ExtraSavedRoomsAreReadPastAndMissingOnesStartUncleared) {
    KvBinaryWriter out;
    out.WriteU32(0);
    out.WriteU8(1);
    out.WriteI32(0);
    // Two saved rooms for a structure of three: the flags of hall and south are taken, and north
    // keeps 0. The vectors get their size from the structure, not from the stream.
    out.WriteU32(2);
    out.WriteU8(1);
    out.WriteI32(5);
    out.WriteU8(1);
    out.WriteI32(5);
    out.WriteI32(5);
    out.WriteI32(1);
    AttackStructureBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "attack");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mCleared, (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(loaded.mVisitMark.size(), 3u);
}

} // namespace
