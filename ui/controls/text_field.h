#pragma once

#include <cstdint>

#include "ui/controls/text_box.h"

// A one-line entry typed from the keyboard (UI type 6): characters arrive as 187 once its
// container makes it the text-input child, a caret blinks after the text, a text wider than the
// field may scroll sideways, a password shows as stars, and a file name refuses the characters
// a path may not hold. A click asks the container to take it for typing (184, code 4); Enter
// reports the finished entry (184, code 5).
class UITextField : public UITextBox {
public:
    // Whatever limit an owner sets, the text never grows past this many units.
    static constexpr int32_t kMaxUnits = 256;
    static constexpr int32_t kScrollStep = 3;
    static constexpr int32_t kKeptInView = 8;
    static constexpr int32_t kBackScroll = 8;

    UITextField();

    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    void Draw() override;
    void SetEditing(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    void SetText(const KvWString& text) override;
    void DrawText(const KvWString& text) override;

    // What the field shows: stars for a password, the scrolled tail, or the text.
    KvWString GetDisplayText() const;
    void UpdateCaret();
    void ScrollBy(int32_t n);
    void HandleChar(int32_t code);
    // -1 for none; a limit past kMaxUnits is held to it.
    void SetMaxLength(int32_t limit);
    int32_t GetMaxLength() const { return mLimit; }
    void SetFlags(bool scrolling, bool password, bool fileNameOnly) {
        mSideways = scrolling ? 1 : 0;
        mPassword = password ? 1 : 0;
        mFileNameOnly = fileNameOnly ? 1 : 0;
    }
    bool IsEditing() const { return mEditing != 0; }
    void SetCaretEnabled(bool on) { mCaretEnabled = on ? 1 : 0; }
    int32_t GetCursor() const { return mCursor; }
    int32_t GetCaretX() const { return mCaretX; }
    int32_t GetScrollStart() const { return mScrollStart; }

private:
    // The request to the parent's processor, straight, as a click is.
    void TellParent(int32_t code);
    bool FitsAnotherUnit(char16_t unit) const;

    int32_t mCursor = -1;
    int32_t mCaretX = -1;
    int32_t mLimit = -1;
    int32_t mScrollStart = 0;
    uint8_t mEditing = 0;
    uint8_t mCaretEnabled = 1;
    uint8_t mSideways = 0;
    uint8_t mPassword = 0;
    uint8_t mFileNameOnly = 0;
};

// A one-line entry made with the four direction keys alone (UI type 7), for pads: up and down
// turn the last character through 64 fixed ones, right adds one, left takes one away but never
// the first. It edits while it has the focus.
class UIEditBox : public UITextBox {
public:
    static constexpr int32_t kSetSize = 64;
    // The characters up and down turn through, in their order.
    static const char16_t kCharacterSet[kSetSize + 1];

    UIEditBox();

    void OnFocus(bool gained) override;
    void SetText(const KvWString& text) override;
    void ProcessMessage(KvGameMessage* message) override;

    void DeleteLast();
    void AppendChar(char16_t unit);
    static int32_t IndexInSet(char16_t unit);
    // -1 for none; a limit past the field's cap is held to it.
    void SetMaxLength(int32_t limit);
    int32_t GetMaxLength() const { return mLimit; }
    int32_t GetSetIndex() const { return mSetIndex; }
    int32_t GetCursor() const { return mCursor; }
    int32_t GetCaretX() const { return mCaretX; }

private:
    void ReplaceLast(char16_t unit);

    int32_t mCursor = -1;
    int32_t mCaretX = -1;
    int32_t mLimit = -1;
    int32_t mSetIndex = 0;
};
