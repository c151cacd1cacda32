/*
 * Shows one frame of a texture on a single quad. Read converts the record's pixel frames to
 * texture fractions once, ChosenFrame picks one of them, and UpdateGraphics places it on the
 * screen, stretches it for tiling and then applies the mirror and turn bits. KvUITextureFrames
 * does the conversion for other controls as well.
 */
#include "ui/controls/image.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"

namespace {

const KvUIRect kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

std::vector<KvUIRect> KvUITextureFrames(const KvComponent& component) {
    const float w = component.GetTextureWidth();
    const float h = component.GetTextureHeight();
    std::vector<KvUIRect> frames;
    frames.reserve(component.GetFrames().size());
    for (const KvUIRect& frame : component.GetFrames()) {
        frames.push_back(w > 0.0f && h > 0.0f
                             ? KvUIRect{frame.mLeft / w, frame.mTop / h, frame.mRight / w, frame.mBottom / h}
                             : kWholeTexture);
    }
    return frames;
}

void UIImage::Read(KvBinaryReader& in) {
    // The base record comes first, then the three flag bytes in the order WriteRecord puts them
    // out; a change to one method needs the same change in the other.
    KvComponent::Read(in);
    mTileAcross = in.ReadU8();
    mTileDown = in.ReadU8();
    mIndexedFrame = in.ReadU8();
    mTextureFrames = KvUITextureFrames(*this);
}

void UIImage::WriteRecord(KvBinaryWriter& out) const {
    KvComponent::WriteRecord(out);
    out.WriteU8(mTileAcross);
    out.WriteU8(mTileDown);
    out.WriteU8(mIndexedFrame);
}

KvUIRect UIImage::ChosenFrame() const {
    const std::vector<KvUIRect>& frames = mTextureFrames;
    if (frames.empty()) {
        return kWholeTexture;
    }
    // Without the index flag the style has no say and the first frame is shown.
    if (!mIndexedFrame) {
        return frames[0];
    }
    // A style naming no frame shows the whole texture rather than reading past the list.
    const uint32_t style = GetStyle();
    return style < frames.size() ? frames[style] : kWholeTexture;
}

void UIImage::UpdateGraphics() {
    if (!mMesh || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const KvColor color = GetListColor(0);
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    KvUIRect texture = ChosenFrame();
    // Tiling replaces the frame's right edge by the number of texture widths that fit the
    // component: 100 pixels over a 32 pixel texture give 3.125.
    if (mTileAcross && GetTextureWidth() > 0.0f) {
        texture.mRight = static_cast<float>(GetWidth()) / GetTextureWidth();
    }
    if (mTileDown && GetTextureHeight() > 0.0f) {
        texture.mBottom = static_cast<float>(GetHeight()) / GetTextureHeight();
    }
    const float left = static_cast<float>(GetX()) / w;
    const float top = static_cast<float>(GetY()) / h;
    const KvUIRect screen{left, top, left + static_cast<float>(GetWidth()) / w,
                          top + static_cast<float>(GetHeight()) / h};
    // The quad is written afresh before the alignment bits are applied, so mirrors and turns do
    // not pile up from one update to the next. Mirrors go before turns, and swapping them would
    // change the picture when both are set.
    SetQuad(screen, texture, 0, 0, color);
    const uint32_t alignment = GetAlignment();
    if (alignment & kMirrorX) {
        mMesh->MirrorX();
    }
    if (alignment & kMirrorY) {
        mMesh->MirrorY();
    }
    if (alignment & kTurnClockwise) {
        mMesh->RotateClockwise();
    }
    if (alignment & kTurnCounterClockwise) {
        mMesh->RotateCounterClockwise();
    }
    mMesh->mGeometryDirty = 1;
}
