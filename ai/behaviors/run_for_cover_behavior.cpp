/*
 * Takes one soldier to cover over several updates. The first picks a point, claims it for him and
 * queues a walk as a child behaviour; later ones run that child while there is one; the last holds
 * him on the spot, or crouches him where he is if he ended too far off. mHaveCover and mMoving
 * mark the stage reached. The claim, the walk and the arrival check share mCoverPos, which depends
 * on mThreatPos, so the threat has to be set before the first update.
 */
#include "ai/behaviors/run_for_cover_behavior.h"

#include <cmath>

#include "ai/behaviors/location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "world/primitives/cover_point.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr float kRFCAnywhere = 998001.0f;
constexpr float kRFCOffCoverSquared = 9.0f;
constexpr float kRFCSameSquared = 0.0001f;
constexpr float kRFCLookCone = kPi / 4.0f;
constexpr float kRFCLookHold = 3.0f;
constexpr float kRFCAtOnce = -0.01f;
// A cover point made against a wall that stops only the low ray.
constexpr uint8_t kRFCCoverLow = 1;

// Gives null, with a warning, when there is no scene or no level at the raised point. The raise
// lifts the probe off the stored position: 0.2 for a threat, 1.0 for a cover.
KvSimLevel* RFCFindLevel(const KvVector3& point, float raise) {
    const KvVector3 raised(point.x, point.y, point.z + raise);
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(raised) : nullptr;
    if (!level) {
        KvLog("warning:  could not find level for location ", raised);
    }
    return level;
}

} // namespace

bool AICoverCrouches(const KvCoverPoint& cover) {
    return cover.mState == kRFCCoverLow;
}

bool AICoverStands(const KvCoverPoint& cover) {
    return !AICoverCrouches(cover);
}

void RunForCoverBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mMoving ? 1 : 0);
    WriteVector3(out, mThreatPos);
    out.WriteU8(mThreatLevel ? 1 : 0);
    WriteVector3(out, mCoverPos);
    out.WriteU8(mCoverLevel ? 1 : 0);
    out.WriteU8(mHaveCover ? 1 : 0);
    out.WriteU8(mCoverCrouch ? 1 : 0);
}

void RunForCoverBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mMoving = in.ReadU8() != 0;
    ReadVector3(in, mThreatPos);
    const uint8_t threatLevel = in.ReadU8();
    ReadVector3(in, mCoverPos);
    const uint8_t coverLevel = in.ReadU8();
    mHaveCover = in.ReadU8() != 0;
    mCoverCrouch = in.ReadU8() != 0;
    // The stream holds only whether a level was known, so it is found again from the position.
    // This waits for the last field, so that one Ok check covers the whole record before anything
    // is looked up.
    mThreatLevel = in.Ok() && threatLevel == 1 ? RFCFindLevel(mThreatPos, 0.2f) : nullptr;
    mCoverLevel = in.Ok() && coverLevel == 1 ? RFCFindLevel(mCoverPos, 1.0f) : nullptr;
    EndRead(in);
}

void RunForCoverBehavior::TakeCover(const KvCoverPoint& cover, KvSimLevel* level) {
    mHaveCover = true;
    mCoverPos = cover.mPosition;
    if (cover.mSpread > 0.0f) {
        // Height is left out, so the shift is level. With the threat at (30, 5), the point at (6,
        // 5) and a step of 1, away is (-24, 0), gets scaled by 1/24 to (-1, 0) and puts the spot
        // at (5, 5).
        KvVector3 away(cover.mPosition.x - mThreatPos.x, cover.mPosition.y - mThreatPos.y, 0.0f);
        const float length2 = away.x * away.x + away.y * away.y;
        const float step = KvSimSettings::Get().mWalkerRadius + cover.mSpread;
        // A threat straight above or below the point gives no direction; the spot then stays
        // unshifted instead of dividing by zero.
        if (length2 > 0.0f) {
            away = away * (step / std::sqrt(length2));
        }
        mCoverPos = mCoverPos + away;
        const float floor = mCoverPos.z;
        mCoverPos.z += 5.0f;
        // Left 5 m up in the air, no walk would ever reach it.
        if (!gIOruSimulationMgr->DropToFloor(mCoverPos)) {
            mCoverPos.z = floor;
        }
    }
    mCoverCrouch = AICoverCrouches(cover);
    mCoverLevel = level;
}

void RunForCoverBehavior::FaceThreat(AISoldier* soldier) const {
    const KvVector3 d = mThreatPos - soldier->mPosition;
    const float length2 = KvVector3::Dot(d, d);
    if (length2 > kRFCSameSquared) {
        soldier->LookInDirection(d * (1.0f / std::sqrt(length2)), kRFCLookCone, kRFCLookHold);
    }
}

void RunForCoverBehavior::HoldHere(AISoldier* soldier) const {
    soldier->SetStance(1, kRFCAtOnce);
    soldier->mGoal = soldier->mPosition;
    soldier->mGoalClosestSq = kRFCAnywhere;
    FaceThreat(soldier);
}

void RunForCoverBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    AIFireTeam* team = soldier->mFireTeam;
    if (!mHaveCover) {
        // A standing point he already holds will do, and his claim on it stays. A crouching one is
        // released before the search, because the search passes claimed points by.
        const KvCoverPoint* held = soldier->GetHeldCover();
        if (held && AICoverStands(*held)) {
            *done = 1;
            return;
        }
        soldier->ReleaseSpot();
        KvSimLevel* level = nullptr;
        KvCoverPoint* cover = nullptr;
        IOruSimController* human = soldier->GetHuman();
        const int32_t side = human ? human->GetCompanyIndex() : -1;
        const bool wrecksOnly = !(team && team->IsEngaging());
        if (!gOruAIMgr || !gOruAIMgr->FindCoverNearVehicles(soldier->mPosition, soldier->mLevel, &mThreatPos,
                                                            level, cover, mSearchRadius, side, wrecksOnly)) {
            HoldHere(soldier);
            *done = 1;
            return;
        }
        // Comes before the claim, which needs the mCoverPos worked out here.
        TakeCover(*cover, level);
        soldier->ClaimSpot(cover, level, mCoverPos);
    }
    if (!mMoving) {
        mMoving = true;
        LocationBehavior* walk = LocationBehavior::Create();
        walk->SetLocation(mCoverPos, mCoverLevel);
        const KvVector3 d = mCoverPos - soldier->mPosition;
        const float d2 = KvVector3::Dot(d, d);
        // A fifth more than the straight way, plus 3: a spot 10 m away allows 15. Under 0.1 m the
        // squared distance is used without the root, which hardly shows: at 0.05 m the limit is
        // 3.003.
        walk->mMaxPathCost = 1.2f * (d2 < 0.01f ? d2 : std::sqrt(d2)) + 3.0f;
        mChildren->PushFront(walk);
        return;
    }
    if (!mChildren->IsEmpty()) {
        if (!soldier->mGaitLocked) {
            const bool calm =
                team && !team->mAutonomous && team->mCombatROE == kCombatROERecon && team->mAlertLevel < 3;
            soldier->mGait = calm ? 1 : 2;
        }
        soldier->SetStance(1, kRFCAtOnce);
        mChildren->UpdateSoldier(soldier);
        return;
    }
    *done = 1;
    if (mCoverCrouch) {
        soldier->SetStance(1, kRFCAtOnce);
    }
    const KvVector3 off = soldier->mPosition - mCoverPos;
    // The walk can end short of the spot, so arrival is measured. Being 4 m off gives 16, over the
    // limit of 9, and he gives up the claim; 0.5 m off gives 0.25 and he keeps it.
    if (soldier->mLevel != mCoverLevel || KvVector3::Dot(off, off) > kRFCOffCoverSquared) {
        soldier->ReleaseSpot();
        HoldHere(soldier);
    } else {
        // He holds the spot he claimed: the hold takes where he stands and keeps the claim.
        soldier->HoldSpot(mCoverCrouch ? 1 : 0);
    }
    if (!soldier->mGaitLocked) {
        soldier->mGait = 1;
    }
    FaceThreat(soldier);
}
