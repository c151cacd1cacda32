// The soldier's reflexes under any behaviour: suppression, alert, panic, engaging on sight, the
// threat it remembers and the team-mate in its line of fire; and the reports its character, its
// senses and its fire team make to it.
#include <cmath>

#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "simulation/oru_sim_controller.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr int32_t kAICombatTypeLocation = 1;
constexpr int32_t kAICombatTypeMoveInFormation = 3;
constexpr int32_t kAICombatTypeStuck = 7;
constexpr int32_t kAICombatTypeEngageThreat = 8;
constexpr int32_t kAICombatTypeRunForCover = 10;
constexpr int32_t kAICombatTypeHumanDestroyTarget = 12;
constexpr int32_t kAICombatTypeCoverArea = 19;
constexpr int32_t kAICombatTypeProbe = 20;
constexpr int32_t kAICombatTypeFragRoom = 22;
constexpr int32_t kAICombatTypeFlashbangRoom = 23;
constexpr int32_t kAICombatTypeFragLocation = 24;
constexpr int32_t kAICombatTypeFlee = 25;
constexpr int32_t kAICombatTypeRide = 28;
constexpr int32_t kAICombatTypeScatter = 35;
constexpr int32_t kAICombatNotAblePriority = 6;
constexpr int32_t kAICombatPanicking = 4;
constexpr int32_t kAICombatInCombat = 3;
constexpr float kAICombatRecentMisses = 15.0f;
constexpr float kAICombatSuppressionDecay = 1.0f / 60.0f;
// This and the limits named Squared below are squares, compared with dot products so that no root
// is taken: 75 for assault, 3 for recon, 2 for the cover goal, 10 and 0.1 for the line of fire.
constexpr float kAICombatAssaultRangeSquared = 5625.0f;
constexpr float kAICombatReconRangeSquared = 9.0f;
constexpr float kAICombatGoalSquared = 4.0f;
constexpr float kAICombatLineRangeSquared = 100.0f;
constexpr float kAICombatLineNearSquared = 0.01f;
constexpr float kAICombatLineHalfWidth = 2.0f;
constexpr float kAICombatLineAngle = 3.14159265358979f / 4.0f;

int32_t AICombatTopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack->GetTypedAt(0);
    return top ? top->GetType() : AISoldier::kNoBehavior;
}

int32_t AICombatAlertOf(IOruSimController* c) {
    const OruSimController* object = c ? c->GetOruSimController() : nullptr;
    return object ? object->mAlertLevel : 0;
}

bool AICombatIsActive(IOruSimController* c) {
    const auto* object = dynamic_cast<const KvGameObject*>(c);
    return object && object->IsActive();
}

} // namespace

// ---- tests ----

bool AISoldier::IsFleeing() const {
    return GetTopBehaviorType() == kAICombatTypeFlee;
}

// Gate for CheckPanic and EngageOnSight: flight, death, panic or a top behaviour of priority 6
// each rule him out, while an empty stack does not.
bool AISoldier::IsAble() const {
    if (mFlightState == 2) {
        return false;
    }
    // A member without a human stays out of every duty, as the team's counts expect.
    IOruSimController* human = GetHuman();
    if (!human || human->IsDead() || AICombatAlertOf(human) == kAICombatPanicking) {
        return false;
    }
    AIBehavior* top = mBehaviors->GetTypedAt(0);
    return !top || top->GetPriority() != kAICombatNotAblePriority;
}

bool AISoldier::HasExclusiveBehavior() const {
    const int32_t top = GetTopBehaviorType();
    return top >= kAICombatTypeFlee && top <= kAICombatTypeRide;
}

// ---- alert ----

void AISoldier::SetAlertLevel(int32_t level) {
    IOruSimController* human = GetHuman();
    OruSimController* object = human ? human->GetOruSimController() : nullptr;
    if (mAlertLocked || !object) {
        return;
    }
    object->mAlertLevel = level;
    if (level < 2) {
        return;
    }
    // These two have taken the new level already; only the change of stance and the end of the
    // idle are withheld from them.
    if (IsUnrestrainedHostage() || GetTopBehaviorType() == kAICombatTypeRide) {
        return;
    }
    SimHuman* character = GetSimHuman();
    if (character && character->GetMotion().mPosture == SimHuman::kPostureSeated) {
        SetStance(0, -0.01f);
    }
    // Level 2 gets him out of his seat but leaves a special idle playing; 3 and above end it.
    if (level >= kAICombatInCombat) {
        StopSpecialIdle();
    }
}

// Clearing the creation code as well matters, since StartSpecialIdle takes its mode from there and
// starts nothing at 0. The flag falls even when there is no human to stop.
void AISoldier::StopSpecialIdle() {
    if (!mSpecialIdle) {
        return;
    }
    mSpecialIdle = 0;
    SimHuman* human = GetSimHuman();
    if (!human) {
        return;
    }
    if (human->mLoopMotion != 0) {
        human->SetLoopingMotion(0);
    }
    if (human->mOneShotMotion != 0) {
        human->SetOneShotMotion(0);
    }
    human->mCreationCode = 0;
}

// ---- suppression ----

float AISoldier::StressFactor() const {
    // Only level 3 gives the factor 1. Panic at 4 and a missing human, read as level 0, both give
    // 3.
    return AICombatAlertOf(GetHuman()) != kAICombatInCombat ? 3.0f : 1.0f;
}

// Adds 0.05 in combat and 0.15 otherwise. The count and the time go together: AddStress uses the
// count only while the last miss is recent.
void AISoldier::OnNearMiss() {
    mSuppression += 0.05f * StressFactor();
    ++mNearMissCount;
    mNearMissTime = Now();
}

void AISoldier::OnGunfireHeard() {
    mSuppression += StressFactor() / 360.0f;
}

// Recent near misses harden him against this stress. In combat with n = 1, no recent miss gives
// 0.35 x 10 = 3.5, three give 0.35 x 4.6 = 1.61, and five or more leave 0.35; outside combat each
// is doubled.
void AISoldier::AddStress(int32_t n) {
    float s = 0.35f * static_cast<float>(n);
    if (AICombatAlertOf(GetHuman()) != kAICombatInCombat) {
        s *= 2.0f;
    }
    const int32_t k = Now() - mNearMissTime <= kAICombatRecentMisses ? mNearMissCount : 0;
    if (k < 5) {
        s *= static_cast<float>(5 - k) * 9.0f / 5.0f + 1.0f;
    }
    mSuppression += s;
}

void AISoldier::ReduceSuppression() {
    mSuppression -= 0.25f;
}

void AISoldier::SuppressFully() {
    IOruSimController* human = GetHuman();
    if (!human || !human->QueryHumanFlag()) {
        mSuppression += 1.0f;
    }
}

// Turns the running sum, to which the event methods add without a limit, into a level. The clamp
// comes after the decay, so however much one frame piled up, the fading goes on from 1 at most.
void AISoldier::UpdateSuppression() {
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mSuppression -= GetGlobalRandom().RangeFloat(0.75f, 1.25f) * kAICombatSuppressionDecay * dt;
    mSuppression = std::fmax(0.0f, std::fmin(1.0f, mSuppression));
    if (mSuppression < 0.01f) {
        mSuppressionLevel = 0;
    } else if (mSuppression < 0.2f) {
        mSuppressionLevel = 1;
    } else if (mSuppression < 0.65f || !mFireTeam ||
               mFireTeam->mMovementROE == kMovementROEAdvanceAtAllCosts) {
        // Level 3 needs at least 0.65, a fire team and any movement rule but advance at all costs;
        // at 0.66 without a team he stays at 2 and so cannot panic.
        mSuppressionLevel = 2;
    } else {
        mSuppressionLevel = 3;
    }
}

// ---- panic and engagement ----

void AISoldier::CheckPanic() {
    if (!mFireTeam || !IsAble()) {
        return;
    }
    IOruSimController* human = GetHuman();
    const MPCompanyRecord* side = gOruRulesMgr ? gOruRulesMgr->GetCompany(human->GetCompanyIndex()) : nullptr;
    if (side && side->mFlag) {
        return;
    }
    if (mTemperament > 0.1f || mSuppressionLevel != 3) {
        return;
    }
    // The team must be down to one active member or none, have at least one inactive, and face two
    // contacts or more for each one active. With 1 of 2 active, two contacts pass and one does
    // not.
    const int32_t active = mFireTeam->CountActiveMembers();
    const int32_t perceived = mPerception->GetContactCount();
    if (active >= 2 || mFireTeam->GetMemberCount() - active <= 0 || 2 * active > perceived) {
        return;
    }
    // The side's living soldiers as its company AI last counted them.
    const AICompany* company = gOruAIMgr ? gOruAIMgr->GetCompanyAI(human->GetCompanyIndex()) : nullptr;
    // With no company AI the count is 0, which lets the side-wide test below pass.
    const int32_t living = company ? company->CountLivingSoldiers() : 0;
    if (2 * living > perceived || mFlightState == 2) {
        return;
    }
    mFlightState = 2;
    // The stack is emptied first so that nothing lies beneath the flight to resume; an exclusive
    // behaviour on top is left to run instead.
    if (!HasExclusiveBehavior()) {
        mBehaviors->Clear();
        mBehaviors->PushFront(new FleeBehavior());
    }
    SetAlertLevel(kAICombatPanicking);
}

void AISoldier::EngageOnSight() {
    if (mSurrendered || mSuspended || !mFireTeam || mPerception->GetContactCount() == 0 || !IsAble()) {
        return;
    }
    IOruSimController* target = nullptr;
    // Searches from the last contact to the first and stops at the first one that IsTarget
    // accepts. The index is lowered in the condition, so the body sees count - 1 down to 0.
    for (int32_t i = mPerception->GetContactCount(); i-- > 0 && !target;) {
        IOruSimController* contact = mPerception->GetContactObject(i);
        if (contact && mPerception->IsTarget(contact)) {
            target = contact;
        }
    }
    if (!target || !target->IsHuman()) {
        return;
    }
    if (AICombatTopType(mFireTeam->GetBehaviors()) == kAICombatTypeScatter) {
        return;
    }
    const int32_t top = GetTopBehaviorType();
    switch (top) {
    case kAICombatTypeEngageThreat:
    case kAICombatTypeHumanDestroyTarget:
    case kAICombatTypeStuck:
    case kAICombatTypeFragRoom:
    case kAICombatTypeFlashbangRoom:
    case kAICombatTypeFragLocation:
    case kAICombatTypeRide:
        return;
    default:
        break;
    }
    const KvVector3 toTarget = target->GetPosition() - mBodyPoint;
    const float d2 = KvVector3::Dot(toTarget, toTarget);
    const bool allOut = mFireTeam->mMovementROE == kMovementROEAdvanceAtAllCosts;
    if (top == kAICombatTypeRunForCover) {
        // An autonomous team's soldier breaks off his run only with at least 2 still to go and the
        // target no farther than the goal: goal 5 and target 4 away (25 and 16) lets him engage,
        // target 6 away (36) does not.
        const KvVector3 toGoal = mGoal - mBodyPoint;
        const float goal2 = KvVector3::Dot(toGoal, toGoal);
        if (allOut || (mFireTeam->mAutonomous && !(goal2 >= kAICombatGoalSquared && d2 <= goal2))) {
            return;
        }
    }
    if (!mFireTeam->mAutonomous && allOut &&
        (top == kAICombatTypeLocation || top == kAICombatTypeMoveInFormation)) {
        return;
    }
    if (!HasPrimaryGun()) {
        return;
    }
    // Below team alert 2, the combat rule can hold him back by distance. A leader without a human
    // also counts as played, as AICombatIsActive answers false for null.
    if (!mFireTeam->mAutonomous && mFireTeam->mAlertLevel < 2) {
        const bool playedLeader = mFireTeam->mLeader && !AICombatIsActive(mFireTeam->mLeader->GetHuman());
        if (mFireTeam->mCombatROE == kCombatROEAssault && playedLeader && d2 > kAICombatAssaultRangeSquared) {
            return;
        }
        if (mFireTeam->mCombatROE == kCombatROERecon && d2 > kAICombatReconRangeSquared &&
            mFireTeam->mAutoHoldArmed) {
            return;
        }
    }
    if (mFireTeam->mAutonomous && gOruAIMgr) {
        ISimHuman* enemy = target->GetHuman();
        AIFireTeam* theirs = enemy ? gOruAIMgr->GetFireTeamAI(target->GetCompanyIndex(),
                                                              enemy->GetPlatoonIndex(), enemy->GetTeamIndex())
                                   : nullptr;
        if (theirs) {
            theirs->SetAlertLevel(3, false);
        }
    }
    // Probe's own end test joins with that behaviour; until then it never agrees to end.
    (void)kAICombatTypeProbe;
    mBehaviors->PushFront(EngageThreatBehavior::Create(target->GetControllerId()));
}

void AISoldier::RecordThreat(int32_t objectId, const KvVector3& point) {
    mThreatId = objectId;
    mThreatTime = Now();
    mThreatPoint = point;
}

void AISoldier::CheckLineOfFire() {
    SimHuman* human = GetSimHuman();
    if (!human || !mFireTeam) {
        return;
    }
    const int32_t top = GetTopBehaviorType();
    // This early out and the weapon test come before the timer, so the flag drops at once when his
    // behaviour or weapon changes; otherwise the last answer stands until the timer runs out.
    if (top != kNoBehavior && top != kAICombatTypeLocation && top != kAICombatTypeMoveInFormation &&
        top != kAICombatTypeCoverArea) {
        mFriendlyInLine = 0;
        return;
    }
    const OruSimController::InventoryItem item =
        human->GetInventoryItem(static_cast<int8_t>(human->GetCurrentSlot()));
    if (item.mKind != OruSimController::ItemKind::Firearm || human->IsManningGun()) {
        mFriendlyInLine = 0;
        return;
    }
    if (Now() < mLineCheckTime) {
        return;
    }
    mFriendlyInLine = 0;
    const KvVector3 v = human->mState.mLookDirection;
    // Horizontal and at right angles to the look, so the dot product with it gives a friend's
    // offset to either side.
    const KvVector3 side = KvVector3::Cross(v, KvVector3(0.0f, 0.0f, 1.0f));
    const float vLength = std::sqrt(KvVector3::Dot(v, v));
    for (int32_t i = 0; i < mFireTeam->GetMemberCount() && !mFriendlyInLine && vLength > 0.0f; ++i) {
        AISoldier* other = mFireTeam->GetMember(i);
        if (other == this || !other->GetHuman()) {
            continue;
        }
        const KvVector3 d = other->GetBodyPoint() - mBodyPoint;
        const float d2 = KvVector3::Dot(d, d);
        // Looking level with a unit vector, a friend 5 ahead and 1 aside is in line (about 11
        // degrees off); one 1 ahead and 1.5 aside is not (about 56 degrees, over the 45 allowed).
        if (d2 < kAICombatLineNearSquared || d2 > kAICombatLineRangeSquared ||
            std::fabs(KvVector3::Dot(d, side)) > kAICombatLineHalfWidth) {
            continue;
        }
        const float cosine = KvVector3::Dot(d, v) / (std::sqrt(d2) * vLength);
        // Rounding can push the cosine just past 1, where acos gives NaN and the comparison would
        // fail for a friend dead ahead.
        if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) <= kAICombatLineAngle) {
            mFriendlyInLine = 1;
        }
    }
    mLineCheckTime = Now() + GetGlobalRandom().RangeFloat(0.5f, 1.25f);
}

// ---- reports ----

void AISoldier::OnShotMissed(uint8_t fromOwnSide) {
    // The suppression applies even to a soldier without a fire team; only the report needs one.
    mSuppression += 1.0f;
    if (mFireTeam) {
        mFireTeam->OnMemberCasualty(this, fromOwnSide != 0, false);
    }
}

void AISoldier::OnShotHit(uint8_t fromOwnSide, int32_t shooterId) {
    if (!mFireTeam) {
        return;
    }
    mFireTeam->OnMemberCasualty(this, fromOwnSide != 0, true);
    if (!fromOwnSide) {
        mFireTeam->OnMemberHit(this, shooterId);
    }
}

void AISoldier::OnHumanDown(IOruSimController* human) {
    if (mFireTeam) {
        mFireTeam->OnHumanDown(this, human);
    }
}

void AISoldier::OnVehicleDestroyed(IOruSimController* vehicle) {
    if (mFireTeam) {
        mFireTeam->OnVehicleDestroyed(this, vehicle);
    }
}
