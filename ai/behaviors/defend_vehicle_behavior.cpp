/*
 * Holds the vehicle a fire team escorts and puts the team in cover. Each update follows the escort
 * behaviour, second in the team's stack, to the vehicle and its AI; the first one to succeed halts
 * it and deploys the soldiers. When any link of that chain is missing, the vehicle remembered by
 * id is let go and the behaviour ends.
 */
#include "ai/behaviors/defend_vehicle_behavior.h"

#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_defence_orders.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/oru_sim_controller.h"

namespace {

// Gives null when the id finds no controller or the object is not a vehicle, so callers need only
// one check.
AIVehicle* DefendedVehicleAI(int32_t vehicleId) {
    IOruSimController* vehicle = AIFindController(vehicleId);
    return vehicle && vehicle->IsVehicle() ? OruAIMgr::GetVehicleAI(vehicle->GetOruSimController()) : nullptr;
}

} // namespace

void DefendVehicleBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = AIDefenceNow();
    // The escort is taken from under the engagement each time: a cleared or loaded stack may
    // have replaced it.
    auto* escort = dynamic_cast<EscortVehicleBehavior*>(team->GetBehaviors()->GetTypedAt(1));
    IOruSimController* vehicle = escort ? escort->FindVehicle() : nullptr;
    AIVehicle* vehicleAI = vehicle ? OruAIMgr::GetVehicleAI(vehicle->GetOruSimController()) : nullptr;
    // The release goes by the id kept from an earlier update, because the escort that named the
    // vehicle may itself be gone.
    if (!vehicleAI) {
        ReleaseVehicle();
        *done = 1;
        return;
    }
    // Refreshed on each successful update; after a load this is what fills the unsaved id again.
    mVehicleId = escort->mVehicleId;
    if (!mStarted) {
        mStarted = true;
        vehicleAI->Halt();
        Deploy(team);
        mNextTime = now + GetGlobalRandom().RangeFloat(1.0f, 2.0f);
    }
    if (now >= mNextTime) {
        mNextTime = now + GetGlobalRandom().RangeFloat(1.0f, 2.0f);
    }
}

void DefendVehicleBehavior::Deploy(AIFireTeam* team) {
    const AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return;
    }
    const float now = AIDefenceNow();
    KvRandom& random = GetGlobalRandom();
    KvVector3 focus = pointMan->mPosition + pointMan->mFacing * 10.0f;
    if (const ThreatRecord* threat = AINearestLivingThreat(team, pointMan->mPosition)) {
        focus = threat->mPosition;
    }
    // The chance halves with each soldier told to suppress: 0.5, then 0.25, then 0.125. A soldier
    // who loses the draw or cannot throw leaves it unchanged for the next.
    float chance = 0.5f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        soldier->GetBehaviors()->Clear();
        if (const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition)) {
            // Replaces the shared focus, so the last threat found also serves a later soldier for
            // whom none is found.
            focus = threat->mPosition;
        }
        // Pushed in reverse order of use: suppression, if given, ends on top, then the run, then
        // the watch over a 45 degree arc.
        AIDefencePushCover(soldier, focus, kAIDefencePi / 4.0f);
        AIDefencePushRunForCover(soldier, focus, 30.01f);
        if (random.RangeFloat(0.0f, 1.0f) < chance &&
            AICanThrowToward(soldier, focus, kAIDefenceThrowSpread)) {
            AIDefencePushSuppress(soldier, focus, now);
            chance *= 0.5f;
        }
    }
}

void DefendVehicleBehavior::ReleaseVehicle() {
    if (AIVehicle* vehicleAI = DefendedVehicleAI(mVehicleId)) {
        vehicleAI->Resume();
    }
}

void DefendVehicleBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mNextTime = in.ReadF32();
    // Forgets any vehicle held before the load until an update takes the id from the escort.
    mVehicleId = -1;
    EndRead(in);
}

void DefendVehicleBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteF32(mNextTime);
}
