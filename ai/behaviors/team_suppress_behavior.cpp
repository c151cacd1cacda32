/*
 * Orders a fire team that has threats into cover once, then renews the cover watch until nobody is
 * still running there; mState keeps the step across saves and done stays 0 throughout.
 */
#include "ai/behaviors/team_suppress_behavior.h"

#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void TeamSuppressBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
}

void TeamSuppressBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    EndRead(in);
}

void TeamSuppressBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // Without threats nothing advances, so mState waits at its step.
    if (team->mThreats.empty()) {
        return;
    }
    if (mState == 0) {
        team->mEngageFlag = true;
        mState = 1;
        AITeamRunForCover(team);
    } else if (mState == 1) {
        AITeamCoverIdle(team, kPi / 6.0f);
        if (NoneTakingCover(team)) {
            mState = 2;
        }
    }
}
