/*
 * Binds a soldier's AI state to the human it drives, saves and restores that state, and turns its
 * numeric modes into display names. The human is known by object id and looked up through the game
 * object manager; a cached pointer exists only between AttachToHuman and the next Load. Load
 * rebuilds level pointers from saved points and leaves the human unbound, so AttachToHuman has to
 * run afterwards to fill position, facing, level and room from the live character. Save and Load
 * are mirror images and must change together, field for field. The name functions return
 * references to static strings, so callers never own or free them.
 */
#include "ai/soldier/ai_soldier.h"

#include <cmath>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Compares addresses only and never reads through the level, so it may be asked about a pointer
// whose level has already been destroyed. Without a scene the answer is false.
bool AISceneHoldsLevel(const KvSimLevel* level) {
    if (!level || !gKvSimScene) {
        return false;
    }
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        for (const KvSimLevel* own : room->mLevels) {
            if (own == level) {
                return true;
            }
        }
    }
    return false;
}

// Indexed by behaviour type, so the order is fixed: entry 26 is "Hostage" and 27 "Captive",
// matching kTypeHostage and kTypeCaptive. A new type needs its name at the same index and a larger
// kNoBehavior, which is both the size of this table and the value for having no behaviour.
const KvString kAISoldierBehaviorNames[AISoldier::kNoBehavior] = {
    KvString("generic"),
    KvString("Location"),
    KvString("EscortVehicle"),
    KvString("MoveInFormation"),
    KvString("FindPath"),
    KvString("SearchMap"),
    KvString("SearchLevel"),
    KvString("Stuck"),
    KvString("EngageThreat"),
    KvString("Suppress"),
    KvString("RunForCover"),
    KvString("DestroyTarget"),
    KvString("HumanDestroyTarget"),
    KvString("VehicleDestroyTarget"),
    KvString("VehicleEngageThreat"),
    KvString("VehicleLocation"),
    KvString("VehicleStateChange"),
    KvString("VehicleRestartPlan"),
    KvString("Delay"),
    KvString("CoverArea"),
    KvString("Probe"),
    KvString("PlaceDemoCharge"),
    KvString("FragRoom"),
    KvString("FlashbangRoom"),
    KvString("FragLocation"),
    KvString("Flee"),
    KvString("Hostage"),
    KvString("Captive"),
    KvString("Ride"),
    KvString("OpenSpecifiedDoor"),
    KvString("TeamLocation"),
    KvString("TeamEngagement"),
    KvString("TeamInvestigation"),
    KvString("TeamPatrolZone"),
    KvString("TeamCover"),
    KvString("Scatter"),
    KvString("TeamDoAction"),
    KvString("TeamWingman"),
    KvString("TeamHold"),
    KvString("ClearRoom"),
    KvString("AttackStructure"),
    KvString("DefendStructure"),
    KvString("DefendZone"),
    KvString("DefendVehicle"),
    KvString("OpenFight"),
    KvString("TeamPath"),
    KvString("TeamAnimation"),
    KvString("TeamVoice"),
    KvString("TeamStateChange"),
    KvString("TeamRestartPlan"),
    KvString("TeamSuppress"),
    KvString("TeamHandleOpeningDoor"),
    KvString("TeamDirectOrderToFrag"),
    KvString("TeamDefendZone"),
};
// The last entry doubles as the fallback of AISoldierPick, so "invalid" has to stay at the end and
// be included in the count the callers pass.
const KvString kAISoldierCombatROENames[] = {KvString("Recon"), KvString("Assault"), KvString("Suppress"),
                                             KvString("invalid")};
const KvString kAISoldierAdvanceNames[] = {KvString("Hold"), KvString("Advance"),
                                           KvString("Advance At All Costs"), KvString("invalid")};
const KvString kAISoldierFormationNames[] = {KvString("Closed"), KvString("Spread"), KvString("invalid")};
// This table and the stance table have no "invalid" entry, so an out-of-range value shows as the
// last real name, here "kDefinitelySuppressed".
const KvString kAISoldierSuppressionNames[] = {KvString("kNotSuppressed"), KvString("kSomewhatSuppressed"),
                                               KvString("kPrettySuppressed"),
                                               KvString("kDefinitelySuppressed")};
const KvString kAISoldierStanceNames[] = {KvString("<stand>"), KvString("<crouch>"), KvString("<sit>")};
const KvString kAISoldierNoTeam("* poo! *");

// Out-of-range indexes (a damaged save, a peer's value) land on the table's last entry.
const KvString& AISoldierPick(const KvString* table, int32_t count, int32_t index) {
    // With a count of 4, index 2 gives entry 2, while 9 and -1 both give entry 3. The count must
    // be at least 1.
    return table[index >= 0 && index < count ? index : count - 1];
}

// Searches one unit above the point; the point itself is not altered. The result can be null, and
// Load relies on that to drop what no longer lies in a level.
KvSimLevel* AISoldierLevelAbove(const KvVector3& point) {
    return gKvSimScene ? gKvSimScene->FindLevelAt(KvVector3(point.x, point.y, point.z + 1.0f)) : nullptr;
}

} // namespace

bool AIIsEnabled() {
    return !gOruAIMgr || gOruAIMgr->IsAIEnabled();
}

IOruSimController* AIFindHuman(int32_t objectId) {
    if (!gKvGameObjectMgr || objectId < 0) {
        return nullptr;
    }
    IOruSimController* controller = AIFindController(objectId);
    return controller && controller->IsHuman() ? controller : nullptr;
}

IOruSimController* AIFindController(int32_t objectId) {
    // Negative ids stand for no object; mHumanObjectId starts at -1, so an unassigned soldier ends
    // here without a look-up.
    if (!gKvGameObjectMgr || objectId < 0) {
        return nullptr;
    }
    KvGameObject* object = gKvGameObjectMgr->GetObject(objectId);
    return object ? object->AsSimController() : nullptr;
}

// The perception and the weapon choice receive this soldier while it is still being constructed,
// so their constructors can't count on the members declared after them.
AISoldier::AISoldier()
    : mControls(std::make_unique<SimHumanState>()), mPerception(std::make_unique<AIPerception>(this)),
      mWeaponControl(std::make_unique<AIWeaponChoice>(this)) {
    // Each soldier draws his own delay, so soldiers created together don't share one value. Load
    // replaces it with the saved one.
    mFidgetDelay = GetGlobalRandom().RangeFloat(10.0f, 20.0f);
}

AISoldier::~AISoldier() {
    // A soldier who goes leaves his cover point free, but only while the map that holds it is
    // still there.
    if (mSpotCover && !AISceneHoldsLevel(mSpotCoverLevel)) {
        mSpotCover = nullptr;
    }
    ReleaseSpot();
    // Dropped in the body, after the spot is released, while the soldier that the perception and
    // the weapon choice were given is still whole.
    mControls.reset();
    mPerception.reset();
    mWeaponControl.reset();
}

int32_t AISoldier::NotifyBehaviors() {
    // The next link is read after Notify returns, so a behaviour must not delete itself from
    // within Notify.
    for (AIBehavior* b = mBehaviors->GetTop(); b; b = b->mNext) {
        b->Notify();
    }
    return 0;
}

// The index is not checked here or in GetTrailLevel; it must lie between 0 and the trail count
// minus one.
KvSimRoom* AISoldier::GetTrailRoom(int32_t index) const {
    const KvSimLevel* level = GetTrailLevel(index);
    return level ? level->mRoom : nullptr;
}

// ---- names ----

const KvString& AISoldier::GetBehaviorName() const {
    static const KvString empty("* empty *");
    // Reads the stored mBehaviorType, not the stack's top as GetTopBehaviorType does; the stack is
    // only asked whether it is empty.
    if (mBehaviors->IsEmpty() || mBehaviorType == kNoBehavior) {
        return empty;
    }
    return GetBehaviorTypeName(mBehaviorType);
}

const KvString& AISoldier::GetBehaviorTypeName(int32_t type) {
    static const KvString empty("* empty *");
    // kNoBehavior (54) is itself out of range, so it yields "* empty *" as well.
    return type >= 0 && type < kNoBehavior ? kAISoldierBehaviorNames[type] : empty;
}

const KvString& AISoldier::GetAdvanceModeName() const {
    return mFireTeam ? AISoldierPick(kAISoldierAdvanceNames, 4, mFireTeam->mMovementROE) : kAISoldierNoTeam;
}

const KvString& AISoldier::GetSuppressionName() const {
    // The level belongs to the soldier, yet without a fire team the no-team text is returned
    // whatever the level is.
    return mFireTeam ? AISoldierPick(kAISoldierSuppressionNames, 4, mSuppressionLevel) : kAISoldierNoTeam;
}

const KvString& AISoldier::GetCombatROEName(int32_t roe) {
    return AISoldierPick(kAISoldierCombatROENames, 4, roe);
}

const KvString& AISoldier::GetFormationName(int32_t formation) {
    return AISoldierPick(kAISoldierFormationNames, 3, formation);
}

const KvString& AISoldier::GetStanceName(int32_t stance) {
    return AISoldierPick(kAISoldierStanceNames, 3, stance);
}

// ---- binding ----

SimHuman* AISoldier::GetSimHuman() const {
    // A cast of null gives null, so a missing human and a controller of another class look the
    // same to the caller.
    return dynamic_cast<SimHuman*>(GetHuman());
}

float AISoldier::Now() const {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

void AISoldier::SetStance(int32_t stance, float delay) {
    if (stance == mStance) {
        return;
    }
    // The time is stamped even while the stance is locked, although mStance then keeps its old
    // value. Asking for the current stance returns earlier and leaves the time alone.
    mStanceTime = Now() + delay;
    if (!mStanceLocked) {
        mStance = stance;
    }
}

int32_t AISoldier::GetTopBehaviorType() const {
    const AIBehavior* top = mBehaviors->GetTypedAt(0);
    return top ? top->GetType() : kNoBehavior;
}

// If the human can't be found, mHuman stays null and nothing else changes, so the call can be
// repeated later.
void AISoldier::AttachToHuman() {
    mHuman = GetSimHuman();
    if (!mHuman) {
        return;
    }
    mChatterTimer = -1000.0f;
    mDesiredDir = mHuman->GetAimDirection();
    // Only the position's id is saved, so the pointer is found again here, through the platoon the
    // human belongs to.
    if (!mAssignedPosition && mAssignedPositionId >= 0 && gOruAIMgr) {
        if (AIPlatoon* platoon =
                gOruAIMgr->GetPlatoonAI(mHuman->GetCompanyIndex(), mHuman->GetPlatoonIndex())) {
            SetAssignedPosition(platoon->FindPosition(mAssignedPositionId));
        }
    }
    mPosition = mHuman->GetPosition();
    mBodyPoint = mPosition + mHuman->mCollisionOffset;
    mLevel = mHuman->mLevel;
    mRoom = mHuman->mRoom;
    mHistoryTime = -1.0f;
    // Previous and current values start out equal, and the history is filled with the present
    // position, so the first comparison sees no jump from an old or default place.
    mPrevBodyPoint = mBodyPoint;
    mPrevLevel = mLevel;
    for (KvVector3& entry : mPositionHistory) {
        entry = mPosition;
    }
    mLargeOutdoorLevel = 0;
    if (mLevel && mLevel->mRoom) {
        const float width = mLevel->mFloorBox.mMax.x - mLevel->mFloorBox.mMin.x;
        // Squaring makes the sign of the width irrelevant. Only the x extent counts: 101 units
        // give 10201 and pass, exactly 100 give 10000 and do not.
        mLargeOutdoorLevel = width * width > 10000.0f && mLevel->mRoom->IsOutdoor() ? 1 : 0;
    }
    mFacing = mHuman->mState.mHeadingVector;
    mMoveDir = KvVector3(mFacing.x, mFacing.y, 0.0f);
    const float length2 = mMoveDir.x * mMoveDir.x + mMoveDir.y * mMoveDir.y;
    // Scales the flattened heading to length 1: (0.3, 0.4) has a squared length of 0.25, is
    // doubled and becomes (0.6, 0.8). A heading that points almost straight up or down has no
    // usable length and would divide by nearly zero, so +x is taken instead.
    mMoveDir = length2 > 0.0001f ? mMoveDir * (1.0f / std::sqrt(length2)) : KvVector3(1.0f, 0.0f, 0.0f);
    // The negative delay puts the stance time just before now, so a stance taken over from the
    // character counts as already begun.
    SetStance(mHuman->GetMotion().mPosture, -0.01f);
    StartSpecialIdle();
    // Drawn at every binding, so a temperament read by Load is replaced here.
    mTemperament = GetGlobalRandom().RangeFloat(0.0f, 1.0f);
}

// ---- the record ----

void AISoldier::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteI32(mHumanObjectId);
    out.WriteI32(mTeamIndex);
    out.WriteU8(mWasActive);
    out.WriteF32(mStuckTime);
    out.WriteU32(mFormationSlot);
    out.WriteU8(mObstacleActive);
    WriteVector3(out, mObstaclePoint);
    out.WriteF32(mObstacleRadius);
    WriteVector3(out, mDesiredDir);
    out.WriteF32(mTurnRate);
    out.WriteF32(mLookHold);
    out.WriteF32(mLookUntil);
    out.WriteF32(mLookMaxYaw);
    WriteVector3(out, mLookBase);
    out.WriteU8(mLooking);
    out.WriteU8(mLookOnce);
    out.WriteU8(mHoldLook);
    WriteVector3(out, mBehaviorPoint);
    out.WriteU8(mBehaviorFlag);
    out.WriteU8(mHoldingSpot);
    WriteVector3(out, mSpotPoint);
    out.WriteU8(mSpotFlag);
    // A pointer has no meaning in a record, so only its presence is written; Load finds the level
    // again from mSpotPoint.
    out.WriteU8(mSpotLevel ? 1 : 0);
    WriteVector3(out, mGoal);
    out.WriteI32(mNearMissCount);
    out.WriteF32(mNearMissTime);
    // Load reads these seven flags in the same order; swapping two here would silently exchange
    // their meanings.
    for (uint8_t flag : {mSurrendered, mAlertLocked, mStanceLocked, mGaitLocked, mItemLocked, mSuspended,
                         mGrenadesAllowed}) {
        out.WriteU8(flag);
    }
    out.WriteU8(mWantZoom);
    out.WriteU8(mAvoiding);
    out.WriteF32(mFidgetDelay);
    out.WriteU8(mSpecialIdle);
    out.WriteI32(mSpecialIdleMotion);
    out.WriteF32(mGlanceTime);
    out.WriteF32(mThreatTime);
    out.WriteI32(mThreatId);
    WriteVector3(out, mThreatPoint);
    out.WriteI32(mSuppressionLevel);
    out.WriteF32(mSuppression);
    out.WriteF32(mTemperament);
    out.WriteI32(mPassPriority);
    out.WriteI32(mAssignedPositionId);
    WriteVector3(out, mMoveDir);
    out.WriteI32(mTrailCount);
    for (int32_t i = 0; i < mTrailCount; ++i) {
        WriteVector3(out, mTrailPoints[i]);
    }
    WriteVector3(out, mPrevBodyPoint);
    mPerception->Save(out);
    mWeaponControl->Save(out);
}

void AISoldier::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    mHumanObjectId = in.ReadI32();
    mTeamIndex = in.ReadI32();
    mWasActive = in.ReadU8();
    mStuckTime = in.ReadF32();
    mFormationSlot = in.ReadU32();
    // The slot indexes the fire team's six-entry tables.
    if (in.Ok() && mFormationSlot >= kFormationSlots) {
        in.ReportDamage("AISoldier formation slot");
        mFormationSlot = 0;
    }
    mObstacleActive = in.ReadU8();
    ReadVector3(in, mObstaclePoint);
    mObstacleRadius = in.ReadF32();
    ReadVector3(in, mDesiredDir);
    mTurnRate = in.ReadF32();
    mLookHold = in.ReadF32();
    mLookUntil = in.ReadF32();
    mLookMaxYaw = in.ReadF32();
    ReadVector3(in, mLookBase);
    mLooking = in.ReadU8();
    mLookOnce = in.ReadU8();
    mHoldLook = in.ReadU8();
    ReadVector3(in, mBehaviorPoint);
    mBehaviorFlag = in.ReadU8();
    mHoldingSpot = in.ReadU8();
    ReadVector3(in, mSpotPoint);
    mSpotFlag = in.ReadU8();
    const uint8_t spotLevel = in.ReadU8();
    mSpotLevel = nullptr;
    mSpotPathPoint = nullptr;
    if (spotLevel == 1) {
        mSpotLevel = AISoldierLevelAbove(mSpotPoint);
    }
    // Path points carry no claim yet, so a held spot keeps only its point and level.
    if (!mSpotLevel) {
        // Holding a spot requires its level, so the hold is dropped when none was saved or none is
        // found at the point.
        mHoldingSpot = 0;
    }
    ReadVector3(in, mGoal);
    mNearMissCount = in.ReadI32();
    mNearMissTime = in.ReadF32();
    for (uint8_t* flag : {&mSurrendered, &mAlertLocked, &mStanceLocked, &mGaitLocked, &mItemLocked,
                          &mSuspended, &mGrenadesAllowed}) {
        *flag = in.ReadU8();
    }
    mWantZoom = in.ReadU8();
    mAvoiding = in.ReadU8();
    mFidgetDelay = in.ReadF32();
    mSpecialIdle = in.ReadU8();
    mSpecialIdleMotion = in.ReadI32();
    mGlanceTime = in.ReadF32();
    mThreatTime = in.ReadF32();
    mThreatId = in.ReadI32();
    ReadVector3(in, mThreatPoint);
    mSuppressionLevel = in.ReadI32();
    mSuppression = in.ReadF32();
    mTemperament = in.ReadF32();
    mPassPriority = in.ReadI32();
    mAssignedPositionId = in.ReadI32();
    ReadVector3(in, mMoveDir);
    // The trail holds seven points at most; a larger count is a damaged record, not a reason
    // to write past the arrays.
    const int32_t trail = in.ReadI32();
    // Cleared before the count is judged, so a damaged count leaves an empty trail rather than the
    // old one.
    ClearTrail();
    if (in.Ok() && (trail < 0 || trail > kTrailSize)) {
        in.ReportDamage("AISoldier trail");
    } else if (in.CheckCount(static_cast<uint32_t>(trail), 12, kTrailSize)) {
        for (int32_t i = 0; i < trail && in.Ok(); ++i) {
            KvVector3 point;
            ReadVector3(in, point);
            KvSimLevel* level = AISoldierLevelAbove(point);
            // Each point is read before it is judged, which keeps the reader in step. Points
            // without a level are skipped and the rest close up: five saved points of which the
            // third has no level give a trail of four.
            if (in.Ok() && level) {
                mTrailPoints[mTrailCount] = point;
                mTrailLevels[mTrailCount] = level;
                ++mTrailCount;
            }
        }
    }
    ReadVector3(in, mPrevBodyPoint);
    mPrevLevel = AISoldierLevelAbove(mPrevBodyPoint);
    mPerception->Load(in);
    mWeaponControl->Load(in);
    // Forces a fresh binding; until AttachToHuman runs, GetBodyPoint takes its fallback path.
    mHuman = nullptr;
}

// ---- queries of the fire team and the platoon ----

KvVector3 AISoldier::GetBodyPoint() const {
    // The cached point includes the collision offset, whereas the fallback is the human's bare
    // position, so the two can differ for the same pose.
    if (mHuman) {
        return mBodyPoint;
    }
    IOruSimController* human = GetHuman();
    return human ? human->GetPosition() : KvVector3();
}
