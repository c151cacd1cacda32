/*
 * Keeps the one quad behind a text in step with its colour state. Read prepares the texture
 * rectangles after the base class has read the record they come from. UpdateGraphics then picks a
 * rectangle and a tint, and writes the quad in fractions of the renderer's size. A picture that
 * must not show becomes a quad without area.
 */
#include "ui/controls/state_image_text.h"

#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/image.h"

void UIStateImageText::Read(KvBinaryReader& in) {
    UITextComponent::Read(in);
    mSkin = KvUITextureFrames(*this);
}

void UIStateImageText::UpdateGraphics() {
    // A zero width or height would be divided by below.
    if (!mMesh || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto W = static_cast<float>(gKvRenderer->GetWidth());
    const auto H = static_cast<float>(gKvRenderer->GetHeight());
    const uint32_t state = GetVariant();
    // State 1 takes rectangle 1, or 1 + 5 = 6 when the style is not 0.
    const uint32_t rect = state + (GetStyle() != 0 ? kSecondSet : 0);
    // Stays transparent for a state past the colour list, which hides the picture.
    KvColor color(0.0f, 0.0f, 0.0f, 0.0f);
    if (state < GetColorList().size()) {
        color = GetListColor(state);
        if (float t = 0.0f; HighlightFade(&t)) {
            const KvColor first = GetListColor(0);
            const KvColor second = GetListColor(1);
            color = KvColor(first.r * t + second.r * (1.0f - t), first.g * t + second.g * (1.0f - t),
                            first.b * t + second.b * (1.0f - t), first.a);
        }
    }
    KvUIRect screen{static_cast<float>(GetX()) / W, static_cast<float>(GetY()) / H,
                    static_cast<float>(GetX() + GetWidth()) / W,
                    static_cast<float>(GetY() + GetHeight()) / H};
    KvUIRect texture{0.0f, 0.0f, 1.0f, 1.0f};
    // Without the limit on state, state 5 of the first set would take the second set's first
    // rectangle.
    const bool skinned = mSkin.size() >= kSkinRects && state < kSecondSet && rect < mSkin.size();
    // Transparent black would leave the last colours in place: no state picture is no quad.
    if (skinned && color.a > 0.0f) {
        texture = mSkin[rect];
    } else {
        screen = {screen.mLeft, screen.mTop, screen.mLeft, screen.mTop};
    }
    SetQuad(screen, texture, 0, 0, color);
    // Must follow SetQuad, which writes the quad being mirrored.
    if (HasAlignment(kMirrorX)) {
        mMesh->MirrorX();
    }
    mMesh->mGeometryDirty = 1;
}
