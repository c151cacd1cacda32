/*
 * Sends a fire team's carriers after a named object. Each update finds the object by name, ends
 * the order if it is dead or disabled, and otherwise hands every fit member his own behavior,
 * which carries the name on; mOrdered keeps that from happening twice.
 */
#include "ai/behaviors/destroy_target_behavior.h"

#include "ai/behaviors/human_destroy_target_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "simulation/oru_sim_controller.h"

IOruSimController* AIFindNamedTarget(const KvString& name) {
    if (name.IsEmpty()) {
        return nullptr;
    }
    return gIOruSimulationMgr->FindController(name);
}

void DestroyTargetBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mReserved1);
    out.WriteF32(mReserved2);
    WriteKvString(out, mTargetName);
    out.WriteI32(mReserved3);
    out.WriteI32(mReserved4);
    out.WriteI32(mReserved5);
}

void DestroyTargetBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mReserved1 = in.ReadI32();
    mReserved2 = in.ReadF32();
    ReadKvString(in, mTargetName);
    mReserved3 = in.ReadI32();
    mReserved4 = in.ReadI32();
    mReserved5 = in.ReadI32();
    mOrdered = 0;
    EndRead(in);
}

void DestroyTargetBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    IOruSimController* target = AIFindNamedTarget(mTargetName);
    // A name that finds nothing does not end the order: it waits and looks again at the next
    // update.
    if (!target) {
        return;
    }
    if (target->IsDead() || target->GetOruSimController()->IsDisabled()) {
        *done = 1;
        return;
    }
    if (mOrdered) {
        return;
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        IOruSimController* human = member ? member->GetHuman() : nullptr;
        if (!human || human->IsDead() || !member->HasLoadedType5Weapon()) {
            continue;
        }
        auto* order = new HumanDestroyTargetBehavior();
        order->mTargetName = mTargetName;
        // At the bottom of his stack, so it waits beneath what he is already doing.
        member->GetBehaviors()->PushBack(order);
        // Set only when someone got an order, so a team without a fit member looks again at each
        // update.
        mOrdered = 1;
    }
}
