#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "render/images/color.h"
#include "ui/framework/component.h"

struct KvFont;
class UIFocusTracker;

// One line of text in a font, placed in its rectangle and coloured by its colour state, over the
// component quad when it has one (UI type 3). It is also the clickable item of the interface: a
// click selects it (through its focus tracker, or as a toggle), plays its click sound and tells
// its parent it was activated (180); the highlight follows the cursor and the focus, and can fade
// out.
class UITextComponent : public KvComponent {
public:
    // Colour states, kept in the variant field.
    static constexpr uint32_t kNormal = 0;
    static constexpr uint32_t kHighlight = 1;
    static constexpr uint32_t kSelected = 2;
    static constexpr uint32_t kDisabled = 3;
    static constexpr uint32_t kPressedLook = 4;
    static constexpr uint32_t kStateColors = 5;

    // Alignment bits of the text classes.
    static constexpr uint32_t kShadowMask = 0xF0;
    static constexpr uint32_t kToggle = 0x1000;
    static constexpr uint32_t kKeepSelectedOnBlur = 0x4000;
    static constexpr uint32_t kTextAfterMargin = 0x8000;

    // A string id that says the text follows inline.
    static constexpr uint32_t kNoStringId = 0xFFFFFFFFu;
    static constexpr float kFadeSeconds = 0.4f;
    static constexpr float kClickVolume = 0.25f;

    UITextComponent();

    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    void OnFocus(bool gained) override;
    void ReleaseGraphics() override;
    void PreDraw() override;
    void PostDraw() override { DrawText(); }
    void SetState(uint32_t mask, bool on) override;
    bool Contains(int32_t x, int32_t y) const override;
    void ProcessMessage(KvGameMessage* message) override;

    virtual void UpdateTextColor();
    virtual void DrawText();
    virtual KvColor GetStateColor() const { return GetTextColor(GetVariant()); }

    // The palette's colour of state colour i; opaque white for none, for a reference the palette
    // cannot resolve and for i past the states.
    KvColor GetTextColor(uint32_t i) const;
    const KvWString& GetText() const { return mText; }
    void SetText(const KvWString& text) { mText = text; }
    const KvWString& GetDataText() const { return mDataText; }
    void SetDataText(const KvWString& text) { mDataText = text; }
    // The string id's text, unless the id is kNoStringId.
    void SetTextId(uint32_t id);
    uint32_t GetTextId() const { return mTextId; }
    void SetDataTextId(uint32_t id);
    // Font `index` of the font manager, font 0 past its fonts.
    void SetFont(uint8_t index);
    KvFont* GetFont() const;
    uint8_t GetFontIndex() const { return mFontIndex; }
    void SetClickSoundId(uint32_t id);
    const KvFileName& GetClickSound() const { return mClickSound; }
    void SetClickSound(const char* fileName) { mClickSound = KvFileName(fileName); }
    uint32_t GetStateColorRef(uint32_t i) const { return i < kStateColors ? mStateColors[i] : kUINoColor; }
    void SetStateColorRef(uint32_t i, uint32_t reference) {
        if (i < kStateColors) {
            mStateColors[i] = reference;
        }
    }
    UIFocusTracker* GetFocusTracker() const { return mFocusTracker; }
    void SetFocusTracker(UIFocusTracker* tracker) { mFocusTracker = tracker; }
    uint8_t GetFadeMode() const { return mFadeMode; }
    void SetFadeMode(uint8_t mode) { mFadeMode = mode; }
    bool IsFading() const { return mFading != 0; }
    // While the highlight fades out, true with the share of it run (0 .. 1).
    bool HighlightFade(float* share) const;
    void SetMargins(uint8_t x, uint8_t y) {
        mMarginX = x;
        mMarginY = y;
    }
    // The colour of this frame's text, as the last UpdateTextColor left it.
    const KvColor& GetCurrentTextColor() const { return mTextColor; }

protected:
    // The text's top-left corner in pixels, its clip width and the shadow offset.
    void TextPlacement(int32_t* x, int32_t* y, int32_t* clip) const;
    void QueueText(const KvWString& text, int32_t x, int32_t y, const KvColor& color, int32_t clip) const;
    void StopFade();

    uint8_t mMarginX = 1;
    uint8_t mMarginY = 1;
    KvColor mTextColor{0.0f, 0.0f, 0.0f, 0.0f};

private:
    KvWString mText;
    KvWString mDataText;
    mutable KvFont* mFont = nullptr;
    UIFocusTracker* mFocusTracker = nullptr;
    uint8_t mFontIndex = 0;
    uint8_t mUnusedByte = 0;
    uint32_t mTextId = kNoStringId;
    uint32_t mDataTextId = kNoStringId;
    uint32_t mStateColors[kStateColors] = {kUINoColor, kUINoColor, kUINoColor, kUINoColor, kUINoColor};
    uint8_t mFading = 0;
    uint8_t mFadeMode = 0;
    float mFadeDuration = 0.0f;
    float mFadeElapsed = 0.0f;
    KvFileName mClickSound;
    uint32_t mClickSoundId = kNoStringId;
};

// A text component whose quad shows only while it is selected (UI type 27). Screens mark an entry
// (the quad in the first colour of its list) or grey it; both show its text in the disabled
// colour.
class UITextButton : public UITextComponent {
public:
    void Draw() override;
    void UpdateTextColor() override;
    KvColor GetStateColor() const override;

    bool IsMarked() const { return mMarked != 0; }
    void SetMarked(bool on) { mMarked = on ? 1 : 0; }
    bool IsGreyed() const { return mGreyed != 0; }
    void SetGreyed(bool on) { mGreyed = on ? 1 : 0; }

private:
    uint8_t mMarked = 0;
    uint8_t mGreyed = 0;
};

// A text button of up to three comma-separated columns, at 0, 1/2 and 3/4 of its width (UI type
// 29).
class UIColumnTextButton : public UITextButton {
public:
    static constexpr int32_t kColumns = 3;
    void DrawText() override;
};
