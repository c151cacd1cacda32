/*
 * Turns typed characters and direction codes into edits at the end of a text. The text field takes
 * clicks and characters as messages, asks its parent for the input or reports the entry finished,
 * and may show stars or only the tail of its text. The edit box needs no keyboard: four directions
 * delete, append or turn its last character through a fixed set. In both, mCursor is the index of
 * the last unit, and an edit resets the line starts so that the text is drawn as one line.
 */
#include "ui/controls/text_field.h"

#include <algorithm>
#include <cwctype>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "ui/framework/container.h"
#include "ui/framework/font_mgr.h"

namespace {

constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kFirstPrintable = 0x20;
constexpr char16_t kCaret[] = u"_";

// The characters that Windows does not allow in a file name.
bool IsRefusedInFileName(int32_t code) {
    switch (code) {
    case '\\':
    case '/':
    case '?':
    case ':':
    case '*':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// A unit the text can hold as one character: no control code, no half of a pair and nothing
// past 16 bits.
bool IsTypedUnit(int32_t code) {
    return code >= kFirstPrintable && code <= 0xFFFF && (code < 0xD800 || code > 0xDFFF);
}

// Any negative limit means none and is held as -1, the value the length checks compare with; a
// limit of 0 admits nothing.
int32_t HeldLimit(int32_t limit) {
    return limit < 0 ? -1 : std::min(limit, UITextField::kMaxUnits);
}

int32_t AdvanceOf(const KvFont* font, char16_t unit) {
    return font ? font->GetCharWidth(unit) : 0;
}

// The text must not be empty, or the end of the range would be -1; both callers check this first.
void RemoveLastUnit(KvWString& text) {
    KvWString shorter;
    text.Substring(0, text.Length() - 1, shorter);
    text = shorter;
}

} // namespace

UITextField::UITextField() = default;

void UITextField::Read(KvBinaryReader& in) {
    UITextBox::Read(in);
    mSideways = in.ReadU8();
    mPassword = in.ReadU8();
    mFileNameOnly = in.ReadU8();
}

void UITextField::WriteRecord(KvBinaryWriter& out) const {
    UITextBox::WriteRecord(out);
    out.WriteU8(mSideways);
    out.WriteU8(mPassword);
    out.WriteU8(mFileNameOnly);
}

void UITextField::SetMaxLength(int32_t limit) {
    mLimit = HeldLimit(limit);
}

// Switching off sets the caret to -1, left of a field on the screen, which Draw takes as no caret.
void UITextField::SetEditing(bool on) {
    mEditing = on ? 1 : 0;
    if (!on) {
        mCaretX = -1;
        mCursor = -1;
        return;
    }
    mCursor = mText.Length() - 1;
    UpdateCaret();
}

void UITextField::SetText(const KvWString& text) {
    if (text.Length() > kMaxUnits) {
        KvWString held;
        text.Substring(0, kMaxUnits, held);
        UITextBox::SetText(held);
    } else {
        UITextBox::SetText(text);
    }
    // The scroll start is cleared before UpdateCaret, which measures the displayed text and so
    // depends on it.
    mScrollStart = 0;
    UpdateCaret();
    mCursor = mText.Length() - 1;
}

// A password shows one star for each unit of the whole text, even in a sideways field. The scroll
// start may lie past the end after deletions, so it is held to the length, which gives an empty
// tail.
KvWString UITextField::GetDisplayText() const {
    if (mPassword) {
        KvWString stars;
        for (int32_t i = 0; i < mText.Length(); ++i) {
            stars.AppendUnit(u'*');
        }
        return stars;
    }
    if (mSideways && mScrollStart > 0) {
        KvWString tail;
        mText.Substring(std::min(mScrollStart, mText.Length()), mText.Length(), tail);
        return tail;
    }
    return mText;
}

// The caret stands 3 pixels after the displayed text but never beyond the box's right edge.
void UITextField::UpdateCaret() {
    mCaretX = std::min(GetX() + GetMarginX() + Width(GetDisplayText()) + 3, GetX() + GetWidth());
}

void UITextField::ScrollBy(int32_t n) {
    mScrollStart = std::max(mScrollStart + n, 0);
}

// The base's Draw passes the real text; it is dropped here so that a password reaches the screen
// only as stars.
void UITextField::DrawText(const KvWString& text) {
    (void)text;
    UITextBox::DrawText(GetDisplayText());
}

// The reference from Create is held until the parent has handled the message and is released here.
// Without a parent nothing is sent.
void UITextField::TellParent(int32_t code) {
    KvContainer* parent = GetParent();
    if (!parent) {
        return;
    }
    KvGameMessage* request = KvGameMessage::Create(kMsgID_ComponentState);
    request->AddInt(code);
    KvUIAddComponentParam(request, this);
    parent->ProcessMessage(request);
    request->RemoveRef();
}

void UITextField::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    // A click on a disabled field is swallowed and does not reach the base class.
    if (message->GetId() == kMsgID_Click) {
        if (HasState(kEnabled)) {
            TellParent(KvContainer::kSetTextInput);
        }
        return;
    }
    if (message->GetId() == kMsgID_Char) {
        int32_t code = 0;
        if (KvUILongParam(message, 0, &code)) {
            HandleChar(code);
        }
        return;
    }
    KvComponent::ProcessMessage(message);
}

// Leaves room for the caret after the new unit. With glyphs and caret 5 wide, a spacing of 1 and a
// box of 40 without margin, the limit is 40 - 5 - 2 = 33: a fifth letter fits with 23 + 5 = 28, a
// sixth does not with 29 + 5 = 34.
bool UITextField::FitsAnotherUnit(char16_t unit) const {
    const KvFont* font = GetFont();
    const int32_t spacing = font ? font->mSpacing : 0;
    return Width(GetDisplayText()) + AdvanceOf(font, unit) <=
           GetWidth() - GetMarginX() - AdvanceOf(font, u'_') - 2 * spacing;
}

void UITextField::HandleChar(int32_t code) {
    if (code == kKeyBackspace) {
        if (mText.Length() == 0) {
            return;
        }
        --mCursor;
        RemoveLastUnit(mText);
        // The last visible unit is about to be gone, so the view moves back to show some of the
        // text before it.
        if (mSideways && mCursor == mScrollStart) {
            ScrollBy(-kBackScroll);
        }
    } else if (code == kKeyEnter) {
        if (mText.Length() == 0) {
            return;
        }
        // The field goes on using itself after this call, so the parent must not destroy it while
        // handling the message.
        TellParent(KvContainer::kEntryFinished);
    } else {
        if (!IsTypedUnit(code) || (mFileNameOnly && IsRefusedInFileName(code))) {
            return;
        }
        const auto unit = static_cast<char16_t>(code);
        if (!FitsAnotherUnit(unit)) {
            if (!mSideways) {
                return;
            }
            mScrollStart += kScrollStep;
        }
        // mCursor is one less than the length, so with a limit of 3 the third unit is taken at
        // cursor 1 and a fourth is refused at cursor 2.
        if ((mLimit == -1 || mCursor < mLimit - 1) && mText.Length() < kMaxUnits) {
            ++mCursor;
            mText.AppendUnit(unit);
        }
    }
    UpdateCaret();
    // The old line starts no longer match the changed text; with them reset, DrawText draws it
    // whole.
    ResetLineStarts();
}

void UITextField::Draw() {
    if (const KvFont* font = GetFont()) {
        const KvWString shown = GetDisplayText();
        // The tail shown begins at mScrollStart, so moving on by its length less kKeptInView
        // leaves the last kKeptInView units in view.
        if (mSideways && Width(shown) > GetWidth() - GetMarginX() - AdvanceOf(font, u'_') - font->mSpacing) {
            ScrollBy(shown.Length() - kKeptInView);
        }
    }
    // Has to come before the caret, which uses the text position and colour this sets.
    UITextBox::Draw();
    if (!mEditing || !mCaretEnabled || mCaretX < GetX()) {
        return;
    }
    // Real time, so the caret blinks on while the game is paused: shown for the first half of
    // every second.
    const float seconds = gKvClock ? gKvClock->GetRealTime() : 0.0f;
    // Only the fraction counts: at 7.25 seconds the caret is drawn, at 7.5 it is not. Without a
    // clock it stays on.
    if (seconds - static_cast<float>(static_cast<int64_t>(seconds)) >= 0.5f) {
        return;
    }
    FontMgr::Instance().DrawText(kCaret, mCaretX, mTextY, mDrawColor, GetFont(),
                                 GetWidth() - (mTextX - GetX()));
}

// ---- the edit box ----

const char16_t UIEditBox::kCharacterSet[kSetSize + 1] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()-_=+,.<>;:'\"[]{}/?";

// Starts with one letter, so that there is something to turn at once.
UIEditBox::UIEditBox() {
    UITextBox::SetText(KvWString::KvWStringUnits(u"A"));
}

void UIEditBox::SetMaxLength(int32_t limit) {
    mLimit = HeldLimit(limit);
}

void UIEditBox::OnFocus(bool gained) {
    if (!gained) {
        return;
    }
    mCaretX = GetX() + Width(mText) + 1;
    mCursor = mText.Length() - 1;
    mSetIndex = 0;
}

void UIEditBox::SetText(const KvWString& text) {
    if (text.Length() > UITextField::kMaxUnits) {
        KvWString held;
        text.Substring(0, UITextField::kMaxUnits, held);
        UITextBox::SetText(held);
    } else {
        UITextBox::SetText(text);
    }
    mCaretX = GetX() + Width(mText) + 1;
    mCursor = mText.Length() - 1;
}

// A unit outside the set, such as a lower-case letter, gives 0, so turning goes on from 'A'.
int32_t UIEditBox::IndexInSet(char16_t unit) {
    for (int32_t i = kSetSize - 1; i >= 0; --i) {
        if (kCharacterSet[i] == unit) {
            return i;
        }
    }
    return 0;
}

// The last remaining unit is never deleted. The caret moves back by that unit's width, so this is
// measured before the removal.
void UIEditBox::DeleteLast() {
    if (mText.Length() <= 1) {
        return;
    }
    mCaretX -= AdvanceOf(GetFont(), mText.Units()[mText.Length() - 1]);
    --mCursor;
    RemoveLastUnit(mText);
    ResetLineStarts();
}

void UIEditBox::AppendChar(char16_t unit) {
    // A unit that would exactly reach the end of the line is refused as well.
    if (!std::iswprint(static_cast<wint_t>(unit)) ||
        Width(mText) + AdvanceOf(GetFont(), unit) >= GetWidth() - GetMarginX()) {
        return;
    }
    if ((mLimit == -1 || mCursor < mLimit - 1) && mText.Length() < UITextField::kMaxUnits) {
        mCaretX += AdvanceOf(GetFont(), unit);
        ++mCursor;
        mText.AppendUnit(unit);
    }
    ResetLineStarts();
}

void UIEditBox::ReplaceLast(char16_t unit) {
    // A file's empty text has no last unit to turn: the chosen one becomes the first.
    if (mText.Length() == 0) {
        mText.AppendUnit(unit);
        mCursor = 0;
    } else {
        *mText.UnitAt(static_cast<uint32_t>(mText.Length() - 1)) = unit;
    }
    ResetLineStarts();
}

// Takes only a navigation message with a direction from 0 to 3; everything else goes to the base
// component. The parameters are read only once the message's id has matched.
void UIEditBox::ProcessMessage(KvGameMessage* message) {
    int32_t code = 0;
    int32_t direction = 0;
    if (!message || message->GetId() != kMsgID_ComponentState || !KvUIIntParam(message, 0, &code) ||
        code != KvContainer::kNavigate || !KvUIIntParam(message, 1, &direction) || direction < 0 ||
        direction > 3) {
        KvComponent::ProcessMessage(message);
        return;
    }
    switch (direction) {
    case 0:
        DeleteLast();
        // The index follows the new last unit, so the next turn goes on from it: "AC" becomes "A",
        // and direction 3 then makes it "B".
        mSetIndex = mText.Length() > 0 ? IndexInSet(mText.Units()[mText.Length() - 1]) : 0;
        break;
    case 1:
        // Appends the chosen character again: after turning to 'C', "C" becomes "CC", and the new
        // unit is the one turned next.
        AppendChar(kCharacterSet[mSetIndex]);
        break;
    case 2:
        // The set is a ring: going back from its first character leads to its last, and direction
        // 3 wraps the other way.
        mSetIndex = mSetIndex == 0 ? kSetSize - 1 : mSetIndex - 1;
        ReplaceLast(kCharacterSet[mSetIndex]);
        break;
    default:
        mSetIndex = mSetIndex == kSetSize - 1 ? 0 : mSetIndex + 1;
        ReplaceLast(kCharacterSet[mSetIndex]);
        break;
    }
}
