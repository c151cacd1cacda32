#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

class ISimHuman;

// What the soldier panel, the reticle and the progress ring read of the game each frame: the
// viewed soldier and his fire team, the view's switches and the player's reticle colours. Game()
// answers from the running managers; a test answers for them.
class OruHudWorld {
public:
    virtual ~OruHudWorld() = default;
    static OruHudWorld& Game();

    // -1 while nobody is viewed.
    virtual int32_t GetViewedId() const;
    // Null for an id without a soldier behind it.
    virtual ISimHuman* GetHuman(int32_t objectId) const;
    ISimHuman* GetViewedHuman() const { return GetHuman(GetViewedId()); }
    // 0 members, and -1 for a member, when the fire team does not exist.
    virtual int32_t GetFireTeamSize(int32_t company, int32_t platoon, int32_t fireTeam) const;
    virtual int32_t GetFireTeamMemberId(int32_t company, int32_t platoon, int32_t fireTeam,
                                        int32_t member) const;
    // False until the local player's fire team is known.
    virtual bool GetLocalFireTeam(int32_t& company, int32_t& platoon, int32_t& fireTeam) const;
    virtual bool IsMultiplayer() const;
    // 1 (active) for an id without a game object.
    virtual int32_t GetActivationState(int32_t objectId) const;
    // The lobby's colour code (1 red, 2 blue, 3 green, 4 yellow) of the viewed soldier's team; 0
    // for none.
    virtual int32_t GetTeamColorCode() const;
    // The mini map's name of the place the viewed soldier is in.
    virtual KvWString GetPlaceName() const;
    virtual bool IsNightVisionOn() const;
    // The command screen covers the panel.
    virtual bool IsCommandModeVisible() const;
    // The camera looks through the soldier's eyes.
    virtual bool IsReticleAllowed() const;
    // False while the simulation has no aim point to follow.
    virtual bool GetAimPoint(KvVector3& out) const;
    // The point on the screen as fractions of its width and height.
    virtual bool ProjectToScreenFraction(const KvVector3& point, float& x, float& y) const;
    // Radians of the main camera's view.
    virtual float GetFieldOfView() const;
    // The reticle draws a firearm of weapon motion type 2 or 3.
    virtual bool IsReticleViewMode0() const;
    // A soldier of the viewer's side stands under the reticle.
    virtual bool IsFriendUnderReticle() const;
    virtual KvColor GetReticleColor() const;
    virtual KvColor GetFriendColor() const;
};
