/*
 * Saves and loads the plan's index after the base data; each update asks the AI manager, if there
 * is one, for that plan's restart and leaves the step unfinished on its stack.
 */
#include "ai/behaviors/team_restart_plan_behavior.h"

#include "ai/core/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void TeamRestartPlanBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mPlanIndex = in.ReadI32();
    EndRead(in);
}

void TeamRestartPlanBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mPlanIndex);
}

void TeamRestartPlanBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)done, (void)push;
    if (gOruAIMgr) {
        gOruAIMgr->RequestPlanRestart(team, mPlanIndex);
    }
}
