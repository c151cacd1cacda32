#pragma once

#include <cstdint>

#include "display/hud/hud_primitives.h"
#include "render/objects/color_mesh.h"

class ISimHuman;
class OruHudWorld;

// The first-person reticle at the centre of the screen: a base image for what the viewed soldier
// holds, four pips that move out as his aim spreads, the range lines of the rangefinder and the
// sight of a weapon of motion type 5. Firearms bring their own art from their gun data; the rest
// comes from "reticle_misc.kvb". Rebuilt only when what it shows changes; the pips move each
// frame.
class OruHudReticle {
public:
    // What the soldier holds, as the reticle draws it.
    enum Mode : int32_t {
        kModeScopedFirearm = 0, // a firearm of weapon motion type 2 or 3
        kModeFirearm = 1,
        kModeThrown = 2,
        kModeRangefinder = 3,
        kModeDeviceInUse = 4,
        kModeHandHeld4 = 5,
        kModeHandHeld3 = 6,
        kModeHandHeld1 = 7,
        kModeNone = 8,
    };
    static constexpr uint32_t kBaseQuads = 5;
    static constexpr uint32_t kOverlayQuads = 6;

    OruHudReticle();
    explicit OruHudReticle(OruHudWorld& world);
    OruHudReticle(const OruHudReticle&) = delete;
    OruHudReticle& operator=(const OruHudReticle&) = delete;

    void Build();
    // The viewed soldier's aim spread (0 to 1) and whether it has settled, once a frame.
    void Update(float spread, bool settled);
    void Draw();
    void MarkDirty() { mRebuildRequested = 1; }

    static int32_t ChooseMode(ISimHuman* human);
    int32_t GetMode() const { return mMode; }
    bool IsEnabled() const { return mEnabled != 0; }
    const KvColorMesh& GetBaseMesh() const { return mBase; }
    const KvColorMesh& GetOverlayMesh() const { return mOverlay; }

private:
    void Rebuild(int32_t mode);
    void BuildRangeLines();
    void BuildWeaponSight();
    void ApplyColors();

    OruHudWorld* mWorld;
    KvColorMesh mBase;
    KvColorMesh mOverlay;
    float mPipScale = 0.0f;
    int32_t mLastViewedId = -1;
    int32_t mLastSlot = -1;
    uint8_t mEnabled = 1;
    int32_t mMode = -1;
    uint8_t mRebuildRequested = 0;
    uint8_t mLastSettled = 0;
    uint8_t mNightVisionShown = 0;
    uint8_t mFriendShown = 0;
    // Left, top, right and bottom pips at zero spread, in fractions of the design.
    HudRect mPips[4];
    float mAimX = 0.5f;
    float mAimY = 0.5f;
    float mAimOffsetX = 0.0f;
    float mAimOffsetY = 0.0f;
    uint8_t mAimPointActive = 0;
};
