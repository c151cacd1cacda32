#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/images/color.h"
#include "ui/framework/container.h"

class KvColorMesh;

// One piece of a skinned frame: where it goes on the screen, in pixels, and what of the skin.
struct UIFramePiece {
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;
    KvUIRect mTexture;
};

// The eight pieces of a frame round a rectangle (corners, then top, bottom, left and right
// edges), drawn the right way up from skin rectangles 0 (corner), 1 (top edge) and 2 (left
// edge) in texture fractions; the corner is `cornerW` x `cornerH` pixels.
std::array<UIFramePiece, 8> UIEightPieceFrame(const std::vector<KvUIRect>& skin, float cornerW, float cornerH,
                                              float x, float y, float w, float h);
// The piece as quad k of the component's mesh, its pixels taken to fractions of the screen.
void UIPutFramePiece(KvComponent& component, uint32_t k, const UIFramePiece& piece, const KvColor& color);
// The same into a mesh of the caller's.
void UIPutFramePiece(KvColorMesh& mesh, uint32_t k, const UIFramePiece& piece, const KvColor& color);
// The skin's first `count` rectangles in texture fractions; empty when it has fewer, which
// draws no frame rather than reading past the list.
std::vector<KvUIRect> UIFrameSkin(const KvComponent& component, size_t count);

// A container that is a skinned frame round its children (UI type 23): nine pieces, the centre
// black at 0.8 alpha. Its child "LINES" is drawn before the frame, whatever its place among the
// children. The corner's size is shared by every panel of the type: the one read last sets it.
class UIFramePanel : public KvContainer {
public:
    static constexpr uint32_t kPieces = 9;
    static constexpr uint32_t kSkinRects = 4;

    UIFramePanel() { mQuadCount = kPieces; }
    void Read(KvBinaryReader& in) override;
    void CreateGraphics() override;
    void Update() override;
    void Draw() override;
    void UpdateGraphics() override;

    static float GetCornerWidth() { return sCornerWidth; }
    static float GetCornerHeight() { return sCornerHeight; }

protected:
    // "LINES" first, the frame, then every other shown child in z-order.
    void UpdateFramed();
    KvComponent* mLines = nullptr;
    std::vector<KvUIRect> mSkin;

private:
    static float sCornerWidth;
    static float sCornerHeight;
};

// A frame of seventeen pieces with a tab on each side (UI type 22), the top and bottom tabs at
// 0.34 and 0.66 of its width and the side tabs at 0.6 of its height. Mirrored (alignment
// 0x100000) its lines and title move to the other side and the title reads from the left.
class UITitledFramePanel : public UIFramePanel {
public:
    static constexpr uint32_t kPieces = 17;
    static constexpr uint32_t kSkinRects = 17;
    static constexpr uint32_t kMirrorX = 0x100000;
    static constexpr uint32_t kMirrorY = 0x200000;

    UITitledFramePanel() { mQuadCount = kPieces; }
    void Read(KvBinaryReader& in) override;
    void CreateGraphics() override;
    void UpdateGraphics() override;

private:
    // Pixel width and height of skin rectangles 0-3 and 12-15, shared by every titled panel.
    static float sSizes[8][2];
};
