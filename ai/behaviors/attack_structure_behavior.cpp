/*
 * Sends a fire team through a building room by room. The first update picks the structure from the
 * newest indoor threat and queues a move to it. Later updates run the current move, mark the room
 * it led to as cleared and then choose the next uncleared room through the neighbour links.
 * Cleared flags and visit marks are arrays indexed by the room's number in the structure and sized
 * together. The attack ends when no room is left or reachable, or when a move ends outside the
 * building.
 */
#include "ai/behaviors/attack_structure_behavior.h"

#include "ai/behaviors/team_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

KvSimRoom* AttackRoomOf(const KvSimLevel* level) {
    return level ? level->mRoom : nullptr;
}

} // namespace

// Gives the index into both room arrays, or -1 for a null room, a room of another structure or one
// beyond the arrays. Callers may index with any result that is not negative.
int32_t AttackStructureBehavior::RoomNumber(const KvSimRoom* room) const {
    if (!room || !mStructure) {
        return -1;
    }
    const int32_t number = mStructure->IndexOfRoom(room->mId);
    return number >= 0 && static_cast<size_t>(number) < mCleared.size() ? number : -1;
}

void AttackStructureBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (!mStarted) {
        mStarted = true;
        if (!StartAttack(team)) {
            *done = 1;
        }
        // The first call only prepares the attack; the move it queued starts with the next update.
        return;
    }
    if (!mStructure) {
        // Loaded with a structure the scene does not have.
        *done = 1;
        return;
    }
    if (mChildren->IsEmpty()) {
        if (!NextRoom(team)) {
            *done = 1;
        }
        return;
    }
    const auto* move = dynamic_cast<const TeamLocationBehavior*>(mChildren->GetTypedAt(0));
    // Looked up before the children run, because a finished move leaves the list and its target
    // could not be read afterwards.
    KvSimRoom* room = move && gKvSimScene ? AttackRoomOf(gKvSimScene->FindLevelAt(move->mTarget)) : nullptr;
    mChildren->UpdateFireTeam(team);
    if (!mChildren->IsEmpty()) {
        return;
    }
    const int32_t number =
        room && gKvSimScene->FindStructureOfRoom(room->mId) == mStructure ? RoomNumber(room) : -1;
    if (number < 0) {
        // The move ended outside the building.
        *done = 1;
        return;
    }
    // A move may end in a room that is already cleared, so the count drops only on the first time.
    if (!mCleared[static_cast<size_t>(number)]) {
        --mRoomsLeft;
    }
    mCleared[static_cast<size_t>(number)] = 1;
}

bool AttackStructureBehavior::StartAttack(AIFireTeam* team) {
    const AISoldier* pointMan = team->mLeader;
    const KvSimRoom* own = pointMan ? AttackRoomOf(pointMan->mLevel) : nullptr;
    // The attack starts only while the leader's own room is outdoors.
    if (!own || !own->IsOutdoor() || !gKvSimScene) {
        return false;
    }
    const ThreatRecord* threat = team->FindNewestIndoorThreat();
    const KvSimRoom* room = threat ? AttackRoomOf(threat->mLevel) : nullptr;
    mStructure = room ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
    if (!mStructure) {
        return false;
    }
    mRoomsLeft = mStructure->mRooms.GetCount();
    if (mRoomsLeft == 0) {
        return false;
    }
    // Both arrays get one entry per room, all uncleared and unvisited.
    mCleared.assign(static_cast<size_t>(mRoomsLeft), 0);
    mVisitMark.assign(static_cast<size_t>(mRoomsLeft), 0);
    auto* move = new TeamLocationBehavior();
    // The first move goes to the threat itself, not to a random point, so its room is the first to
    // be cleared.
    move->mTarget = threat->mPosition;
    mChildren->PushFront(move);
    return true;
}

bool AttackStructureBehavior::NextRoom(AIFireTeam* team) {
    if (mRoomsLeft < 1) {
        return false;
    }
    // A new round number makes every older visit mark stale at once, so the marks need no clearing
    // between searches.
    ++mSearchRound;
    const AISoldier* pointMan = team->mLeader;
    KvSimRoom* from = pointMan ? AttackRoomOf(pointMan->mLevel) : nullptr;
    KvSimRoom* room = from ? FindUnclearedRoom(from) : nullptr;
    // No way to an uncleared room ends the attack even while the count is above zero.
    if (!room || room->mLevels.GetCount() == 0) {
        return false;
    }
    KvRandom& random = GetGlobalRandom();
    // A random level of the room and then a random path point on it; both lists must be non-empty,
    // or the range would run from 0 to -1.
    const KvSimLevel* level = room->mLevels[random.RangeInt(0, room->mLevels.GetCount() - 1)];
    if (!level || level->mPathPoints.GetCount() == 0) {
        return false;
    }
    const KvPathPoint* point = level->GetPathPoint(random.RangeInt(0, level->mPathPoints.GetCount() - 1));
    if (!point) {
        return false;
    }
    auto* move = new TeamLocationBehavior();
    move->mTarget = point->mPosition;
    mChildren->PushFront(move);
    return true;
}

// Searches depth first, trying all direct neighbours before going deeper. If A and B are cleared
// and C hangs on B, a search from A finds no uncleared neighbour, enters B and returns C. Rooms
// outside the structure have no number and are not entered.
KvSimRoom* AttackStructureBehavior::FindUnclearedRoom(KvSimRoom* room) {
    const int32_t own = RoomNumber(room);
    if (own >= 0) {
        // Marked on entry, so rooms linked in a ring do not call each other without end.
        mVisitMark[static_cast<size_t>(own)] = mSearchRound;
    }
    for (KvSimRoom* next : room->mNeighbours) {
        const int32_t number = RoomNumber(next);
        if (number >= 0 && !mCleared[static_cast<size_t>(number)]) {
            return next;
        }
    }
    for (KvSimRoom* next : room->mNeighbours) {
        const int32_t number = RoomNumber(next);
        if (number >= 0 && mVisitMark[static_cast<size_t>(number)] != mSearchRound) {
            if (KvSimRoom* found = FindUnclearedRoom(next)) {
                return found;
            }
        }
    }
    return nullptr;
}

void AttackStructureBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    const int32_t index = in.ReadI32();
    mStructure = index >= 0 && gKvSimScene ? gKvSimScene->GetStructure(index) : nullptr;
    // An index of -1 is what Write stores for no structure, so it gives no warning.
    if (index != -1 && !mStructure && in.Ok()) {
        KvLog("AttackStructureBehavior: no structure ", index, " in the scene; the attack ends");
    }
    const uint32_t count = in.ReadU32();
    // Entries beyond the structure's rooms are read past; missing ones start uncleared.
    const size_t rooms = mStructure ? static_cast<size_t>(mStructure->mRooms.GetCount()) : 0;
    mCleared.assign(rooms, 0);
    mVisitMark.assign(rooms, 0);
    // Each entry takes five bytes, a cleared byte and a four-byte mark.
    if (in.CheckCount(count, 5, kMaxRooms)) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t cleared = in.ReadU8();
            const int32_t mark = in.ReadI32();
            // The entry has been read by now even if it is dropped, which keeps the stream in step
            // for the fields after the list.
            if (i < rooms) {
                mCleared[i] = cleared;
                mVisitMark[i] = mark;
            }
        }
    }
    mSearchRound = in.ReadI32();
    mRoomsLeft = in.ReadI32();
    EndRead(in);
}

void AttackStructureBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteI32(mStructure ? static_cast<int32_t>(mStructure->mIndex) : -1);
    // Without a structure no entries are written, matching the -1 above.
    const auto count = static_cast<uint32_t>(mStructure ? mCleared.size() : 0);
    out.WriteU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        out.WriteU8(mCleared[i]);
        out.WriteI32(mVisitMark[i]);
    }
    out.WriteI32(mSearchRound);
    out.WriteI32(mRoomsLeft);
}
