// Places the script names: objects, effects, aliases and zones, and who stands in them.
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/records/mp_organisation.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

// Leaves z out and skips the root, so compare the result with a squared radius.
float Vector2LengthSquared(const KvVector3& v) {
    return v.x * v.x + v.y * v.y;
}

namespace {

OruSimController* ControllerOf(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

const SetupFile* CurrentSetup() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission ? mission->mSetup.get() : nullptr;
}

} // namespace

// Looks through bound objects, effects and then zones, and the first match wins. On failure out is
// left as it was; on success only mKind, mLevel and the fields that belong to that kind are set.
bool OruScriptMgr::ResolveLocation(int32_t locationId, ScriptLocation& out) const {
    int32_t objectId = -1;
    if (BoundObject(locationId, objectId)) {
        OruSimController* controller = ControllerOf(objectId);
        // A bound id whose object is gone fails here and does not fall through to an effect or
        // zone with the same id.
        if (!controller) {
            return false;
        }
        out.mKind = ScriptLocation::kSphere;
        out.mCentre = controller->GetPosition();
        // With a radius of 0 the strict distance test in IsObjectInLocation lets nobody in; a
        // caller that counts soldiers here needs to set a radius first.
        out.mRadius = 0.0f;
        out.mLevel = -1;
        return true;
    }
    const SetupFile* setup = CurrentSetup();
    if (!setup) {
        return false;
    }
    for (const SetupFileEffectEntry& effect : setup->mEffects) {
        if (effect.mScriptId == locationId) {
            out.mKind = ScriptLocation::kSphere;
            out.mCentre = effect.mPos;
            out.mRadius = 0.0f;
            out.mLevel = -1;
            return true;
        }
    }
    int32_t zoneId = locationId;
    const auto alias = mLocationAliases.find(locationId);
    // The alias replaces the id for the zone search only and is followed one step, not on to a
    // further alias.
    if (alias != mLocationAliases.end()) {
        zoneId = alias->second;
    }
    for (const SetupFileZoneEntry& zone : setup->mZones) {
        if (zone.mScriptId != zoneId) {
            continue;
        }
        if (zone.mType == 0) {
            out.mKind = ScriptLocation::kBox;
            out.mBox.SetFromCorners(zone.mPos0, zone.mPos1);
        } else {
            out.mKind = ScriptLocation::kSphere;
            out.mCentre = zone.mPos0;
            // mPos1 is a point on the surface: centre (1, 1, 1) and point (4, 5, 1) differ by (3,
            // 4, 0), giving a radius of about 5.
            out.mRadius = FastSqrt((zone.mPos1 - zone.mPos0).LengthSquared());
        }
        out.mLevel = zone.mLvl;
        return true;
    }
    return false;
}

bool OruScriptMgr::IsObjectInLocation(int32_t objectId, const ScriptLocation& location) const {
    OruSimController* controller = ControllerOf(objectId);
    if (!controller || controller->IsDead()) {
        return false;
    }
    const KvVector3 position = controller->GetPosition();
    bool inside = false;
    if (location.mKind == ScriptLocation::kBox) {
        inside = location.mBox.ContainsPointXY(position);
    } else {
        const KvVector3 d = position - location.mCentre;
        // With a level, height is left to the floor check below, so distance is taken in x and y.
        const float squared = location.mLevel == -1 ? d.LengthSquared() : Vector2LengthSquared(d);
        inside = squared < location.mRadius * location.mRadius;
    }
    if (!inside) {
        return false;
    }
    if (location.mLevel == -1 || !gKvSimScene || gKvSimScene->mElevations.GetCount() == 0) {
        return true;
    }
    // The range check must come before mElevations is indexed below.
    if (location.mLevel < 0 || location.mLevel >= gKvSimScene->mElevations.GetCount() ||
        !controller->mLevel) {
        return false;
    }
    return controller->mLevel->HasPlanFloor(gKvSimScene->mElevations[location.mLevel]);
}

int32_t OruScriptMgr::CountTeamInLocation(uint32_t unitAddress, const ScriptLocation& location) const {
    int32_t count = 0;
    ForEachTeamMember(unitAddress, [&](int32_t objectId) {
        if (IsObjectInLocation(objectId, location)) {
            ++count;
        }
    });
    return count;
}

int32_t OruScriptMgr::CountPlatoonInLocation(uint32_t unitAddress, const ScriptLocation& location) const {
    const MPPlatoonRecord* platoon = PlatoonOf(unitAddress);
    int32_t count = 0;
    for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
        // Keeps the company and platoon bytes and puts t in bits 8 to 15: 0x0001FF00 with t = 1
        // becomes 0x00010100.
        count += CountTeamInLocation((unitAddress & 0xFFFF0000u) | static_cast<uint32_t>(t) << 8, location);
    }
    return count;
}

int32_t OruScriptMgr::CountCompanyInLocation(uint32_t unitAddress, const ScriptLocation& location) const {
    const MPCompanyRecord* company = CompanyOf(unitAddress);
    int32_t count = 0;
    for (int32_t p = 0; company && p < company->GetPlatoonCount(); ++p) {
        // The 0xFF team byte is only a filler, since the platoon count overwrites it with each
        // team index.
        count += CountPlatoonInLocation(
            (unitAddress & 0xFF000000u) | static_cast<uint32_t>(p) << 16 | 0xFF00u, location);
    }
    return count;
}
