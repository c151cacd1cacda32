/*
 * Sends one or two members of a fire team through a portal into the room beyond and waits until
 * they are in. UpdateFireTeam either watches an entry under way or lays one out: LayOut checks the
 * door, picks the two members and their points and gives each a walk, while WatchEntry reads their
 * behavior stacks to tell walking, finished and disrupted apart. Clearing mStarted is how a
 * disrupted entry gets laid out again. Portal and members are kept both as pointers and as a name
 * or ids, since only the latter are saved.
 */
#include "ai/behaviors/clear_room_behavior.h"

#include <cmath>

#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_door.h"
#include "world/paths/path_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_scene.h"

namespace {

// Compared with the top of a member's stack: 1 is the walk he was sent on, 19 counts as having got
// there.
constexpr int32_t kClearRoomTypeLocation = 1;
constexpr int32_t kClearRoomTypeCoverArea = 19;
constexpr int32_t kClearRoomRunning = 2;

// Squared, so it may be compared only with other squared distances, such as kReachSquared.
float ClearRoomDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// An empty stack gives -1, which equals none of the types above.
int32_t ClearRoomTopType(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return top ? top->GetType() : -1;
}

void ClearRoomSendIn(AISoldier* soldier, const KvVector3& point, KvSimLevel* level) {
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(point, level);
    if (!soldier->mGaitLocked) {
        // A locked gait is left as it is, so such a soldier does not run in.
        soldier->mGait = kClearRoomRunning;
    }
    // Old orders go first, so that the walk is the only thing on his stack and its end leaves the
    // stack empty.
    soldier->GetBehaviors()->Clear();
    soldier->GetBehaviors()->PushFront(walk);
}

} // namespace

void ClearRoomBehavior::SetPortal(KvSimPortal* portal) {
    mPortal = portal;
    // The name must follow the pointer, because the stream holds only the name.
    mPortalName = portal ? portal->mName : KvString();
}

void ClearRoomBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteI32(mFirstId);
    out.WriteI32(mSecondId);
    out.WriteI32(mAbleAtStart);
    WriteKvString(out, mPortalName);
    out.WriteI32(mDoorId);
}

void ClearRoomBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mFirstId = in.ReadI32();
    mSecondId = in.ReadI32();
    mAbleAtStart = in.ReadI32();
    ReadKvString(in, mPortalName);
    mDoorId = in.ReadI32();
    // UpdateFireTeam finds all three again from the ids and the name just read.
    mFirst = nullptr;
    mSecond = nullptr;
    mPortal = nullptr;
    EndRead(in);
}

// Measures along one axis only. With the centre at (10, 5) and points (12, 5) and (11, 9), both
// within reach, the x search takes the first, 2 against 1, and the y search the second, 4 against
// 0. A point level with the centre on that axis is never taken, so the result can be null. It
// points into the level's own list.
const KvVector3* ClearRoomBehavior::FarthestPoint(const KvSimLevel* level, bool alongY,
                                                  const KvVector3* besides) const {
    const KvVector3& from = mPortal->mCentre;
    const KvVector3* best = nullptr;
    float bestOff = 0.0f;
    for (int32_t i = 0; i < level->mPathPoints.GetCount(); ++i) {
        const KvVector3& p = level->mPathPoints[i].mPosition;
        // The excluded point is known by its address, so another point at the same position may
        // still be taken.
        if (&p == besides || !(ClearRoomDistance2(p, from) < kReachSquared)) {
            continue;
        }
        const float off = alongY ? std::fabs(p.y - from.y) : std::fabs(p.x - from.x);
        if (off > bestOff) {
            bestOff = off;
            best = &p;
        }
    }
    return best;
}

// False asks the caller to lay the entry out again in the same update; true means wait, or
// finished when done is set.
bool ClearRoomBehavior::WatchEntry(uint8_t* done) {
    if (!mFirst) {
        // The first one is lost: the entry is laid out again.
        mStarted = false;
        return false;
    }
    if (!mFirst->IsAble()) {
        mStarted = false;
        return false;
    }
    bool finish = false;
    if (!mFirst->GetBehaviors()->IsEmpty()) {
        const int32_t top = ClearRoomTopType(mFirst);
        if (top == kClearRoomTypeCoverArea) {
            mFirst->GetBehaviors()->Clear();
            finish = true;
        } else if (top != kClearRoomTypeLocation) {
            // He is busy with something else, so the entry waits for him.
            return true;
        }
    } else if (!mSecond || mSecond->GetBehaviors()->IsEmpty()) {
        finish = true;
    }
    // Reached when the first is still walking, or has ended while the second is still busy.
    if (!finish && mSecond) {
        if (!mSecond->IsAble()) {
            mStarted = false;
            return false;
        }
        if (!mSecond->GetBehaviors()->IsEmpty() && ClearRoomTopType(mSecond) != kClearRoomTypeLocation) {
            if (ClearRoomTopType(mSecond) == kClearRoomTypeCoverArea) {
                mSecond->GetBehaviors()->Clear();
            }
            return true;
        }
    }
    if (!finish) {
        return true;
    }
    if (AIFireTeam* team = mFirst->mFireTeam) {
        team->Say(kVoiceClear, mFirst->mHumanObjectId, GetGlobalRandom().RangeFloat(0.0f, 0.5f));
    }
    *done = 1;
    return true;
}

void ClearRoomBehavior::LayOut(AIFireTeam* team, uint8_t* done) {
    mStarted = true;
    // The number to compare with later: once fewer members are able, UpdateFireTeam starts the
    // entry afresh.
    mAbleAtStart = team->CountAbleMembers();
    mPortalPos = mPortal->mCentre;
    IOruSimController* pointMan = team->mLeader ? team->mLeader->GetHuman() : nullptr;
    // Without a point man the portal stands in for him. The distance is then 0, and no object can
    // be nearer than that.
    const KvVector3 at = pointMan ? pointMan->GetPosition() : mPortalPos;
    const float portal2 = ClearRoomDistance2(at, mPortalPos);
    if (mDoorId != -1) {
        IOruSimController* controller = AIFindController(mDoorId);
        auto* door = controller && controller->IsDoor() ? dynamic_cast<SimDoor*>(controller) : nullptr;
        if (!door) {
            // The id names something that is not a door. If it is nearer to the point man than the
            // portal, the clearing ends; otherwise the id is dropped and the entry goes on.
            if (controller && ClearRoomDistance2(at, controller->GetPosition()) < portal2) {
                *done = 1;
                return;
            }
            mDoorId = -1;
        } else if (AIIsDoorLocked(door)) {
            *done = 1;
            return;
        } else if (!AIPortalHolds(mPortal, door)) {
            mDoorId = -1;
        }
    }
    mFirst = team->FindActiveLivingMember();
    if (!mFirst) {
        *done = 1;
        return;
    }
    mFirstId = mFirst->mHumanObjectId;
    KvVector2 low;
    KvVector2 high;
    mPortal->GetBounds2D(low, high);
    // Half the normal to either side of a corner gives one test point in each room. With the
    // corner at (10, 4), a normal of (1, 0) and the point man at (7, 4), the points are (10.5, 4)
    // and (9.5, 4); their squared distances are 12.25 and 6.25, so the first is beyond the portal.
    const KvVector3 n = AIPortalNormalFlat(*mPortal) * 0.5f;
    const KvVector3 corner(low.x, low.y, mPortalPos.z);
    const KvVector3 e1 = corner + n;
    const KvVector3 e2 = corner - n;
    // The side beyond the portal is the one away from the point man.
    const KvVector3 entry = ClearRoomDistance2(e1, at) > ClearRoomDistance2(e2, at) ? e1 : e2;
    KvSimLevel* first = gKvSimScene ? gKvSimScene->FindLevelAt(entry) : nullptr;
    const KvVector3* p1 = first ? FarthestPoint(first, false, nullptr) : nullptr;
    if (!p1) {
        *done = 1;
        return;
    }
    const KvVector3 firstPoint = *p1;
    KvSimLevel* second = gKvSimScene->FindLevelAt(entry);
    if (!second) {
        second = first;
    }
    // The first looks along x and the second along y, which spreads them out. In a shared level
    // the first one's point is excluded, and if no other is left both go to the same one.
    const KvVector3* p2 = FarthestPoint(second, true, second == first ? p1 : nullptr);
    const KvVector3 secondPoint = p2 ? *p2 : firstPoint;
    ClearRoomSendIn(mFirst, firstPoint, first);
    team->Say(kVoiceEntering, -1, GetGlobalRandom().RangeFloat(0.0f, 0.5f));
    // With four able members this is index 3. He is refused if he is the first man, the leader or
    // not able, and then the first goes in alone.
    mSecond = team->GetMember(mAbleAtStart - 1);
    if (mSecond && mSecond != mFirst && mSecond != team->mLeader && mSecond->IsAble()) {
        mSecondId = mSecond->mHumanObjectId;
        ClearRoomSendIn(mSecond, secondPoint, second);
    } else {
        mSecond = nullptr;
        // The id must go too, or the next update would look the old second man up again.
        mSecondId = -1;
    }
}

void ClearRoomBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    // A member lost since the layout makes the plan void.
    if (team->CountAbleMembers() < mAbleAtStart) {
        mStarted = false;
    }
    *done = 0;
    if (team->AreAllMembersIdle()) {
        mStarted = false;
    }
    // Must come before LayOut, which uses mPortal without a check.
    if (!AIKeepPortal(mPortal, mPortalName)) {
        *done = 1;
        return;
    }
    // Needed after a load, when only the ids are known.
    if (!mFirst && mFirstId != -1) {
        mFirst = AISoldierOfHumanId(mFirstId);
    }
    if (!mSecond && mSecondId != -1) {
        mSecond = AISoldierOfHumanId(mSecondId);
    }
    // When WatchEntry returns false, the new layout follows at once in this update.
    if (mStarted && WatchEntry(done)) {
        return;
    }
    LayOut(team, done);
}
