#pragma once

#include <cstdint>
#include <vector>

#include "render/images/color.h"
#include "ui/framework/text_component.h"

// Text components over a textured background cut from the pieces of their frames (UI types 13
// to 19): tabbed frames, pictures per variant, a state-coloured panel and a three-piece bar. The
// frames are turned from texture pixels into texture fractions once, when read. Lists shorter
// than a type's pieces draw no background rather than reading past them; the text still shows.
class UISkinnedText : public UITextComponent {
public:
    static constexpr uint32_t kMirror = 0x100000;
    static constexpr uint32_t kFlip = 0x200000;
    static constexpr uint32_t kTurnClockwise = 0x400000;
    static constexpr uint32_t kTurnCounterClockwise = 0x800000;

    void Read(KvBinaryReader& in) override;
    // Never scaled, as the pieces are cut to the pixel.
    void Draw() override;
    void UpdateGraphics() override;

    // The frames and colours hold what the background takes, for the current variant.
    virtual bool HasSkin() const = 0;

protected:
    explicit UISkinnedText(uint32_t quads) { mQuadCount = quads; }

    // The piece sizes in texture pixels, from the frames as the record gives them.
    virtual void MeasurePieces() {}
    // Which frames the record's pixels are turned into fractions for: the first `count`, all
    // for -1; mirrored or flipped first where the type reads the alignment so.
    virtual int32_t ConvertedFrames() const = 0;
    virtual bool MirrorsOnRead() const { return false; }
    virtual bool FlipsOnRead() const { return false; }
    virtual KvColor Tint() const = 0;
    virtual void WriteQuads(const KvColor& tint) = 0;

    // Tint rules: A by the variant (types 14, 15, 19), B by the state (16 to 18), C by the
    // colour state (13).
    KvColor TintByVariant() const;
    KvColor TintByState() const;
    KvColor TintByColorState() const;
    // Frame k in texture fractions; a whole texture past the list.
    KvUIRect Piece(uint32_t k) const;
    // The last texel row of the piece, stretched down a side.
    KvUIRect Strip(const KvUIRect& piece) const;
    // A quad of pixels in the screen's fractions.
    void Quad(uint32_t k, float left, float top, float right, float bottom, const KvUIRect& texture,
              const KvColor& color);
    bool HasColors(uint32_t count) const { return GetColorList().size() >= count; }
    bool HasFrames(uint32_t count) const { return GetFrames().size() >= count; }

    std::vector<KvUIRect> mPieces;
};

KvUIRect UISkinMirrored(const KvUIRect& r);
KvUIRect UISkinFlipped(const KvUIRect& r);
KvUIRect UISkinTurned(const KvUIRect& r);

// A frame with two tabs on its top and bottom edges, at 0.34 and 0.66 of its width (UI type 13),
// following its container's child offset as it slides in.
class UITwoTabFrameText : public UISkinnedText {
public:
    static constexpr uint32_t kQuads = 17;
    UITwoTabFrameText() : UISkinnedText(kQuads) {}
    bool HasSkin() const override { return HasFrames(5) && HasColors(4); }

protected:
    void MeasurePieces() override;
    int32_t ConvertedFrames() const override { return 5; }
    KvColor Tint() const override { return TintByColorState(); }
    void WriteQuads(const KvColor& tint) override;

private:
    // Frame 0, the corners; frame 2, the tabs.
    float mCornerWidth = 0.0f;
    float mCornerHeight = 0.0f;
    float mTabWidth = 0.0f;
    float mTabHeight = 0.0f;
};

// One picture per variant over the whole component (UI types 14 and 15).
class UILookImageText : public UISkinnedText {
public:
    UILookImageText() : UISkinnedText(1) {}
    bool HasSkin() const override { return GetVariant() < GetFrames().size(); }

protected:
    int32_t ConvertedFrames() const override { return -1; }
    bool MirrorsOnRead() const override { return true; }
    bool FlipsOnRead() const override { return true; }
    KvColor Tint() const override { return TintByVariant(); }
    void WriteQuads(const KvColor& tint) override;
};

class UILookImageText2 : public UILookImageText {};

// A frame with one tab on its top and bottom edges at 0.66 of its width (UI type 16), or, mirrored
// left to right, at 0.34 (UI type 17).
class UITabFrameText : public UISkinnedText {
public:
    static constexpr uint32_t kQuads = 13;
    UITabFrameText() : UISkinnedText(kQuads) {}
    bool HasSkin() const override { return HasFrames(6) && HasColors(4); }

protected:
    void MeasurePieces() override;
    int32_t ConvertedFrames() const override { return 6; }
    KvColor Tint() const override { return TintByState(); }
    void WriteQuads(const KvColor& tint) override;
    void WriteTabFrame(const KvColor& tint, bool mirrored);

    // Frame 0, the corner by the tab; frame 4, the other corner; frame 2, the tab.
    float mCornerWidth = 0.0f;
    float mCornerHeight = 0.0f;
    float mOtherWidth = 0.0f;
    float mOtherHeight = 0.0f;
    float mTabWidth = 0.0f;
    float mTabHeight = 0.0f;
};

class UITabFrameTextMirrored : public UITabFrameText {
protected:
    void WriteQuads(const KvColor& tint) override;
};

// One picture stretched over the component, coloured by its state, mirrored or turned by its
// alignment as a picture is (UI type 18).
class UIStatePanelText : public UISkinnedText {
public:
    UIStatePanelText() : UISkinnedText(1) {}
    bool HasSkin() const override { return HasFrames(1) && HasColors(3); }

protected:
    int32_t ConvertedFrames() const override { return 1; }
    KvColor Tint() const override { return TintByState(); }
    void WriteQuads(const KvColor& tint) override;
};

// A bar of a left cap, a stretched middle and a right cap, one pair of caps per variant: left
// caps frames 0 to 4, right caps 5 to 9 (UI type 19). It scales as a plain text component does.
class UISlicedBarText : public UISkinnedText {
public:
    static constexpr uint32_t kQuads = 3;
    static constexpr uint32_t kRightCaps = 5;
    UISlicedBarText() : UISkinnedText(kQuads) {}
    void Draw() override;
    bool HasSkin() const override { return GetVariant() + kRightCaps < GetFrames().size(); }

protected:
    void MeasurePieces() override;
    int32_t ConvertedFrames() const override { return -1; }
    bool FlipsOnRead() const override { return true; }
    KvColor Tint() const override { return TintByVariant(); }
    void WriteQuads(const KvColor& tint) override;

private:
    float mLeftWidth = 0.0f;
    float mLeftHeight = 0.0f;
    float mRightWidth = 0.0f;
};
