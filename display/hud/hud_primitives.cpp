/*
 * Builds and edits the quad meshes that HUD elements draw with, and works out where their edges
 * go. A mesh is set up once by HudInitQuadMesh; the setters then fill in each quad's texture
 * rectangle, screen rectangle and colour, addressed by its first vertex. Layout fractions pass
 * through the snap functions before they reach HudSetQuadRect, which doesn't snap by itself. Both
 * read the frame size from gKvRenderer on each call and keep nothing, so after a size change the
 * rectangles have to be snapped and set again. The ammunition query and the scoped font scale
 * stand apart from the meshes.
 */
#include "display/hud/hud_primitives.h"

#include <cmath>
#include <utility>

#include "data/files/gun_file.h"
#include "data/files/inventory.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

// All quads share this depth, and with no depth test it is the draw order that decides which one
// covers another.
constexpr float kHudDepth = 0.001f;
constexpr uint32_t kHudTextureUsage = 3;
constexpr uint32_t kHudTextureFlags = 1;

// One axis of the frame: its size in pixels and the whole factor from design units to pixels. Both
// stay 0 without a renderer, which callers test before dividing.
struct HudAxis {
    float mPixels = 0.0f;
    float mScale = 0.0f;
};

HudAxis HudAxisOf(bool horizontal) {
    if (!gKvRenderer) {
        return {};
    }
    const uint32_t pixels = horizontal ? gKvRenderer->GetWidth() : gKvRenderer->GetHeight();
    const uint32_t design = horizontal ? 640u : 480u;
    // The integer division drops the remainder, and each axis gets its own factor: 1920 x 1080
    // gives 3 across (1920 / 640) and 2 down (1080 / 480).
    return {static_cast<float>(pixels), static_cast<float>(pixels / design)};
}

// A design distance as pixels: whole design units times the scale, plus half a pixel for a
// fraction strictly between a quarter and three quarters (three quarters and more is dropped).
float HudSnapDistance(float designUnits, float scale) {
    // A distance that is whole but for the rounding of the fraction it came from stays whole.
    const float whole = std::floor(designUnits + 0.001f);
    // The nudge above can leave this slightly negative, which counts as no fraction. The half
    // pixel is added after scaling, so 12.5 units at scale 2 give 24.5 pixels, not 25.
    const float fraction = designUnits - whole;
    const float half = fraction > 0.25f && fraction < 0.75f ? 0.5f : 0.0f;
    return std::floor(scale * whole) + half;
}

// Measured from `anchor` (0 left or top, 1 right or bottom, 0.5 the centre) towards the origin.
float HudSnapFrom(float fraction, float anchor, bool horizontal) {
    const HudAxis axis = HudAxisOf(horizontal);
    if (axis.mPixels <= 0.0f) {
        return fraction;
    }
    const float design = horizontal ? 640.0f : 480.0f;
    if (anchor == 0.0f) {
        return HudSnapDistance(fraction * design, axis.mScale) / axis.mPixels;
    }
    // At 1600 pixels wide the scale is 2, so x = 630/640 anchored right is 10 units from the edge,
    // 20 pixels, and lands on 1580. Anchored left, the same x would land on 1260.
    const float pixels = HudSnapDistance((anchor - fraction) * design, axis.mScale);
    return (anchor * axis.mPixels - pixels) / axis.mPixels;
}

// Takes a vertex index, not a quad index: quad 2 starts at 8 and needs at least 12 vertices.
bool HudQuadFits(const KvColorMesh* mesh, uint32_t firstVertex) {
    return mesh && firstVertex + 4 <= mesh->mVertices.size();
}

} // namespace

// Leaves every corner at the origin and white, so a quad has no area until HudSetQuadRect places
// it.
void HudInitQuadMesh(KvColorMesh* mesh, uint32_t quads, const KvString* texture) {
    if (!mesh) {
        return;
    }
    mesh->SetTriangleCount(2 * quads);
    mesh->mTriangles.resize(2 * quads);
    mesh->mTriangles.shrink_to_fit();
    mesh->mPrimitiveCount = 2 * quads;
    mesh->SetVertexCount(4 * quads);
    mesh->mTexCoordSets = 1;
    const KvVector3 facing(0.0f, 0.0f, 1.0f);
    for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t v = 4 * q;
        // Both triangles share the diagonal between corners 0 and 3 and wind the same way; a
        // change to one order must keep the other in step.
        mesh->SetTriangle(2 * q, v + 2, v + 3, v, facing, 0.0f);
        mesh->SetTriangle(2 * q + 1, v + 3, v + 1, v, facing, 0.0f);
    }
    const KvColor white(1.0f, 1.0f, 1.0f, 1.0f);
    for (uint32_t i = 0; i < 4 * quads; ++i) {
        mesh->mVertices[i].mPosition = KvVector3(0.0f, 0.0f, 0.0f);
        mesh->SetColor(i, white);
    }
    KvMaterial* material = mesh->GetMaterial();
    if (!material || !gKvRenderer) {
        return;
    }
    // Layers are added, not replaced, so a repeated call would stack them without this.
    material->ClearLayers();
    material->AddLayer(gKvRenderer->GetBlendLayer(0, 2, 3));
    material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 1, 0, 0));
    material->AddLayer(gKvRenderer->GetColorLayer(1, white, 1.0f));
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    if (texture && texture->Length() > 0 && textures) {
        KvSurface* surface =
            textures->AcquireSurface(KvFileName(*texture), kHudTextureUsage, kHudTextureFlags);
        material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 4, 3, 0));
        // The layer holds its own reference on the surface.
        if (surface) {
            textures->ReleaseSurface(surface);
        }
    }
    mesh->RefreshMaterialState();
}

// Returns true even when the quad doesn't fit and nothing is written, so the result can't tell the
// two apart.
bool HudSetQuadTexCoords(KvColorMesh* mesh, uint32_t firstVertex, const HudRect& texture, bool mirrorU,
                         bool mirrorV, bool swap12, bool swap03) {
    if (!HudQuadFits(mesh, firstVertex)) {
        return true;
    }
    struct UV {
        float u;
        float v;
    };
    UV a{texture.mLeft, texture.mTop};
    UV b{texture.mRight, texture.mTop};
    UV c{texture.mLeft, texture.mBottom};
    UV d{texture.mRight, texture.mBottom};
    if (mirrorU) {
        std::swap(a.u, b.u);
        std::swap(c.u, d.u);
    }
    if (mirrorV) {
        std::swap(a.v, c.v);
        std::swap(b.v, d.v);
    }
    // The mirrors come first, and the order matters: mirror U followed by this swap turns the
    // image a quarter counterclockwise. Both swaps together equal both mirrors, a half turn.
    if (swap12) {
        std::swap(b, c);
    }
    const UV corners[4] = {swap03 ? d : a, b, c, swap03 ? a : d};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        mesh->SetTexCoord(firstVertex + corner, corners[corner].u, corners[corner].v, 0);
    }
    mesh->mTexCoordsDirty = 1;
    mesh->mGeometryDirty = 1;
    return true;
}

void HudSetQuadRect(KvColorMesh* mesh, uint32_t firstVertex, const HudRect& screen) {
    if (!HudQuadFits(mesh, firstVertex)) {
        return;
    }
    // The layouts put pixel centres on whole coordinates, so their half-pixel edges lie between
    // pixels; the frame's centres lie half a pixel further on, where the edges move with them and
    // a rule one design line thick covers exactly one row.
    const HudAxis across = HudAxisOf(true);
    const HudAxis down = HudAxisOf(false);
    const float dx = across.mPixels > 0.0f ? 0.5f / across.mPixels : 0.0f;
    const float dy = down.mPixels > 0.0f ? 0.5f / down.mPixels : 0.0f;
    // The entries follow the corner order left-top, right-top, left-bottom, right-bottom, which
    // the triangles and texture coordinates rely on too.
    const float xs[4] = {screen.mLeft + dx, screen.mRight + dx, screen.mLeft + dx, screen.mRight + dx};
    const float ys[4] = {screen.mTop + dy, screen.mTop + dy, screen.mBottom + dy, screen.mBottom + dy};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        mesh->mVertices[firstVertex + corner].mPosition = KvVector3(xs[corner], ys[corner], kHudDepth);
    }
    mesh->mGeometryDirty = 1;
}

bool HudSetQuadColor(KvColorMesh* mesh, uint32_t firstVertex, const KvColor& color) {
    if (!HudQuadFits(mesh, firstVertex)) {
        return true;
    }
    for (uint32_t corner = 0; corner < 4; ++corner) {
        mesh->SetColor(firstVertex + corner, color);
    }
    mesh->mColorsDirty = 1;
    mesh->mGeometryDirty = 1;
    return true;
}

float HudSnapLeft(float x) {
    return HudSnapFrom(x, 0.0f, true);
}

float HudSnapTop(float y) {
    return HudSnapFrom(y, 0.0f, false);
}

float HudSnapRight(float x) {
    return HudSnapFrom(x, 1.0f, true);
}

float HudSnapBottom(float y) {
    return HudSnapFrom(y, 1.0f, false);
}

// A point right of the centre has a negative distance, which floors away from zero. At scale 2,
// 10.5 units left become 20.5 pixels and 10.5 right become 21.5, so the 21 units between them
// still span 42 pixels.
float HudSnapCentreX(float x) {
    return HudSnapFrom(x, 0.5f, true);
}

float HudSnapCentreY(float y) {
    return HudSnapFrom(y, 0.5f, false);
}

// All four values are computed before the assignment, so `out` and `layout` may be the same
// rectangle.
HudRect& HudSnapRectBottomLeft(HudRect& out, const HudRect& layout) {
    out = {HudSnapLeft(layout.mLeft), HudSnapBottom(layout.mTop), HudSnapLeft(layout.mRight),
           HudSnapBottom(layout.mBottom)};
    return out;
}

HudRect& HudSnapRectBottomRight(HudRect& out, const HudRect& layout) {
    out = {HudSnapRight(layout.mLeft), HudSnapBottom(layout.mTop), HudSnapRight(layout.mRight),
           HudSnapBottom(layout.mBottom)};
    return out;
}

HudRect& HudSnapRectCentre(HudRect& out, const HudRect& layout) {
    out = {HudSnapCentreX(layout.mLeft), HudSnapCentreY(layout.mTop), HudSnapCentreX(layout.mRight),
           HudSnapCentreY(layout.mBottom)};
    return out;
}

// Every path writes all four outputs, so callers needn't set them beforehand.
bool HudGetItemAmmoState(const Inventory* inventory, int8_t slot, int32_t& rounds, int32_t& magazines,
                         HudAmmoLevel& level, uint8_t& magazinesHidden) {
    if (!inventory || !inventory->GetItem(slot)) {
        rounds = -1;
        magazines = 0;
        level = kHudAmmoNormal;
        magazinesHidden = 1;
        return false;
    }
    rounds = inventory->GetRounds(slot);
    magazines = inventory->CountLoadedMagazines(slot);
    const bool firearm = inventory->IsFirearm(slot);
    const GunFile* gun = firearm ? gIOruDataMgr->GetGun(inventory->GetItemId(slot)) : nullptr;
    // A firearm without a gun record counts as not heavy.
    const bool heavy = gun && (gun->mWeaponMotionType == 4 || gun->mWeaponMotionType == 5);
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Arcade mode hides the magazines of every firearm, heavy ones included. Otherwise they are
    // hidden only at difficulty level 0 and only for firearms that aren't heavy; without a rules
    // manager they show. Other items show theirs in both modes.
    if (info && info->mArcadeMode) {
        magazinesHidden = firearm ? 1 : 0;
    } else {
        magazinesHidden =
            firearm && !heavy && gOruRulesMgr && gOruRulesMgr->GetDifficultyLevel() == 0 ? 1 : 0;
    }
    // Tested before the hand-held case, so a hand-held item with no rounds is empty, while one
    // with any left is never low.
    if (rounds == 0) {
        level = kHudAmmoEmpty;
        return true;
    }
    if (inventory->IsHandHeldItem(slot)) {
        level = kHudAmmoNormal;
        return true;
    }
    const int32_t capacity = firearm ? inventory->GetMagazineCapacity(slot) : inventory->GetCount(slot);
    // Low starts at 30 percent of capacity: with a magazine of 30, 10 rounds are normal and 9 are
    // low.
    level = static_cast<float>(capacity) * 0.3f < static_cast<float>(rounds) ? kHudAmmoNormal : kHudAmmoLow;
    return true;
}

// The given scale replaces the font's own instead of multiplying it. The font is only pointed to,
// so it must outlive this object.
HudFontScale::HudFontScale(KvFont* font, float scaleX, float scaleY) : mFont(font) {
    if (mFont) {
        mScaleX = mFont->mScaleX;
        mScaleY = mFont->mScaleY;
        mFont->mScaleX = scaleX;
        mFont->mScaleY = scaleY;
    }
}

// Puts back the scale found at construction, so nested scopes on one font must end in reverse
// order, as locals do.
HudFontScale::~HudFontScale() {
    if (mFont) {
        mFont->mScaleX = mScaleX;
        mFont->mScaleY = mScaleY;
    }
}
