/*
 * Draws the aiming reticle of the viewed soldier from two quad meshes: a base with four pips, and
 * an overlay for either the range lines or the weapon sight. Build must run first to set up the
 * meshes. Update picks a mode from what the soldier holds, follows the aim point, calls Rebuild
 * when either calls for it and then spreads a firearm's pips. Draw recolours the meshes on a
 * change of night vision or friend state and draws the overlay only when it is in use. Positions
 * are fractions of the screen, worked out from a 640 x 480 design.
 */
#include "display/hud/reticle.h"

#include <cmath>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "display/hud/hud_world.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr uint32_t kReticleDrawPass = 3;
const KvString kMiscTexture("reticle_misc.kvb");
const KvString kSightTexture("reticle_at4.kvb");

// A cell in texels: left, top, right, bottom.
struct HudTexels {
    float mLeft, mTop, mRight, mBottom;
    float Width() const { return mRight - mLeft; }
    float Height() const { return mBottom - mTop; }
};

// The base cell of each mode drawn from the misc art, by mode number (firearms have their own).
const HudTexels kMiscBaseCells[OruHudReticle::kModeNone] = {
    {},
    {},
    {165.0f, 96.0f, 197.0f, 128.0f},
    {0.0f, 0.0f, 132.0f, 96.0f},
    {132.5f, 75.5f, 163.5f, 94.5f},
    {163.5f, 56.5f, 194.5f, 75.5f},
    {132.5f, 56.5f, 163.5f, 75.5f},
    {163.5f, 75.5f, 194.5f, 94.5f},
};
// What a firearm whose own reticle cannot be used draws: a cross and its pips from the misc art.
const HudTexels kDefaultFirearmBase{226.0f, 0.0f, 256.0f, 30.0f};
// 8 x 4 texels, lying on its side as the left pip.
const HudTexels kDefaultFirearmPip{226.0f, 40.0f, 234.0f, 44.0f};
// Gap in design pixels from the screen centre to a pip's inner end when there is no spread.
constexpr float kDefaultPipBaseOffset = 6.0f;
// Design pixels a pip travels for a scaled spread of 1; see Update.
constexpr float kDefaultPipMaxOffset = 20.0f;
// A single texel, stretched over the full length of a range line.
const HudTexels kRangeLineCell{195.0f, 0.0f, 196.0f, 1.0f};
// The range lines in design pixels; an edge on the screen's border stays there.
const HudRect kRangeLines[OruHudReticle::kOverlayQuads] = {
    {0.0f, 225.5f, 260.5f, 226.5f},   {0.0f, 252.5f, 260.5f, 253.5f}, {378.0f, 225.5f, 640.0f, 226.5f},
    {378.0f, 252.5f, 640.0f, 253.5f}, {0.0f, 238.5f, 640.0f, 240.5f}, {318.5f, 0.0f, 320.5f, 480.0f},
};
// The weapon sight's cells in texture coordinates, aiming and settled.
const HudRect kSightUnsettled{0.5019531f, 0.1914062f, 0.6699219f, 0.5273438f};
// The same size as the unsettled cell and directly below it, so switching between them does not
// resize the sight.
const HudRect kSightSettled{0.5019531f, 0.5273438f, 0.6699219f, 0.8632812f};

// Quad 0 is the base. The pips follow in the order left, top, right, bottom, which mPips and the
// table of moves in Update share, so kLeftPip + i addresses pip i.
constexpr uint32_t kLeftPip = 1;
constexpr uint32_t kTopPip = 2;
constexpr uint32_t kRightPip = 3;
constexpr uint32_t kBottomPip = 4;

// The art of one rebuild.
struct HudReticleArt {
    KvString mTexture{""};
    HudTexels mBase{};
    HudTexels mPip{};
    float mPipBaseOffset = 0.0f;
    float mPipMaxOffset = 0.0f;
    // Set for a gun that names a projectile file; it selects the launcher layout of the pips in
    // Rebuild.
    bool mProjectile = false;
};

// Null when there is no human, no inventory, or no firearm in the current slot. Callers must also
// expect null from the data manager's lookup.
const GunFile* HudHeldGun(ISimHuman* human) {
    Inventory* inventory = human ? human->GetInventory() : nullptr;
    const auto slot = static_cast<int8_t>(human ? human->GetCurrentSlot() : 0xFF);
    if (!inventory || !inventory->IsFirearm(slot)) {
        return nullptr;
    }
    return gIOruDataMgr->GetGun(inventory->GetItemId(slot));
}

// The right and bottom edges may equal the texture size, so a cell from 226 to 256 fits a texture
// 256 wide. Empty or reversed cells are refused, and a texture that failed to load, passed as 0 x
// 0, refuses any cell.
bool HudCellInside(const HudTexels& cell, float width, float height) {
    return std::isfinite(cell.mLeft) && std::isfinite(cell.mTop) && std::isfinite(cell.mRight) &&
           std::isfinite(cell.mBottom) && cell.mLeft >= 0.0f && cell.mTop >= 0.0f &&
           cell.mLeft < cell.mRight && cell.mTop < cell.mBottom && cell.mRight <= width &&
           cell.mBottom <= height;
}

// Null without a renderer or texture manager, or for an empty name. A surface returned here must
// be handed to HudRelease once a layer has been made from it.
KvSurface* HudAcquire(const KvString& name) {
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    return textures && name.Length() > 0 ? textures->AcquireSurface(KvFileName(name), 3, 1) : nullptr;
}

void HudRelease(KvSurface* surface) {
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (surface && textures) {
        textures->ReleaseSurface(surface);
    }
}

// The surface becomes the mesh's one texture; the layer keeps its own reference.
void HudUseTexture(KvColorMesh& mesh, KvSurface* surface) {
    KvMaterial* material = mesh.GetMaterial();
    if (material && gKvRenderer) {
        // The old texture layer goes first; otherwise each rebuild would add another one to the
        // material.
        material->RemoveLayerOfType(KvRenderLayer::kTextureC);
        material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 4, 3, 0));
        mesh.RefreshMaterialState();
    }
    mesh.UpdateTransform();
}

// A firearm's own art when its gun data holds a usable one, else the default cross.
HudReticleArt HudFirearmArt(const GunFile* gun, float& width, float& height, KvSurface*& surface) {
    HudReticleArt art;
    if (gun) {
        art.mTexture = gun->mReticuleTextureName;
        art.mBase = {gun->mReticuleBase[0], gun->mReticuleBase[1], gun->mReticuleBase[2],
                     gun->mReticuleBase[3]};
        art.mPip = {gun->mReticulePip[0], gun->mReticulePip[1], gun->mReticulePip[2], gun->mReticulePip[3]};
        art.mPipBaseOffset = gun->mReticulePipBaseOffset;
        art.mPipMaxOffset = gun->mReticulePipMaxOffset;
        art.mProjectile = gun->mProjectileFileName.Length() > 0;
        // From here the caller owns the surface and has to release it. The width and height are
        // returned too, because texture coordinates are worked out from them.
        surface = HudAcquire(art.mTexture);
        width = surface ? static_cast<float>(surface->mWidth) : 0.0f;
        height = surface ? static_cast<float>(surface->mHeight) : 0.0f;
        if (surface && HudCellInside(art.mBase, width, height) && HudCellInside(art.mPip, width, height) &&
            std::isfinite(art.mPipBaseOffset) && std::isfinite(art.mPipMaxOffset)) {
            return art;
        }
        KvLog("OruHudReticle::Rebuild - the reticle of ", gun->mFileName.Chars(),
              " lies outside its texture or has offsets that are not numbers; the default reticle is drawn");
        // The gun's surface is given back before the variable is reused for the default art.
        HudRelease(surface);
    }
    // Clears whatever the gun data had filled in, including mProjectile, so the default cross gets
    // the ordinary pip layout even for a launcher.
    art = HudReticleArt();
    art.mTexture = kMiscTexture;
    art.mBase = kDefaultFirearmBase;
    art.mPip = kDefaultFirearmPip;
    art.mPipBaseOffset = kDefaultPipBaseOffset;
    art.mPipMaxOffset = kDefaultPipMaxOffset;
    surface = HudAcquire(art.mTexture);
    // The design size of the misc art stands in when the texture is missing, so the coordinates
    // stay defined.
    width = surface ? static_cast<float>(surface->mWidth) : 256.0f;
    height = surface ? static_cast<float>(surface->mHeight) : 128.0f;
    return art;
}

HudRect HudCellCoords(const HudTexels& cell, float width, float height) {
    // Avoids dividing by zero when the texture size is not known.
    if (width <= 0.0f || height <= 0.0f) {
        return {};
    }
    return {cell.mLeft / width, cell.mTop / height, cell.mRight / width, cell.mBottom / height};
}

HudRect HudOffset(const HudRect& rect, float dx, float dy) {
    return {rect.mLeft + dx, rect.mTop + dy, rect.mRight + dx, rect.mBottom + dy};
}

float HudRangeEdge(float design, float full, bool horizontal) {
    // 0 and the full size become exactly 0 and 1, since snapping could pull them off the border.
    // Other edges are snapped: 260.5 of 640 is snapped from 0.407.
    if (design == 0.0f || design == full) {
        return design / full;
    }
    return horizontal ? HudSnapCentreX(design / full) : HudSnapCentreY(design / full);
}

} // namespace

OruHudReticle::OruHudReticle() : OruHudReticle(OruHudWorld::Game()) {}

OruHudReticle::OruHudReticle(OruHudWorld& world) : mWorld(&world) {}

void OruHudReticle::Build() {
    HudInitQuadMesh(&mBase, kBaseQuads, &kMiscTexture);
    // The overlay gets its texture later, from BuildRangeLines or BuildWeaponSight, because the
    // two use different art.
    HudInitQuadMesh(&mOverlay, kOverlayQuads, nullptr);
    const KvColor color = mWorld->GetReticleColor();
    for (uint32_t quad = 0; quad < kBaseQuads; ++quad) {
        HudSetQuadColor(&mBase, 4 * quad, color);
    }
    for (uint32_t quad = 0; quad < kOverlayQuads; ++quad) {
        HudSetQuadColor(&mOverlay, 4 * quad, color);
    }
    mAimOffsetX = mAimOffsetY = 0.0f;
    // No mode has this number, so the next Update rebuilds whatever mode it finds.
    mMode = -1;
    mBase.UpdateTransform();
    mOverlay.UpdateTransform();
}

// The order decides: a device in use comes before whatever is in the hands, then firearms, thrown
// items and hand-held items are tried in turn. Anything that matches none of these gets no
// reticle.
int32_t OruHudReticle::ChooseMode(ISimHuman* human) {
    if (!human) {
        return kModeNone;
    }
    if (human->IsUsingDeviceInSlot1()) {
        return kModeDeviceInUse;
    }
    Inventory* inventory = human->GetInventory();
    const auto slot = static_cast<int8_t>(human->GetCurrentSlot());
    if (!inventory || !inventory->GetItem(slot)) {
        return kModeNone;
    }
    if (inventory->IsFirearm(slot)) {
        const GunFile* gun = HudHeldGun(human);
        const int32_t type = gun ? gun->mWeaponMotionType : 0;
        // Motion types 2 and 3 count as scoped. Missing gun data counts as type 0 and so gives the
        // ordinary firearm mode.
        return type == 2 || type == 3 ? kModeScopedFirearm : kModeFirearm;
    }
    if (inventory->IsThrownItem(slot)) {
        return kModeThrown;
    }
    // A hand-held item whose count has run out shows no reticle.
    if (!inventory->IsHandHeldItem(slot) || inventory->GetCount(slot) == 0) {
        return kModeNone;
    }
    const HandHeldItemFile* item = gIOruDataMgr->GetHandHeldItem(inventory->GetItemId(slot));
    // Missing item data becomes -1, which falls through to the default and shows nothing.
    switch (item ? item->mType : -1) {
    case 0:
        return kModeRangefinder;
    case 3:
        return kModeHandHeld3;
    case 4:
        return kModeHandHeld4;
    case 1:
    case 5:
        return kModeHandHeld1;
    default:
        return kModeNone;
    }
}

// Runs in a fixed order: note a change of soldier or slot, find the aim point, rebuild if needed,
// then move the pips. Rebuild reads the aim fields and sets the pips' rest positions and scale, so
// the steps cannot be swapped.
void OruHudReticle::Update(float spread, bool settled) {
    ISimHuman* human = mWorld->GetViewedHuman();
    const int32_t viewed = mWorld->GetViewedId();
    // A change of soldier leaves mLastSlot as it was, so the next call may find a different slot
    // and rebuild once more.
    if (viewed != mLastViewedId) {
        mLastViewedId = viewed;
        mRebuildRequested = 1;
    } else if (human && human->GetCurrentSlot() != mLastSlot) {
        mLastSlot = human->GetCurrentSlot();
        mRebuildRequested = 1;
    }
    const int32_t mode = ChooseMode(human);
    KvVector3 aim;
    float x = 0.5f;
    float y = 0.5f;
    // The rangefinder stays centred, since its range lines are fixed on the screen.
    if (mode != kModeRangefinder && mWorld->GetAimPoint(aim) && mWorld->ProjectToScreenFraction(aim, x, y)) {
        mAimX = x;
        mAimY = y;
        // Rebuild writes the aim offset into the base quad, so a rebuild is needed in each update
        // that has an aim point.
        mRebuildRequested = 1;
        mAimPointActive = 1;
    } else {
        // One more rebuild when the aim point goes, to bring the base back to the centre.
        if (mAimPointActive) {
            mAimPointActive = 0;
            mRebuildRequested = 1;
        }
        mAimX = mAimY = 0.5f;
    }
    // Shift from the centre as a fraction of the screen: an aim point at x = 0.6 gives 0.1, or 64
    // design pixels.
    mAimOffsetX = mAimX - 0.5f;
    mAimOffsetY = mAimY - 0.5f;
    if (mode != mMode || mRebuildRequested) {
        Rebuild(mode);
        mRebuildRequested = 0;
    }
    // Only a firearm's pips move; nobody viewed leaves nothing to move.
    if (mMode != kModeScopedFirearm && mMode != kModeFirearm) {
        return;
    }
    // The human cannot be null here, because ChooseMode gives the two firearm modes only for an
    // existing one.
    const bool sight = human->HoldsWeaponMotionType5();
    // Rebuild resets mLastSettled to 0, so when the weapon is settled this swaps in the settled
    // cell within the same update.
    if (sight && (settled ? 1 : 0) != mLastSettled) {
        mLastSettled = settled ? 1 : 0;
        BuildWeaponSight();
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    if (camera) {
        camera->ApplyToRenderer();
    }
    const float fov = mWorld->GetFieldOfView();
    // A narrower field of view magnifies the same spread. With fov equal to kHalfPi, a spread of
    // 0.23 and a scale of 20, travel is 4.6, cut to 4 design pixels; at half that fov it is 9.
    // Without a usable fov or spread the pips stay at rest.
    const float scaled = fov > 0.0f && std::isfinite(spread) ? spread * kHalfPi / fov : 0.0f;
    const float travel = std::trunc(scaled * mPipScale);
    // The same number of design pixels both ways, divided by the height and the width to give
    // screen fractions.
    float dy = travel / 480.0f;
    float dx = travel / 640.0f;
    if (sight) {
        dy = HudSnapTop(dy);
        dx = HudSnapLeft(dx);
    }
    const float moves[4][2] = {{-dx, 0.0f}, {0.0f, -dy}, {dx, 0.0f}, {0.0f, dy}};
    for (uint32_t pip = 0; pip < 4; ++pip) {
        HudRect snapped;
        // mPips holds the rest positions and is not changed here, so the travel does not add up
        // from one update to the next.
        HudSnapRectCentre(snapped, mPips[pip]);
        HudSetQuadRect(&mBase, 4 * (kLeftPip + pip),
                       HudOffset(snapped, mAimOffsetX + moves[pip][0], mAimOffsetY + moves[pip][1]));
    }
    mBase.mGeometryDirty = 1;
}

// Sets up everything that stays fixed between changes of weapon, mode or aim: texture, cells, base
// quad, rest positions of the pips and, where needed, the overlay.
void OruHudReticle::Rebuild(int32_t mode) {
    mMode = mode;
    // Numbers outside the known modes are treated as kModeNone, which also keeps the index into
    // kMiscBaseCells within the table.
    if (mode == kModeNone || mode < 0 || mode > kModeNone) {
        mMode = kModeNone;
        mEnabled = 0;
        for (uint32_t quad = 0; quad < kBaseQuads; ++quad) {
            HudSetQuadRect(&mBase, 4 * quad, HudRect{});
        }
        return;
    }
    mEnabled = 1;
    ISimHuman* human = mWorld->GetViewedHuman();
    const bool firearm = mode == kModeScopedFirearm || mode == kModeFirearm;
    float width = 0.0f;
    float height = 0.0f;
    KvSurface* surface = nullptr;
    HudReticleArt art;
    if (firearm) {
        art = HudFirearmArt(HudHeldGun(human), width, height, surface);
    } else {
        art.mTexture = kMiscTexture;
        art.mBase = kMiscBaseCells[mode];
        surface = HudAcquire(art.mTexture);
        width = surface ? static_cast<float>(surface->mWidth) : 256.0f;
        height = surface ? static_cast<float>(surface->mHeight) : 128.0f;
    }
    // The layer has to take its own reference before the one from HudAcquire is released.
    HudUseTexture(mBase, surface);
    HudRelease(surface);

    HudSetQuadTexCoords(&mBase, 0, HudCellCoords(art.mBase, width, height), false, false, false, false);
    // One texel covers one design pixel. A base 30 texels wide gives a half width of 15, so before
    // snapping it runs from 304.5 to 335 design pixels.
    const float hw = art.mBase.Width() * 0.5f / 640.0f;
    const float hh = art.mBase.Height() * 0.5f / 480.0f;
    const HudRect base{HudSnapCentreX(0.5f - 0.5f / 640.0f - hw), HudSnapCentreY(0.5f - 0.5f / 480.0f - hh),
                       HudSnapCentreX(0.5f + hw), HudSnapCentreY(0.5f + hh)};
    HudSetQuadRect(&mBase, 0, HudOffset(base, mAimOffsetX, mAimOffsetY));

    // The pip art points at the centre from the left; the other three are turned from it.
    HudRect pipCell = HudCellCoords(art.mPip, width, height);
    // Shared with the launcher case below, which calls it again with a wider cell.
    const auto pipCoords = [this](const HudRect& cell) {
        HudSetQuadTexCoords(&mBase, 4 * kLeftPip, cell, false, false, false, false);
        HudSetQuadTexCoords(&mBase, 4 * kTopPip, cell, false, false, true, false);
        HudSetQuadTexCoords(&mBase, 4 * kRightPip, cell, true, false, false, false);
        HudSetQuadTexCoords(&mBase, 4 * kBottomPip, cell, false, true, false, true);
    };
    pipCoords(pipCell);
    if (firearm) {
        mPipScale = art.mPipMaxOffset;
        const float b = art.mPipBaseOffset;
        if (!art.mProjectile) {
            // Pips lie along the axis they move on, so the width is the length and the height the
            // thickness; the top and bottom pips swap the two. With the default 8 x 4 pip and an
            // offset of 6, the left pip runs from x 306 to 314 and y 238 to 242, and the top pip
            // from x 318 to 322 and y 226 to 234.
            const float pw = art.mPip.Width() * 0.5f;
            const float ph = art.mPip.Height() * 0.5f;
            mPips[0] = {0.5f - (b + 2.0f * pw) / 640.0f, 0.5f - ph / 480.0f, 0.5f - b / 640.0f,
                        0.5f + ph / 480.0f};
            mPips[1] = {0.5f - ph / 640.0f, 0.5f - (b + 2.0f * pw) / 480.0f, 0.5f + ph / 640.0f,
                        0.5f - b / 480.0f};
            mPips[2] = {0.5f + (b - 0.5f) / 640.0f, 0.5f - ph / 480.0f, 0.5f + (b + 2.0f * pw) / 640.0f,
                        0.5f + ph / 480.0f};
            mPips[3] = {0.5f - ph / 640.0f, 0.5f + (b - 0.5f) / 480.0f, 0.5f + ph / 640.0f,
                        0.5f + (b + 2.0f * pw) / 480.0f};
        } else {
            // A launcher's pips widen with the aim point.
            const HudTexels wide{art.mPip.mLeft - mAimX, art.mPip.mTop - mAimY, art.mPip.mRight + mAimX,
                                 art.mPip.mBottom + mAimY};
            // At the centre the aim values are both 0.5, so an 8 x 4 cell grows to 9 x 5 texels,
            // and the texture coordinates set above are replaced to match.
            pipCoords(HudCellCoords(wide, width, height));
            // Cut to whole numbers, so the pips' edges keep to half design pixels. For a 9 x 5
            // cell, pw is 4 and ph is 2; with an offset of 6 the left pip then runs from x 304 to
            // 314.5.
            const float a = std::trunc(b);
            const float pw = std::trunc(wide.Width() * 0.5f);
            const float ph = std::trunc(wide.Height() * 0.5f);
            mPips[0] = HudDesignRect(318.0f - 2.0f * pw - a, 238.5f - ph, 320.5f - a, 240.5f + ph);
            mPips[1] = HudDesignRect(318.5f - ph, 238.0f - 2.0f * pw - a, 320.5f + ph, 240.5f - a);
            mPips[2] = HudDesignRect(a + 319.0f, 238.5f - ph, a + 321.0f + 2.0f * pw, 240.5f + ph);
            mPips[3] = HudDesignRect(318.5f - ph, a + 238.5f, 320.5f + ph, a + 241.0f + 2.0f * pw);
        }
    } else {
        if (mode == kModeRangefinder) {
            BuildRangeLines();
        }
        mPipScale = 0.0f;
        // Collapses the pips, which may still hold the shape of a firearm used before.
        for (uint32_t quad = kLeftPip; quad <= kBottomPip; ++quad) {
            HudSetQuadRect(&mBase, 4 * quad, HudRect{});
        }
    }
    if (human && human->HoldsWeaponMotionType5()) {
        // Starts from the unsettled cell; Update compares this with the current state right after
        // the rebuild.
        mLastSettled = 0;
        BuildWeaponSight();
    }
    mBase.mGeometryDirty = 1;
}

// Lays the rangefinder's lines into the overlay. They take no aim offset, since Update keeps this
// mode centred.
void OruHudReticle::BuildRangeLines() {
    KvSurface* surface = HudAcquire(kMiscTexture);
    const float width = surface ? static_cast<float>(surface->mWidth) : 256.0f;
    const float height = surface ? static_cast<float>(surface->mHeight) : 128.0f;
    for (uint32_t quad = 0; quad < kOverlayQuads; ++quad) {
        const HudRect& line = kRangeLines[quad];
        HudSetQuadTexCoords(&mOverlay, 4 * quad, HudCellCoords(kRangeLineCell, width, height), false, false,
                            false, false);
        HudSetQuadRect(&mOverlay, 4 * quad,
                       {HudRangeEdge(line.mLeft, 640.0f, true), HudRangeEdge(line.mTop, 480.0f, false),
                        HudRangeEdge(line.mRight, 640.0f, true), HudRangeEdge(line.mBottom, 480.0f, false)});
    }
    HudUseTexture(mOverlay, surface);
    HudRelease(surface);
    mOverlay.mGeometryDirty = 1;
}

void OruHudReticle::BuildWeaponSight() {
    // The overlay may still hold the range lines. The sight needs quad 0 alone, so the others stay
    // collapsed.
    for (uint32_t quad = 0; quad < kOverlayQuads; ++quad) {
        HudSetQuadRect(&mOverlay, 4 * quad, HudRect{});
    }
    const HudRect& cell = mLastSettled ? kSightSettled : kSightUnsettled;
    KvSurface* surface = HudAcquire(kSightTexture);
    // The fallback size is 256 x 256 here, not the 256 x 128 of the misc art.
    const float width = surface ? static_cast<float>(surface->mWidth) : 256.0f;
    const float height = surface ? static_cast<float>(surface->mHeight) : 256.0f;
    HudUseTexture(mOverlay, surface);
    HudRelease(surface);
    HudSetQuadTexCoords(&mOverlay, 0, cell, false, false, false, false);
    // The cell is given in texture coordinates, so the texture size turns it back into texels: at
    // 256 x 256 it is about 43 x 86.
    const float hw = (cell.mRight - cell.mLeft) * width * 0.5f / 640.0f;
    const float hh = (cell.mBottom - cell.mTop) * height * 0.5f / 480.0f;
    // Moves both edges by half a design pixel, unlike the base, so the size is kept: 43 wide runs
    // from 298 to 341 before snapping.
    const HudRect sight{HudSnapCentreX(0.5f - hw - 0.5f / 640.0f), HudSnapCentreY(0.5f - hh - 0.5f / 480.0f),
                        HudSnapCentreX(0.5f + hw - 0.5f / 640.0f), HudSnapCentreY(0.5f + hh - 0.5f / 480.0f)};
    HudSetQuadRect(&mOverlay, 0, HudOffset(sight, mAimOffsetX, mAimOffsetY));
    mOverlay.mGeometryDirty = 1;
}

void OruHudReticle::Draw() {
    ISimHuman* human = mWorld->GetViewedHuman();
    // Besides the disabled case, the reticle is hidden while the soldier is attached to a
    // controller.
    if (!mEnabled || !human || human->IsAttachedToController()) {
        return;
    }
    const uint8_t night = mWorld->IsNightVisionOn() ? 1 : 0;
    const uint8_t friendly = mWorld->IsFriendUnderReticle() ? 1 : 0;
    // The colours are written again only when a state differs from the one last recorded by
    // ApplyColors.
    if (night != mNightVisionShown || friendly != mFriendShown) {
        ApplyColors();
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    if (!camera) {
        return;
    }
    camera->ApplyToRenderer();
    mBase.Draw(camera, kReticleDrawPass);
    // In other modes the overlay may hold quads left from an earlier weapon, so it must not be
    // drawn.
    if (mMode == kModeRangefinder || human->HoldsWeaponMotionType5()) {
        mOverlay.Draw(camera, kReticleDrawPass);
    }
}

void OruHudReticle::ApplyColors() {
    KvColor color;
    // The friend colour takes priority over the white of night vision.
    if (mWorld->IsFriendUnderReticle()) {
        color = mWorld->GetFriendColor();
        mFriendShown = 1;
    } else if (mWorld->IsNightVisionOn()) {
        color = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
        mNightVisionShown = 1;
        mFriendShown = 0;
    } else {
        color = mWorld->GetReticleColor();
        mNightVisionShown = 0;
        mFriendShown = 0;
    }
    for (uint32_t quad = 0; quad < kBaseQuads; ++quad) {
        HudSetQuadColor(&mBase, 4 * quad, color);
    }
    // The overlay is coloured even when it is not in use, so it already matches the base when a
    // later mode draws it.
    for (uint32_t quad = 0; quad < kOverlayQuads; ++quad) {
        HudSetQuadColor(&mOverlay, 4 * quad, color);
    }
    mBase.mColorsDirty = 1;
    mOverlay.mColorsDirty = 1;
}
