/*
 * Keeps one soldier watching a cone of directions until an optional end time. The first update
 * only fixes the direction from mPoint; later ones man a gun, run suppressive fire as a child
 * behaviour, turn to threats, set the stance or peek, and work the sights. While a child runs, the
 * steps after it are skipped. mEndTime, mSightsTime and mNextGunCheck are moments of game time,
 * whereas the stance and suppress timers are counted by frame time and move only when their own
 * method runs.
 */
#include "ai/behaviors/cover_area_behavior.h"

#include <cmath>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr float kCoverLookHold = 3.0f;
// A cosine: for unit vectors, 0.999 is about 2.6 degrees off the cone's axis.
constexpr float kCoverOnLook = 0.999f;
// Seconds since a threat was recorded. Watching goes back two minutes, while suppressive fire asks
// for a record from the last ten seconds.
constexpr float kCoverThreatMemory = 120.0f;
constexpr float kCoverSuppressMemory = 10.0f;
// The square of 2 m, compared with a squared distance.
constexpr float kCoverNearThreatSquared = 4.0f;
constexpr float kCoverLastSeconds = 4.0f;
constexpr float kCoverLongWatch = 10.0f;
constexpr float kCoverAtOnce = -0.01f;
// The widest turn a manned gun follows before its soldier lets go of it.
constexpr float kCoverGunAngle = kHalfPi;
// Compared with the type number of the team's top behaviour, so it has to match the one that
// TeamSuppressBehavior reports.
constexpr int32_t kCoverTypeTeamSuppress = 50;
constexpr int32_t kCoverDefinitelySuppressed = 3;

// Without a clock the time stands at 0, and CoverFrameTime gives 0 too, so the counted timers
// stand still.
float CoverNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float CoverFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

float CoverRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// The angle between two vectors in radians, from 0 to pi. A vector without length gives 0, which
// callers read as no turn needed.
float CoverAngle(const KvVector3& a, const KvVector3& b) {
    const float la = a.Length();
    const float lb = b.Length();
    if (!(la > 0.0f) || !(lb > 0.0f)) {
        return 0.0f;
    }
    float c = KvVector3::Dot(a, b) / (la * lb);
    // Rounding can carry the quotient just past 1 or -1, where acos would return NaN.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

bool CoverPerceives(const AISoldier* soldier, uint32_t objectId) {
    const AIPerception* perception = soldier->mPerception.get();
    for (int32_t i = 0; perception && i < perception->GetContactCount(); ++i) {
        const IOruSimController* c = perception->GetContactObject(i);
        if (c && static_cast<uint32_t>(c->GetControllerId()) == objectId) {
            return true;
        }
    }
    return false;
}

// Looks the gun up by id on each call instead of keeping a pointer, so one that has been removed
// or disabled since comes back as null.
SimGun* CoverFindGun(int32_t id) {
    IOruSimController* c = AIFindController(id);
    if (!c || !c->IsGun() || c->IsRemoved()) {
        return nullptr;
    }
    auto* gun = dynamic_cast<SimGun*>(c->GetOruSimController());
    return gun && !gun->IsDisabled() ? gun : nullptr;
}

} // namespace

CoverAreaBehavior* CoverAreaBehavior::Create() {
    return gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
}

// A pooled record is used again as the same object, so each setting has to return to its default
// here; a new field needs a line too, or the next soldier inherits the old value.
void CoverAreaBehavior::Reset() {
    AIPooledBehaviorOf::Reset();
    mStarted = 0;
    mPoint = KvVector3();
    mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    mConeAngle = 0.0f;
    mStanceUpTime = 0.0f;
    mStanceDownTime = 0.0f;
    mEndTime = kNoEnd;
    mAdjustStance = true;
    mSuppressTimer = 0.0f;
    mGunId = -1;
    mSightsTime = FLT_MAX;
    mHoldDirection = false;
    mNextGunCheck = -1.0f;
    mForward = false;
}

// The order is the stream format and Read follows it step by step. After the base come 54 bytes: 4
// + 12 + 12 + 20 + 1 + 4 + 1.
void CoverAreaBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mStarted);
    WriteVector3(out, mPoint);
    WriteVector3(out, mCoverDir);
    for (float value : {mConeAngle, mStanceUpTime, mStanceDownTime, mEndTime, mSuppressTimer}) {
        out.WriteF32(value);
    }
    out.WriteU8(mAdjustStance ? 1 : 0);
    out.WriteF32(mSightsTime);
    out.WriteU8(mHoldDirection ? 1 : 0);
}

void CoverAreaBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadI32();
    ReadVector3(in, mPoint);
    ReadVector3(in, mCoverDir);
    for (float* value : {&mConeAngle, &mStanceUpTime, &mStanceDownTime, &mEndTime, &mSuppressTimer}) {
        *value = in.ReadF32();
    }
    mAdjustStance = in.ReadU8() != 0;
    mSightsTime = in.ReadF32();
    mHoldDirection = in.ReadU8() != 0;
    // Neither value is in the stream, so both are put back in case the record held a gun before
    // loading.
    mGunId = -1;
    mNextGunCheck = -1.0f;
    EndRead(in);
}

// Takes effect only after the first update, which works out mCoverDir anew from mPoint and would
// overwrite a direction set earlier.
void CoverAreaBehavior::SetCoverDirection(AISoldier* soldier, const KvVector3& direction) {
    mCoverDir = direction;
    soldier->LookInDirection(direction, mConeAngle, kCoverLookHold);
}

void CoverAreaBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    const float now = CoverNow();
    // Checked before the early returns below, so the watch can run out even while the soldier is
    // seated or in the middle of a motion.
    if (mEndTime > kNoEnd && now > mEndTime) {
        *done = 1;
        return;
    }
    SimHuman* human = soldier->mHuman;
    if (soldier->mSuspended || !human ||
        human->GetMotion().mPosture == static_cast<int32_t>(SimHuman::kPostureSeated) ||
        human->mLoopMotion != 0 || human->mOneShotMotion != 0) {
        return;
    }
    // Comes before the question whether he is on a gun, since a manned gun changes both the weapon
    // mode and the suppress test below.
    ManGun(soldier);
    const bool operating = human->IsManningGun();
    if (!operating) {
        soldier->mWeaponControl->mMode = AIWeaponChoice::kHeavyFirearm;
    }
    if (mStarted == 0) {
        mStarted = 1;
        // Height is left out, so the watch direction is level even if the point is above or below
        // him.
        KvVector3 d(mPoint.x - soldier->mPosition.x, mPoint.y - soldier->mPosition.y, 0.0f);
        const float length2 = d.x * d.x + d.y * d.y;
        // Within 1 cm of the point there is no usable direction, so his level facing is taken, or
        // +x if that has no length either.
        if (length2 < 0.0001f) {
            d = KvVector3(soldier->mFacing.x, soldier->mFacing.y, 0.0f);
            const float facing2 = d.x * d.x + d.y * d.y;
            d = facing2 > 0.0f ? d * (1.0f / std::sqrt(facing2)) : KvVector3(1.0f, 0.0f, 0.0f);
        } else {
            d = d * (1.0f / std::sqrt(length2));
        }
        mCoverDir = d;
        // Only a watch without an end, or with more than 10 s left, uses the sights. For one of 8
        // s mSightsTime stays at FLT_MAX and the test at the bottom never passes.
        if (mEndTime < 0.0f || mEndTime - now > kCoverLongWatch) {
            mSightsTime = now + CoverRandom(3.0f, 5.0f);
        }
        soldier->LookInDirection(mCoverDir, mConeAngle, kCoverLookHold);
        mStanceUpTime = 0.0f;
        mStanceDownTime = 0.0f;
        return;
    }
    AIFireTeam* team = soldier->mFireTeam;
    const AIBehavior* teamTop = team ? team->GetBehaviors()->GetTypedAt(0) : nullptr;
    if ((team && team->mCombatROE == kCombatROESuppress) || operating ||
        (teamTop && teamTop->GetType() == kCoverTypeTeamSuppress)) {
        MaybeSuppress(soldier);
        // A child pushed just now already runs in this frame. It has the soldier to itself, so
        // aiming, stance and sights wait until it is gone.
        if (!mChildren->IsEmpty()) {
            mChildren->UpdateSoldier(soldier);
            return;
        }
    } else {
        // Once none of the reasons to suppress holds, fire that is still going on is dropped at
        // once.
        mChildren->Clear();
    }
    if (!soldier->mLooking) {
        soldier->LookInDirection(mCoverDir, mConeAngle, kCoverLookHold);
    }
    const ThreatRecord* inCone =
        team ? team->FindThreatInCone(soldier->mPosition, mCoverDir, mConeAngle, now - kCoverThreatMemory)
             : nullptr;
    if (inCone) {
        // He is turned and aimed again only when his look has strayed from the axis, not on each
        // frame that a threat is in the cone.
        if (KvVector3::Dot(human->mState.mLookDirection, mCoverDir) <= kCoverOnLook) {
            soldier->LookInDirection(mCoverDir, mConeAngle, kCoverLookHold);
            soldier->AimAt(inCone->mPosition, 0);
        }
    } else if (!mHoldDirection && team) {
        WatchTeamThreat(soldier, now);
    }
    if (mAdjustStance) {
        // AdjustStance and PeekFromCover share the two stance timers with different meanings, so
        // only one of them may run for a given record.
        AdjustStance(soldier);
    } else if ((!team || !team->mAutonomous) && soldier->mHoldingSpot && soldier->GetHeldCover() &&
               soldier->GetHeldCover()->mDirectional > 0) {
        PeekFromCover(soldier);
    }
    if (now > mSightsTime) {
        if (soldier->mWantZoom) {
            soldier->ClearWantZoom();
            mSightsTime = now + CoverRandom(5.0f, 7.0f);
        } else {
            soldier->SetWantZoom();
            mSightsTime = now + CoverRandom(3.0f, 5.0f);
        }
    }
}

// Turns the soldier to the nearest threat his team knows of, inside the cone or not, if the team
// is autonomous. mCoverDir stays as it is, so once this look is over he goes back to the watched
// direction.
void CoverAreaBehavior::WatchTeamThreat(AISoldier* soldier, float now) {
    AIFireTeam* team = soldier->mFireTeam;
    const ThreatRecord* nearest = team->FindNearestThreat(soldier->mPosition, true);
    if (!nearest || !team->mAutonomous) {
        return;
    }
    const KvVector3 d = nearest->mPosition - soldier->mPosition;
    const float length2 = KvVector3::Dot(d, d);
    // Leaves out threats within 2 m, which also keeps the division below away from zero.
    if (!(length2 > kCoverNearThreatSquared)) {
        return;
    }
    const KvVector3 u = d * (1.0f / std::sqrt(length2));
    SimHuman* human = soldier->mHuman;
    if (CoverAngle(human->mState.mLookDirection, u) > mConeAngle) {
        soldier->LookInDirection(u, mConeAngle, kCoverLookHold);
        if (human->IsManningGun() && CoverAngle(human->GetFacingDirection(), u) > kCoverGunAngle) {
            soldier->ReleaseOperatedObject();
        }
    }
    KvVector3 aim = nearest->mPosition;
    // A threat he does not perceive himself may be behind a wall, so he aims at the centre of the
    // portal found for him, if there is one.
    if (!CoverPerceives(soldier, nearest->mObjectId)) {
        if (const KvSimPortal* portal = FindThreatPortal(soldier)) {
            aim = portal->mCentre;
        }
    }
    soldier->AimAt(aim, 1);
    // Puts off ManGun for 10 to 20 s, so he is not drawn to a gun while he watches this threat.
    mNextGunCheck = now + CoverRandom(10.0f, 20.0f);
}

void CoverAreaBehavior::MaybeSuppress(AISoldier* soldier) {
    if (!mChildren->IsEmpty() || !soldier->mLevel || !soldier->mLevel->mRoom ||
        !soldier->mLevel->mRoom->IsOutdoor()) {
        return;
    }
    // The countdown is not reached while a child exists. With a draw of 4 s and fire lasting 7 s
    // the timer stands at 11, and all of that runs after the child is gone.
    if (mSuppressTimer > 0.0f) {
        mSuppressTimer -= CoverFrameTime();
        return;
    }
    // Drawn before the tests below, so a failed try also waits 3 to 5 s and the threats are not
    // searched on each frame.
    mSuppressTimer = CoverRandom(3.0f, 5.0f);
    const float now = CoverNow();
    if (mEndTime > kNoEnd && mEndTime - now < kCoverLastSeconds) {
        return;
    }
    AIFireTeam* team = soldier->mFireTeam;
    const ThreatRecord* threat =
        team ? team->FindThreatInCone(soldier->mPosition, mCoverDir, mConeAngle, now - kCoverSuppressMemory)
             : nullptr;
    if (!threat || !AICanThrowToward(soldier, threat->mPosition, kPi / 6.0f)) {
        return;
    }
    auto* suppress = new SuppressBehavior();
    const float lasting = CoverRandom(5.0f, 10.0f);
    suppress->mPoint = threat->mPosition;
    suppress->mUsePoint = 1;
    suppress->mEndTime = now + lasting;
    mChildren->PushFront(suppress);
    mSuppressTimer += lasting;
}

void CoverAreaBehavior::AdjustStance(AISoldier* soldier) {
    AIFireTeam* team = soldier->mFireTeam;
    // Without an autonomous team he is brought to at least a crouch (1); a higher stance value is
    // left alone.
    if (!team || !team->mAutonomous) {
        if (soldier->mStance < 1) {
            soldier->SetStance(1, kCoverAtOnce);
        }
        return;
    }
    if (team->mCombatROE == kCombatROERecon) {
        soldier->SetStance(1, kCoverAtOnce);
        return;
    }
    const int32_t level = soldier->mSuppressionLevel;
    int32_t wanted = level > 0 ? 1 : 0;
    const float s = soldier->mSuppression;
    const float dt = CoverFrameTime();
    const int32_t current = soldier->mStance;
    if (current < wanted) {
        mStanceDownTime += dt;
        mStanceUpTime = 0.0f;
        // The wait is 4 to 6 s at suppression 1 and 9 to 11 s at 0. The random part is drawn again
        // on each frame, so the crouch can come at any step within that span.
        const float lasting = CoverRandom(1.0f, 3.0f) + (1.0f - s) * 5.0f + 3.0f;
        if (mStanceDownTime < lasting && level != kCoverDefinitelySuppressed) {
            wanted = current;
        }
    } else {
        mStanceUpTime += dt;
        mStanceDownTime = 0.0f;
        // The reverse of the wait above: 4 to 6 s at suppression 0, 9 to 11 s at 1. It lets a man
        // who is still somewhat suppressed rise again. At level 0 wanted is already 0 and can drop
        // to -1 here, hence the clamp below.
        const float lasting = CoverRandom(1.0f, 3.0f) + 5.0f * s + 3.0f;
        if (current > 0 && mStanceUpTime > lasting && level != kCoverDefinitelySuppressed) {
            wanted -= 1;
        }
    }
    soldier->SetStance(wanted < 0 ? 0 : (wanted > 1 ? 1 : wanted), kCoverAtOnce);
}

// Uses the stance timers as countdowns: mStanceDownTime is what is left of the present peek,
// mStanceUpTime the pause before the next.
void CoverAreaBehavior::PeekFromCover(AISoldier* soldier) {
    SimHuman* human = soldier->mHuman;
    const KvCoverPoint* cover = soldier->GetHeldCover();
    const AIPerception* perception = soldier->mPerception.get();
    if (!human || !cover || human->IsChangingPosture() || !perception || perception->GetContactCount() < 1) {
        return;
    }
    IOruSimController* seen = perception->GetContactObject(0);
    if (!seen) {
        return;
    }
    const float dt = CoverFrameTime();
    if (soldier->IsPeeking()) {
        mStanceDownTime -= dt;
        // The peek is kept up by a call on each frame; when its time is over the call is left out
        // and a pause of 2 to 4 s is drawn.
        if (mStanceDownTime < 0.0f) {
            mStanceUpTime = CoverRandom(2.0f, 4.0f);
        } else {
            soldier->KeepPeeking();
        }
        return;
    }
    mStanceUpTime -= dt;
    if (mStanceUpTime > 0.0f) {
        return;
    }
    mStanceDownTime = CoverRandom(3.0f, 5.0f);
    if (human->mLoopMotion != 0 || human->mOneShotMotion != 0) {
        return;
    }
    const KvVector3 threat = seen->GetPosition();
    const KvVector3 toCover(cover->mPosition.x - soldier->mPosition.x,
                            cover->mPosition.y - soldier->mPosition.y, 0.0f);
    const KvVector3 toThreat(threat.x - soldier->mPosition.x, threat.y - soldier->mPosition.y, 0.0f);
    // A negative product means that the threat is more than 90 degrees away from the cover, where
    // leaning out would not face it.
    if (KvVector3::Dot(toCover, toThreat) < 0.0f) {
        return;
    }
    // With the cover at (1, 0) and the threat at (5, -2) from him, z is -2 and he leans right; a
    // threat straight behind the cover gives 0 and also goes right.
    if (KvVector3::Cross(toCover, toThreat).z <= 0.0f) {
        soldier->PeekRight();
    } else {
        soldier->PeekLeft();
    }
}

void CoverAreaBehavior::ManGun(AISoldier* soldier) {
    const float now = CoverNow();
    if (mGunId < 0 || now < mNextGunCheck) {
        return;
    }
    SimHuman* human = soldier->mHuman;
    if (mChildren->IsEmpty() && !human->IsManningGun()) {
        SimGun* gun = CoverFindGun(mGunId);
        if (!gun) {
            mGunId = -1;
            return;
        }
        KvVector3 looking;
        if (!soldier->GetLookOverride(looking)) {
            if (gun->CanBeMannedBy(human)) {
                // Returns without setting mNextGunCheck, so he tries again on the next frame until
                // he is on the gun.
                soldier->PressPerformAction();
                return;
            }
            if (gun->IsInManningRange(human)) {
                soldier->AimAt(gun->GetPosition(), 0);
                return;
            }
            // Out of range the gun is forgotten for good; he does not walk to it.
            mGunId = -1;
            return;
        }
    }
    // Reached when he is already on a gun, busy with a child or has a look override: the gun is
    // kept and asked about later.
    mNextGunCheck = now + CoverRandom(10.0f, 20.0f);
}
