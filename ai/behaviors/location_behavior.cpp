/*
 * Moves a soldier to a point, update by update, until he arrives or the walk has to be given up.
 * UpdateSoldier sets up gait, goal and shooting, then either steers straight through
 * StepTowardTarget and Steer or, once mUsePath is set, lets FollowPath search. Detours and path
 * legs go on mChildren, and while that stack holds anything it does the walking in place of this
 * object. Firing state passes from one update to the next through mFiring, mNextBurstTime and
 * mShotDelay. The next point of a chain is published on the soldier, where ChooseSidestep reads
 * it.
 */
#include "ai/behaviors/location_behavior.h"

#include <cmath>

#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "world/paths/path_queries.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr float kLocSame = 1e-6f;
constexpr float kLocUntouchedGoal = 998001.0f;
// The cosine of about 76.5 degrees: how far off the approach direction he may stand beyond the
// point and still count as past it.
constexpr float kLocPassedCosine = 0.233445f;
constexpr float kLocArrivedSquared = 0.02f * 0.02f;
constexpr float kLocDetourInterval = 2.0f;
constexpr float kLocParkedSquared = 0.01f;
constexpr float kLocTraceRadiusScale = 0.1f;
constexpr int32_t kLocSearchBudget = 50;
constexpr float kLocThreatMemory = 60.0f;
constexpr float kLocFireReachSquared = 2500.0f;
constexpr float kLocFriendRadiusSquared = 1.5f * 1.5f;
constexpr int32_t kLocTypeRunForCover = 10;
constexpr int32_t kLocPostureSeated = 3;
// A path search started by a walking soldier.
constexpr uint32_t kLocSearchTag = 1;

float LocNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float LocRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

bool LocSame(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= kLocSame && std::fabs(a.y - b.y) <= kLocSame &&
           std::fabs(a.z - b.z) <= kLocSame;
}

bool LocOutdoor(const KvSimLevel* level) {
    return level && level->mRoom && level->mRoom->IsOutdoor();
}

} // namespace

LocationBehavior* LocationBehavior::Create() {
    return gOruAIMgr ? gOruAIMgr->GetLocationBehavior() : new LocationBehavior();
}

// Clears what one walk leaves behind, so that a reused record starts as a new one would. mMoveMode
// and mNextFree are not touched here.
void LocationBehavior::Reset() {
    if (mPath) {
        mPath->Clear();
        mPath.reset();
    }
    AIPooledBehaviorOf::Reset();
    mTarget = KvVector3();
    mLevel = nullptr;
    mApproachDir = KvVector3(1.0f, 0.0f, 0.0f);
    mUsePath = false;
    mArrivalRadius = kArrivalRadius;
    mSetMoveMode = false;
    mSavedMoveMode = -1;
    mNextBurstTime = 0.0f;
    mFiring = false;
    mStarted = false;
    mShotDelay = 0.0f;
    mMaxPathCost = kMaxPathCost;
    mSidestep = 0;
}

// On failure mTarget has already been overwritten, so the caller has to go by the result and not
// use the record as it stands.
bool LocationBehavior::SetLocation(const KvVector3& point) {
    mTarget = point;
    mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
    if (!mLevel) {
        KvLog("level not found for ", point);
        return false;
    }
    if (!AdjustPointToLevel(mTarget, mLevel)) {
        KvLog(point, " is not a valid location.");
        return false;
    }
    return true;
}

// With a null level the point is stored unsettled and the result is still true; StepTowardTarget
// then looks for the level when the walk is under way.
bool LocationBehavior::SetLocation(const KvVector3& point, KvSimLevel* level) {
    mTarget = point;
    mLevel = level;
    return !level || AdjustPointToLevel(mTarget, level);
}

// Of the level only its presence is saved, and Read finds it again from the point. The path
// search, shot delay and sidestep are left out because Read starts them afresh.
void LocationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mLevel ? 1 : 0);
    out.WriteF32(mArrivalRadius);
    out.WriteU8(mSetMoveMode ? 1 : 0);
    out.WriteI32(mSavedMoveMode);
    out.WriteI32(mMoveMode);
    out.WriteF32(mNextBurstTime);
    out.WriteU8(mFiring ? 1 : 0);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteF32(mMaxPathCost);
    out.WriteF32(mApproachDir.x);
    out.WriteF32(mApproachDir.y);
}

void LocationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    const uint8_t hasLevel = in.ReadU8();
    mArrivalRadius = in.ReadF32();
    mSetMoveMode = in.ReadU8() != 0;
    mSavedMoveMode = in.ReadI32();
    mMoveMode = in.ReadI32();
    mNextBurstTime = in.ReadF32();
    mFiring = in.ReadU8() != 0;
    mStarted = in.ReadU8() != 0;
    mMaxPathCost = in.ReadF32();
    mApproachDir.x = in.ReadF32();
    mApproachDir.y = in.ReadF32();
    mApproachDir.z = 0.0f;
    // A loaded walk starts straight again.
    mUsePath = false;
    mPath.reset();
    mShotDelay = 0.0f;
    mSidestep = 0;
    mLevel = nullptr;
    if (in.Ok() && hasLevel == 1) {
        // The search is made 1 unit above the saved point, while mTarget keeps its own height: a
        // target at z 2 is looked up at z 3. If nothing is found mLevel stays null and
        // StepTowardTarget tries again.
        const KvVector3 raised(mTarget.x, mTarget.y, mTarget.z + 1.0f);
        mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(raised) : nullptr;
        if (!mLevel) {
            KvLog("warning:  could not find level for location ", raised);
        }
    }
    EndRead(in);
}

// The level must match first, so a point straight above or below on another level does not count.
// Within the radius he must also have passed the point: walking along +x to x = 10, he has arrived
// at 10.5 (cosine 1) but not at 9.5 (cosine -1). Within 0.02 the direction no longer matters,
// which also keeps the square root below from being zero.
bool LocationBehavior::HasArrived(const AISoldier* soldier, const KvVector3& point, float radius) const {
    if (soldier->mLevel != mLevel) {
        return false;
    }
    const KvVector3& at = soldier->mPosition;
    if (LocSame(at, point)) {
        return true;
    }
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > radius * radius) {
        return false;
    }
    if (d2 <= kLocArrivedSquared) {
        return true;
    }
    const float inverse = 1.0f / std::sqrt(d2);
    return dx * inverse * mApproachDir.x + dy * inverse * mApproachDir.y > kLocPassedCosine;
}

void LocationBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    // The approach direction is fixed at the first update, even for a suspended soldier, because
    // HasArrived depends on it. Closer than 0.1 the offset is too short to give a heading, so his
    // facing is used, and +x if that has no horizontal part.
    if (!mStarted) {
        mStarted = true;
        KvVector3 d(mTarget.x - soldier->mPosition.x, mTarget.y - soldier->mPosition.y, 0.0f);
        if (d.x * d.x + d.y * d.y < 0.01f) {
            d = KvVector3(soldier->mFacing.x, soldier->mFacing.y, 0.0f);
        }
        const float length2 = d.x * d.x + d.y * d.y;
        mApproachDir = length2 > 0.0f ? d * FastInvSqrt(length2) : KvVector3(1.0f, 0.0f, 0.0f);
    }
    *done = 0;
    soldier->mLooking = 0;
    SimHuman* human = soldier->mHuman;
    // Nothing walks a soldier who has no character yet.
    if (soldier->mSuspended || !human) {
        return;
    }
    if (static_cast<int32_t>(human->GetMotion().mPosture) == kLocPostureSeated || human->mLoopMotion != 0 ||
        human->mOneShotMotion != 0) {
        return;
    }
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    if (weapon.mMode == AIWeaponChoice::kHeavyFirearm) {
        weapon.mMode = AIWeaponChoice::kFirearm;
    }
    soldier->ClearWantZoom();
    // The old gait is saved once, with a negative value meaning not saved yet, while the walk's
    // gait is set again at each update. A locked gait is neither changed here nor restored at the
    // end.
    if (mSetMoveMode) {
        if (mSavedMoveMode < 0) {
            mSavedMoveMode = soldier->mGait;
        }
        if (!soldier->mGaitLocked) {
            soldier->mGait = mMoveMode;
        }
    }
    soldier->mGoal = mTarget;
    soldier->mGoalClosestSq = kLocUntouchedGoal;
    AIFireTeam* team = soldier->mFireTeam;
    // Suppress always allows fire on the move; otherwise advancing at all costs does, except under
    // recon. When neither holds, mFiring keeps its last value.
    if (team &&
        (team->mCombatROE == kCombatROESuppress ||
         (team->mCombatROE != kCombatROERecon && team->mMovementROE == kMovementROEAdvanceAtAllCosts))) {
        mFiring = FireWhileMoving(soldier);
    }
    if (mChildren->IsEmpty()) {
        // Must come before the step below, as ChooseSidestep reads this point and flag. The cast
        // relies on type 1 being a LocationBehavior.
        if (mNext && mNext->GetType() == 1) {
            soldier->mBehaviorPoint = static_cast<const LocationBehavior*>(mNext)->mTarget;
            soldier->mBehaviorFlag = 1;
        }
        if (!mUsePath) {
            if (LocSame(soldier->mPosition, mTarget)) {
                *done = 1;
            } else {
                StepTowardTarget(soldier, done);
            }
        } else if (!FollowPath(soldier)) {
            *done = 1;
        }
    }
    // Legs or a detour pushed just above are walked in this same update, so he loses no time when
    // they appear.
    if (!*done && !mChildren->IsEmpty()) {
        const AIBehavior* top = mChildren->mTop;
        const AIBehavior* after = top->mNext;
        // Looks across the seam between two legs, to the first point of the next one. A walk
        // inside the current leg that has a next point of its own overwrites this when the
        // children are updated.
        if (top->GetType() == 0 && after && after->GetType() == 0 && after->mChildren->mTop &&
            after->mChildren->mTop->GetType() == 1) {
            soldier->mBehaviorPoint = static_cast<const LocationBehavior*>(after->mChildren->mTop)->mTarget;
            soldier->mBehaviorFlag = 1;
        }
        mChildren->UpdateSoldier(soldier);
        // The legs of a searched path end at the target; a detour round a vehicle does not, so
        // the walk goes on straight from where it left him.
        if (mChildren->IsEmpty() && (mUsePath || HasArrived(soldier, mTarget, mArrivalRadius))) {
            *done = 1;
        }
    }
    // Giving up restores the gait as arriving does, so no way of finishing leaves the walk's gait
    // on the soldier.
    if (*done && mSetMoveMode && mSavedMoveMode >= 0 && !soldier->mGaitLocked) {
        soldier->mGait = mSavedMoveMode;
    }
}

// Puts the soldier right before the walk: off his level he backs away, and slightly off it he
// first moves to the settled point. Only then are the target's level and arrival looked at, and
// failing to settle the target ends the walk.
void LocationBehavior::StepTowardTarget(AISoldier* soldier, uint8_t* done) {
    KvVector3 p = soldier->mPosition;
    if (!AdjustPointToLevel(p, soldier->mLevel)) {
        soldier->BackAwayFrom(p + soldier->mFacing);
        return;
    }
    if (!LocSame(p, soldier->mPosition)) {
        soldier->MoveToward(p, 0, nullptr);
        return;
    }
    if (!mLevel) {
        mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(mTarget) : nullptr;
        if (!mLevel) {
            KvLog(soldier->mName, ": level not found for ", mTarget);
            *done = 1;
            return;
        }
    }
    if (!AdjustPointToLevel(mTarget, mLevel)) {
        *done = 1;
        return;
    }
    if (HasArrived(soldier, mTarget, mArrivalRadius)) {
        *done = 1;
    } else {
        Steer(soldier, done, false);
    }
}

void LocationBehavior::Steer(AISoldier* soldier, uint8_t* done, bool checkRadius) {
    const KvVector3& at = soldier->mPosition;
    const float dx = mTarget.x - at.x;
    const float dy = mTarget.y - at.y;
    if (checkRadius && dx * dx + dy * dy <= mArrivalRadius * mArrivalRadius) {
        *done = 1;
        return;
    }
    uint8_t climb = 0;
    const float radius = kLocTraceRadiusScale * KvSimSettings::Get().mWalkerRadius;
    // A true result means the straight line is blocked. A soldier without a level cannot be traced
    // and goes the same way.
    if (!soldier->mLevel || TraceLevelPath(at, mTarget, soldier->mLevel, radius,
                                           soldier->mHuman->mCylinder2DHeight, climb, 0, mLevel, 1)) {
        // Nothing is walked in this update; the search starts at the next one. The flag stays set
        // until Reset or Read, so the walk does not return to steering straight.
        mUsePath = true;
        return;
    }
    ChooseSidestep(soldier);
    OruSimController* vehicle = nullptr;
    switch (mSidestep) {
    case 1:
        vehicle = soldier->StrafeLeftToward(mTarget, &mApproachDir);
        break;
    case 2:
        vehicle = soldier->StrafeRightToward(mTarget, &mApproachDir);
        break;
    default:
        vehicle = soldier->MoveToward(mTarget, 0, &mApproachDir);
        break;
    }
    const float now = LocNow();
    // Parked means slower than 0.1, as the squared speed is compared with 0.01. The time of the
    // last detour is kept on the soldier, so the 2 second gap also holds across the separate walks
    // of a chain.
    if (vehicle && vehicle->GetVelocity().LengthSquared() < kLocParkedSquared &&
        now - soldier->mBehaviorTime > kLocDetourInterval) {
        bool inside = false;
        DetourAroundVehicle(mChildren, at, mTarget, vehicle, inside);
        soldier->mBehaviorTime = now;
    }
}

// Lets an alert soldier indoors go the last stretch sideways, already facing where the chain turns
// next. The first test cancels a sidestep; after that, one already chosen is kept, so he does not
// switch sides midway.
void LocationBehavior::ChooseSidestep(AISoldier* soldier) {
    const KvVector3 d(mTarget.x - soldier->mPosition.x, mTarget.y - soldier->mPosition.y, 0.0f);
    const float h2 = d.x * d.x + d.y * d.y;
    SimHuman* human = soldier->mHuman;
    if ((LocOutdoor(soldier->mLevel) && LocOutdoor(mLevel)) || soldier->mAvoiding ||
        soldier->GetTopBehaviorType() == kLocTypeRunForCover || !human->IsActive()) {
        mSidestep = 0;
        return;
    }
    // The squared limits mean more than 0.5 and less than 3 units left to walk.
    if (mSidestep != 0 || human->mAlertLevel != 3 || !soldier->mBehaviorFlag || h2 <= 0.25f || h2 >= 9.0f) {
        return;
    }
    const float inverse = 1.0f / std::sqrt(h2);
    // Up x the walk: the left of it.
    const KvVector3 left(-d.y * inverse, d.x * inverse, 0.0f);
    const KvVector3 look = soldier->mBehaviorPoint - mTarget;
    if (KvVector3::Dot(look, look) <= 0.125f) {
        return;
    }
    const float flat = std::sqrt(look.x * look.x + look.y * look.y);
    if (flat <= 0.0f) {
        return;
    }
    // The cosine between his left and the way onward, with 0.7071 standing for 45 degrees. Walking
    // along +x with the next point at +y of the target, left is (0, 1) and c is 1, so he gets 2
    // and steps right while facing left.
    const float c = (left.x * look.x + left.y * look.y) / flat;
    if (c > 0.7071f) {
        mSidestep = 2;
    } else if (c < -0.7071f) {
        mSidestep = 1;
    }
}

// The first call starts the search and later calls carry it on. True with no children pushed means
// it is still running and he waits; false makes UpdateSoldier end the walk.
bool LocationBehavior::FollowPath(AISoldier* soldier) {
    if (!mPath) {
        mPath = std::make_unique<AIPath>();
        KvVector3 start = soldier->mPosition;
        if (!AdjustPointToLevel(start, soldier->mLevel)) {
            return false;
        }
        KvSimLevel* goal = mLevel;
        if (!mPath->Start(start, mTarget, soldier->mLevel, goal, kLocSearchTag)) {
            mPath->Reset();
            return false;
        }
        mLevel = goal;
    }
    bool finished = false;
    // The budget limits the work done in one update, so a long search is spread over several.
    if (!mPath->Update(kLocSearchBudget, finished)) {
        mPath->Reset();
        return false;
    }
    if (!finished) {
        return true;
    }
    if (mPath->GetLength() >= mMaxPathCost) {
        mPath->Reset();
        return false;
    }
    // Taken last leg first, because each PushFront puts its leg on top and the first must end up
    // there. Missing or empty legs go to GiveBack instead of the stack.
    AIBehaviorStack* legs[3] = {mPath->TakeLastStack(), mPath->TakeMiddleStack(), mPath->TakeFirstStack()};
    for (AIBehaviorStack* leg : legs) {
        if (leg && !leg->IsEmpty()) {
            mChildren->PushFront(new AIBehavior(leg));
        } else {
            AIBehaviorStack::GiveBack(leg);
        }
    }
    mPath->Reset();
    return true;
}

// The result becomes mFiring, and the burst timing below reads the previous value, so the caller
// must store it. Any early false therefore breaks off a burst.
bool LocationBehavior::FireWhileMoving(AISoldier* soldier) {
    SimHuman* human = soldier->mHuman;
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    AIFireTeam* team = soldier->mFireTeam;
    if (!human || !team || !soldier->HasPrimaryGun() || weapon.mMode != AIWeaponChoice::kFirearm) {
        return false;
    }
    weapon.mPreferRapidFire = 1;
    if (!weapon.mReady || human->IsChangingPosture()) {
        return false;
    }
    // A full spread gives a half-turn's 5/18, or 50 degrees, and the floor is 5: a fraction of 0.5
    // gives 25 degrees, while 0.1 and less stay at 5.
    const float cone = std::fmax(human->GetAimSpreadFraction() * 5.0f * kPi / 18.0f, kPi / 36.0f);
    const float now = LocNow();
    const ThreatRecord* threat =
        team->FindThreatInCone(soldier->mPosition, soldier->mFacing, cone, now - kLocThreatMemory);
    if (!threat || !threat->mLevel || threat->mLevel != soldier->mLevel) {
        return false;
    }
    // Under suppress the remembered position is enough. Otherwise the object must still exist and
    // be reported by his own perception.
    if (team->mCombatROE != kCombatROESuppress) {
        IOruSimController* object = AIFindController(static_cast<int32_t>(threat->mObjectId));
        if (!object || !soldier->mPerception->Reports(object)) {
            return false;
        }
    }
    const KvVector3 view = human->GetViewPoint();
    const KvVector3 d = threat->mPosition - view;
    const float h2 = d.x * d.x + d.y * d.y;
    if (KvVector3::Dot(d, d) > kLocFireReachSquared || h2 < 0.0001f) {
        return false;
    }
    const KvVector3& look = human->mState.mLookDirection;
    const float flat2 = look.x * look.x + look.y * look.y;
    // Looking straight up or down there is no heading to raise the aim from.
    if (!(flat2 > 1e-8f)) {
        return false;
    }
    // Keeps the heading he already looks along and takes only the slope from the threat. With a
    // level look of length 1 and a threat 10 away and 2 higher, the rise is 0.2; the square root
    // loses the sign, so it is copied back from d.z.
    const float rise = std::copysign(std::sqrt(flat2 * d.z * d.z / h2), d.z);
    KvVector3 aim(look.x, look.y, rise);
    aim = aim * (1.0f / aim.Length());
    const KvVector3 point = view + aim * 10.0f;
    soldier->AimAt(point, 1);
    if (!gIOruSimulationMgr->IsLineOfFireClearByAngle(human, point, cone, kLocFriendRadiusSquared)) {
        return false;
    }
    bool burstStarts = false;
    // One timer serves both phases. A burst begun at 10 with a draw of 2.5 lasts until 12.5, and a
    // pause drawn as 3 then holds fire until after 15.5.
    if (now > mNextBurstTime) {
        if (mFiring) {
            mNextBurstTime = now + LocRandom(2.0f, 4.0f);
            return false;
        }
        mNextBurstTime = now + LocRandom(1.0f, 3.0f);
        burstStarts = true;
    } else if (!mFiring) {
        return false;
    }
    if (burstStarts) {
        const auto k = static_cast<float>(human->GetWeaponSkill());
        // Skill shortens the wait before a burst's first shot: 0.1 to 0.3 at skill 0, and a
        // quarter of that, 0.025 to 0.075, at skill 8.
        mShotDelay = ((1.0f - k * 0.125f) * 0.75f + 0.25f) * LocRandom(0.1f, 0.3f);
    }
    // The delay is counted down after this test, so the trigger is not pressed in the update that
    // starts the burst. Once below zero it stays there, and he presses at each update that finds
    // him facing right.
    if (mShotDelay < 0.0f && soldier->IsFacingDesired()) {
        soldier->PressFire();
    }
    mShotDelay -= gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    return true;
}
