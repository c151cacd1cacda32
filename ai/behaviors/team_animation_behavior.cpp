/*
 * Plays one motion on a whole fire team and ends when the leader's motion is over. The first
 * update that finds the leader free starts the motion and puts every able soldier on a long hold;
 * later updates only watch the leader. mStarted separates the two phases and is streamed, so a
 * loaded behavior does not start the motion twice.
 */
#include "ai/behaviors/team_animation_behavior.h"

#include "ai/behaviors/delay_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/motion/motion_names.h"
#include "objects/human/sim_human.h"

namespace {

// A hold that outlasts any mission: the soldiers wait until the team releases them.
constexpr float kAnimationHold = 3.1536e9f;

} // namespace

void TeamAnimationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mMotion = in.ReadI32();
    mStarted = in.ReadU8();
    EndRead(in);
}

void TeamAnimationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mMotion);
    out.WriteU8(mStarted);
}

void TeamAnimationBehavior::SetMotionByName(const KvString& name) {
    const int32_t motion = MotionIndexOf(name);
    // An index at or beyond the table's size stands for a name that was not found.
    if (motion < kMotionNameCount) {
        mMotion = motion;
    }
}

void TeamAnimationBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    SimHuman* pointMan = team->mLeader ? team->mLeader->GetSimHuman() : nullptr;
    if (!pointMan) {
        *done = 1;
        return;
    }
    const bool busy = pointMan->GetOneShotMotion() != 0 || pointMan->GetLoopingMotion() != 0;
    if (mStarted) {
        if (!busy) {
            *done = 1;
            // The holds do not run out in practice, so clearing the stacks is what frees the
            // soldiers.
            for (int32_t m = 0; m < team->GetMemberCount(); ++m) {
                AISoldier* member = team->GetMember(m);
                if (member->GetSimHuman()) {
                    member->GetBehaviors()->Clear();
                }
            }
        }
        return;
    }
    // Starting now would mix the leader's earlier motion with this one, whose end is the signal to
    // finish.
    if (busy) {
        return;
    }
    for (int32_t m = 0; m < team->GetMemberCount(); ++m) {
        AISoldier* member = team->GetMember(m);
        SimHuman* human = member->GetSimHuman();
        if (!human || !member->IsAble()) {
            continue;
        }
        human->SetOneShotMotion(mMotion);
        member->mLooking = 0;
        member->GetBehaviors()->Clear();
        member->GetBehaviors()->PushFront(new DelayBehavior(kAnimationHold));
    }
    mStarted = 1;
}
