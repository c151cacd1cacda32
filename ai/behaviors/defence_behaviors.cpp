/*
 * Runs the three defences a fire team can fight while its engagement lasts: of a building, of a
 * zone and of an escorted vehicle. Each UpdateFireTeam makes sure of its subject, deploys the
 * members once by clearing and refilling their own behaviour stacks, and then works from the
 * random deadline in mNextTime; a subject that cannot be found sets done. The building is kept
 * once found, while the zone and the escort are fetched on every update from the behaviour just
 * below the engagement. Stacks are filled from the back: the lasting watch is pushed first, and
 * the walk, run or suppression that comes before it is pushed on top.
 */
#include "ai/behaviors/defence_behaviors.h"

#include <cfloat>
#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_zone_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/sound/room_graph.h"

namespace {

constexpr float kDefencePi = 3.14159265358979f;
// 30 degrees, the spread passed to AICanThrowToward before a soldier is told to suppress.
constexpr float kDefenceThrowSpread = kDefencePi / 6.0f;

float DefenceNow() {
    // Without a clock the time stays 0, so the deadlines set after a deployment are not reached
    // and only the first deployment takes place.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Squared and with height included, so limits compared with it are squared too: 2 m is 4.0.
float DefenceSquared(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void PushCover(AISoldier* soldier, const KvVector3& point, float arc) {
    // The manager supplies the behaviour when there is one; a plain allocation stands in without
    // it.
    CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
    cover->mPoint = point;
    cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    cover->mConeAngle = arc;
    soldier->GetBehaviors()->PushFront(cover);
}

void PushRunForCover(AISoldier* soldier, const KvVector3& from, float radius) {
    auto* run = new RunForCoverBehavior();
    run->mThreatPos = from;
    run->mSearchRadius = radius;
    soldier->GetBehaviors()->PushFront(run);
}

void PushWalk(AISoldier* soldier, const KvVector3& to) {
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(to);
    walk->mSetMoveMode = true;
    walk->mMoveMode = 2;
    soldier->GetBehaviors()->PushFront(walk);
}

// Watching out of the station, after walking to it.
void PushStation(AISoldier* soldier, const KvVector3& position, const KvVector3& facing, float arc) {
    // The watch point lies 3 m out along the facing: a station at (5.5, 5.5) facing (0.707, 0.707)
    // watches about (7.62, 7.62). It has to be pushed before the walk, or the soldier would watch
    // from where he is and walk afterwards.
    PushCover(soldier, position + facing * 3.0f, arc);
    PushWalk(soldier, position);
}

void PushSuppress(AISoldier* soldier, const KvVector3& point, float now) {
    auto* suppress = new SuppressBehavior();
    suppress->mPoint = point;
    suppress->mUsePoint = 1;
    // An absolute game time, 3 to 7 seconds after the time the caller passes in.
    suppress->mEndTime = now + GetGlobalRandom().RangeFloat(3.0f, 7.0f);
    soldier->GetBehaviors()->PushFront(suppress);
}

// Free means an empty stack or a watch on top. A soldier still walking, running for cover or
// suppressing is left to finish, so new orders reach him only once that behaviour is off his
// stack.
bool IsFreeForOrders(const AISoldier* soldier) {
    const AIBehavior* top = soldier->GetBehaviors()->GetTypedAt(0);
    return !top || dynamic_cast<const CoverAreaBehavior*>(top);
}

KvSimRoom* DefenceRoomOf(const KvSimLevel* level) {
    return level ? level->mRoom : nullptr;
}

// Where a soldier in a building expects his threat: through the portal the room graph leads
// toward it when it stands on another level.
KvVector3 StructureThreatPoint(const AISoldier* soldier, const ThreatRecord& threat) {
    // The portal is used only when the levels differ, the soldier's room and the threat's level
    // are known, and the graph has a way between them. If one of these is lacking, the result is
    // the threat's own recorded position, so callers need no check.
    if (threat.mLevel != soldier->mLevel && soldier->mRoom && threat.mLevel && gOruSimulationMgr &&
        gOruSimulationMgr->GetAwarenessMgr()) {
        KvRoomGraph& graph = gOruSimulationMgr->GetAwarenessMgr()->GetRoomGraph();
        if (const KvSimPortal* hop = graph.GetHopPortal(soldier->mRoom, threat.mLevel->mRoom)) {
            return hop->mCentre;
        }
    }
    return threat.mPosition;
}

} // namespace

// Measures to the position recorded in the threat, not to where the object is now. On equal
// distances the earlier record wins. The result points into the team's mThreats, so it must not be
// kept across a change to that list.
ThreatRecord* AINearestLivingThreat(AIFireTeam* team, const KvVector3& point) {
    ThreatRecord* nearest = nullptr;
    float best = FLT_MAX;
    for (ThreatRecord& threat : team->mThreats) {
        IOruSimController* object = AIFindController(static_cast<int32_t>(threat.mObjectId));
        // An id that finds no object is passed over like a dead one, and the null test must come
        // before IsDead.
        if (!object || object->IsDead()) {
            continue;
        }
        const float d = DefenceSquared(threat.mPosition, point);
        if (d < best) {
            best = d;
            nearest = &threat;
        }
    }
    return nearest;
}

// ---- the building ----

void DefendStructureBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = DefenceNow();
    if (mState != kNotStarted && !mStructure) {
        // Loaded without its building: the point man's tells it again.
        mState = kNotStarted;
    }
    // The building is found through the room of the point man's level. Without a point man, a
    // room, a scene or a structure for that room, or with him outdoors, the defence ends before
    // anyone's orders are touched.
    if (mState == kNotStarted) {
        const AISoldier* pointMan = team->mLeader;
        const KvSimRoom* room = pointMan ? DefenceRoomOf(pointMan->mLevel) : nullptr;
        mStructure =
            room && !room->IsOutdoor() && gKvSimScene ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
        if (!mStructure) {
            *done = 1;
            return;
        }
        const bool inside = team->FindThreatInStructure(static_cast<int32_t>(mStructure->mIndex)) != nullptr;
        Deploy(team, inside);
        mState = inside ? kEnemyInside : kEnemyOutside;
        // The first check comes 1 to 2 seconds after deploying, later ones after 3 to 4. As this
        // deadline lies ahead of now, the update that deploys returns just below and does not
        // check again.
        mNextTime = now + GetGlobalRandom().RangeFloat(1.0f, 2.0f);
    }
    if (now < mNextTime) {
        return;
    }
    // Set before the cases below, so a redeployment and a mere re-aim are both followed by a full
    // interval. An enemy who enters just after a check is noticed up to 4 seconds later.
    mNextTime = now + GetGlobalRandom().RangeFloat(3.0f, 4.0f);
    const bool inside = team->FindThreatInStructure(static_cast<int32_t>(mStructure->mIndex)) != nullptr;
    // Only a change of side redeploys. Deploy clears the stacks, so calling it at each check would
    // keep breaking off walks and runs that are still under way.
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

// Settles a focus for the platoon, lets the platoon hand out its positions, then gives each able
// member either his station or a watch from cover. Without a point man it leaves everyone as he
// is.
void DefendStructureBehavior::Deploy(AIFireTeam* team, bool inside) {
    AISoldier* pointMan = team->mLeader;
    if (!pointMan) {
        return;
    }
    // The weakest of three choices: a living threat replaces it, and failing that the portal
    // FindThreatPortal gives.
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
    if (platoon) {
        // Must come before the loop, which reads the result through GetAssignedPosition.
        platoon->AssignPositions(inside, focus);
    }
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        // Old orders would otherwise stay under the new ones and come up again when those end.
        // Members who are not able keep their stacks.
        soldier->GetBehaviors()->Clear();
        if (const PlatoonPosition* station = soldier->GetAssignedPosition()) {
            PushStation(soldier, station->mPosition, station->mFacing, station->mArc);
            continue;
        }
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        // Each soldier watches the threat nearest to himself, which need not be the one behind the
        // point man's focus. With no living threat he watches 3 m ahead.
        const KvVector3 watch =
            threat ? StructureThreatPoint(soldier, *threat) : soldier->mPosition + soldier->mFacing * 3.0f;
        // A 15 degree cone. The run pushed after it lies on top, so he reaches cover before he
        // watches.
        PushCover(soldier, watch, kDefencePi / 12.0f);
        PushRunForCover(soldier, watch, 5.01f);
    }
}

// Changes only the direction of a watch already on top of the stack, so nobody's orders are
// interrupted. A soldier still running for cover is passed over and gets his turn at a later
// check.
void DefendStructureBehavior::Reaim(AIFireTeam* team) const {
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        auto* cover = dynamic_cast<CoverAreaBehavior*>(soldier->GetBehaviors()->GetTypedAt(0));
        // Without a cover the threat stays null as well, so the single test of threat below also
        // protects the use of cover.
        const ThreatRecord* threat = cover ? AINearestLivingThreat(team, soldier->mPosition) : nullptr;
        if (!soldier->IsAble() || soldier->GetAssignedPosition() || !threat) {
            continue;
        }
        const KvVector3 at = StructureThreatPoint(soldier, *threat);
        // Height is dropped, which keeps the direction level even when the threat is on another
        // floor.
        const KvVector3 d(at.x - soldier->mPosition.x, at.y - soldier->mPosition.y, 0.0f);
        const float squared = d.x * d.x + d.y * d.y;
        // Within 0.1 m there is no useful direction, and at zero the division would fail.
        // Otherwise the offset is scaled to length 1: (3, 4) has the square 25 and becomes (0.6,
        // 0.8).
        if (squared > 0.01f) {
            cover->SetCoverDirection(soldier, d * (1.0f / std::sqrt(squared)));
        }
    }
}

// Reads in the order Write uses: base, state, index, deadline. The deadline is read even when the
// building is missing, which keeps the stream in step; the next update then starts over and
// replaces it.
void DefendStructureBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    const int32_t index = in.ReadI32();
    mStructure = index >= 0 && gKvSimScene ? gKvSimScene->GetStructure(index) : nullptr;
    // An index of -1 is a defence saved without a building and is not worth a log line; nor is an
    // index from a stream that failed.
    if (index != -1 && !mStructure && in.Ok()) {
        KvLog("DefendStructureBehavior: no structure ", index, " in the scene; the defence starts again");
    }
    mNextTime = in.ReadF32();
    EndRead(in);
}

void DefendStructureBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    out.WriteI32(mStructure ? static_cast<int32_t>(mStructure->mIndex) : -1);
    out.WriteF32(mNextTime);
}

// ---- the zone ----

namespace {

// The station of the zone, free or his own, whose arc holds the point; the nearest to him.
AIZoneStation* FindZoneStation(AIZoneStationList& stations, const AISoldier* soldier,
                               const KvVector3& threat) {
    AIZoneStation* best = nullptr;
    float bestSquared = FLT_MAX;
    for (size_t i = 0; i < stations.size(); ++i) {
        AIZoneStation& station = stations[i];
        // An occupant of -1 means free. His own station counts too, so a new deployment can leave
        // him where he is.
        if (station.mOccupant != -1 && station.mOccupant != soldier->mHumanObjectId) {
            continue;
        }
        if (!IsInWatchCone(threat, station.mPosition, station.mFacing, station.mArc)) {
            continue;
        }
        const float d = DefenceSquared(station.mPosition, soldier->mPosition);
        // On equal distances the station earlier in the list is kept.
        if (d < bestSquared) {
            bestSquared = d;
            best = &station;
        }
    }
    return best;
}

// A free station on the way to the threat, at least 2 m on and nearer than the threat, whose arc
// holds it; the nearest to him.
AIZoneStation* FindForwardZoneStation(AIZoneStationList& stations, const AISoldier* soldier,
                                      const KvVector3& threat) {
    const KvVector3& at = soldier->mPosition;
    const float toThreat = DefenceSquared(threat, at);
    // Within 1 m of the threat there is nothing to move up to, and the return also keeps the
    // division below away from zero.
    if (toThreat <= 1.0f) {
        return nullptr;
    }
    const KvVector3 ahead = (threat - at) * (1.0f / std::sqrt(toThreat));
    AIZoneStation* best = nullptr;
    float bestSquared = FLT_MAX;
    for (size_t i = 0; i < stations.size(); ++i) {
        AIZoneStation& station = stations[i];
        const KvVector3 d = station.mPosition - at;
        const float squared = DefenceSquared(station.mPosition, at);
        // Rejects stations that are taken, behind him, under 2 m away, as far off as the threat or
        // farther, or with an arc that misses it. From (1, 1) with the threat at (9, 9), 128
        // squared, a station at (4, 4) passes with 18 and one at (0.5, 0.5) fails as it lies
        // behind. His own station counts as taken here.
        if (station.mOccupant != -1 || d.x * ahead.x + d.y * ahead.y + d.z * ahead.z < 0.0f ||
            squared < 4.0f || squared >= toThreat ||
            !IsInWatchCone(threat, station.mPosition, station.mFacing, station.mArc)) {
            continue;
        }
        if (squared < bestSquared) {
            bestSquared = squared;
            best = &station;
        }
    }
    return best;
}

// The stations of the zone behaviour under the engagement, looked up afresh: it may have been
// cleared or loaded since the last frame.
AIZoneStationList* ZoneBelow(AIFireTeam* team) {
    // Index 0 is the engagement itself, index 1 what the team was doing before the fight.
    return AIZoneStationsOf(team->GetBehaviors()->GetTypedAt(1));
}

} // namespace

void DefendZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = DefenceNow();
    AIZoneStationList* stations = ZoneBelow(team);
    if (!stations) {
        *done = 1;
        return;
    }
    // The flag is saved, so a defence loaded after its start goes on with its timer and does not
    // deploy again.
    if (!mStarted) {
        Deploy(team, *stations);
        mStarted = true;
        // The first move up waits 6 to 12 seconds after deploying; later ones follow every 3 to 6.
        mNextTime = now + GetGlobalRandom().RangeFloat(6.0f, 12.0f);
    }
    if (now >= mNextTime) {
        mNextTime = now + GetGlobalRandom().RangeFloat(3.0f, 6.0f);
        Advance(team, *stations);
    }
}

// Gives each able member a station whose arc holds his nearest threat, or else a watch from cover
// with a chance to suppress first. Stations are claimed as the loop runs, so earlier members
// choose first.
void DefendZoneBehavior::Deploy(AIFireTeam* team, AIZoneStationList& stations) {
    const float now = DefenceNow();
    KvRandom& random = GetGlobalRandom();
    // Halved for each soldier who does suppress: 0.75, then 0.375, then 0.1875. Those sent to a
    // station do not roll and leave it unchanged.
    float chance = 0.75f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        soldier->GetBehaviors()->Clear();
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        KvVector3 watch = soldier->mPosition + soldier->mFacing * 10.0f;
        if (threat) {
            if (AIZoneStation* station = FindZoneStation(stations, soldier, threat->mPosition)) {
                // Gives up what he holds before claiming, so that he never occupies two stations.
                stations.Release(soldier);
                stations.Claim(soldier, *station);
                PushStation(soldier, station->mPosition, station->mFacing, station->mArc);
                continue;
            }
            watch = threat->mPosition;
        }
        PushCover(soldier, watch, kDefencePi / 12.0f);
        PushRunForCover(soldier, watch, 30.01f);
        if (random.RangeFloat(0.0f, 1.0f) < chance && AICanThrowToward(soldier, watch, kDefenceThrowSpread)) {
            // Pushed last, so he suppresses first, then runs for cover, then watches.
            PushSuppress(soldier, watch, now);
            chance *= 0.5f;
        }
    }
}

// Moves one soldier per call: among those free for orders, the one whose nearest living threat is
// farthest away. The others can only support him with suppression.
void DefendZoneBehavior::Advance(AIFireTeam* team, AIZoneStationList& stations) {
    AISoldier* farthest = nullptr;
    const ThreatRecord* enemy = nullptr;
    float best = -1.0f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble() || !IsFreeForOrders(soldier)) {
            continue;
        }
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        // Squared distances are never negative, so the starting best of -1 lets the first soldier
        // with a threat win even at distance 0.
        const float d = threat ? DefenceSquared(threat->mPosition, soldier->mPosition) : -1.0f;
        if (threat && d > best) {
            best = d;
            farthest = soldier;
            enemy = threat;
        }
    }
    if (!farthest) {
        return;
    }
    const KvVector3 target = enemy->mPosition;
    if (AIZoneStation* station = FindForwardZoneStation(stations, farthest, target)) {
        farthest->GetBehaviors()->Clear();
        // Without this release his old station would stay occupied and be closed to the others.
        stations.Release(farthest);
        stations.Claim(farthest, *station);
        PushStation(farthest, station->mPosition, station->mFacing, station->mArc);
    } else if (farthest->mTemperament <= 0.666f) {
        // At a temperament of 0.666 or less he stays put, and since nobody moves, nobody
        // suppresses either.
        return;
    } else {
        // Pushed without clearing, so the watch he had remains underneath.
        PushWalk(farthest, target);
    }
    const float now = DefenceNow();
    int32_t suppressors = 0;
    // Stops at two suppressors. Each must hold a station whose arc covers the target and be able
    // to throw toward it; his watch stays below the suppression.
    for (int32_t i = 0; i < team->GetMemberCount() && suppressors < 2; ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (soldier == farthest || !soldier->IsAble() || !IsFreeForOrders(soldier)) {
            continue;
        }
        const AIZoneStation* held = stations.HeldBy(soldier);
        if (held && IsInWatchCone(target, held->mPosition, held->mFacing, held->mArc) &&
            AICanThrowToward(soldier, target, kDefenceThrowSpread)) {
            PushSuppress(soldier, target, now);
            ++suppressors;
        }
    }
}

// Only the flag and the deadline are stored here, since the stations belong to the zone behaviour
// below the engagement.
void DefendZoneBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mStarted = in.ReadU8() != 0;
    mNextTime = in.ReadF32();
    EndRead(in);
}

void DefendZoneBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteF32(mNextTime);
}

// ---- the vehicle ----

namespace {

// Gives null when the id finds nothing, or finds an object that is not a vehicle.
AIVehicle* DefendedVehicleAI(int32_t vehicleId) {
    IOruSimController* vehicle = AIFindController(vehicleId);
    return vehicle && vehicle->IsVehicle() ? OruAIMgr::GetVehicleAI(vehicle->GetOruSimController()) : nullptr;
}

} // namespace

void DefendVehicleBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = DefenceNow();
    // The escort is taken from under the engagement each time: a cleared or loaded stack may
    // have replaced it.
    auto* escort = dynamic_cast<EscortVehicleBehavior*>(team->GetBehaviors()->GetTypedAt(1));
    IOruSimController* vehicle = escort ? escort->FindVehicle() : nullptr;
    AIVehicle* vehicleAI = vehicle ? OruAIMgr::GetVehicleAI(vehicle->GetOruSimController()) : nullptr;
    // Reached when the escort, the vehicle or its AI is missing. With the escort gone, the id
    // stored by an earlier update is the only way left to the halted vehicle.
    if (!vehicleAI) {
        ReleaseVehicle();
        *done = 1;
        return;
    }
    // Refreshed on each update while the escort is there, because ReleaseVehicle has to work
    // without it.
    mVehicleId = escort->mVehicleId;
    if (!mStarted) {
        mStarted = true;
        // Halted once, before the team is sent to cover.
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
    const float now = DefenceNow();
    KvRandom& random = GetGlobalRandom();
    KvVector3 focus = pointMan->mPosition + pointMan->mFacing * 10.0f;
    if (const ThreatRecord* threat = AINearestLivingThreat(team, pointMan->mPosition)) {
        focus = threat->mPosition;
    }
    // Halved for each soldier who suppresses: 0.5, then 0.25, then 0.125.
    float chance = 0.5f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        soldier->GetBehaviors()->Clear();
        // Whether a living threat exists does not depend on the point asked about. So either every
        // able member watches the threat nearest to him, or all share the point 10 m ahead of the
        // point man.
        if (const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition)) {
            focus = threat->mPosition;
        }
        // A 45 degree cone, three times as wide as the one used in the building and the zone.
        PushCover(soldier, focus, kDefencePi / 4.0f);
        PushRunForCover(soldier, focus, 30.01f);
        if (random.RangeFloat(0.0f, 1.0f) < chance && AICanThrowToward(soldier, focus, kDefenceThrowSpread)) {
            PushSuppress(soldier, focus, now);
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
    // Not in the stream; the next update takes it from the escort again. Until then ReleaseVehicle
    // has no vehicle of an earlier state to act on.
    mVehicleId = -1;
    EndRead(in);
}

void DefendVehicleBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteU8(mStarted ? 1 : 0);
    out.WriteF32(mNextTime);
}
