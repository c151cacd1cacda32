/*
 * Keeps a fire team in formation on a vehicle and sends it to cover once the vehicle is lost. Each
 * update first resolves the vehicle, by id and then by name, and ends the escort through Disperse
 * if that fails or the vehicle is dead. Otherwise mStarted tells whether the formation orders are
 * out; one soldier with an empty behaviour stack clears it, and the whole team is ordered anew.
 * The work itself is done by the behaviours placed on each soldier's own stack.
 */
#include "ai/behaviors/escort_vehicle_behavior.h"

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

// 45 degrees in radians.
constexpr float kEscortQuarterPi = 0.785398163f;

} // namespace

void EscortVehicleBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadKvString(in, mVehicleName);
    mSpacing = in.ReadF32();
    mStarted = in.ReadU8();
    // An id held from before the load could now belong to another object, so the next search goes
    // by name.
    mVehicleId = -1;
    EndRead(in);
}

// The order of fields must stay the same as in Read, as nothing in the stream names them.
void EscortVehicleBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteKvString(out, mVehicleName);
    out.WriteF32(mSpacing);
    out.WriteU8(mStarted);
}

IOruSimController* EscortVehicleBehavior::FindVehicle() {
    if (IOruSimController* known = AIFindController(mVehicleId)) {
        return known;
    }
    mVehicleId = -1;
    OruSimController* named =
        !mVehicleName.IsEmpty() ? gIOruSimulationMgr->FindController(mVehicleName) : nullptr;
    // The kind is checked before the id is stored, so a name that belongs to something else leaves
    // the id at -1 and is looked up again on the next call.
    if (!named || !named->IsVehicle()) {
        return nullptr;
    }
    mVehicleId = named->GetId();
    return AIFindController(mVehicleId);
}

void EscortVehicleBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    IOruSimController* vehicle = FindVehicle();
    if (!vehicle || vehicle->IsDead()) {
        *done = 1;
        Disperse(team);
        return;
    }
    // mStarted is part of the condition, so the loop stops at the first idle soldier.
    for (int32_t i = 0; mStarted && i < team->GetMemberCount(); ++i) {
        if (team->GetMember(i)->GetBehaviors()->IsEmpty()) {
            mStarted = 0;
        }
    }
    if (mStarted) {
        return;
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        // Clears even soldiers who are still busy, so that all start the new formation together,
        // with their index as slot.
        member->GetBehaviors()->Clear();
        MoveInFormationBehavior* follow =
            gOruAIMgr ? gOruAIMgr->GetMoveInFormationBehavior() : new MoveInFormationBehavior();
        follow->mLeader = nullptr;
        follow->mLeaderId = mVehicleId;
        follow->mSpacing = mSpacing;
        member->mFormationSlot = static_cast<uint32_t>(i);
        member->GetBehaviors()->PushFront(follow);
    }
    mStarted = 1;
}

void EscortVehicleBehavior::Disperse(AIFireTeam* team) const {
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* member = team->GetMember(i);
        if (!member->IsAble()) {
            continue;
        }
        // Soldiers who are not able were skipped above and keep their stacks.
        member->GetBehaviors()->Clear();
        // No rally point is kept by the fire team: without a threat he covers where he stands.
        const ThreatRecord* threat =
            team->mThreats.empty() ? nullptr : team->FindNearestThreat(member->mPosition, true);
        const KvVector3 point = threat ? threat->mPosition : member->mPosition;
        CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
        cover->mPoint = point;
        cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
        cover->mConeAngle = kEscortQuarterPi;
        // Pushed before the run, which then lies on top: he runs first and watches the point
        // afterwards.
        member->GetBehaviors()->PushFront(cover);
        auto* run = new RunForCoverBehavior();
        run->mThreatPos = point;
        run->mSearchRadius = 30.0f;
        member->GetBehaviors()->PushFront(run);
        member->mGoal = member->GetBodyPoint();
        // 999 squared.
        member->mGoalClosestSq = 998001.0f;
    }
}
