/*
 * Turns skinned text components into textured quads: tabbed frames, a single image, a panel and a
 * three-part bar. Read measures the pieces from the frames and keeps a texture rectangle for each;
 * UpdateGraphics takes a tint and calls the class's WriteQuads, which lays out quads in screen
 * units that Quad scales and writes to the mesh. Small helpers mirror, flip or turn a texture
 * rectangle, so that one corner piece can serve several corners.
 */
#include "ui/controls/skinned_text.h"

#include <cmath>

#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/image.h"
#include "ui/controls/multi_image.h"

namespace {

const KvUIRect kWholeSkin{0.0f, 0.0f, 1.0f, 1.0f};
// The centre pieces of the tabbed frames take colour 3 whatever the state.
constexpr uint32_t kCentreColor = 3;

float Width(const KvUIRect& r) {
    return r.mRight - r.mLeft;
}

float Height(const KvUIRect& r) {
    return r.mBottom - r.mTop;
}

// c0 x t + other x (1 - t), with c0's alpha.
KvColor Blend(const KvColor& c0, const KvColor& other, float t) {
    return KvColor(c0.r * t + other.r * (1.0f - t), c0.g * t + other.g * (1.0f - t),
                   c0.b * t + other.b * (1.0f - t), c0.a);
}

} // namespace

// Swapping the edges makes the texture run right to left over an unchanged quad: 0 to 0.25 becomes
// 0.25 to 0. Width gives a negative number for such a rectangle.
KvUIRect UISkinMirrored(const KvUIRect& r) {
    return {r.mRight, r.mTop, r.mLeft, r.mBottom};
}

KvUIRect UISkinFlipped(const KvUIRect& r) {
    return {r.mLeft, r.mBottom, r.mRight, r.mTop};
}

KvUIRect UISkinTurned(const KvUIRect& r) {
    return {r.mRight, r.mBottom, r.mLeft, r.mTop};
}

void UISkinnedText::Read(KvBinaryReader& in) {
    UITextComponent::Read(in);
    // Sizes are measured on the component's frames, not on mPieces, so the mirroring and flipping
    // below do not touch them.
    MeasurePieces();
    mPieces = KvUITextureFrames(*this);
    // A negative count keeps all the pieces. Otherwise those past it are dropped, and Piece
    // answers for them with the whole texture.
    const int32_t count = ConvertedFrames();
    if (count >= 0 && mPieces.size() > static_cast<size_t>(count)) {
        mPieces.resize(static_cast<size_t>(count));
    }
    // One texture row as a share of the height, 1/64 for a height of 64; without a height it is 0,
    // which avoids a division by zero.
    const float texel = GetTextureHeight() > 0.0f ? 1.0f / GetTextureHeight() : 0.0f;
    for (KvUIRect& piece : mPieces) {
        if (MirrorsOnRead() && HasAlignment(kMirror)) {
            piece = UISkinMirrored(piece);
        }
        if (FlipsOnRead() && HasAlignment(kFlip)) {
            // Besides swapping top and bottom, this starts one texture row short of the old bottom
            // edge. It works on the piece as the mirror step left it, so both can apply.
            piece = {piece.mLeft, piece.mBottom - texel, piece.mRight, piece.mTop};
        }
    }
}

void UISkinnedText::Draw() {
    if (HasSkin()) {
        UISkinDraw(*this);
    }
}

void UISkinnedText::UpdateGraphics() {
    // Quad divides by the renderer's width and height with no check of its own, so both are made
    // sure of here.
    if (!mMesh || !HasSkin() || !gKvRenderer || gKvRenderer->GetWidth() == 0 ||
        gKvRenderer->GetHeight() == 0) {
        return;
    }
    WriteQuads(Tint());
    mMesh->mGeometryDirty = 1;
}

KvColor UISkinnedText::TintByVariant() const {
    const uint32_t variant = GetVariant();
    // A variant with no colour in the list is drawn fully transparent. The test comes before the
    // fade, so a fade does not bring it back.
    if (variant >= GetColorList().size()) {
        return KvColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (float t = 0.0f; HighlightFade(&t)) {
        return Blend(GetListColor(0), GetListColor(1), t);
    }
    return GetListColor(variant);
}

KvColor UISkinnedText::TintByState() const {
    // The order decides: a running fade comes first, then the highlight, then enabled or not, so a
    // highlighted component takes colour 2 even when disabled.
    if (float t = 0.0f; HighlightFade(&t)) {
        return Blend(GetListColor(0), GetListColor(2), t);
    }
    if (HasState(kHighlighted)) {
        return GetListColor(2);
    }
    return GetListColor(HasState(kEnabled) ? 0 : 1);
}

KvColor UISkinnedText::TintByColorState() const {
    if (float t = 0.0f; HighlightFade(&t)) {
        return Blend(GetListColor(0), GetListColor(2), t);
    }
    // Here disabled comes before the look, the reverse of TintByState: a disabled component takes
    // colour 1 even when its variant is a lit one.
    if (!HasState(kEnabled)) {
        return GetListColor(1);
    }
    const uint32_t variant = GetVariant();
    const bool lit = variant == kHighlight || variant == kSelected || variant == kPressedLook;
    return GetListColor(lit ? 2 : 0);
}

KvUIRect UISkinnedText::Piece(uint32_t k) const {
    return k < mPieces.size() ? mPieces[k] : kWholeSkin;
}

// One texture row at the bottom of the piece. Stretched between an upper and a lower corner, it
// carries the corner's last row down the side without repeating the rest of the corner.
KvUIRect UISkinnedText::Strip(const KvUIRect& piece) const {
    const float texel = GetTextureHeight() > 0.0f ? 1.0f / GetTextureHeight() : 0.0f;
    return {piece.mLeft, piece.mBottom - texel, piece.mRight, piece.mBottom};
}

void UISkinnedText::Quad(uint32_t k, float left, float top, float right, float bottom,
                         const KvUIRect& texture, const KvColor& color) {
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    // Screen units become shares of the renderer's size: x 320 on a width of 1280 is 0.25. Quad k
    // starts at 4 x k and 2 x k, room for four corners and two triangles, so a number used twice
    // in one layout would overwrite the earlier quad.
    SetQuad({left / w, top / h, right / w, bottom / h}, texture, 4 * k, 2 * k, color);
}

void UITwoTabFrameText::MeasurePieces() {
    const std::vector<KvUIRect>& frames = GetFrames();
    // Frame 2 is the highest one measured, so 3 are needed; with fewer the sizes keep their
    // earlier values.
    if (frames.size() < 3) {
        return;
    }
    mCornerWidth = Width(frames[0]);
    mCornerHeight = Height(frames[0]);
    mTabWidth = Width(frames[2]);
    mTabHeight = Height(frames[2]);
}

void UITwoTabFrameText::WriteQuads(const KvColor& tint) {
    // Adds the child offset to the position, which the other layouts here do not.
    const auto X = static_cast<float>(GetX() + GetChildOffsetX());
    const auto Y = static_cast<float>(GetY() + GetChildOffsetY());
    const auto w = static_cast<float>(GetWidth());
    const auto h = static_cast<float>(GetHeight());
    const float cw = mCornerWidth;
    const float ch = mCornerHeight;
    const float tw = mTabWidth;
    const float th = mTabHeight;
    // The two tabs start at 34 and 66 hundredths of the width: 136 and 264 at a width of 400.
    const float p = 0.34f * w;
    const float q = 0.66f * w;
    const float low = Y + h - ch;
    const KvUIRect e0 = Piece(0);
    const KvUIRect e1 = Piece(1);
    const KvUIRect e2 = Piece(2);
    const KvUIRect e3 = Piece(3);
    Quad(0, X, Y, X + cw, Y + ch, e0, tint);
    Quad(1, X + w - cw, Y, X + w, Y + ch, UISkinMirrored(e0), tint);
    Quad(2, X, low, X + cw, Y + h, UISkinFlipped(e0), tint);
    Quad(3, X + w - cw, low, X + w, Y + h, UISkinTurned(e0), tint);
    Quad(4, X + p, Y, X + p + tw, Y + th, e2, tint);
    Quad(5, X + q, Y, X + q + tw, Y + th, UISkinMirrored(e2), tint);
    Quad(6, X + cw, Y, X + p, Y + th, e1, tint);
    Quad(7, X + q, Y, X + w - cw, Y + th, e1, tint);
    Quad(8, X + p + tw, Y, X + q, Y + th, e3, tint);
    Quad(9, X + p, low, X + p + tw, low + th, UISkinFlipped(e2), tint);
    Quad(10, X + q, low, X + q + tw, low + th, UISkinTurned(e2), tint);
    Quad(11, X + cw, low, X + p, low + th, UISkinFlipped(e1), tint);
    Quad(12, X + q, low, X + w - cw, low + th, UISkinFlipped(e1), tint);
    Quad(13, X + p + tw, low, X + q, low + th, UISkinFlipped(e3), tint);
    // The middle needs room between the corners: with corners 16 high, a height of 100 leaves 68,
    // while 32 or less would leave nothing or a negative height.
    if (2.0f * ch < h) {
        Quad(14, X, Y + ch, X + cw, low, Strip(e0), tint);
        Quad(15, X + w - cw, Y + ch, X + w, low, UISkinMirrored(Strip(e0)), tint);
        Quad(16, X + cw, Y + ch, X + w - cw, low, Piece(4), GetListColor(kCentreColor));
    }
}

void UILookImageText::WriteQuads(const KvColor& tint) {
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    Quad(0, x, y, x + static_cast<float>(GetWidth()), y + static_cast<float>(GetHeight()),
         Piece(GetVariant()), tint);
}

void UITabFrameText::MeasurePieces() {
    const std::vector<KvUIRect>& frames = GetFrames();
    if (frames.size() < 5) {
        return;
    }
    mCornerWidth = Width(frames[0]);
    mCornerHeight = Height(frames[0]);
    mOtherWidth = Width(frames[4]);
    mOtherHeight = Height(frames[4]);
    mTabWidth = Width(frames[2]);
    mTabHeight = Height(frames[2]);
}

void UITabFrameText::WriteQuads(const KvColor& tint) {
    WriteTabFrame(tint, false);
}

void UITabFrameTextMirrored::WriteQuads(const KvColor& tint) {
    WriteTabFrame(tint, true);
}

void UITabFrameText::WriteTabFrame(const KvColor& tint, bool mirrored) {
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    const auto w = static_cast<float>(GetWidth());
    const auto h = static_cast<float>(GetHeight());
    // Mirrored, the second corner (frame 4) takes the left and the first the right, both facing
    // the other way, and the edges beside the tab change sides.
    const KvUIRect first = Piece(0);
    const KvUIRect second = Piece(4);
    const KvUIRect left = mirrored ? UISkinMirrored(second) : first;
    const KvUIRect right = mirrored ? UISkinMirrored(first) : second;
    // The sizes change sides together with the corner pieces; otherwise a corner would be
    // stretched to the other one's width.
    const float lw = mirrored ? mOtherWidth : mCornerWidth;
    const float lh = mirrored ? mOtherHeight : mCornerHeight;
    const float rw = mirrored ? mCornerWidth : mOtherWidth;
    const float rh = mirrored ? mCornerHeight : mOtherHeight;
    const KvUIRect beforeTab = Piece(mirrored ? 3 : 1);
    const KvUIRect afterTab = Piece(mirrored ? 1 : 3);
    const KvUIRect tab = Piece(2);
    const float nw = mTabWidth;
    const float nh = mTabHeight;
    // The tab starts at 198 on a width of 300, or at 102 when mirrored.
    const float t = (mirrored ? 0.34f : 0.66f) * w;
    const float low = y + h - lh;
    Quad(0, x, y, x + lw, y + lh, left, tint);
    Quad(1, x + w - rw, y, x + w, y + rh, right, tint);
    Quad(2, x, low, x + lw, y + h, UISkinFlipped(left), tint);
    Quad(3, x + w - rw, low, x + w, low + rh, UISkinFlipped(right), tint);
    Quad(4, x + t, y, x + t + nw, y + nh, tab, tint);
    Quad(5, x + lw, y, x + t, y + nh, beforeTab, tint);
    Quad(6, x + t, y, x + w - rw, y + nh, afterTab, tint);
    Quad(7, x + t, low, x + t + nw, low + nh, UISkinFlipped(tab), tint);
    Quad(8, x + lw, low, x + t, low + nh, UISkinFlipped(beforeTab), tint);
    Quad(9, x + t, low, x + w - rw, low + nh, UISkinFlipped(afterTab), tint);
    if (2.0f * lh < h) {
        Quad(10, x, y + lh, x + lw, low, Strip(left), tint);
        Quad(11, x + w - rw, y + rh, x + w, low, Strip(right), tint);
        Quad(12, x + lw, y + lh, x + w - rw, low, Piece(5), GetListColor(kCentreColor));
    }
}

void UIStatePanelText::WriteQuads(const KvColor& tint) {
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    // Written anew on each update before the mesh is changed, so the turns start from the plain
    // quad and do not add up. The alignment bits may combine; mirroring comes before rotating, and
    // the reverse order could give another picture.
    Quad(0, x, y, x + static_cast<float>(GetWidth()), y + static_cast<float>(GetHeight()), Piece(0), tint);
    const uint32_t alignment = GetAlignment();
    if (alignment & kMirror) {
        mMesh->MirrorX();
    }
    if (alignment & kFlip) {
        mMesh->MirrorY();
    }
    if (alignment & kTurnClockwise) {
        mMesh->RotateClockwise();
    }
    if (alignment & kTurnCounterClockwise) {
        mMesh->RotateCounterClockwise();
    }
}

void UISlicedBarText::MeasurePieces() {
    const std::vector<KvUIRect>& frames = GetFrames();
    if (frames.size() <= kRightCaps) {
        return;
    }
    // A frame stored right to left has a negative width, and the absolute value keeps the cap's
    // quad the right way round. The first cap on each side gives the width for all the variants.
    mLeftWidth = std::fabs(Width(frames[0]));
    mLeftHeight = Height(frames[0]);
    mRightWidth = std::fabs(Width(frames[kRightCaps]));
}

void UISlicedBarText::Draw() {
    if (HasSkin()) {
        KvComponent::Draw();
    }
}

void UISlicedBarText::WriteQuads(const KvColor& tint) {
    const auto x = static_cast<float>(GetX());
    const auto y = static_cast<float>(GetY());
    const auto w = static_cast<float>(GetWidth());
    const uint32_t variant = GetVariant();
    const KvUIRect left = Piece(variant);
    const KvUIRect right = Piece(variant + kRightCaps);
    const float texel = GetTextureWidth() > 0.0f ? 1.0f / GetTextureWidth() : 0.0f;
    KvUIRect leftCap = left;
    KvUIRect rightCap = right;
    if (HasAlignment(kMirror)) {
        // The caps trade places as well as direction, so the right piece ends up on the left.
        leftCap = UISkinMirrored(right);
        rightCap = UISkinMirrored(left);
        // The mirrored cap would show the texel beside its piece on its outer edge.
        rightCap.mLeft -= texel;
    }
    // The bar is as high as its left cap, whatever height the component has.
    const float bottom = y + mLeftHeight;
    Quad(0, x, y, x + mLeftWidth, bottom, leftCap, tint);
    Quad(1, x + w - mRightWidth, y, x + w, bottom, rightCap, tint);
    // The middle stretches a strip two texels wide from the left edge of the right piece, 2/256 at
    // a texture width of 256, so the caps keep their width however long the bar is.
    Quad(2, x + mLeftWidth, y, x + w - mRightWidth, bottom,
         {right.mLeft, right.mTop, right.mLeft + 2.0f * texel, right.mBottom}, tint);
}
