#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

class KvCamera;
struct KvFont;

// A soldier or object a label may name, as the frame finds it.
struct OruLabelSubject {
    bool mHuman = false;
    // Down: the soldier panel shows him red.
    bool mConditionRed = false;
    bool mActive = true;
    // Its object went away while the frame was being drawn: nothing of it may be read any more.
    bool mGone = false;
    bool mRefugee = false;
    int32_t mCompany = -1;
    KvVector3 mPosition;
    KvVector3 mHeadPosition;
    KvString mName{""};
    KvString mSecondaryName{""};
    // The soldier's own shown name.
    KvWString mHumanName;
};

// What the labels read of the game each frame. Game() answers from the running managers; a test
// answers for them.
class OruLabelWorld {
public:
    virtual ~OruLabelWorld() = default;
    static OruLabelWorld& Game();

    // The player's "IFFType" (0 off, 1 reticle, 2 names).
    virtual int32_t GetIffOption() const;
    virtual bool IsMultiplayer() const;
    virtual int32_t GetLobbyIff() const;
    virtual KvColor GetIffColor() const;
    // False without a soldier of the player's.
    virtual bool GetPlayerCompany(int32_t& company) const;
    // False when nothing is under the player's reticle.
    virtual bool GetTargetUnderReticle(OruLabelSubject& target, bool& friendly, float& range) const;
    // False when the player aims at nothing; `flags`: bit 0 gunshots, 1 grenades, 2 sight pass.
    virtual bool GetSurfaceUnderReticle(uint32_t& flags, float& distance, uint32_t& material,
                                        KvString& objectName) const;
    // The simulation's controllers, first to last.
    virtual void GetSubjects(std::vector<OruLabelSubject>& out) const;
};

// The texts the frame places over the 3D view: the target under the reticle, the names over the
// heads of the player's company, the debugging names and the surface readout. They keep nothing
// between frames but the friendly-target answer the reticle reads with the next one.
class OruScreenLabels {
public:
    static constexpr uint32_t kTargetOrange = 0xFFFFD611u;
    static constexpr uint32_t kDebugGreen = 0xFF00FF80u;
    static constexpr uint32_t kSurfaceMaterialCount = 27;
    static const char* const kSurfaceMaterialNames[kSurfaceMaterialCount];

    OruScreenLabels(const OruLabelWorld& world, const KvCamera& camera, int32_t width, int32_t height);

    // The debugging names; with the HUD shown, the names over heads and the target label; the
    // surface readout; each as its console switch and the IFF level ask. True when a friend is
    // under the reticle, whose colour the reticle then takes.
    bool Draw(bool hudVisible, bool reticleMode3) const;
    // The option, capped in a multiplayer game by the lobby's.
    int32_t GetIffLevel() const;
    // The name and range of what the reticle rests on; true when it is a friend, whose colour the
    // reticle then takes.
    bool DrawTargetLabel(bool reticleMode3) const;
    void DrawFriendlyNames() const;
    void DrawDebugNames() const;
    void DrawSurfaceReadout() const;

private:
    const OruLabelWorld& mWorld;
    const KvCamera& mCamera;
    int32_t mWidth;
    int32_t mHeight;

    bool IsAhead(const KvVector3& point) const;
    void ProjectFrom(KvVector3 point, float lift, float& x, float& y) const;
    float HudTextScaleX() const;
    float HudTextScaleY() const;
};
