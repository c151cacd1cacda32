/*
 * Cycles through the frames of a picture strip, holding each one and then cross-fading to the
 * next. RestoreGraphics builds the two meshes, SetImageFile puts a picture on both and starts the
 * cycle, and Draw advances the cycle and writes each quad just before drawing it. Because time is
 * added in Draw, a box that is not drawn stands still. The picture name and the cycle state
 * outlive ReleaseGraphics, which lets RestoreGraphics continue where the box left off.
 */
#include "ui/controls/image_box.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"

namespace {

// The picture is tinted by the vertex colour, whose alpha carries the cross-fade.
constexpr uint32_t kPictureStage = 4;

} // namespace

UIImageBox::UIImageBox() = default;

UIImageBox::~UIImageBox() {
    if (mSecondMesh) {
        mSecondMesh->ReleaseDeviceResources();
    }
}

void UIImageBox::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    // Set after the base has read its own value, since RestoreGraphics builds nothing without it.
    SetHasMesh(true);
}

void UIImageBox::CreateGraphics() {
    SetTextureSize(kStripWidth, kStripHeight);
}

void UIImageBox::ReleaseGraphics() {
    KvComponent::ReleaseGraphics();
    if (mSecondMesh) {
        mSecondMesh->ReleaseDeviceResources();
        // A null second mesh is also the sign by which RestoreGraphics knows that it has to build
        // again.
        mSecondMesh.reset();
    }
}

void UIImageBox::RestoreGraphics() {
    if (mSecondMesh || !HasMesh()) {
        return;
    }
    SetTextureSize(kStripWidth, kStripHeight);
    // Any mesh already present gives up its device resources before it is replaced.
    if (mMesh) {
        mMesh->ReleaseDeviceResources();
    }
    mMesh = std::make_unique<KvColorMesh>();
    mSecondMesh = std::make_unique<KvColorMesh>();
    BuildQuadMesh(*mMesh, 1, false, nullptr);
    BuildQuadMesh(*mSecondMesh, 1, false, nullptr);
    if (mImageFile.Length() > 0) {
        // A screen shown again gets its picture back, where it left it in the cycle.
        if (!ApplyPicture()) {
            ClearImage();
        }
    } else if (GetTextureName().Length() > 0) {
        // The record's own picture is used only while no other has been set. Both meshes exist by
        // now, so the texture reaches them.
        SetImageFile(GetTextureName());
    }
}

void UIImageBox::SetVisible(bool on) {
    KvComponent::SetVisible(on);
    mDrawFirst = 0;
    mDrawSecond = 0;
}

// The frame numbers are left alone, so the next picture goes on from the frame last shown.
void UIImageBox::ClearImage() {
    mEmpty = 1;
    mCycling = 0;
    mPhase = kStopped;
    mFade = 0.0f;
    mDrawFirst = 0;
    mDrawSecond = 0;
    mImageFile.Clear();
}

bool UIImageBox::ApplyPicture() {
    KvFileName file;
    file.FindNamed(mImageFile.ToKvString());
    if (!file.IsFound()) {
        return false;
    }
    // The texture is acquired once for each mesh. A mesh that is not built yet is skipped, so a
    // name set before RestoreGraphics is still accepted and is applied when the meshes are made.
    for (KvColorMesh* mesh : {mMesh.get(), mSecondMesh.get()}) {
        if (!mesh) {
            continue;
        }
        KvSurface* surface = AcquireUITexture(mImageFile);
        if (!surface) {
            return false;
        }
        PutTextureLayer(*mesh, surface, kPictureStage);
        mesh->RefreshMaterialState();
    }
    return true;
}

void UIImageBox::SetImageFile(const KvWString& name) {
    if (name.Length() == 0) {
        ClearImage();
        return;
    }
    if (name.EqualsString(mImageFile)) {
        return;
    }
    // Clearing comes before the name is stored because it empties mImageFile. A reference to
    // mImageFile itself has already returned above as the same name.
    ClearImage();
    mImageFile = name;
    if (!ApplyPicture()) {
        if (!name.EqualsString(mFailedFile)) {
            KvLog("UIImageBox::SetImageFile: [", GetName(), "] cannot load the picture [", name,
                  "]; the box stays empty");
            mFailedFile = name;
        }
        ClearImage();
        return;
    }
    // A successful load forgets the failed name, so a later failure of that name is logged again.
    mFailedFile.Clear();
    mEmpty = 0;
    mDrawFirst = 1;
    mCycling = 1;
    mPhase = kHolding;
    mPhaseTime = 0.0f;
}

void UIImageBox::Draw() {
    KvCamera* camera = GetUICamera();
    if (mEmpty || !mMesh || !camera) {
        return;
    }
    camera->ApplyToRenderer();
    if (mCycling) {
        // Game time: the cycle stands still while the game is paused.
        mPhaseTime += gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
        // Time beyond the hold is dropped, not carried into the fade. The test below then runs in
        // the same draw and starts the fade at 0, with the incoming frame still fully transparent.
        if (mPhase == kHolding && mPhaseTime >= kHoldSeconds) {
            mPhase = kFading;
            mPhaseTime = 0.0f;
        }
        if (mPhase == kFading && mPhaseTime < kFadeSeconds) {
            mDrawFirst = 1;
            mDrawSecond = 1;
            mFade = mPhaseTime / kFadeSeconds;
        } else if (mPhase == kFading) {
            mPhase = kHolding;
            mCurrentFrame = mNextFrame;
            // The next frame wraps round: when frame 0 has just become current after frame 4, the
            // next is (0 + 1) % 5 = 1.
            mNextFrame = (mNextFrame + 1) % static_cast<int32_t>(kFrames);
            mPhaseTime = 0.0f;
            mDrawFirst = 1;
            mDrawSecond = 0;
            mFade = 0.0f;
        }
    }
    if (mDrawFirst) {
        SetFrameQuad(*mMesh, mCurrentFrame, 1.0f - mFade);
        mMesh->Draw(camera, kDrawPass);
    }
    if (mDrawSecond && mSecondMesh) {
        SetFrameQuad(*mSecondMesh, mNextFrame, mFade);
        mSecondMesh->Draw(camera, kDrawPass);
    }
    camera->UpdateTransform();
}

void UIImageBox::SetFrameQuad(KvColorMesh& mesh, int32_t frame, float alpha) const {
    // The vertex check matters because the first vertex is read below for its colour.
    if (!gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0 ||
        mesh.mVertices.empty()) {
        return;
    }
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    const float left = static_cast<float>(GetX()) / w;
    const float top = static_cast<float>(GetY()) / h;
    const KvUIRect screen{left, top, left + static_cast<float>(GetWidth()) / w,
                          top + static_cast<float>(GetHeight()) / h};
    const float frameLeft = kFrameWidth * static_cast<float>(frame);
    // Only a box of the frame's own width shows its edges: scaled, they would smear into the
    // neighbouring frames.
    const float inset = GetWidth() == static_cast<int32_t>(kFrameWidth) ? 0.0f : kInset;
    const KvUIRect texture{(frameLeft + inset) / kStripWidth, inset / kStripHeight,
                           (frameLeft + kFrameWidth - inset) / kStripWidth,
                           (kFrameHeight - inset) / kStripHeight};
    // Transparent black leaves the colours to the loop below: the tint stays the mesh's own and
    // only the alpha follows the fade.
    WriteQuad(mesh, screen, texture, 0, KvColor(0.0f, 0.0f, 0.0f, 0.0f));
    KvColor color = mesh.mVertices[0].mColor;
    color.a = alpha;
    const uint32_t packed = KvPackColor(color);
    // The float and packed colours are written together so that they agree.
    for (KvColorVertex& vertex : mesh.mVertices) {
        vertex.mColor = color;
        vertex.mPackedColor = packed;
    }
    mesh.mColorsDirty = 1;
    mesh.mGeometryDirty = 1;
}
