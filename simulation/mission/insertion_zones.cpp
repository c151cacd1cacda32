/*
 * Chooses where a soldier enters the mission, comes back or is extracted, and which way he faces.
 * The entry and respawn methods first settle on a zone from the game type rule, the plain
 * insertion setting or the game mode, then hand it to PlaceInChosenZone, which draws a point in it
 * and drops it to the floor. When no zone fits or no draw reaches a floor, PlaceRandomly takes
 * over: numbered zone points, then path points, then a floor triangle. The draws share the global
 * random generator, so their number and order affect later results. The path point list is built
 * on first use and kept in mPlacementPoints.
 */
#include <cfloat>
#include <cmath>
#include <vector>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kZoneTwoPi = 6.28318530717958f;
constexpr float kZoneFloorLift = 0.01f;
constexpr int32_t kZonePickTries = 10;
constexpr int32_t kExtractionPickTries = 20;
constexpr int32_t kPathPointTries = 16;
constexpr int32_t kPlacementGrowStep = 1000;
// Respawn zones use base numbers above the plain ones: kZoneBaseCount + 3 * base + sub-zone. With
// four bases, base 0 has numbers 4 to 6 and base 3 has 13 to 15.
constexpr int32_t kRespawnSubZones = 3;
constexpr int32_t kRuleInsertionPoints = 0;
constexpr int32_t kRuleTeamBases = 1;
constexpr int32_t kRuleReconZone = 2;

const char* const kNoZoneLine = "Not enough insertion zones!";
const char* const kOutOfPlayLine = "Insertion zone out of play area - placing randomly";

KvRandom& ZoneRandom() {
    return GetGlobalRandom();
}

float ZoneDistance2D(const KvVector3& a, const KvVector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float ZoneDistanceSquared(const KvVector3& a, const KvVector3& b) {
    return (a - b).LengthSquared();
}

// The first match in array order wins, so a second zone with the same number is not reached. A
// null array counts as one without a match, which lets callers pass on PlacementZones unchecked.
const SetupFileZoneEntry* FirstZoneWithPoint(const KvArray<SetupFileZoneEntry>* zones, int32_t point) {
    if (zones) {
        for (const SetupFileZoneEntry& zone : *zones) {
            if (zone.mPoint == point) {
                return &zone;
            }
        }
    }
    return nullptr;
}

const SetupFileZoneEntry* FirstZoneWithBase(const KvArray<SetupFileZoneEntry>* zones, int32_t base) {
    if (zones) {
        for (const SetupFileZoneEntry& zone : *zones) {
            if (zone.mBase == base) {
                return &zone;
            }
        }
    }
    return nullptr;
}

// The flag is a pointer to member, so one search serves mInsertion and mReconIn; any non-zero
// value counts as set.
const SetupFileZoneEntry* FirstZoneWithFlag(const KvArray<SetupFileZoneEntry>* zones,
                                            uint8_t SetupFileZoneEntry::*flag) {
    if (zones) {
        for (const SetupFileZoneEntry& zone : *zones) {
            if (zone.*flag) {
                return &zone;
            }
        }
    }
    return nullptr;
}

bool ZoneMultiplayerGameType() {
    return gOruRulesMgr && gOruRulesMgr->HasGameType();
}

// -1 (no zone) when the game type has no record.
int32_t ZoneInsertionRule() {
    if (!gOruRulesMgr) {
        return -1;
    }
    const int16_t id = gOruRulesMgr->GetGameType();
    // A negative id means no game type and must be caught before the cast, which would turn -1
    // into 65535.
    const GameTypeFile* record = id >= 0 ? gIOruDataMgr->GetGameType(static_cast<uint16_t>(id)) : nullptr;
    return record ? record->mInsertion : -1;
}

// Allied companies before this one; enemies do not count.
int32_t ZoneSideOrdinal(uint32_t company) {
    int32_t ordinal = 0;
    // Company 0 gets 0, since the loop looks at lower indices alone. If companies 0 and 2 have
    // mFlag set and 1 does not, company 3 gets 2. Without a rules manager the result is 0 for
    // every company.
    for (uint32_t c = 0; gOruRulesMgr && c < company; ++c) {
        const MPCompanyRecord* record = gOruRulesMgr->GetCompany(static_cast<int32_t>(c));
        if (record && record->mFlag) {
            ++ordinal;
        }
    }
    return ordinal;
}

// The team's base (0 to 3), or -1. The record stores the base counted from 1, so a team without a
// base, or with a number the order cannot hold, would index outside the base order.
int32_t ZoneTeamBase(int32_t ownerSlot) {
    const int32_t number = gIOruStateMgr->GetTeamBaseNumber(ownerSlot);
    const int32_t base = number - 1;
    // Number 3 gives base 2 and passes; 0 gives -1 and 5 gives 4, and both are turned away before
    // they can index mZoneOrder.
    if (base < 0 || base >= OruSimulationMgr::kZoneBaseCount) {
        KvLog("OruSimulationMgr: The team of player ", ownerSlot, " has no base in 0 to 3 (", base,
              "), no zone for it");
        return -1;
    }
    return base;
}

} // namespace

// Null when there is no mission or the mission has no setup. The array belongs to the mission's
// setup, so callers must not keep the pointer beyond it.
const KvArray<SetupFileZoneEntry>* OruSimulationMgr::PlacementZones() const {
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission && mission->mSetup ? &mission->mSetup->mZones : nullptr;
}

bool OruSimulationMgr::HasPlanFloorElevations() const {
    if (!gKvSimScene) {
        return false;
    }
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        if (room->mPlanFloors.GetCount() > 0) {
            return true;
        }
    }
    return false;
}

namespace {

// Every plan floor's tag, ascending, each value once: what the scene's elevation list holds.
std::vector<float> ZoneElevations() {
    std::vector<float> out;
    if (!gKvSimScene) {
        return out;
    }
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        for (const KvPlanFloor& floor : room->mPlanFloors) {
            // An insertion sort that skips a tag already there: 3, 0, 3 becomes 0, 3. Order
            // matters because DropAtLevel and AdjustToWater use a level number as an index into
            // this list. Tags are compared exactly, so two that differ slightly take two places
            // and shift the levels above.
            auto it = out.begin();
            while (it != out.end() && *it < floor.mElevationTag) {
                ++it;
            }
            if (it == out.end() || *it != floor.mElevationTag) {
                out.insert(it, floor.mElevationTag);
            }
        }
    }
    return out;
}

// Sets the point's height to the highest that any level of the scene finds; false when none does.
template <typename LevelHeight> bool ZoneRaiseToHighest(KvVector3& point, LevelHeight find) {
    bool found = false;
    // Starts at the lowest float so that floors at negative heights can win too.
    float best = -FLT_MAX;
    // The scene is not checked here, so the caller must know that it exists. AdjustToWater does:
    // its index can only pass if ZoneElevations found tags in a scene.
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        for (KvSimLevel* level : room->mLevels) {
            const KvFloorTriangle* triangle = nullptr;
            float height = 0.0f;
            if (find(*level, triangle, height) && height > best) {
                best = height;
                found = true;
            }
        }
    }
    if (found) {
        point.z = best;
    }
    return found;
}

} // namespace

// Finds the highest floor under the point among the rooms and levels whose outline holds it. On
// failure the point keeps its height, unlike DropToPlanFloor, which sets it to 0.
bool OruSimulationMgr::DropToFloor(KvVector3& point) const {
    if (!gKvSimScene) {
        return false;
    }
    // The lift lets a point that lies a little under its floor still find it.
    const KvVector3 probe(point.x, point.y, point.z + 1.0f);
    bool found = false;
    float best = -FLT_MAX;
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (!room->mBounds.ContainsPointXY(probe)) {
            continue;
        }
        for (KvSimLevel* level : room->mLevels) {
            const KvFloorTriangle* triangle = nullptr;
            float height = 0.0f;
            if (level->ContainsPointXY(probe) && level->FindFloorBelow(probe, triangle, height) &&
                height > best) {
                best = height;
                found = true;
            }
        }
    }
    if (found) {
        point.z = best;
    }
    return found;
}

// Without plan floor tags in the scene, planFloor has no meaning and the plain drop from the
// point's own height is used.
bool OruSimulationMgr::DropToPlanFloor(KvVector3& point, float planFloor) const {
    if (!HasPlanFloorElevations()) {
        return DropToFloor(point);
    }
    // The first level of the plan floor with a floor under the point, not the highest.
    const KvVector3 probe(point.x, point.y, FLT_MAX);
    // The scene cannot be null here, because HasPlanFloorElevations returns false without one. The
    // probe starts at FLT_MAX, so the height passed in has no influence on the result.
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (!room->mBounds.ContainsPointXY(probe)) {
            continue;
        }
        for (KvSimLevel* level : room->mLevels) {
            const KvFloorTriangle* triangle = nullptr;
            float height = 0.0f;
            if (level->HasPlanFloor(planFloor) && level->ContainsPointXY(probe) &&
                level->FindFloorBelow(probe, triangle, height)) {
                point.z = height;
                return true;
            }
        }
    }
    // A failed drop still changes the point. Callers that want to keep their old position have to
    // pass a copy, as PickPointInZone does with its candidate.
    point.z = 0.0f;
    return false;
}

// Moves the point to the highest secondary triangle found on levels of the given elevation, an
// index into the ascending tag list. It returns false and leaves the point alone when the index is
// out of range or nothing is found.
bool OruSimulationMgr::AdjustToWater(KvVector3& point, int32_t elevation) const {
    const std::vector<float> elevations = ZoneElevations();
    if (elevation < 0 || static_cast<size_t>(elevation) >= elevations.size()) {
        return false;
    }
    const float tag = elevations[static_cast<size_t>(elevation)];
    // The search reads the same point that is being raised. That works because ZoneRaiseToHighest
    // writes the height once, after the last level has been asked.
    return ZoneRaiseToHighest(point, [&](KvSimLevel& level, const KvFloorTriangle*& triangle, float& height) {
        return level.HasPlanFloor(tag) && level.FindHighestSecondaryTriangle(point, triangle, height);
    });
}

// Turns a level number into a plan floor tag. With tags 0 and 3, level 1 drops to the floor tagged
// 3, while level 2 sets the height to 0 and fails. In a scene without tags the number is ignored,
// so even a negative level can succeed.
bool OruSimulationMgr::DropAtLevel(KvVector3& point, int32_t level) const {
    const std::vector<float> elevations = ZoneElevations();
    if (elevations.empty()) {
        return DropToFloor(point);
    }
    if (level < 0 || static_cast<size_t>(level) >= elevations.size()) {
        point.z = 0.0f;
        return false;
    }
    return DropToPlanFloor(point, elevations[static_cast<size_t>(level)]);
}

// The limit is a squared distance, which saves a square root per controller: pass 400 for 20
// units. Height counts too, and a soldier exactly at the limit is not within it.
bool OruSimulationMgr::IsLivingSoldierWithin(const KvVector3& point, float squaredDistance) {
    // Head and tail are list ends rather than controllers, so the walk starts after one and stops
    // before the other.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (c->IsHuman() && !c->IsDead() &&
            ZoneDistanceSquared(c->GetWorldPosition(), point) < squaredDistance) {
            return true;
        }
    }
    return false;
}

// Draws up to kZonePickTries points and takes the first with a floor on the zone's level. Type 0
// is a box between two corners; every other type is a circle around mPos0 that reaches to mPos1.
// Position is written on success alone.
bool OruSimulationMgr::PickPointInZone(KvVector3& position, const SetupFileZoneEntry& zone) {
    KvRandom& random = ZoneRandom();
    for (int32_t attempt = 0; attempt < kZonePickTries; ++attempt) {
        KvVector3 candidate;
        if (zone.mType == 0) {
            // The two corners may be stored in either order, so the limits are sorted for each
            // axis.
            candidate.x = random.RangeFloat(std::fmin(zone.mPos0.x, zone.mPos1.x),
                                            std::fmax(zone.mPos0.x, zone.mPos1.x));
            candidate.y = random.RangeFloat(std::fmin(zone.mPos0.y, zone.mPos1.y),
                                            std::fmax(zone.mPos0.y, zone.mPos1.y));
            // Starting at the higher corner keeps floors between the two heights within reach of
            // DropToFloor, which looks downwards.
            candidate.z = std::fmax(zone.mPos0.z, zone.mPos1.z);
        } else {
            // The radius is the full 3D length, so a height difference between the two points
            // widens the circle: (0, 0, 0) and (3, 0, 4) give 5, not 3.
            const float radius = (zone.mPos1 - zone.mPos0).Length();
            const float angle = random.RangeFloat(0.0f, kZoneTwoPi);
            const float r = random.RangeFloat(0.0f, radius);
            candidate = KvVector3(zone.mPos0.x + r * std::cos(angle), zone.mPos0.y + r * std::sin(angle),
                                  zone.mPos0.z);
        }
        if (DropAtLevel(candidate, zone.mLvl)) {
            // The lift has to follow the drop, which overwrites the height. It leaves the point
            // just above the floor.
            candidate.z += kZoneFloorLift;
            position = candidate;
            return true;
        }
    }
    return false;
}

// The common last step of entry and respawn. A missing zone and a zone without a reachable floor
// get different log lines, but both end in PlaceRandomly.
void OruSimulationMgr::PlaceInChosenZone(const SetupFileZoneEntry* zone, KvVector3& position, float& facing) {
    if (!zone) {
        KvLog(kNoZoneLine);
        PlaceRandomly(position, facing);
        return;
    }
    // Set before the draw because PickPointInZone does not deal with facing. If the draw fails,
    // PlaceRandomly replaces this value.
    facing = zone->mFacing;
    if (!PickPointInZone(position, *zone)) {
        KvLog(kOutOfPlayLine);
        PlaceRandomly(position, facing);
    }
}

// A game type rule comes first, then plain insertion, then the game mode. A rule or mode without a
// branch leaves the zone null, and PlaceInChosenZone then logs the shortage and places randomly.
void OruSimulationMgr::PlaceInInsertionZone(KvVector3& position, float& facing, uint32_t company,
                                            int32_t ownerSlot) {
    const KvArray<SetupFileZoneEntry>* zones = PlacementZones();
    const SetupFileZoneEntry* zone = nullptr;
    if (ZoneMultiplayerGameType()) {
        const int32_t rule = ZoneInsertionRule();
        if (rule == kRuleInsertionPoints) {
            const int32_t n = ZoneSideOrdinal(company);
            // The ordinal is a place in mSlotOrder, and the entry there is the point number to
            // look for. The bound keeps a high ordinal from reading past the array; it ends up
            // without a zone instead.
            zone = n < kZonePointCount ? FirstZoneWithPoint(zones, mSlotOrder[n]) : nullptr;
        } else if (rule == kRuleTeamBases) {
            const int32_t k = ZoneTeamBase(ownerSlot);
            zone = k >= 0 ? FirstZoneWithBase(zones, mZoneOrder[k]) : nullptr;
        } else if (rule == kRuleReconZone) {
            zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mReconIn);
        }
    } else if (gIOruStateMgr->IsPlainInsertion()) {
        zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mInsertion);
    } else {
        const int32_t mode = gIOruStateMgr->GetGameMode();
        if (mode == 2) {
            zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mInsertion);
        } else if (mode == 3) {
            const int32_t n = ZoneSideOrdinal(company);
            zone = n < kZonePointCount ? FirstZoneWithPoint(zones, mSlotOrder[n]) : nullptr;
        } else if (mode == 4) {
            const int32_t n = ZoneSideOrdinal(company);
            zone = n < kZoneBaseCount ? FirstZoneWithBase(zones, mZoneOrder[n]) : nullptr;
        }
    }
    PlaceInChosenZone(zone, position, facing);
}

// Base 2, sub-zone 1 is looked up as 4 + 3 * 2 + 1 = 11. The result is null if the mission has no
// such zone.
const SetupFileZoneEntry* OruSimulationMgr::FindRespawnZone(uint32_t base, uint32_t subZone) const {
    return FirstZoneWithBase(PlacementZones(), kZoneBaseCount +
                                                   kRespawnSubZones * static_cast<int32_t>(base) +
                                                   static_cast<int32_t>(subZone));
}

// Follows the same choice as PlaceInInsertionZone, except that base rules use a random sub-zone of
// the base and point rules go straight to random placement.
void OruSimulationMgr::PlaceInRespawnZone(KvVector3& position, float& facing, uint32_t company,
                                          int32_t ownerSlot) {
    const KvArray<SetupFileZoneEntry>* zones = PlacementZones();
    // Respawn zones count as a whole set: if one sub-zone of any base is missing, none is used,
    // not even for a base whose own three exist.
    auto complete = [this]() {
        for (uint32_t b = 0; b < static_cast<uint32_t>(kZoneBaseCount); ++b) {
            for (uint32_t s = 0; s < static_cast<uint32_t>(kRespawnSubZones); ++s) {
                if (!FindRespawnZone(b, s)) {
                    return false;
                }
            }
        }
        return true;
    };
    auto subZoneOf = [&](int32_t base) -> const SetupFileZoneEntry* {
        if (!complete()) {
            return nullptr;
        }
        const int32_t r = ZoneRandom().RangeInt(0, kRespawnSubZones - 1);
        return FirstZoneWithBase(zones, kZoneBaseCount + kRespawnSubZones * base + r);
    };
    const SetupFileZoneEntry* zone = nullptr;
    if (ZoneMultiplayerGameType()) {
        const int32_t rule = ZoneInsertionRule();
        if (rule == kRuleInsertionPoints) {
            PlaceRandomly(position, facing);
            // Returning here avoids PlaceInChosenZone, which would take the null zone for a
            // shortage and log it. Mode 3 returns early for the same reason.
            return;
        }
        if (rule == kRuleTeamBases) {
            const int32_t k = ZoneTeamBase(ownerSlot);
            zone = k >= 0 ? subZoneOf(mZoneOrder[k]) : nullptr;
        } else if (rule == kRuleReconZone) {
            zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mReconIn);
        }
    } else if (gIOruStateMgr->IsPlainInsertion()) {
        zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mInsertion);
    } else {
        const int32_t mode = gIOruStateMgr->GetGameMode();
        if (mode == 2) {
            zone = FirstZoneWithFlag(zones, &SetupFileZoneEntry::mInsertion);
        } else if (mode == 3) {
            PlaceRandomly(position, facing);
            return;
        } else if (mode == 4) {
            const int32_t n = ZoneSideOrdinal(company);
            zone = n < kZoneBaseCount ? subZoneOf(mZoneOrder[n]) : nullptr;
        }
    }
    PlaceInChosenZone(zone, position, facing);
}

// Starts at a random point number and goes through all of them once, wrapping from the last to 0.
// Pass 0 refuses points near a living soldier or inside the recon exclusion; a later pass takes
// the first one with a floor. Both limits are squared distances.
bool OruSimulationMgr::PlaceOnZonePoint(KvVector3& position, float& facing, int32_t pass,
                                        float soldierSquared, const KvVector3* reconCentre, float exclusion) {
    const KvArray<SetupFileZoneEntry>* zones = PlacementZones();
    int32_t p = ZoneRandom().RangeInt(0, kZonePointCount - 1);
    for (int32_t attempt = 0; attempt < kZonePointCount; ++attempt, p = (p + 1) % kZonePointCount) {
        const SetupFileZoneEntry* zone = FirstZoneWithPoint(zones, p);
        if (!zone) {
            continue;
        }
        // A zone that is neither circle nor box keeps the caller's position as its candidate, and
        // just the drop to the zone's level is applied.
        KvVector3 candidate = position;
        if (zone->mType == 1) {
            candidate = zone->mPos0;
        } else if (zone->mType == 0) {
            candidate = (zone->mPos0 + zone->mPos1) * 0.5f;
        }
        if (!DropAtLevel(candidate, zone->mLvl)) {
            continue;
        }
        candidate.z += kZoneFloorLift;
        // Tested after the drop, because both distances include height and need the final point.
        if (pass == 0 && ((reconCentre && ZoneDistanceSquared(candidate, *reconCentre) < exclusion) ||
                          IsLivingSoldierWithin(candidate, soldierSquared))) {
            continue;
        }
        position = candidate;
        facing = zone->mFacing;
        return true;
    }
    return false;
}

// Tries up to kPathPointTries random path points, and the same one may be drawn twice. The
// distance limits hold for every try, so a crowded map can fail here. Facing is left to the
// caller.
bool OruSimulationMgr::PlaceOnPathPoint(KvVector3& position, float soldierSquared,
                                        const KvVector3* reconCentre, float exclusion) {
    // Built once and then reused, even if it came out empty. After a change of scene
    // BuildPlacementPoints has to run again, or the old points stay in use.
    if (!mPlacementPoints) {
        BuildPlacementPoints();
    }
    const int32_t count = mPlacementPoints->GetCount();
    for (int32_t attempt = 0; count > 0 && attempt < kPathPointTries; ++attempt) {
        KvVector3 candidate = (*mPlacementPoints)[ZoneRandom().RangeInt(0, count - 1)];
        candidate.z += kZoneFloorLift;
        if ((reconCentre && ZoneDistanceSquared(candidate, *reconCentre) < exclusion) ||
            IsLivingSoldierWithin(candidate, soldierSquared)) {
            continue;
        }
        position = candidate;
        return true;
    }
    return false;
}

// Always sets both outputs. A zone point brings its own facing; the two later fallbacks get a
// random one.
void OruSimulationMgr::PlaceRandomly(KvVector3& position, float& facing) {
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (mission && mission->mPoints) {
        for (int32_t pass = 0; pass < 2; ++pass) {
            // The first pass keeps 20 units from living soldiers (400 is 20 squared) and the
            // second drops that demand. Path points below need 10 units, from 100.
            if (PlaceOnZonePoint(position, facing, pass, 400.0f, nullptr, 0.0f)) {
                return;
            }
        }
    }
    if (!PlaceOnPathPoint(position, 100.0f, nullptr, 0.0f)) {
        PlaceAtRandomFloorTriangle(position);
    }
    facing = ZoneRandom().RangeFloat(0.0f, kZoneTwoPi);
}

// Uses the same fallbacks as PlaceRandomly but stays clear of the first recon zone and turns the
// soldier away from it. With no usable recon zone, a zone point's facing or a random one stands.
void OruSimulationMgr::PlaceAwayFromRecon(KvVector3& position, float& facing) {
    const SetupFileZoneEntry* recon = FirstZoneWithFlag(PlacementZones(), &SetupFileZoneEntry::mReconIn);
    KvVector3 centre;
    const KvVector3* centreOrNone = nullptr;
    float exclusion = 0.0f;
    // A recon zone of another kind has no radius: nothing to keep away from.
    if (recon && (recon->mType == 0 || recon->mType == 1)) {
        float radius = 0.0f;
        if (recon->mType == 1) {
            centre = recon->mPos0;
            radius = ZoneDistance2D(recon->mPos0, recon->mPos1);
        } else {
            centre = (recon->mPos0 + recon->mPos1) * 0.5f;
            // The box is treated as a circle through its corners. A flat box of 6 by 8 gives a
            // radius of 5.
            radius = (centre - recon->mPos0).Length();
        }
        // Three units of margin are added before squaring, since the value is compared with
        // squared distances: radius 5 gives 64.
        exclusion = (radius + 3.0f) * (radius + 3.0f);
        centreOrNone = &centre;
    }
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    bool placed = false;
    if (mission && mission->mPoints) {
        for (int32_t pass = 0; pass < 2 && !placed; ++pass) {
            placed = PlaceOnZonePoint(position, facing, pass, 1.0f, centreOrNone, exclusion);
        }
    }
    if (!placed) {
        if (!PlaceOnPathPoint(position, 1.0f, centreOrNone, exclusion)) {
            // The last resort knows nothing of the exclusion, so this point may lie inside the
            // recon zone.
            PlaceAtRandomFloorTriangle(position);
        }
        if (!centreOrNone) {
            facing = ZoneRandom().RangeFloat(0.0f, kZoneTwoPi);
        }
    }
    if (centreOrNone) {
        // The angle runs from the centre to the soldier, so he looks outwards; it replaces a zone
        // point's own facing. Results below zero move up one turn to stay between 0 and two pi:
        // straight along negative y, -1.57 becomes 4.71.
        facing = std::atan2(position.y - centre.y, position.x - centre.x);
        if (facing < 0.0f) {
            facing += kZoneTwoPi;
        }
    }
}

void OruSimulationMgr::PlaceAtRandomFloorTriangle(KvVector3& position) {
    // The origin is the answer for every early return below, including a scene without rooms.
    position = KvVector3(0.0f, 0.0f, 0.0f);
    const int32_t rooms = gKvSimScene ? gKvSimScene->mRooms.GetCount() : 0;
    if (rooms == 0) {
        return;
    }
    const int32_t start = ZoneRandom().RangeInt(0, rooms - 1);
    // Begins at a random room and moves on past rooms without floor triangles, so one room with a
    // floor is enough to be found.
    for (int32_t k = 0; k < rooms; ++k) {
        KvSimRoom* room = gKvSimScene->mRooms[(start + k) % rooms];
        for (KvSimLevel* level : room->mLevels) {
            const int32_t count = level->mFloorTriangles.GetCount();
            if (count == 0) {
                continue;
            }
            // The level stores indices into its room's floor list, not triangles, so the index is
            // checked against that list before use.
            const uint16_t index = level->mFloorTriangles[ZoneRandom().RangeInt(0, count - 1)];
            if (index >= room->mObjects.mFloors.GetCount()) {
                return;
            }
            const KvCollisionFace* face = room->mObjects.mFloors[index].mSourceFace;
            if (!face || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
                return;
            }
            // The mean of the three corners lies inside the triangle: (0, 0, 0), (3, 0, 0) and (0,
            // 3, 0) give (1, 1, 0).
            position = (*face->mVertices[0] + *face->mVertices[1] + *face->mVertices[2]) * (1.0f / 3.0f);
            position.z += kZoneFloorLift;
            return;
        }
    }
}

// Collects the path points of every level. The array exists afterwards even without a scene, and
// PlaceOnPathPoint relies on that when it reads the count.
void OruSimulationMgr::BuildPlacementPoints() {
    if (mPlacementPoints) {
        mPlacementPoints->SetSize(0);
    } else {
        mPlacementPoints = std::make_unique<KvArray<KvVector3>>(kPlacementGrowStep);
    }
    if (!gKvSimScene) {
        return;
    }
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        for (const KvSimLevel* level : room->mLevels) {
            for (const KvPathPoint& point : level->mPathPoints) {
                mPlacementPoints->Add(point.mPosition);
            }
        }
    }
}

// Finds the first extraction zone that holds the position, then draws a point in it much as
// PickPointInZone does, with more tries. False means either that the position is in no such zone
// or that no draw reached a floor; point is unchanged in both cases.
bool OruSimulationMgr::PickPointInExtractionZone(const KvVector3& position, KvVector3& point) {
    const KvVector3 flat(position.x, position.y, 0.0f);
    const KvArray<SetupFileZoneEntry>* zones = PlacementZones();
    const SetupFileZoneEntry* found = nullptr;
    for (int32_t i = 0; zones && i < zones->GetCount() && !found; ++i) {
        const SetupFileZoneEntry& zone = (*zones)[i];
        if (!zone.mExtraction) {
            continue;
        }
        if (zone.mType == 0) {
            // Height plays no part in this test. The box includes its edges, while the circle
            // below excludes its rim.
            if (flat.x >= std::fmin(zone.mPos0.x, zone.mPos1.x) &&
                flat.x <= std::fmax(zone.mPos0.x, zone.mPos1.x) &&
                flat.y >= std::fmin(zone.mPos0.y, zone.mPos1.y) &&
                flat.y <= std::fmax(zone.mPos0.y, zone.mPos1.y)) {
                found = &zone;
            }
        } else if (ZoneDistance2D(flat, zone.mPos0) < (zone.mPos1 - zone.mPos0).Length()) {
            found = &zone;
        }
    }
    if (!found) {
        return false;
    }
    KvRandom& random = ZoneRandom();
    for (int32_t attempt = 0; attempt < kExtractionPickTries; ++attempt) {
        KvVector3 candidate;
        if (found->mType == 0) {
            candidate.x = random.RangeFloat(std::fmin(found->mPos0.x, found->mPos1.x),
                                            std::fmax(found->mPos0.x, found->mPos1.x));
            candidate.y = random.RangeFloat(std::fmin(found->mPos0.y, found->mPos1.y),
                                            std::fmax(found->mPos0.y, found->mPos1.y));
            candidate.z = std::fmax(found->mPos0.z, found->mPos1.z);
        } else {
            const float radius = (found->mPos1 - found->mPos0).Length();
            const float angle = random.RangeFloat(0.0f, kZoneTwoPi);
            const float r = random.RangeFloat(0.0f, radius);
            candidate = found->mPos0 + KvVector3(std::cos(angle) * r, std::sin(angle) * r, 0.0f);
        }
        // When zones overlap, the draws stay with the first one found; a failure here does not
        // move on to the next.
        if (DropAtLevel(candidate, found->mLvl)) {
            candidate.z += kZoneFloorLift;
            point = candidate;
            return true;
        }
    }
    return false;
}
