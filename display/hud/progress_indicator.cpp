/*
 * Shows the progress of a timed action as a textured mesh of five quads: four ring quarters and an
 * icon. Show stores the clamped progress, picks the icon and builds the mesh on first use, but the
 * caller still has to pass the returned handle to SetVisible. The fill is worked out later, in
 * Draw, and the texture coordinates change only when the progress reaches another of the sixteen
 * steps. Draw also compares the night vision state with the one last coloured for and recolours
 * the quads when they differ.
 */
#include "display/hud/progress_indicator.h"

#include <cmath>

#include "data/files/gun_file.h"
#include "data/files/inventory.h"
#include "display/hud/hud_primitives.h"
#include "display/hud/hud_world.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/camera/camera.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr uint32_t kRingDrawPass = 3;
const KvString kRingTexture("reticle_misc.kvb");
// Follows the four quarters, quads 0 to 3. A quad has four vertices, so its first one is 4 * quad.
constexpr uint32_t kIconQuad = 4;

// Texels of the 256 x 128 art as texture coordinates.
constexpr HudRect HudMiscCell(float left, float top, float right, float bottom) {
    return {left / 256.0f, top / 128.0f, right / 256.0f, bottom / 128.0f};
}

// Top right, bottom right, bottom left, top left: the order the ring fills in.
const HudRect kRingLayout[OruHudProgressIndicator::kQuads] = {
    HudDesignRect(319.5f, 207.5f, 351.5f, 239.5f),
    HudDesignRect(319.5f, 239.5f, 351.5f, 271.5f),
    HudDesignRect(287.5f, 239.5f, 319.5f, 271.5f),
    HudDesignRect(287.5f, 207.5f, 319.5f, 239.5f),
    {304.5f / 640.0f, 230.5f / 480.0f, 0.5236719f, 249.5f / 480.0f},
};
// One quarter's art from empty (frame 0) to full (frame 4), turned for each corner.
const HudRect kQuarterFrames[5] = {
    HudMiscCell(0.0f, 96.0f, 32.0f, 128.0f),    HudMiscCell(33.0f, 96.0f, 65.0f, 128.0f),
    HudMiscCell(66.0f, 96.0f, 98.0f, 128.0f),   HudMiscCell(99.0f, 96.0f, 131.0f, 128.0f),
    HudMiscCell(132.0f, 96.0f, 164.0f, 128.0f),
};
// The last four arguments of HudSetQuadTexCoords. The art is drawn for the top left quarter, whose
// row is all false; the other rows turn it.
struct HudQuarterFlags {
    bool mMirrorU, mMirrorV, mSwap12, mSwap03;
};
const HudQuarterFlags kQuarterFlags[4] = {{true, false, false, true},
                                          {true, true, false, false},
                                          {false, true, false, true},
                                          {false, false, false, false}};
// Indexed by icon number, in cells of 30 x 18 texels: icon 2 starts at (133, 38), icon 5 at (164,
// 38).
const HudRect kIconCells[OruHudProgressIndicator::kIconCount] = {
    HudMiscCell(133.0f, 0.0f, 163.0f, 18.0f),  HudMiscCell(133.0f, 19.0f, 163.0f, 37.0f),
    HudMiscCell(133.0f, 38.0f, 163.0f, 56.0f), HudMiscCell(133.0f, 57.0f, 163.0f, 75.0f),
    HudMiscCell(164.0f, 19.0f, 194.0f, 37.0f), HudMiscCell(164.0f, 38.0f, 194.0f, 56.0f),
    HudMiscCell(164.0f, 57.0f, 194.0f, 75.0f), HudMiscCell(164.0f, 76.0f, 194.0f, 94.0f),
    HudMiscCell(164.0f, 0.0f, 194.0f, 18.0f),  HudMiscCell(195.0f, 19.0f, 225.0f, 37.0f),
    HudMiscCell(195.0f, 57.0f, 225.0f, 75.0f), HudMiscCell(195.0f, 38.0f, 225.0f, 56.0f),
};

} // namespace

OruHudProgressIndicator::OruHudProgressIndicator() : OruHudProgressIndicator(OruHudWorld::Game()) {}

OruHudProgressIndicator::OruHudProgressIndicator(OruHudWorld& world) : mWorld(&world) {}

void OruHudProgressIndicator::Build() {
    // Must be set before ApplyLayout, which returns at once while the ring is not built.
    mBuilt = 1;
    HudInitQuadMesh(&mMesh, kQuads, &kRingTexture);
    const KvColor color = mWorld->GetReticleColor();
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadColor(&mMesh, 4 * quad, color);
    }
    // Matches the reticle colour just applied. If night vision is already on, the next Draw sees
    // the difference and recolours.
    mNightVisionShown = 0;
    ApplyLayout();
    mNeedsUpdate = 1;
}

void OruHudProgressIndicator::ApplyLayout() {
    if (!mBuilt) {
        return;
    }
    HudRect snapped;
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadRect(&mMesh, 4 * quad, HudSnapRectCentre(snapped, kRingLayout[quad]));
    }
    mMesh.UpdateTransform();
}

int32_t OruHudProgressIndicator::Show(float progress, int32_t icon) {
    if (!mBuilt) {
        Build();
    }
    // Makes handles from earlier calls stale: SetVisible ignores them from here on.
    mHandle = ++mHandleCounter;
    // The timed actions run their bar 0.15 ahead so it is full before they end: a value past 1
    // is theirs by design, every frame, and only a full ring. Anything below 0 or not a number
    // is a fault worth a line.
    if (!std::isfinite(progress) || progress < 0.0f) {
        KvLog("OruHudProgressIndicator::Show - progress ", progress, " is outside 0 to 1 and is clamped");
        progress = 0.0f;
    }
    progress = std::fmin(progress, 1.0f);
    mProgress = progress;
    mNeedsUpdate = 1;
    const int32_t chosen = ChooseIcon(icon);
    // An icon number outside the table leaves the previous icon in place.
    if (chosen >= 0 && chosen < kIconCount) {
        mIcon = chosen;
        HudSetQuadTexCoords(&mMesh, 4 * kIconQuad, kIconCells[mIcon], false, false, false, false);
        mMesh.mGeometryDirty = 1;
    }
    return mHandle;
}

// A specific icon passes through unchanged. For kChosenIcon the tests run in order and the first
// match wins: motion type 5 gives 2, view mode 0 gives 5, a firearm of motion type 4 gives 4.
// Otherwise, or with nobody viewed, the request itself comes back, which is icon 1.
int32_t OruHudProgressIndicator::ChooseIcon(int32_t icon) const {
    if (icon != kChosenIcon) {
        return icon;
    }
    ISimHuman* human = mWorld->GetViewedHuman();
    if (!human) {
        return icon;
    }
    if (human->HoldsWeaponMotionType5()) {
        return 2;
    }
    if (mWorld->IsReticleViewMode0()) {
        return 5;
    }
    Inventory* inventory = human->GetInventory();
    const auto slot = static_cast<int8_t>(human->GetCurrentSlot());
    if (inventory && inventory->IsFirearm(slot)) {
        const GunFile* gun = gIOruDataMgr->GetGun(inventory->GetItemId(slot));
        if (gun && gun->mWeaponMotionType == 4) {
            return 4;
        }
    }
    return icon;
}

void OruHudProgressIndicator::SetVisible(bool visible, int32_t handle) {
    if (handle == mHandle) {
        mVisible = visible ? 1 : 0;
    }
}

void OruHudProgressIndicator::Draw() {
    // These conditions are tested on each call and change no state, so the ring comes back by
    // itself once they hold again.
    if (!mVisible || !mBuilt || !mWorld->IsReticleAllowed() || !mWorld->GetViewedHuman()) {
        return;
    }
    if (mNeedsUpdate) {
        UpdateFill();
    }
    if ((mWorld->IsNightVisionOn() ? 1 : 0) != mNightVisionShown) {
        ApplyColors();
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    if (!camera) {
        return;
    }
    camera->ApplyToRenderer();
    mMesh.Draw(camera, kRingDrawPass);
}

void OruHudProgressIndicator::UpdateFill() {
    // A step shows from half a step before its value on.
    const auto step = static_cast<int32_t>((mProgress + 0.03125f) * 16.0f);
    if (step == mLastStep) {
        mNeedsUpdate = 0;
        return;
    }
    // Starts at -1, which no step equals, so the first fill is not skipped.
    mLastStep = step;
    const int32_t full = step / 4;
    const int32_t part = step % 4;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // Step 6 has full = 1 and part = 2: quarter 0 takes frame 4, quarter 1 the half-filled
        // frame 2, the rest frame 0. At step 16 full is 4, so the four quarters are all complete.
        const int32_t frame = quarter < full ? 4 : quarter == full ? part : 0;
        const HudQuarterFlags& f = kQuarterFlags[quarter];
        HudSetQuadTexCoords(&mMesh, 4 * static_cast<uint32_t>(quarter), kQuarterFrames[frame], f.mMirrorU,
                            f.mMirrorV, f.mSwap12, f.mSwap03);
    }
    mMesh.mGeometryDirty = 1;
    mNeedsUpdate = 0;
}

void OruHudProgressIndicator::ApplyColors() {
    // White is the night vision colour; without night vision it is replaced by the reticle colour.
    KvColor color(1.0f, 1.0f, 1.0f, 1.0f);
    if (mWorld->IsNightVisionOn()) {
        mNightVisionShown = 1;
    } else {
        color = mWorld->GetReticleColor();
        mNightVisionShown = 0;
    }
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadColor(&mMesh, 4 * quad, color);
    }
    mMesh.mColorsDirty = 1;
}
