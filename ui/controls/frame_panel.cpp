/*
 * Lays skinned frames out in pixels and writes them as textured quads. Reading a panel measures
 * its pieces on the pixel rectangles and then keeps the same rectangles as texture fractions in
 * mSkin; UpdateGraphics later combines the two with the panel's place and size. The measured sizes
 * are static, so panels of a type share them and a later read changes how earlier ones are laid
 * out. A skin with too few rectangles leaves mSkin empty, and UpdateGraphics then returns before
 * writing anything.
 */
#include "ui/controls/frame_panel.h"

#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/image.h"
#include "ui/controls/multi_image.h"
#include "ui/controls/skinned_text.h"

namespace {

const KvColor kCentreBlack(0.0f, 0.0f, 0.0f, 0.8f);

float PieceWidth(const KvUIRect& r) {
    return r.mRight - r.mLeft;
}

float PieceHeight(const KvUIRect& r) {
    return r.mBottom - r.mTop;
}

// On false, `w` and `h` are left untouched and the caller must write nothing. The zero checks
// matter because FrameFractions divides by both.
bool FrameScreen(float* w, float* h) {
    if (!gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return false;
    }
    *w = static_cast<float>(gKvRenderer->GetWidth());
    *h = static_cast<float>(gKvRenderer->GetHeight());
    return true;
}

// On a 640-pixel-wide screen, for example, a left edge at 160 becomes 0.25.
KvUIRect FrameFractions(const UIFramePiece& piece, float w, float h) {
    return {piece.mLeft / w, piece.mTop / h, piece.mRight / w, piece.mBottom / h};
}

} // namespace

// Zero until a panel with at least one rectangle is read.
float UIFramePanel::sCornerWidth = 0.0f;
float UIFramePanel::sCornerHeight = 0.0f;
float UITitledFramePanel::sSizes[8][2] = {};

std::array<UIFramePiece, 8> UIEightPieceFrame(const std::vector<KvUIRect>& skin, float cornerW, float cornerH,
                                              float x, float y, float w, float h) {
    // R and B are where the right column and the bottom row begin, not the far edges. With x = 10,
    // w = 100 and an 8-pixel corner, R is 102: the right corners span 102 to 110 and the top edge
    // 18 to 102. `skin` is indexed unchecked, so the caller must turn away an empty result of
    // UIFrameSkin first.
    const float R = x + w - cornerW;
    const float B = y + h - cornerH;
    const KvUIRect& corner = skin[0];
    const KvUIRect& edge = skin[1];
    const KvUIRect& side = skin[2];
    return {{
        {x, y, x + cornerW, y + cornerH, corner},
        {R, y, R + cornerW, y + cornerH, UISkinMirrored(corner)},
        {x, B, x + cornerW, B + cornerH, UISkinFlipped(corner)},
        {R, B, R + cornerW, B + cornerH, UISkinTurned(corner)},
        {x + cornerW, y, R, y + cornerH, edge},
        {x + cornerW, B, R, B + cornerH, UISkinFlipped(edge)},
        {x, y + cornerH, x + cornerW, B, side},
        {R, y + cornerH, R + cornerW, B, UISkinMirrored(side)},
    }};
}

void UIPutFramePiece(KvComponent& component, uint32_t k, const UIFramePiece& piece, const KvColor& color) {
    float w = 0.0f;
    float h = 0.0f;
    if (FrameScreen(&w, &h)) {
        // Quad k starts at 4 * k and 2 * k, so k = 2 gives 8 and 4 and no two pieces share a place
        // in the mesh.
        component.SetQuad(FrameFractions(piece, w, h), piece.mTexture, 4 * k, 2 * k, color);
    }
}

void UIPutFramePiece(KvColorMesh& mesh, uint32_t k, const UIFramePiece& piece, const KvColor& color) {
    float w = 0.0f;
    float h = 0.0f;
    if (FrameScreen(&w, &h)) {
        KvComponent::WriteQuad(mesh, FrameFractions(piece, w, h), piece.mTexture, 4 * k, color);
    }
}

std::vector<KvUIRect> UIFrameSkin(const KvComponent& component, size_t count) {
    if (component.GetFrames().size() < count) {
        return {};
    }
    std::vector<KvUIRect> skin = KvUITextureFrames(component);
    skin.resize(count);
    return skin;
}

void UIFramePanel::Read(KvBinaryReader& in) {
    KvContainer::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    // Measured on GetFrames(), which is in pixels, whereas mSkin is in fractions. An empty list
    // keeps the previous panel's corner; a list of one to three still replaces the shared corner,
    // though this panel then draws no frame.
    if (!frames.empty()) {
        sCornerWidth = PieceWidth(frames[0]);
        sCornerHeight = PieceHeight(frames[0]);
    }
    mSkin = UIFrameSkin(*this, kSkinRects);
}

void UIFramePanel::CreateGraphics() {
    KvContainer::CreateGraphics();
    // Stays null when there is no such child, which UpdateFramed allows for.
    mLines = FindChildA("LINES");
}

void UIFramePanel::UpdateFramed() {
    if (mLines && mLines->HasState(kVisible)) {
        mLines->Update();
    }
    Draw();
    const std::vector<uint8_t>& order = GetZOrder();
    for (size_t z = 0; z < order.size(); ++z) {
        KvComponent* child = GetChild(order[z]);
        // "LINES" is passed over here because it was already updated before the frame; a second
        // update would draw it on top.
        if (child && child != mLines && child->HasState(kVisible)) {
            child->Update();
        }
    }
}

void UIFramePanel::Update() {
    UpdateFramed();
}

void UIFramePanel::Draw() {
    UISkinDraw(*this);
}

void UIFramePanel::UpdateGraphics() {
    if (!mMesh || mSkin.size() < kSkinRects) {
        return;
    }
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    const float c = sCornerWidth;
    const float d = sCornerHeight;
    const float R = x + static_cast<float>(GetWidth()) - c;
    const float B = y + static_cast<float>(GetHeight()) - d;
    // The nine-piece skin holds its corner and top edge upside down.
    const UIFramePiece pieces[kPieces] = {
        {x, y, x + c, y + d, UISkinFlipped(mSkin[0])},
        {R, y, R + c, y + d, UISkinTurned(mSkin[0])},
        {x, B, x + c, B + d, mSkin[0]},
        {R, B, R + c, B + d, UISkinMirrored(mSkin[0])},
        {x + c, y, R, y + d, UISkinFlipped(mSkin[1])},
        {x + c, B, R, B + d, mSkin[1]},
        {x, y + d, x + c, B, mSkin[2]},
        {R, y + d, R + c, B, UISkinMirrored(mSkin[2])},
        {x + c, y + d, R, B, mSkin[3]},
    };
    const KvColor tint = GetListColor(0);
    // The centre must stay last in the table, since its colour is chosen by index alone.
    for (uint32_t k = 0; k < kPieces; ++k) {
        UIPutFramePiece(*this, k, pieces[k], k == kPieces - 1 ? kCentreBlack : tint);
    }
    mMesh->mGeometryDirty = 1;
}

void UITitledFramePanel::Read(KvBinaryReader& in) {
    // Goes straight to the container's Read, not UIFramePanel's, so a titled panel leaves the
    // nine-piece corner size alone.
    KvContainer::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    const size_t sized[8] = {0, 1, 2, 3, 12, 13, 14, 15};
    for (size_t i = 0; i < 8; ++i) {
        // Slot i holds rectangle sized[i], so rectangle 12 lands in slot 4. A rectangle the skin
        // lacks leaves its slot as an earlier panel set it.
        if (sized[i] < frames.size()) {
            sSizes[i][0] = PieceWidth(frames[sized[i]]);
            sSizes[i][1] = PieceHeight(frames[sized[i]]);
        }
    }
    mSkin = UIFrameSkin(*this, kSkinRects);
    SetVisible(true);
}

void UITitledFramePanel::CreateGraphics() {
    // Must come first: it finds mLines, used below.
    UIFramePanel::CreateGraphics();
    if (!HasAlignment(kMirrorX)) {
        return;
    }
    KvComponent* title = FindChildA("TITLE_TEXT");
    if (mLines) {
        mLines->SetRelativePosition(4, mLines->GetRelativeY());
        mLines->UpdateLayout();
    }
    if (title) {
        title->SetRelativePosition(10, title->GetRelativeY());
        title->UpdateLayout();
        // Horizontal alignment 1: from the left.
        title->SetAlignment(1, true);
    }
}

void UITitledFramePanel::UpdateGraphics() {
    if (!mMesh || mSkin.size() < kSkinRects) {
        return;
    }
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    const auto w = static_cast<float>(GetWidth());
    const auto h = static_cast<float>(GetHeight());
    const auto W = [](int i) { return sSizes[i][0]; };
    const auto H = [](int i) { return sSizes[i][1]; };
    // Sizes by rectangle: 0-3 at 0-3, 12-15 at 4-7.
    const float w0 = W(0), h0 = H(0), w1 = W(1), h1 = H(1), w2 = W(2), h2 = H(2), w3 = W(3), h3 = H(3);
    const float w12 = W(4), h12 = H(4), w13 = W(5), h13 = H(5), w14 = W(6), h14 = H(6), w15 = W(7),
                h15 = H(7);
    const float R = x + w - w1;
    const float B = y + h - h2;
    // For x = 10, w = 300, y = 20 and h = 155, a is 112, b is 208 and T is 20 + 93 = 113. The cast
    // drops any fraction of the height, so T stays on a whole pixel.
    const float a = x + 0.34f * w;
    const float b = x + 0.66f * w;
    const float T = y + static_cast<float>(static_cast<int32_t>(0.6f * h));
    const std::vector<KvUIRect>& s = mSkin;
    // Order matters: the top tab s[12] lies over the edge s[5], which also starts at a, so it has
    // to follow it. The other tabs fill gaps their edges leave.
    const UIFramePiece pieces[kPieces] = {
        {x, y, x + w0, y + h0, s[0]},    {R, y, R + w1, y + h1, s[1]},
        {x, B, x + w2, B + h2, s[2]},    {R, B, R + w3, B + h3, s[3]},
        {x + w0, y, a, y + h0, s[4]},    {a, y, R, y + h1, s[5]},
        {a, y, a + w12, y + h12, s[12]}, {x + w2, B, b, B + h2, s[10]},
        {b + w15, B, R, B + h3, s[11]},  {b, B + h2 - h15, b + w15, B + h2, s[15]},
        {x, T, x + w13, T + h13, s[13]}, {x, y + h0, x + w0, T, s[6]},
        {x, T + h13, x + w0, B, s[8]},   {R, T, R + w14, T + h14, s[14]},
        {R, y + h1, R + w1, T, s[7]},    {R, T + h14, R + w14, B, s[9]},
        {x + w0, y + h0, R, B, s[16]},
    };
    const KvColor tint = GetListColor(0);
    for (uint32_t k = 0; k < kPieces; ++k) {
        UIPutFramePiece(*this, k, pieces[k], k == kPieces - 1 ? kCentreBlack : tint);
    }
    // The quads are first written unmirrored, then turned over in place. Only kMirrorX also moves
    // children, in CreateGraphics.
    if (HasAlignment(kMirrorX)) {
        mMesh->MirrorX();
    }
    if (HasAlignment(kMirrorY)) {
        mMesh->MirrorY();
    }
    mMesh->mGeometryDirty = 1;
}
