/*
 * On its first update gives the team's eligible soldiers fresh orders to run for cover and then
 * watch a point; after that it only waits for the clock to pass the end time.
 */
#include "ai/behaviors/scatter_behavior.h"

#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void ScatterBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mDangerPoint);
    WriteVector3(out, mWatchPoint);
    out.WriteF32(mEndTime);
    out.WriteU8(mStarted ? 1 : 0);
}

void ScatterBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mDangerPoint);
    ReadVector3(in, mWatchPoint);
    mEndTime = in.ReadF32();
    mStarted = in.ReadU8() != 0;
    EndRead(in);
}

void ScatterBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (!mStarted) {
        mStarted = true;
        for (const auto& member : team->mMembers) {
            if (!member->IsAble() || !AITeamIsActive(member.get()) || member->HasExclusiveBehavior()) {
                continue;
            }
            member->GetBehaviors()->Clear();
            // The watch is pushed first so that the run lands on top of it: the soldier runs, and
            // the watch waits beneath until the run is done.
            AITeamPushCover(member.get(), mWatchPoint, kPi / 12.0f);
            AITeamPushRunForCover(member.get(), mDangerPoint, RunForCoverBehavior::kSearchRadius);
        }
    }
    // Strictly later: at exactly mEndTime the scatter still goes on.
    if (AITeamNow() > mEndTime) {
        *done = 1;
    }
}
