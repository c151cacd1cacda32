#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/framework/container.h"

// A container drawn as a nine-piece frame cut from one texture (UI type 20): four corners of one
// fixed size, four stretched edges and a stretched centre, so a panel of any size keeps crisp
// corners. Its frames 0-4 are the corner, the alternative corner, the side edge, the top edge
// and the centre.
class UIFramedContainer : public KvContainer {
public:
    static constexpr uint32_t kPieces = 9;
    static constexpr uint32_t kFrames = 5;

    UIFramedContainer();
    ~UIFramedContainer() override;

    // The container's record; its frame 0 sets the corner size every framed container shares.
    void Read(KvBinaryReader& in) override;
    void UpdateGraphics() override;

    // The corner every framed container draws, in pixels: the frame 0 read last decides it.
    static int32_t GetCornerWidth() { return sCornerWidth; }
    static int32_t GetCornerHeight() { return sCornerHeight; }
    static void SetCornerSize(int32_t width, int32_t height) {
        sCornerWidth = width;
        sCornerHeight = height;
    }
    // Frame i in texture fractions; a frame the record lacks is the whole texture.
    const KvUIRect& GetTextureFrame(uint32_t i) const { return mTextureFrames[i < kFrames ? i : 0]; }

private:
    static int32_t sCornerWidth;
    static int32_t sCornerHeight;
    std::array<KvUIRect, kFrames> mTextureFrames;
};

// A framed container used as a modal message or question (UI type 26): it fills its "TEXT1" to
// "TEXT3" and "EDIT" children on request, closes itself when one of its controls is activated or
// when cancelled, tells the screen that opened it which control it was, can close itself after a
// time, and shows the mouse cursor while it is up.
class UIDialogBox : public UIFramedContainer {
public:
    UIDialogBox();
    ~UIDialogBox() override;

    // Read hidden: a dialog shows only when opened.
    void Read(KvBinaryReader& in) override;
    // A dialog due to close goes without being drawn in that frame.
    void Update() override;
    // The text queued so far is drawn first, so it lies under the dialog, then the frame.
    void Draw() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

    // A missing child is skipped.
    void SetTexts(const KvWString& text1, const KvWString& text2, const KvWString& text3);
    void ClickEdit();
    void ClearEdit();
    void SetEditMaxLength(int32_t limit);
    // Closes itself the first frame drawn later than that many milliseconds from now.
    void SetAutoClose(uint32_t milliseconds);
    uint32_t GetAutoCloseTime() const { return mAutoCloseTime; }
    // Activations and cancel leave the dialog up while set.
    void SetKeepOpen(bool on) { mKeepOpen = on ? 1 : 0; }
    bool IsKeptOpen() const { return mKeepOpen != 0; }

private:
    // True, once, when the auto-close time has passed: the close is sent.
    bool CloseWhenDue();

    uint32_t mAutoCloseTime = 0;
    uint8_t mKeepOpen = 0;
};
