/*
 * Builds controls that cut several quads from one texture. UIMultiImage repeats one texture
 * rectangle at several places, while UIHeaderContainer assembles a bar from two caps, a middle and
 * two stretched fills. In both, Read fixes the quad count, BuildGeometry makes a mesh of that size
 * and UpdateGraphics fills it in, so they have to run in that order. UISkinDraw is a draw routine
 * that works on any component with a mesh.
 */
#include "ui/controls/multi_image.h"

#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/image.h"

namespace {

// The renderer's size in pixels; false while there is none to divide by.
bool ScreenSize(float* w, float* h) {
    if (!gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return false;
    }
    *w = static_cast<float>(gKvRenderer->GetWidth());
    *h = static_cast<float>(gKvRenderer->GetHeight());
    return true;
}

} // namespace

void UISkinDraw(KvComponent& component) {
    KvCamera* camera = KvComponent::GetUICamera();
    KvColorMesh* mesh = component.GetMesh();
    if (!mesh || !camera) {
        return;
    }
    camera->ApplyToRenderer();
    // The quads are rewritten before each draw, so a changed position, colour or screen size shows
    // at once.
    component.UpdateGraphics();
    mesh->Draw(camera, KvComponent::kDrawPass);
    camera->UpdateTransform();
}

void UIMultiImage::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    if (frames.size() < 2) {
        // A texture rectangle with no place to draw it.
        SetHasMesh(false);
        mQuadCount = 1;
    } else {
        // Frame 0 is the texture rectangle and each later one is a place to draw it, so four
        // frames make three quads.
        mQuadCount = static_cast<uint32_t>(frames.size() - 1);
        mTexture = KvUITextureFrames(*this)[0];
    }
    // Overrides whatever visibility the base record has set.
    SetState(kVisible, true);
}

void UIMultiImage::BuildGeometry() {
    if (mMesh) {
        BuildQuadMesh(*mMesh, mQuadCount, false, AcquireTexture());
    }
}

void UIMultiImage::UpdateGraphics() {
    float w = 0.0f;
    float h = 0.0f;
    const std::vector<KvUIRect>& frames = GetFrames();
    if (!mMesh || frames.size() < 2 || !ScreenSize(&w, &h)) {
        return;
    }
    const KvColor color = GetListColor(0);
    // The second bound keeps the writes inside the mesh, which was built for mQuadCount quads.
    for (uint32_t i = 1; i < frames.size() && i <= mQuadCount; ++i) {
        const KvUIRect& place = frames[i];
        // A place is an offset from the component, and its mRight and mBottom serve as width and
        // height, not as edges. With the component at 100, a place of left 10 and right 30 covers
        // 110 to 140.
        const float left = (static_cast<float>(GetX()) + place.mLeft) / w;
        const float top = (static_cast<float>(GetY()) + place.mTop) / h;
        SetQuad({left, top, left + place.mRight / w, top + place.mBottom / h}, mTexture, 4 * (i - 1),
                2 * (i - 1), color);
    }
    mMesh->mGeometryDirty = 1;
}

void UIHeaderContainer::Read(KvBinaryReader& in) {
    KvContainer::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    // Emptied before the early return, so that UpdateGraphics finds no pieces and leaves when the
    // record has too few.
    mTextures.clear();
    if (frames.size() < kPieces) {
        // No bar to cut from fewer pieces than it has; the children still draw.
        SetHasMesh(false);
        return;
    }
    // The first piece sets the width of both caps and the height of the whole bar.
    mCapWidth = frames[0].mRight - frames[0].mLeft;
    mCapHeight = frames[0].mBottom - frames[0].mTop;
    mMiddleWidth = frames[2].mRight - frames[2].mLeft;
    mTextures = KvUITextureFrames(*this);
    mQuadCount = kPieces;
}

void UIHeaderContainer::BuildGeometry() {
    if (mMesh) {
        BuildQuadMesh(*mMesh, mQuadCount, false, AcquireTexture());
    }
}

void UIHeaderContainer::UpdateGraphics() {
    float W = 0.0f;
    float H = 0.0f;
    if (!mMesh || mTextures.size() < kPieces || !ScreenSize(&W, &H)) {
        return;
    }
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    const auto w = static_cast<float>(GetWidth());
    // The inset is added after the division, so it is a fraction of the screen and not a number of
    // pixels.
    const float top = y / H + kInset;
    const float bottom = top + mCapHeight / H;
    const float leftCap = x / W + kInset;
    const float rightCap = (x + w - mCapWidth) / W - kInset;
    // Centres the middle piece: with x 100, width 400 and a middle 100 wide, it starts at pixel
    // 100 + 150 = 250, plus the inset.
    const float middle = x / W + kInset + (w - mMiddleWidth) / 2.0f / W;
    // The fills take their edges from the caps and the middle, so they stretch with the
    // component's width and leave no gap between pieces.
    const KvUIRect quads[kPieces] = {
        {leftCap, top, leftCap + mCapWidth / W, bottom},    {rightCap, top, rightCap + mCapWidth / W, bottom},
        {middle, top, middle + mMiddleWidth / W, bottom},   {leftCap + mCapWidth / W, top, middle, bottom},
        {middle + mMiddleWidth / W, top, rightCap, bottom},
    };
    // The quads in mesh order take the left cap, right cap, middle, left fill and right fill.
    const uint32_t pieces[kPieces] = {0, 4, 2, 1, 3};
    const KvColor color = GetListColor(0);
    for (uint32_t q = 0; q < kPieces; ++q) {
        // Quad 1, the right cap, takes texture piece 4 and starts at vertex 4; the texture pieces
        // themselves run from left to right along the bar.
        SetQuad(quads[q], mTextures[pieces[q]], 4 * q, 2 * q, color);
    }
    mMesh->mGeometryDirty = 1;
}
