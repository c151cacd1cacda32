/*
 * Keeps a fire team defending the building its point man stands in. The first update finds the
 * building and deploys the team. Later updates wait on a random timer, then compare whether a
 * threat is inside with the side stored in mState: a change redeploys everyone, no change only
 * turns the cover of the watchers. Deploying has the platoon assign its positions first and then
 * rebuilds the orders of each able soldier from them. State, building index and next check time
 * are what the stream keeps.
 */
#include "ai/behaviors/defend_structure_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "ai/team/team_defence_orders.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/human/sim_human.h"
#include "simulation/awareness/awareness_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/sound/room_graph.h"

namespace {

KvSimRoom* DefenceRoomOf(const KvSimLevel* level) {
    return level ? level->mRoom : nullptr;
}

// Where a soldier in a building expects his threat: through the portal the room graph leads
// toward it when it stands on another level.
KvVector3 StructureThreatPoint(const AISoldier* soldier, const ThreatRecord& threat) {
    // A threat on the soldier's own level, a soldier without a room or a graph without a hop all
    // fall through to the threat's real position.
    AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    if (threat.mLevel != soldier->mLevel && soldier->mRoom && threat.mLevel && awareness) {
        KvRoomGraph& graph = awareness->GetRoomGraph();
        if (const KvSimPortal* hop = graph.GetHopPortal(soldier->mRoom, threat.mLevel->mRoom)) {
            return hop->mCentre;
        }
    }
    return threat.mPosition;
}

} // namespace

void DefendStructureBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = AIDefenceNow();
    if (mState != kNotStarted && !mStructure) {
        // Loaded without its building: the point man's tells it again.
        mState = kNotStarted;
    }
    if (mState == kNotStarted) {
        const AISoldier* pointMan = team->mLeader;
        const KvSimRoom* room = pointMan ? DefenceRoomOf(pointMan->mLevel) : nullptr;
        // An outdoor room counts as no building, so a point man in a yard ends the behaviour just
        // as one without a level does.
        mStructure =
            room && !room->IsOutdoor() && gKvSimScene ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
        if (!mStructure) {
            *done = 1;
            return;
        }
        const bool inside = team->FindThreatInStructure(static_cast<int32_t>(mStructure->mIndex)) != nullptr;
        Deploy(team, inside);
        mState = inside ? kEnemyInside : kEnemyOutside;
        // The first check comes sooner than later ones. Deployed at 100 s with a draw of 1.4,
        // nothing more happens until 101.4 s, because the test below returns for the rest of this
        // update too.
        mNextTime = now + GetGlobalRandom().RangeFloat(1.0f, 2.0f);
    }
    if (now < mNextTime) {
        return;
    }
    // Drawn before the branches, so a redeployment and a mere reaim both wait 3 to 4 s for the
    // next check.
    mNextTime = now + GetGlobalRandom().RangeFloat(3.0f, 4.0f);
    const bool inside = team->FindThreatInStructure(static_cast<int32_t>(mStructure->mIndex)) != nullptr;
    if (mState == kEnemyInside && !inside) {
        mState = kEnemyOutside;
        Deploy(team, false);
        return;
    }
    if (mState == kEnemyOutside && inside) {
        mState = kEnemyInside;
        Deploy(team, true);
        return;
    }
    Reaim(team);
}

void DefendStructureBehavior::Deploy(AIFireTeam* team, bool inside) {
    AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return;
    }
    // The focus handed to the platoon is chosen in order: the nearest living threat, else the
    // portal a threat is expected through, else a point 10 m ahead of the point man.
    KvVector3 focus = pointMan->mPosition + pointMan->mFacing * 10.0f;
    if (const ThreatRecord* threat = AINearestLivingThreat(team, pointMan->mPosition)) {
        focus = StructureThreatPoint(pointMan, *threat);
    } else if (const KvSimPortal* portal = FindThreatPortal(pointMan)) {
        focus = portal->mCentre;
    }
    const SimHuman* human = pointMan->GetSimHuman();
    AIPlatoon* platoon = human && gOruAIMgr
                             ? gOruAIMgr->GetPlatoonAI(human->GetCompanyIndex(), human->GetPlatoonIndex())
                             : nullptr;
    // Must come before the loop, which reads each soldier's assigned position to decide between a
    // station and cover.
    if (platoon) {
        platoon->AssignPositions(inside, focus);
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        // Old orders go first; otherwise each redeployment would stack new ones on top of those
        // for the previous side.
        soldier->GetBehaviors()->Clear();
        if (const PlatoonPosition* station = soldier->GetAssignedPosition()) {
            AIDefencePushStation(soldier, station->mPosition, station->mFacing, station->mArc);
            continue;
        }
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        const KvVector3 watch =
            threat ? StructureThreatPoint(soldier, *threat) : soldier->mPosition + soldier->mFacing * 3.0f;
        // Pushed before the run so that it lies underneath: he runs first and watches once the run
        // is finished. The arc argument is 15 degrees.
        AIDefencePushCover(soldier, watch, kAIDefencePi / 12.0f);
        AIDefencePushRunForCover(soldier, watch, 5.01f);
    }
}

void DefendStructureBehavior::Reaim(AIFireTeam* team) const {
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        auto* cover = dynamic_cast<CoverAreaBehavior*>(soldier->GetBehaviors()->GetTypedAt(0));
        // Only a soldier whose top behaviour is already the cover gets a threat looked up; one
        // still running there is left alone until a later check.
        const ThreatRecord* threat = cover ? AINearestLivingThreat(team, soldier->mPosition) : nullptr;
        if (!soldier->IsAble() || soldier->GetAssignedPosition() || !threat) {
            continue;
        }
        const KvVector3 at = StructureThreatPoint(soldier, *threat);
        // Height is dropped, so an enemy on another floor turns him sideways and not up or down.
        const KvVector3 d(at.x - soldier->mPosition.x, at.y - soldier->mPosition.y, 0.0f);
        const float squared = d.x * d.x + d.y * d.y;
        // Closer than 0.1 m there is no usable direction, and the division could blow up, so he
        // keeps the old one. An offset of (3, 4) gives 25, a factor of 0.2 and the direction (0.6,
        // 0.8, 0).
        if (squared > 0.01f) {
            cover->SetCoverDirection(soldier, d * (1.0f / std::sqrt(squared)));
        }
    }
}

void DefendStructureBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    const int32_t index = in.ReadI32();
    mStructure = index >= 0 && gKvSimScene ? gKvSimScene->GetStructure(index) : nullptr;
    // An index of -1 is a normal save without a building and stays silent. Another index that
    // finds nothing is logged, and the null building sends the next update back to kNotStarted.
    if (index != -1 && !mStructure && in.Ok()) {
        KvLog("DefendStructureBehavior: no structure ", index, " in the scene; the defence starts again");
    }
    mNextTime = in.ReadF32();
    EndRead(in);
}

void DefendStructureBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    // The pointer means nothing in a later session, so the index is stored, with -1 for none. The
    // order of fields must match Read.
    out.WriteI32(mStructure ? static_cast<int32_t>(mStructure->mIndex) : -1);
    out.WriteF32(mNextTime);
}
