/*
 * Maps a numeric class id to the static function that builds an object of that class. Callers
 * reach the one shared instance through Instance() and ask GetCreator for a function pointer; the
 * lookup itself builds nothing. The switch is the whole table, so a class becomes available here
 * by gaining a case.
 */
#include "objects/object_classes.h"

#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_bird.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_explosive.h"
#include "objects/scenery/sim_glass.h"
#include "objects/scenery/sim_manipulatable_object.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "objects/vehicles/sim_air_vehicle.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "objects/weapons/sim_gun.h"
#include "objects/weapons/sim_gun_state.h"
#include "objects/weapons/sim_projectile.h"
#include "objects/weapons/sim_projectile_state.h"

OruObjectClasses& OruObjectClasses::Instance() {
    static OruObjectClasses sInstance;
    // Stands outside the static's initializer, so it runs on every call to Instance(), while the
    // object itself is constructed only on the first.
    SimHuman::RegisterConsoleCommands();
    return sInstance;
}

// Returns the address of CreateObject without calling it, so asking for a creator has no side
// effect. Duplicate ids cannot slip in, because a switch with two equal case values does not
// compile.
KvObjectFactory::Creator OruObjectClasses::GetCreator(uint16_t classId) const {
    switch (classId) {
    case kClassId_SimHuman:
        return &SimHuman::CreateObject;
    case kClassId_SimHumanState:
        return &SimHumanState::CreateObject;
    case kClassId_SimDynamic:
        return &SimDynamic::CreateObject;
    case kClassId_SimDynamicState:
        return &SimDynamicState::CreateObject;
    case kClassId_SimDoor:
        return &SimDoor::CreateObject;
    case kClassId_SimDoorState:
        return &SimDoorState::CreateObject;
    case kClassId_SimGlass:
        return &SimGlass::CreateObject;
    case kClassId_SimGlassState:
        return &SimGlassState::CreateObject;
    // Ground and air vehicles have a case each below, but there is a single vehicle state class
    // here.
    case kClassId_SimVehicleState:
        return &SimVehicleState::CreateObject;
    case kClassId_SimGroundVehicle:
        return &SimGroundVehicle::CreateObject;
    case kClassId_SimAirVehicle:
        return &SimAirVehicle::CreateObject;
    case kClassId_SimGun:
        return &SimGun::CreateObject;
    case kClassId_SimGunState:
        return &SimGunState::CreateObject;
    case kClassId_SimManipulatableObject:
        return &SimManipulatableObject::CreateObject;
    case kClassId_SimManipulatableObjectState:
        return &SimManipulatableObjectState::CreateObject;
    case kClassId_SimProjectile:
        return &SimProjectile::CreateObject;
    case kClassId_SimProjectileState:
        return &SimProjectileState::CreateObject;
    case kClassId_SimTarget:
        return &SimTarget::CreateObject;
    case kClassId_SimTargetState:
        return &SimTargetState::CreateObject;
    case kClassId_SimBird:
        return &SimBird::CreateObject;
    case kClassId_SimBirdState:
        return &SimBirdState::CreateObject;
    case kClassId_SimSpotlight:
        return &SimSpotlight::CreateObject;
    case kClassId_SimSpotlightState:
        return &SimSpotlightState::CreateObject;
    case kClassId_SimExplosive:
        return &SimExplosive::CreateObject;
    // An id without a case gives null, so the caller must test the result before calling it.
    default:
        return nullptr;
    }
}
