/*
 * Has one carrier place a charge at mTarget while the other able members watch around it, in steps
 * driven by UpdateFireTeam. A step first brings mStarted and mActor up to date, then either waits
 * on the carrier's top behaviour or calls LayOut, which picks a carrier and replaces the able
 * members' orders. The action reports done when the carrier's work reaches kDone or when LayOut
 * finds no carrier.
 */
#include "ai/behaviors/team_do_action_behavior.h"

#include <cmath>

#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// The x axis turned about the vertical by a random angle in [0, pi).
KvVector3 TeamActionRandomFlat() {
    // Sine is not negative over this range, so the offset falls on the +y side: pi/2 gives about
    // (0, 1, 0).
    const float angle = AITeamRandom(0.0f, kPi);
    return KvVector3(std::cos(angle), std::sin(angle), 0.0f);
}

} // namespace

void TeamDoActionBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mStarted ? 1 : 0);
    // A loaded action keeps its actor's id until he is found again.
    out.WriteI32(mActorId);
}

void TeamDoActionBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    mStarted = in.ReadU8() != 0;
    mActorId = in.ReadI32();
    mActor = nullptr;
    EndRead(in);
}

bool TeamDoActionBehavior::CanContinue(AIFireTeam* team) {
    return AITeamStaysWithPlayer(team);
}

void TeamDoActionBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // With everybody idle no one is carrying out the orders any more, so LayOut runs again below.
    if (team->AreAllMembersIdle()) {
        mStarted = false;
    }
    if (!mActor && mActorId > -1) {
        mActor = AISoldierOfHumanId(mActorId);
    }
    if (mStarted) {
        // An actor that is gone, or no longer able, leaves the charge to the next carrier.
        if (!mActor || !mActor->IsAble()) {
            mStarted = false;
        } else {
            const AIBehavior* top = mActor->GetBehaviors()->GetTypedAt(0);
            // An empty stack, or other work on top, is waited out. The type check also makes the
            // static_cast below valid.
            if (!top || top->GetType() != kTypePlaceDemoCharge) {
                return;
            }
            if (static_cast<const PlaceDemoChargeBehavior*>(top)->mState == PlaceDemoChargeBehavior::kDone) {
                mActor->GetBehaviors()->Clear();
                AITeamPushCover(mActor, mActor->GetBodyPoint() + TeamActionRandomFlat() * kActorWatch,
                                kPi / 4.0f);
                *done = 1;
                return;
            }
            return;
        }
    }
    LayOut(team, done);
}

void TeamDoActionBehavior::LayOut(AIFireTeam* team, uint8_t* done) {
    mStarted = true;
    // The first able soldier under the AI's control who carries a charge.
    mActor = team->FindActiveMemberWithAmmo();
    if (!mActor) {
        // Drops any earlier carrier's id, so that a later step cannot look him up again.
        mActorId = -1;
        *done = 1;
        return;
    }
    mActorId = mActor->mHumanObjectId;
    mActor->GetBehaviors()->Clear();
    auto* place = new PlaceDemoChargeBehavior();
    place->mTarget = mTarget;
    mActor->GetBehaviors()->PushFront(place);
    for (const auto& member : team->mMembers) {
        // The carrier must keep the charge work just pushed, so the watch orders skip him.
        if (member.get() == mActor || !member->IsAble()) {
            continue;
        }
        member->GetBehaviors()->Clear();
        AITeamPushCover(member.get(), mTarget + TeamActionRandomFlat() * kOthersWatch, kPi / 4.0f);
    }
}
