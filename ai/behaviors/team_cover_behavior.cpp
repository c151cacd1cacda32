/*
 * Keeps a fire team in cover around a centre, watching one direction, for a set time or without
 * limit. Each update first lets a child behavior finish, then either sends a strayed team back or
 * moves the centre to the team's own point. HandOut gives the able members their cover orders and
 * may put one of them on a nearby gun. It runs at the start and again whenever all members are
 * idle.
 */
#include "ai/behaviors/team_cover_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/simulation_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"

namespace {

constexpr float kTeamCoverNoTime = 0.000001f;
// Three units, squared, measured on the ground plane only.
constexpr float kTeamCoverGunReachSquared = 9.0f;
// A gun facing within 60 degrees of the watch is manned.
constexpr float kTeamCoverGunFacingDot = 0.5f;

} // namespace

void TeamCoverBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mCentre);
    out.WriteU8(mReturnToCentre);
    WriteVector3(out, mFacing);
    out.WriteF32(mArc);
    out.WriteF32(mDuration);
    out.WriteF32(mStartTime);
    out.WriteU8(mStarted);
    out.WriteU8(mHoldDirection);
}

void TeamCoverBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mCentre);
    mReturnToCentre = in.ReadU8();
    ReadVector3(in, mFacing);
    mArc = in.ReadF32();
    mDuration = in.ReadF32();
    mStartTime = in.ReadF32();
    mStarted = in.ReadU8();
    mHoldDirection = in.ReadU8();
    EndRead(in);
}

bool TeamCoverBehavior::CanContinue(AIFireTeam* team) {
    return AITeamStaysWithPlayer(team);
}

// A duration of practically zero, of either sign, means that the cover has no time limit.
bool TeamCoverBehavior::HasDuration() const {
    return std::fabs(mDuration) > kTeamCoverNoTime;
}

SimGun* TeamCoverBehavior::FindGunToMan(AIFireTeam* team) const {
    SimHuman* pointMan = team->mLeader ? team->mLeader->GetSimHuman() : nullptr;
    if (!pointMan || pointMan->IsInVehicle() || !AITeamIsActive(team->mLeader)) {
        return nullptr;
    }
    OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    // The walk starts after the head and stops before the tail, so neither end of the list is
    // examined as a gun.
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        auto* gun = c->IsGun() ? dynamic_cast<SimGun*>(c) : nullptr;
        if (!gun || gun->IsDead() || gun->IsDisabled() || gun->IsManned()) {
            continue;
        }
        const KvVector3 off = gun->GetPosition() - mCentre;
        // The positive dot product demands that the centre lie behind the gun. A gun 2 units along
        // x facing +x gives 2 and is taken; facing -x it gives -2 and is passed over. The first
        // match wins, not the nearest.
        if (off.x * off.x + off.y * off.y < kTeamCoverGunReachSquared &&
            KvVector3::Dot(off, gun->GetFacingDirection()) > 0.0f) {
            return gun;
        }
    }
    return nullptr;
}

void TeamCoverBehavior::HandOut(AIFireTeam* team) {
    SimGun* gun = FindGunToMan(team);
    mStarted = 1;
    KvVector3 look = mCentre + mFacing * kLookDistance;
    // A gun turned well away from the watch is left alone: manning it would face the wrong way.
    int32_t gunId = -1;
    if (gun && KvVector3::Dot(gun->GetFacingDirection(), mFacing) > kTeamCoverGunFacingDot) {
        // The whole team's watch turns to the gun's direction, not only that of the man who takes
        // it.
        look = mCentre + gun->GetFacingDirection() * kLookDistance;
        gunId = gun->GetId();
    }
    mStartTime = AITeamNow();
    // Members receive an absolute end time: a start at 100 with a duration of 30 gives 130.
    const float end = HasDuration() ? mStartTime + mDuration : CoverAreaBehavior::kNoEnd;
    for (const auto& member : team->mMembers) {
        if (!member->IsAble()) {
            continue;
        }
        // Old orders go first, so the cover order is not stacked on top of them.
        member->GetBehaviors()->Clear();
        CoverAreaBehavior* cover = AITeamPushCover(member.get(), look, mArc, end);
        cover->mHoldDirection = mHoldDirection != 0;
        cover->mAdjustStance = false;
        // Only the first able soldier takes the gun.
        cover->mGunId = gunId;
        gunId = -1;
    }
}

void TeamCoverBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // While a child is active nothing below runs, so mCentre stays put during the walk back to it.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateFireTeam(team);
        return;
    }
    // Where the team last saw its point man.
    const KvVector3 anchor = team->mTeamPoint;
    if (mReturnToCentre) {
        const KvVector3 d = anchor - mCentre;
        if (KvVector3::Dot(d, d) > kStrayedSquared) {
            auto* back = new TeamLocationBehavior();
            back->mTarget = mCentre;
            mChildren->PushFront(back);
            return;
        }
    }
    // Reached only when the team is close enough or need not return, so the centre follows small
    // shifts of the team.
    mCentre = anchor;
    if (team->AreAllMembersIdle()) {
        mStarted = 0;
    }
    if (!mStarted) {
        HandOut(team);
    }
    // This must follow HandOut, which stamps mStartTime; before that the elapsed time would have
    // no valid start.
    if (HasDuration() && AITeamNow() - mStartTime > mDuration) {
        *done = 1;
        for (const auto& member : team->mMembers) {
            member->GetBehaviors()->Clear();
        }
    }
}
