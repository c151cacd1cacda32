/*
 * Works out, update by update, where a soldier belongs behind his leader and steers him there.
 * UpdateSoldier() finds the leader again by id, asks ComputeFormationPoint() for the place, sets
 * goal and gait, and then lets him stand, walk straight, or follow a child behaviour round an
 * obstacle. The place comes from the team's slots, the leader's trail or a vehicle's box, and
 * falls back to a trail point when it cannot be reached. The soldier's mBehaviorTime links the two
 * methods: it marks the last detour, and for kDetourHold seconds both hold back because of it.
 */
#include "ai/behaviors/move_in_formation_behavior.h"

#include <cmath>

#include "ai/behaviors/location_behavior.h"
#include "ai/core/ai_path.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// 999 * 999, the squared distance mGoalClosestSq restarts from whenever the goal is set.
constexpr float kFormAnywhere = 998001.0f;
// Distances are compared squared to spare a root: 1.65 m gives 2.7225 here, and the doubled 3.3 m
// gives 10.89 below.
constexpr float kFormAtPointSquared = MoveInFormationBehavior::kSpacing * MoveInFormationBehavior::kSpacing;
constexpr float kFormNearSquared =
    (2.0f * MoveInFormationBehavior::kSpacing) * (2.0f * MoveInFormationBehavior::kSpacing);
// Five metres, squared: how far ahead of his point he may be and still wait for the formation to
// catch up.
constexpr float kFormAheadSquared = 25.0f;
// The square of 0.1, so a vehicle slower than that counts as parked and is worth a detour.
constexpr float kFormParkedSquared = 0.01f;
constexpr float kFormVehicleBehind = 3.0f;
// Lifts the point above the ground so that the search for the floor below it still finds the floor
// where the land behind the vehicle rises.
constexpr float kFormVehicleRaise = 5.0f;
constexpr float kFormFloorLift = 0.05f;

float FormNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

bool FormRunning(const SimHuman* human) {
    return human && (human->mState.mActionFlags & SimHuman::kInputRun) != 0;
}

bool FormBackingUp(const SimHuman* human) {
    return human && (human->mState.mActionFlags & SimHuman::kInputBackward) != 0;
}

SimVehicle* FormVehicleOf(const AIObject* leader) {
    if (!leader || !leader->IsVehicle()) {
        return nullptr;
    }
    return static_cast<const AIVehicle*>(leader)->GetVehicle();
}

} // namespace

// Goes from object id to controller to the AI that runs it. Null comes back when the id does not
// resolve, when there is no AI manager, or when the object is neither human nor vehicle; callers
// treat these alike.
AIObject* FindAIForController(int32_t objectId) {
    IOruSimController* c = AIFindController(objectId);
    if (!c || !gOruAIMgr) {
        return nullptr;
    }
    if (c->IsHuman()) {
        return gOruAIMgr->GetSoldierAIOfHuman(c);
    }
    if (c->IsVehicle()) {
        return OruAIMgr::GetVehicleAI(c->GetOruSimController());
    }
    return nullptr;
}

MoveInFormationBehavior* MoveInFormationBehavior::Create() {
    return gOruAIMgr ? gOruAIMgr->GetMoveInFormationBehavior() : new MoveInFormationBehavior();
}

void MoveInFormationBehavior::Reset() {
    AIPooledBehaviorOf::Reset();
    mLeader = nullptr;
    mLeaderId = -1;
    mSpacing = kSpacing;
    mBlockedTime = 0.0f;
    // A record handed out again must not follow a trail because its last user did.
    mInFormation = false;
    mFollowTrail = false;
}

// Reads in the order Write() uses. The pointer cannot be stored, so it is nulled and the next
// FindLeader() restores it from the id. Spacing and trail mode are not in the stream and keep the
// values the record already has.
void MoveInFormationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mLeaderId = in.ReadI32();
    mBlockedTime = in.ReadF32();
    mLeader = nullptr;
    EndRead(in);
}

void MoveInFormationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mLeaderId);
    out.WriteF32(mBlockedTime);
}

// The id is what lasts, because each update looks the leader up by it and overwrites the pointer.
// A null leader gives -1.
void MoveInFormationBehavior::SetLeader(AISoldier* leader) {
    mLeader = leader;
    mLeaderId = leader ? leader->mHumanObjectId : -1;
}

// Stores whatever the id resolves to in mLeader, vehicles included, but returns soldiers only. A
// null result therefore does not mean that there is no leader.
AISoldier* MoveInFormationBehavior::FindLeader() {
    AIObject* found = FindAIForController(mLeaderId);
    mLeader = found;
    return found && found->IsSoldier() ? static_cast<AISoldier*>(found) : nullptr;
}

// Works in two stages: first the wished-for point, from slot, trail or vehicle box, then a trail
// point of the leader as a fallback. That trail point also decides the level, so without one there
// is no answer, even if the wished-for point is known.
bool MoveInFormationBehavior::ComputeFormationPoint(AISoldier* soldier, AIObject* leader, KvVector3& point,
                                                    KvSimLevel*& level, KvVector3& direction,
                                                    bool& leaderFast) const {
    const auto slot = static_cast<int32_t>(soldier->mFormationSlot);
    // A slot number from a damaged record names no place at all.
    if (slot < 0) {
        return false;
    }
    int32_t trailIndex = slot;
    const SimHuman* human = soldier->mHuman;
    if (leader->IsSoldier()) {
        const auto* ahead = static_cast<const AISoldier*>(leader);
        SimHuman* aheadHuman = ahead->GetSimHuman();
        if (!aheadHuman) {
            return false;
        }
        if (mFollowTrail) {
            const int32_t last = ahead->GetTrailCount() - 1;
            const int32_t i = slot < last ? slot : last;
            point = i < 0 ? ahead->mPosition : ahead->GetTrailPoint(i);
            direction = ahead->mMoveDir;
        } else {
            // The team is looked up by the indices of the leader's human; the team the leader's AI
            // holds serves when that finds nothing.
            const AIFireTeam* team =
                gOruAIMgr ? gOruAIMgr->GetFireTeamAI(aheadHuman->GetCompanyIndex(), aheadHuman->mPlatoonIndex,
                                                     aheadHuman->mTeamIndex)
                          : nullptr;
            if (!team) {
                team = ahead->mFireTeam;
            }
            // A slot the team has no place for is answered as one the trail is too short for.
            if (!team || slot < 0 || slot >= static_cast<int32_t>(AIFireTeam::kMaxMembers)) {
                return false;
            }
            point = team->GetSlot(static_cast<uint32_t>(slot));
            direction = team->mHeading;
        }
        leaderFast = FormRunning(aheadHuman);
    } else {
        SimVehicle* vehicle = FormVehicleOf(leader);
        if (!vehicle) {
            return false;
        }
        const KvVector3& lo = vehicle->mBox.mMin;
        const KvVector3& hi = vehicle->mBox.mMax;
        // Even slots go to the left of the vehicle, odd ones to the right, each further out than
        // the last: slots 0 to 3 stand 1.5, 2.25, 3.0 and 3.75 m beyond the side of the box.
        const float lateral = (static_cast<float>(slot) * 0.5f + 1.0f) * 1.5f;
        const KvVector3 local(lo.x - kFormVehicleBehind - mSpacing,
                              slot % 2 == 0 ? hi.y + lateral : lo.y - lateral, 0.0f);
        KvVector3 forward;
        vehicle->GetWorldOrientation().RotateVector(forward, KvVector3(1.0f, 0.0f, 0.0f));
        // The heading is flattened so that a vehicle on a slope does not tilt the formation. If
        // nothing is left after that, the x axis stands in, which avoids a division by zero.
        forward.z = 0.0f;
        const float length2 = forward.x * forward.x + forward.y * forward.y;
        forward = length2 > 0.0f ? forward * (1.0f / std::sqrt(length2)) : KvVector3(1.0f, 0.0f, 0.0f);
        direction = forward;
        // The turn by the heading of the forward axis, x forward and y to its left.
        point = KvVector3(local.x * forward.x - local.y * forward.y,
                          local.x * forward.y + local.y * forward.x, 0.0f) +
                vehicle->GetPosition();
        point.z += kFormVehicleRaise;
        leaderFast = false;
        // Behind a vehicle each slot reads one trail point further back than it would behind a
        // soldier.
        trailIndex = slot + 1;
    }
    int32_t trailCount = leader->GetTrailCount();
    if (trailCount > AISoldier::kTrailSize) {
        trailCount = AISoldier::kTrailSize;
    }
    if (trailIndex < 0 || trailIndex >= trailCount) {
        return false;
    }
    const KvVector3 rear = leader->GetTrailPoint(trailIndex);
    if (leader->IsSoldier()) {
        level = static_cast<const AISoldier*>(leader)->GetTrailLevel(trailIndex);
    } else {
        // A vehicle's trail keeps rooms, not levels, so the level is looked up half a metre above
        // the trail point, clear of the floor itself.
        level = leader->GetTrailRoom(trailIndex) && gKvSimScene
                    ? gKvSimScene->FindLevelAt(KvVector3(rear.x, rear.y, rear.z + 0.5f))
                    : nullptr;
    }
    if (!level) {
        return false;
    }
    const float now = FormNow();
    const KvFloorTriangle* floor = nullptr;
    float height = 0.0f;
    // The trail point is taken when the leader's trail is on another level, where a slot could not
    // be walked to directly, and during the hold after a detour, so that he follows the leader's
    // way round.
    if (level != soldier->mLevel || now - soldier->mBehaviorTime < kDetourHold) {
        point = rear;
    } else if (!AdjustPointToLevel(point, level) || !level->FindFloorBelow(point, floor, height)) {
        point = rear;
    } else {
        point.z = height + kFormFloorLift;
        uint8_t climb = 0;
        const float radius = KvSimSettings::Get().mWalkerRadius;
        const float tall = human ? human->mCylinder2DHeight : KvSimSettings::Get().mWalkerHeight;
        // A true result means the way is blocked. Tracing from the trail point to the slot catches
        // a slot on the far side of a wall; he then keeps to ground the leader has covered.
        if (TraceLevelPath(rear, point, level, radius, tall, climb, 0, nullptr, 0)) {
            point = rear;
        }
    }
    return true;
}

// Sets done only when the leader is missing or dead. Each other early return leaves the walk in
// place to try again at the next update.
void MoveInFormationBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    mInFormation = false;
    SimHuman* human = soldier->mHuman;
    // The result is ignored on purpose: it is null for a vehicle, so the leader is read from
    // mLeader.
    FindLeader();
    AIObject* leader = mLeader;
    if (!leader) {
        *done = 1;
        return;
    }
    SimHuman* leaderHuman = nullptr;
    if (leader->IsSoldier()) {
        leaderHuman = static_cast<AISoldier*>(leader)->GetSimHuman();
        if (!leaderHuman || leaderHuman->IsDead()) {
            *done = 1;
            return;
        }
    } else {
        SimVehicle* vehicle = FormVehicleOf(leader);
        if (!vehicle || vehicle->IsDead()) {
            *done = 1;
            return;
        }
    }
    // A leader who is gone ends the walk even mid-motion. The suspended flag is not asked: it
    // keeps the weapons of hostages and captives away, and they are the ones this walk leads.
    if (!human || human->GetMotion().mPosture == static_cast<int32_t>(SimHuman::kPostureSeated) ||
        human->mLoopMotion != 0 || human->mOneShotMotion != 0) {
        // Seated or in the middle of a motion he gets no new orders, but the behaviour stays and
        // resumes when that is over.
        return;
    }
    soldier->mLooking = 0;
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    if (weapon.mMode == AIWeaponChoice::kHeavyFirearm) {
        weapon.mMode = AIWeaponChoice::kFirearm;
    }
    soldier->ClearWantZoom();

    const float now = FormNow();
    KvVector3 point;
    KvSimLevel* level = nullptr;
    KvVector3 direction(1.0f, 0.0f, 0.0f);
    bool leaderFast = false;
    if (!mChildren->IsEmpty()) {
        uint8_t climb = 0;
        // The same test as the straight walk below makes: were it looser, the walk would be cut
        // short only to be pushed afresh, and the soldier would never pass a doorway.
        const bool cut = now - soldier->mBehaviorTime > kDetourHold &&
                         ComputeFormationPoint(soldier, leader, point, level, direction, leaderFast) &&
                         soldier->mLevel &&
                         !TraceLevelPath(soldier->mPosition, point, soldier->mLevel, human->mCylinder2DRadius,
                                         human->mCylinder2DHeight, climb, 0, level, 0);
        // While a child runs it does the steering, and mInFormation stays false. It is cut short
        // when the hold is over and the line to the point is clear; the point just computed is
        // then used below.
        if (!cut) {
            mChildren->UpdateSoldier(soldier);
            return;
        }
        mChildren->Clear();
    } else if (!ComputeFormationPoint(soldier, leader, point, level, direction, leaderFast)) {
        // With no place to go to he stands and counts as in formation.
        mInFormation = true;
        return;
    }
    soldier->mGoal = point;
    soldier->mGoalClosestSq = kFormAnywhere;
    const KvVector3 d = point - soldier->mPosition;
    const float d2 = KvVector3::Dot(d, d);
    if (!soldier->mGaitLocked) {
        // The limit depends on his own pace, so he does not flicker between gaits: at 2.5 m (6.25
        // squared) a walker keeps walking, but a runner runs on until he is within 1.65 m.
        const float near2 = FormRunning(human) ? kFormAtPointSquared : kFormNearSquared;
        // A vehicle has no backward control: it counts as clear.
        const bool backing = FormBackingUp(leaderHuman);
        soldier->mGait = (!leaderFast && d2 <= near2) || backing ? 1 : 2;
    }
    mInFormation = true;
    if (d2 <= kFormAtPointSquared) {
        mChildren->Clear();
        mBlockedTime = 0.0f;
        return;
    }
    const KvVector3 ahead = soldier->mPosition - point;
    // A positive product means he is ahead of his point as the formation faces. With the point at
    // (15, 20) facing east, a man at (19, 20) waits, while one at (21, 20) is six metres off and
    // walks back.
    if (KvVector3::Dot(ahead, direction) >= 0.0f && d2 <= kFormAheadSquared) {
        return;
    }
    mInFormation = false;
    uint8_t climb = 0;
    // A soldier without a level cannot be traced and counts as blocked.
    const bool blocked = !soldier->mLevel ||
                         TraceLevelPath(soldier->mPosition, point, soldier->mLevel, human->mCylinder2DRadius,
                                        human->mCylinder2DHeight, climb, 0, level, 0);
    if (blocked) {
        if (mChildren->IsEmpty()) {
            mBlockedTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
            // Holds the walk back while no game time passes, for instance without a clock. Once
            // pushed, it is run from the next update on.
            if (mBlockedTime > 0.0f) {
                LocationBehavior* walk = LocationBehavior::Create();
                walk->SetLocation(point, level);
                walk->mArrivalRadius = mSpacing;
                mChildren->PushFront(walk);
            }
        }
        return;
    }
    OruSimController* vehicle = soldier->MoveToward(point, 0, nullptr);
    mChildren->Clear();
    // A vehicle that is moving will clear the way by itself. For a parked one a detour is planned,
    // and the time noted below starts the hold that protects it.
    if (vehicle && vehicle->GetVelocity().LengthSquared() < kFormParkedSquared) {
        bool inside = false;
        DetourAroundVehicle(mChildren, soldier->mPosition, point, vehicle, inside);
        soldier->mBehaviorTime = now;
    }
    mBlockedTime = 0.0f;
}
