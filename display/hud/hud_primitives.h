#pragma once

#include <cstdint>

#include "render/images/color.h"

class Inventory;
class KvColorMesh;
class KvString;
struct KvFont;

// Left, top, right, bottom as fractions of the frame (y grows downwards), or uL, vT, uR, vB of a
// texture rectangle.
struct HudRect {
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;
};

// A design rectangle in pixels of the 640 x 480 layout, as the fractions the layout tables hold.
constexpr HudRect HudDesignRect(float left, float top, float right, float bottom) {
    return {left / 640.0f, top / 480.0f, right / 640.0f, bottom / 480.0f};
}
// A cell of a 256 x 256 texture in texels, as texture coordinates.
constexpr HudRect HudTextureCell(float left, float top, float right, float bottom) {
    return {left / 256.0f, top / 256.0f, right / 256.0f, bottom / 256.0f};
}

enum HudAmmoLevel : int32_t {
    kHudAmmoEmpty = 0,
    kHudAmmoLow = 1,
    kHudAmmoNormal = 2,
};

// The quad batch every HUD element draws as: n quads of four corners (left-top, right-top,
// left-bottom, right-bottom), blended by alpha, no depth test, one texture (or none). A quad is
// addressed by its first vertex, 4 q.
void HudInitQuadMesh(KvColorMesh* mesh, uint32_t quads, const KvString* texture);
// Flags in the order mirror U, mirror V, swap corners 1 and 2, swap corners 0 and 3.
bool HudSetQuadTexCoords(KvColorMesh* mesh, uint32_t firstVertex, const HudRect& texture, bool mirrorU,
                         bool mirrorV, bool swap12, bool swap03);
void HudSetQuadRect(KvColorMesh* mesh, uint32_t firstVertex, const HudRect& screen);
bool HudSetQuadColor(KvColorMesh* mesh, uint32_t firstVertex, const KvColor& color);

// Layout fractions snapped to whole (or half) pixels of the 640 x 480 design scaled by the whole
// factor that fits the renderer, so HUD art keeps its pixel size and its distance from the edge or
// centre it hangs on; the rest of a larger frame stays empty.
float HudSnapLeft(float x);
float HudSnapTop(float y);
float HudSnapRight(float x);
float HudSnapBottom(float y);
float HudSnapCentreX(float x);
float HudSnapCentreY(float y);
HudRect& HudSnapRectBottomLeft(HudRect& out, const HudRect& layout);
HudRect& HudSnapRectBottomRight(HudRect& out, const HudRect& layout);
HudRect& HudSnapRectCentre(HudRect& out, const HudRect& layout);

// The ammunition shown for a slot of the inventory. False for an empty slot (or no inventory),
// with rounds -1, magazines 0, level normal and the magazines hidden.
bool HudGetItemAmmoState(const Inventory* inventory, int8_t slot, int32_t& rounds, int32_t& magazines,
                         HudAmmoLevel& level, uint8_t& magazinesHidden);

// The font at the HUD's glyph scale while it lives; its own scale comes back after. No font, no
// change.
class HudFontScale {
public:
    HudFontScale(KvFont* font, float scaleX, float scaleY);
    ~HudFontScale();
    HudFontScale(const HudFontScale&) = delete;
    HudFontScale& operator=(const HudFontScale&) = delete;

private:
    KvFont* mFont;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
};
