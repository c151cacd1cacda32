/*
 * Answers the HUD's questions by asking the running managers anew on each call, so nothing is
 * cached between frames. Lookups by object id go through one helper that turns an unknown id into
 * null, and both reticle colours go through another that falls back to default options. The rules,
 * display, object and game state managers may be absent, in which case a neutral answer comes
 * back. The state, simulation and UI interfaces are used directly and must exist before their
 * methods are called.
 */
#include "display/hud/hud_world.h"

#include "display/oru_display_mgr.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/sim_mini_map.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"

namespace {

// Takes pointers to the three option fields, so one routine serves both reticle colours. Without a
// game state manager, or when its options are of another type, the channels come from a default
// OruOptions built once on the first call. Alpha is fixed at 255.
KvColor HudOptionColor(int32_t OruOptions::*red, int32_t OruOptions::*green, int32_t OruOptions::*blue) {
    static const OruOptions kDefaults;
    const auto* options =
        gKvGameStateMgr ? dynamic_cast<const OruOptions*>(gKvGameStateMgr->GetOptions()) : nullptr;
    const OruOptions& o = options ? *options : kDefaults;
    KvColor color;
    color.SetFromBytes(o.*red, o.*green, o.*blue, 255);
    return color;
}

// Null covers several cases: id -1, no object manager, no such object, or an object that is not an
// OruSimController. The dynamic_cast passes a null object through as null.
OruSimController* HudController(int32_t objectId) {
    if (objectId == -1 || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId));
}

} // namespace

// One shared instance, built on first use. It has no fields, so callers cannot disturb one another
// through it.
OruHudWorld& OruHudWorld::Game() {
    static OruHudWorld game;
    return game;
}

int32_t OruHudWorld::GetViewedId() const {
    // The signed type lets "nobody" be -1, the id HudController turns away.
    return static_cast<int32_t>(gIOruStateMgr->GetObservedObjectId());
}

ISimHuman* OruHudWorld::GetHuman(int32_t objectId) const {
    OruSimController* controller = HudController(objectId);
    return controller ? controller->GetHuman() : nullptr;
}

int32_t OruHudWorld::GetFireTeamSize(int32_t company, int32_t platoon, int32_t fireTeam) const {
    // A size of 0 lets a loop over the members run no times when there are no rules yet.
    return gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetMemberCount(company, platoon, fireTeam)) : 0;
}

int32_t OruHudWorld::GetFireTeamMemberId(int32_t company, int32_t platoon, int32_t fireTeam,
                                         int32_t member) const {
    return gOruRulesMgr ? gOruRulesMgr->GetMemberObjectId(company, platoon, fireTeam, member) : -1;
}

// Without rules the && stops before the call and the three outputs keep the caller's values, so
// read them only after true.
bool OruHudWorld::GetLocalFireTeam(int32_t& company, int32_t& platoon, int32_t& fireTeam) const {
    // The first of the local platoon's fire teams the rules established is the player's own.
    return gOruRulesMgr && gOruRulesMgr->GetAlphaTeam(&company, &platoon, &fireTeam);
}

bool OruHudWorld::IsMultiplayer() const {
    return gIOruStateMgr->IsMultiplayer();
}

int32_t OruHudWorld::GetActivationState(int32_t objectId) const {
    OruSimController* controller = HudController(objectId);
    // An object that exists but has no OruSimController also reads as 1.
    return controller ? controller->GetActivationState() : 1;
}

int32_t OruHudWorld::GetTeamColorCode() const {
    // The lobby keeps no team colours yet, so no panel is tinted.
    return 0;
}

KvWString OruHudWorld::GetPlaceName() const {
    SimMiniMap* map = gIOruSimulationMgr->GetMiniMap();
    // Without a mini map the name is an empty string, so callers need no null check.
    return map ? map->GetLabel() : KvWString();
}

bool OruHudWorld::IsNightVisionOn() const {
    return gIOruSimulationMgr->IsViewedNightVisionOn();
}

bool OruHudWorld::IsCommandModeVisible() const {
    return gIOruUIMgr->IsRootChildVisible("COMMAND_MODE");
}

bool OruHudWorld::IsReticleAllowed() const {
    return gIOruSimulationMgr->IsCameraFirstPerson();
}

bool OruHudWorld::GetAimPoint(KvVector3& out) const {
    // Validity is asked first; on false, out is left as it was.
    if (!gIOruSimulationMgr->IsAimPointValid()) {
        return false;
    }
    out = gIOruSimulationMgr->GetAimPoint();
    return true;
}

bool OruHudWorld::ProjectToScreenFraction(const KvVector3& point, float& x, float& y) const {
    // With no display manager this is false and x and y are not written.
    return gOruDisplayMgr && gOruDisplayMgr->ProjectToScreenFraction(point, x, y);
}

float OruHudWorld::GetFieldOfView() const {
    // The fallback is half of pi, a view of 90 degrees.
    return gOruDisplayMgr ? gOruDisplayMgr->GetCameraView().mFov : 1.5707964f;
}

bool OruHudWorld::IsReticleViewMode0() const {
    return gOruDisplayMgr && gOruDisplayMgr->IsReticleViewMode0();
}

bool OruHudWorld::IsFriendUnderReticle() const {
    return gOruDisplayMgr && gOruDisplayMgr->IsFriendlyTarget();
}

KvColor OruHudWorld::GetReticleColor() const {
    return HudOptionColor(&OruOptions::mReticuleColorR, &OruOptions::mReticuleColorG,
                          &OruOptions::mReticuleColorB);
}

KvColor OruHudWorld::GetFriendColor() const {
    return HudOptionColor(&OruOptions::mReticuleIFFColorR, &OruOptions::mReticuleIFFColorG,
                          &OruOptions::mReticuleIFFColorB);
}
