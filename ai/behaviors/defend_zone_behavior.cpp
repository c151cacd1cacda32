/*
 * Defends a zone with the stations of the zone behaviour lying under the engagement. The first
 * update gives each able soldier a station that covers his nearest threat, or cover where none
 * fits; after that a random timer sends one soldier at a time forward while up to two others
 * suppress. Who holds which station is kept in the station list, so a soldier's old claim is
 * released before a new one is made. Without a zone in the team's stack the behaviour ends.
 */
#include "ai/behaviors/defend_zone_behavior.h"

#include <cfloat>
#include <cmath>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/team_zone_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "ai/team/team_defence_orders.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/scene/sim_scene.h"

namespace {

// The station of the zone, free or his own, whose arc holds the point; the nearest to him.
AIZoneStation* FindZoneStation(AIZoneStationList& stations, const AISoldier* soldier,
                               const KvVector3& threat) {
    AIZoneStation* best = nullptr;
    float bestSquared = FLT_MAX;
    for (size_t i = 0; i < stations.size(); ++i) {
        AIZoneStation& station = stations[i];
        // -1 marks a free station. His own is allowed, so a soldier already well placed can keep
        // it.
        if (station.mOccupant != -1 && station.mOccupant != soldier->mHumanObjectId) {
            continue;
        }
        if (!IsInWatchCone(threat, station.mPosition, station.mFacing, station.mArc)) {
            continue;
        }
        const float d = AIDefenceSquared(station.mPosition, soldier->mPosition);
        // Squared distances order the same way as real ones and save the root; on a tie the
        // earlier station in the list stays.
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
    const float toThreat = AIDefenceSquared(threat, at);
    // Within 1 m of the threat there is nothing to advance to, and the early return also keeps the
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
        const float squared = AIDefenceSquared(station.mPosition, at);
        // With the soldier at the origin and the threat at (10, 0, 0), a station at (3, 4, 0)
        // passes: it lies ahead and 25 is between 4 and 100. One at (1, 1, 0) is too near with 2,
        // and one at (-5, 0, 0) lies behind. Unlike the search above, his own station is refused,
        // since advancing means leaving it.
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
    // The engagement occupies slot 0, so the zone is expected in slot 1.
    return AIZoneStationsOf(team->GetBehaviors()->GetTypedAt(1));
}

} // namespace

void DefendZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    const float now = AIDefenceNow();
    AIZoneStationList* stations = ZoneBelow(team);
    if (!stations) {
        *done = 1;
        return;
    }
    // A loaded defence that had already started skips this and keeps the orders it finds. The
    // first advance is 6 to 12 s away, so it cannot happen in the same update as the deployment.
    if (!mStarted) {
        Deploy(team, *stations);
        mStarted = true;
        mNextTime = now + GetGlobalRandom().RangeFloat(6.0f, 12.0f);
    }
    if (now >= mNextTime) {
        // Later advances follow every 3 to 6 s, and the timer is redrawn even if nobody turns out
        // fit to move.
        mNextTime = now + GetGlobalRandom().RangeFloat(3.0f, 6.0f);
        Advance(team, *stations);
    }
}

void DefendZoneBehavior::Deploy(AIFireTeam* team, AIZoneStationList& stations) {
    const float now = AIDefenceNow();
    KvRandom& random = GetGlobalRandom();
    // Falls by half with each suppressor: 0.75, 0.375, 0.1875. Soldiers given a station never draw
    // and do not lower it.
    float chance = 0.75f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble()) {
            continue;
        }
        soldier->GetBehaviors()->Clear();
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        // Without a threat he watches 10 m ahead of where he already faces, and no station is
        // sought, since none could be judged by its arc.
        KvVector3 watch = soldier->mPosition + soldier->mFacing * 10.0f;
        if (threat) {
            if (AIZoneStation* station = FindZoneStation(stations, soldier, threat->mPosition)) {
                // Released before claiming so that he holds one station at most. The claim takes
                // effect at once, so soldiers later in the loop no longer see that station as
                // free.
                stations.Release(soldier);
                stations.Claim(soldier, *station);
                AIDefencePushStation(soldier, station->mPosition, station->mFacing, station->mArc);
                continue;
            }
            watch = threat->mPosition;
        }
        // The watch goes in first and ends up lowest; the run, and the suppression if drawn, are
        // carried out before it.
        AIDefencePushCover(soldier, watch, kAIDefencePi / 12.0f);
        AIDefencePushRunForCover(soldier, watch, 30.01f);
        if (random.RangeFloat(0.0f, 1.0f) < chance &&
            AICanThrowToward(soldier, watch, kAIDefenceThrowSpread)) {
            AIDefencePushSuppress(soldier, watch, now);
            chance *= 0.5f;
        }
    }
}

// Picks the free soldier farthest from his own nearest threat, moves him forward, then has
// teammates cover the move.
void DefendZoneBehavior::Advance(AIFireTeam* team, AIZoneStationList& stations) {
    AISoldier* farthest = nullptr;
    const ThreatRecord* enemy = nullptr;
    // Below any squared distance, so even a soldier standing right on his threat can be chosen.
    float best = -1.0f;
    for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (!soldier->IsAble() || !AIDefenceIsFreeForOrders(soldier)) {
            continue;
        }
        const ThreatRecord* threat = AINearestLivingThreat(team, soldier->mPosition);
        const float d = threat ? AIDefenceSquared(threat->mPosition, soldier->mPosition) : -1.0f;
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
    // The new station is found before the old orders and claim are dropped, so a soldier with
    // nowhere to go loses neither.
    if (AIZoneStation* station = FindForwardZoneStation(stations, farthest, target)) {
        farthest->GetBehaviors()->Clear();
        stations.Release(farthest);
        stations.Claim(farthest, *station);
        AIDefencePushStation(farthest, station->mPosition, station->mFacing, station->mArc);
    } else if (farthest->mTemperament <= 0.666f) {
        // With no station ahead, a temperament of 0.666 or less keeps him in place, and with no
        // move to cover nobody is told to suppress.
        return;
    } else {
        // A bolder soldier walks straight at the enemy; this goes on top of his present orders,
        // which are not cleared.
        AIDefencePushWalk(farthest, target);
    }
    const float now = AIDefenceNow();
    int32_t suppressors = 0;
    // Stops at two suppressors, taken in member order and not by distance.
    for (int32_t i = 0; i < team->GetMemberCount() && suppressors < 2; ++i) {
        AISoldier* soldier = team->GetMember(i);
        if (soldier == farthest || !soldier->IsAble() || !AIDefenceIsFreeForOrders(soldier)) {
            continue;
        }
        const AIZoneStation* held = stations.HeldBy(soldier);
        // Only a soldier holding a station whose arc contains the target helps; those in plain
        // cover are passed over.
        if (held && IsInWatchCone(target, held->mPosition, held->mFacing, held->mArc) &&
            AICanThrowToward(soldier, target, kAIDefenceThrowSpread)) {
            AIDefencePushSuppress(soldier, target, now);
            ++suppressors;
        }
    }
}

// Reads the flag and the timer in the order Write puts them out. The station claims are not part
// of this stream.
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
