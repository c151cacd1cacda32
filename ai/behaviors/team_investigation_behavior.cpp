/*
 * Sends a fire team to a place by keeping one TeamLocationBehavior as its child and updating it
 * until the child list runs empty, which counts as arrival. The first update lays out the move,
 * drops the members' own work and, if a grenade is wanted, makes a qualified soldier the leader.
 * Later updates watch his distance to the target and hold the move while he throws. Contact is
 * tested before all of this and ends the behaviour.
 */
#include "ai/behaviors/team_investigation_behavior.h"

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr int32_t kInvestigationTypeFragLocation = 24;

void SetGaitUnlessLocked(AISoldier* soldier, int32_t gait) {
    if (!soldier->mGaitLocked) {
        soldier->mGait = gait;
    }
}

} // namespace

void TeamInvestigationBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (team->mAlertLevel >= 1) {
        *done = 1;
        return;
    }
    const auto* laid = dynamic_cast<const TeamLocationBehavior*>(mChildren->GetTypedAt(0));
    // A changed mTarget is noticed by comparing it with the copy held by the child move, so a new
    // target can simply be written into this behaviour.
    if (mStarted && laid && !(laid->mTarget == mTarget)) {
        // Sent on to a nearer place.
        mChildren->Clear();
        auto* move = new TeamLocationBehavior();
        move->mTarget = mTarget;
        mChildren->PushFront(move);
    }
    if (!mStarted) {
        // A target on no level ends the behaviour before the members' stacks are cleared, so they
        // keep what they were doing.
        if (!gKvSimScene || !gKvSimScene->FindLevelAt(mTarget)) {
            *done = 1;
            return;
        }
        mChildren->Clear();
        auto* move = new TeamLocationBehavior();
        move->mTarget = mTarget;
        mChildren->PushFront(move);
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            AISoldier* member = team->GetMember(i);
            SetGaitUnlessLocked(member, 2);
            member->StopSpecialIdle();
            member->GetBehaviors()->Clear();
        }
        mStarted = true;
        mArrived = false;
        if (mThrowGrenade) {
            if (AISoldier* grenadier = team->FindNearestQualifiedMember(mTarget, 1)) {
                // The thrower has to lead, because the distance test and the throw below look at
                // mLeader alone.
                team->SetLeader(grenadier);
            } else {
                mThrowGrenade = false;
            }
        }
    }
    AISoldier* pointMan = team->mLeader;
    // While the throw is on top of his stack the child move is not updated, so the team waits for
    // him.
    if (pointMan && pointMan->GetTopBehaviorType() == kInvestigationTypeFragLocation) {
        return;
    }
    if (mThrowGrenade) {
        if (!pointMan || !pointMan->IsAble() || !pointMan->mGrenadesAllowed ||
            pointMan->CountFragRounds() < 1) {
            mThrowGrenade = false;
        } else {
            const KvVector3 d = mTarget - pointMan->mPosition;
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            // Squared metres: under 20 m (400) the throw is given up, from 20 m to just under 30 m
            // (900) it is made, and farther out the flag stays set and the walk goes on. At 25 m
            // the value is 625, so he throws.
            if (squared < 400.0f) {
                mThrowGrenade = false;
            } else if (squared < 900.0f) {
                auto* frag = new FragLocationBehavior();
                frag->mTarget = mTarget;
                pointMan->GetBehaviors()->PushFront(frag);
                mThrowGrenade = false;
                return;
            }
        }
    }
    if (mChildren->IsEmpty()) {
        return;
    }
    mChildren->UpdateFireTeam(team);
    if (!mChildren->IsEmpty()) {
        return;
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        SetGaitUnlessLocked(team->GetMember(i), 1);
    }
    mArrived = true;
    *done = 1;
}

// The order must match Write. Neither mArrived nor mForced is in the stream.
void TeamInvestigationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    mStarted = in.ReadU8() != 0;
    mThrowGrenade = in.ReadU8() != 0;
    EndRead(in);
}

void TeamInvestigationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteU8(mThrowGrenade ? 1 : 0);
}
