/*
 * Draws rows of one repeated icon by reusing a single quad mesh. Draw walks the rows, stores the
 * current position in mRow and mIcon, and calls UpdateGraphics, which asks the subclass's Place
 * for pixels and Skin for a texture rectangle before the mesh is drawn. The two subclasses supply
 * the layout and trim the skin rectangles when their record is read.
 */
#include "ui/controls/icon_rows.h"

#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/image.h"

namespace {

const KvUIRect kWholeIcon{0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

void UIIconRowsBase::SetRowCount(int32_t row, int32_t count) {
    if (row >= 0 && static_cast<size_t>(row) < mCounts.size()) {
        mCounts[static_cast<size_t>(row)] = count > 0 ? count : 0;
    }
}

int32_t UIIconRowsBase::GetRowCount(int32_t row) const {
    return row >= 0 && static_cast<size_t>(row) < mCounts.size() ? mCounts[static_cast<size_t>(row)] : 0;
}

int32_t UIIconRowsBase::GetDrawnCount(int32_t row) const {
    // 64-bit values keep width - x from overflowing when x is far to the left of the screen.
    const int64_t count = GetRowCount(row);
    const int64_t width = gKvRenderer ? gKvRenderer->GetWidth() : 0;
    const int64_t x = GetX();
    // Leaving here when x is at or past the edge keeps the rounded-up division below positive.
    // With width 800, x 780 and step 7 it gives (20 + 6) / 7 = 3 icons, at 780, 787 and 794.
    if (count <= 0 || x >= width) {
        return 0;
    }
    // Icon i starts at x + step i: those that start at or past the right edge show nothing.
    const int64_t fits = (width - x + mStepX - 1) / mStepX;
    return static_cast<int32_t>(count < fits ? count : fits);
}

void UIIconRowsBase::Draw() {
    KvCamera* camera = GetUICamera();
    if (!mMesh || !camera || GetListColor(0).a <= 0.0f) {
        return;
    }
    camera->ApplyToRenderer();
    for (int32_t r = 0; static_cast<size_t>(r) < mCounts.size(); ++r) {
        const int32_t drawn = GetDrawnCount(r);
        for (int32_t i = 0; i < drawn; ++i) {
            mRow = r;
            mIcon = i;
            // The quad is shared, so it must be rewritten for this icon before each draw.
            UpdateGraphics();
            mMesh->Draw(camera, kDrawPass);
        }
    }
    // Back to the first icon, so an UpdateGraphics call from outside Draw does not place the quad
    // at the last one drawn.
    mRow = 0;
    mIcon = 0;
    camera->UpdateTransform();
}

void UIIconRowsBase::UpdateGraphics() {
    if (!mMesh || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto W = static_cast<float>(gKvRenderer->GetWidth());
    const auto H = static_cast<float>(gKvRenderer->GetHeight());
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    Place(mRow, mIcon, &x, &y, &w, &h);
    SetQuad({x / W, y / H, (x + w) / W, (y + h) / H}, Skin(mRow), 0, 0, GetListColor(0));
    mMesh->mGeometryDirty = 1;
}

void UIPipRows::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    mSkin = KvUITextureFrames(*this);
    if (mSkin.size() > static_cast<size_t>(kRows)) {
        mSkin.resize(kRows);
    }
}

// Row 0 lies at GetY() + 6 and row 1 at GetY(), so the component's top edge is that of row 1.
void UIPipRows::Place(int32_t row, int32_t icon, float* x, float* y, float* w, float* h) const {
    *x = static_cast<float>(GetX() + kStep * icon);
    *y = static_cast<float>(GetY() + kSide - kSide * row);
    *w = static_cast<float>(kSide);
    *h = static_cast<float>(kSide);
}

KvUIRect UIPipRows::Skin(int32_t row) const {
    // A row without a rectangle of its own shows the whole texture.
    return row >= 0 && static_cast<size_t>(row) < mSkin.size() ? mSkin[static_cast<size_t>(row)] : kWholeIcon;
}

void UIIconRows::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    mSkin = KvUITextureFrames(*this);
    if (mSkin.size() > 1) {
        mSkin.resize(1);
    }
}

void UIIconRows::Place(int32_t row, int32_t icon, float* x, float* y, float* w, float* h) const {
    *x = static_cast<float>(GetX() + kStep * icon);
    *y = static_cast<float>(GetY() + kRowStep * row);
    *w = static_cast<float>(GetWidth());
    *h = static_cast<float>(GetHeight());
}

KvUIRect UIIconRows::Skin(int32_t row) const {
    (void)row;
    return mSkin.empty() ? kWholeIcon : mSkin[0];
}
