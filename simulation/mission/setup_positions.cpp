/*
 * Fits the positions of a mission's setup file to the world and answers questions about them
 * afterwards. The height pass rewrites the entries in place and copies some of the finished
 * waypoint positions into a list of the manager, which the proximity search reads. The cover point
 * step takes the station positions as they stand at that moment, so a height pass run before it
 * decides the heights it uses.
 */
#include <cmath>

#include "data/mission/setup_file.h"
#include "foundation/maths/random.h"
#include "simulation/simulation_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kSetupFloorLift = 0.01f;
constexpr float kSetupRayStart = 10000.0f;
constexpr float kSetupPi = 3.14159265358979f;
constexpr int32_t kWaypointActionCollected = 2;
constexpr int32_t kWaypointActionsDropped = 4;
constexpr int32_t kPlanActionCover = 3;
constexpr int32_t kPlanActionPath = 5;
constexpr int32_t kPlanActionOrientation = 25;

} // namespace

void OruSimulationMgr::AdjustSetupHeights(SetupFile& units) {
    // The result of the drop isn't looked at: 0.01 is added to whatever height the point then has.
    // A floor at z 0 gives 0.01.
    auto lifted = [this](KvVector3& point, int32_t level) {
        DropAtLevel(point, level);
        point.z += kSetupFloorLift;
    };
    // Designers' objects may stand over water or over a hole in every floor; the ray from high up
    // then finds whatever surface is below.
    auto grounded = [this](KvVector3& point, int32_t level, float height) {
        if (DropAtLevel(point, level)) {
            if (HasPlanFloorElevations()) {
                AdjustToWater(point, level);
            }
        } else {
            // The designer's height is discarded so that a point placed below a surface still
            // finds it: with a face at z 4, a point at z -3 and height 0.25 ends at 4.25. With no
            // surface at all it ends at 0 + 0.25.
            point.z = kSetupRayStart;
            if (!DropByRay(point)) {
                point.z = 0.0f;
            }
        }
        point.z += height;
    };
    for (SetupFileActorEntry& actor : units.mActors) {
        if (actor.mHasPosition) {
            lifted(actor.mPos, actor.mLvl);
        }
    }
    for (SetupFileVehicleEntry& vehicle : units.mVehicles) {
        lifted(vehicle.mPos, vehicle.mLvl);
    }
    for (SetupFileObjectEntry& object : units.mObjects) {
        // An object that isn't grounded keeps the height it was given, and its mHeight isn't
        // applied.
        if (object.mGrounded) {
            grounded(object.mPos, object.mLvl, object.mHeight);
        }
    }
    for (SetupFileSoundEntry& sound : units.mSounds) {
        if (sound.mGrounded) {
            for (SetupFilePoint& point : sound.mPoints) {
                grounded(point.mPos, point.mLevel, sound.mHeight);
            }
        }
    }
    for (SetupFileEffectEntry& effect : units.mEffects) {
        if (effect.mGrounded) {
            grounded(effect.mPos, effect.mLvl, effect.mHeight);
        }
    }
    for (SetupFileStationEntry& station : units.mStations) {
        lifted(station.mPos0, station.mLvl);
    }
    for (SetupFileWaypointEntry& waypoint : units.mWaypoints) {
        // Actions from 4 up keep their height and are never collected.
        if (waypoint.mAction >= kWaypointActionsDropped) {
            continue;
        }
        lifted(waypoint.mPos, waypoint.mLvl);
        // The copy is taken after the lift, so the list holds the final height. The list is only
        // appended to here, not emptied first.
        if (waypoint.mAction == kWaypointActionCollected) {
            mWaypointPoints.Add(waypoint.mPos);
        }
    }
    for (SetupFilePlanEntry& plan : units.mPlans) {
        for (std::unique_ptr<SetupFilePlanAction>& action : plan.mActions) {
            // An empty action gets -1, which matches no kind. The casts below are unchecked and
            // rely on GetKind() agreeing with the concrete type.
            const int32_t kind = action ? action->GetKind() : -1;
            if (kind == kPlanActionCover) {
                auto& cover = static_cast<SetupFilePlanActionCover&>(*action);
                lifted(cover.mPos0, cover.mLvl);
            } else if (kind == kPlanActionOrientation) {
                auto& orientation = static_cast<SetupFilePlanActionOrientation&>(*action);
                lifted(orientation.mPos, orientation.mLvl);
            } else if (kind == kPlanActionPath) {
                for (SetupFilePoint& point : static_cast<SetupFilePlanActionPath&>(*action).mPoints) {
                    lifted(point.mPos, point.mLevel);
                }
            }
        }
    }
}

void OruSimulationMgr::AddStationCoverPoints(const SetupFile& units) {
    if (!gKvSimScene) {
        return;
    }
    for (const SetupFileStationEntry& station : units.mStations) {
        if (station.mPlatoon != 0) {
            continue;
        }
        KvVector3 d = station.mPos1 - station.mPos0;
        // Points closer than 0.01 in the plane give no usable direction, so the heading is drawn
        // at random. The draw comes before the level check, so even a station outside the levels
        // advances the global random sequence.
        if (d.x * d.x + d.y * d.y < 0.0001f) {
            const float angle = GetGlobalRandom().RangeFloat(0.0f, 2.0f * kSetupPi);
            d = KvVector3(std::cos(angle), std::sin(angle), 0.0f);
        }
        KvSimLevel* level = gKvSimScene->FindLevelAt(station.mPos0);
        if (!level) {
            continue;
        }
        const KvVector3 span = station.mPos1 - station.mPos0;
        // The arc narrows with the distance between the points: length 9 or more gives a half arc
        // of 0.01 pi, length 5 gives 0.25 pi, and the minimum 0.1 gives 0.9801 pi, just under the
        // cap.
        const float length = std::fmin(std::fmax(std::sqrt(span.x * span.x + span.y * span.y), 0.1f), 9.0f);
        const float half = std::fmin(0.01f * kSetupPi * (10.0f - length) * (10.0f - length), kSetupPi);
        // The heading comes from d and not from span, because only d holds the random direction
        // when the points coincide.
        const float heading = std::atan2(d.y, d.x);
        const KvVector2 edgeA(std::cos(heading + half), std::sin(heading + half));
        const KvVector2 edgeB(std::cos(heading - half), std::sin(heading - half));
        level->AddCoverPoint(station.mPos0, edgeA, edgeB, 0, 1);
    }
}

// Returns the first stored point within the radius, not the nearest. The distance includes z and
// must be strictly less than the radius; on false, point is left untouched.
bool OruSimulationMgr::FindWaypointPointNear(const KvVector3& position, KvVector3& point,
                                             float radius) const {
    for (const KvVector3& candidate : mWaypointPoints) {
        if ((candidate - position).LengthSquared() < radius * radius) {
            point = candidate;
            return true;
        }
    }
    return false;
}
