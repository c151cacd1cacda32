/*
 * Gives text items of the UI their file record, their looks and their drawing. Messages enter
 * through ProcessMessage, which changes the component state or the variant, and the variant later
 * picks the text colour when the item is drawn. Turning a highlight off may start a fade instead:
 * PreDraw advances it with the clock and drops the highlight at its end, while UpdateTextColor
 * blends the two colours meanwhile. Read and WriteRecord mirror each other field by field, so a
 * change to one needs the same change to the other. The button classes at the end reuse this text
 * and colour path and change how it is drawn.
 */
#include "ui/framework/text_component.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/container.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"

namespace {

// The first parameter of a kMsgID_ComponentState message that marks a focus change; other codes go
// on to the base class.
constexpr int32_t kFocusNotice = 3;
// The low two alignment bits hold the horizontal choice and the next two the vertical one. Centred
// sets both bits of its pair, so the whole masked value must be compared: testing the right bit
// alone would match centred too, as 3 & 2 is 2.
constexpr uint32_t kHorizontalMask = 0x3;
constexpr uint32_t kVerticalMask = 0xC;
constexpr uint32_t kCentredX = 3;
constexpr uint32_t kRightX = 2;
constexpr uint32_t kCentredY = 12;
constexpr uint32_t kBottomY = 8;

const KvColor kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);
const KvColor kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The text of a string id, or empty when the string tables have none of it.
KvWString TextOfId(uint32_t id) {
    KvWString text;
    // A missing string manager counts like an unknown id, so the caller gets an empty text.
    if (const KvStrMgr* strings = GetStrMgr(); strings && strings->HasString(id)) {
        strings->GetString(text, id);
    }
    return text;
}

// The id comes first, and a string follows it in the file only when the id is kNoStringId.
void ReadTextField(KvBinaryReader& in, uint32_t& id, KvWString& text) {
    id = in.ReadU32();
    if (id == UITextComponent::kNoStringId) {
        KvReadUIWString(in, text);
    } else if (in.Ok()) {
        // A failed read of the id leaves the text as it was.
        text = TextOfId(id);
    }
}

// Text held under a real id is not written, since ReadTextField looks it up again from the id.
void WriteTextField(KvBinaryWriter& out, uint32_t id, const KvWString& text) {
    out.WriteU32(id);
    if (id == UITextComponent::kNoStringId) {
        KvWriteUIWString(out, text);
    }
}

} // namespace

UITextComponent::UITextComponent() {
    // Naming the base version passes over this class's SetState, which also sets the disabled look
    // whenever kEnabled is off.
    KvComponent::SetState(kFocusable, true);
    SetAlignment(kCentredX, true);
    SetAlignment(kCentredY, true);
    SetVariant(kNormal);
}

// kNoStringId keeps the current text, which WriteRecord then stores as a string in the record.
void UITextComponent::SetTextId(uint32_t id) {
    mTextId = id;
    if (id != kNoStringId) {
        mText = TextOfId(id);
    }
}

void UITextComponent::SetDataTextId(uint32_t id) {
    mDataTextId = id;
    if (id != kNoStringId) {
        mDataText = TextOfId(id);
    }
}

void UITextComponent::SetFont(uint8_t index) {
    mFontIndex = index;
    mFont = FontMgr::Instance().GetFont(index);
}

// A font once found is kept, while a null result is looked up again on the next call, so callers
// must still cope with null.
KvFont* UITextComponent::GetFont() const {
    // The fonts may have been loaded after the item was read.
    if (!mFont) {
        mFont = FontMgr::Instance().GetFont(mFontIndex);
    }
    return mFont;
}

void UITextComponent::SetClickSoundId(uint32_t id) {
    mClickSoundId = id;
    if (id != kNoStringId) {
        mClickSound = KvFileName(TextOfId(id).ToKvString());
    }
}

KvColor UITextComponent::GetTextColor(uint32_t i) const {
    const uint32_t reference = GetStateColorRef(i);
    // White stands in both for a state without a colour and for a reference the palette cannot
    // resolve.
    if (reference == kUINoColor || !UIColorPalette::Instance().Resolves(reference)) {
        return kOpaqueWhite;
    }
    KvColor color;
    UIColorPalette::Instance().GetColor(color, reference);
    return color;
}

void UITextComponent::Read(KvBinaryReader& in) {
    KvComponent::Read(in);
    const uint8_t font = in.ReadU8();
    // Kept only so that WriteRecord can put the same byte back.
    mUnusedByte = in.ReadU8();
    SetFont(font);
    ReadTextField(in, mTextId, mText);
    ReadTextField(in, mDataTextId, mDataText);
    for (uint32_t& reference : mStateColors) {
        reference = in.ReadU32();
    }
    mMarginX = in.ReadU8();
    mMarginY = in.ReadU8();
    mFadeMode = in.ReadU8();
    const uint32_t trackerIndex = in.ReadU32();
    const uint8_t selected = in.ReadU8();
    // The tracker index is resolved against the root being read. Without such a root, or with
    // kNoStringId as the index, the item has no tracker and the selected byte has no effect.
    if (in.Ok()) {
        const KvRootContainer* root = KvRootContainer::GetReadingRoot();
        mFocusTracker = trackerIndex != kNoStringId && root ? root->GetFocusTracker(trackerIndex) : nullptr;
        if (selected && mFocusTracker) {
            mFocusTracker->SetFocus(this);
        }
    }
    mClickSoundId = in.ReadU32();
    // With a string id the record ends here; a length and a file name follow only for kNoStringId.
    if (mClickSoundId != kNoStringId) {
        if (in.Ok()) {
            SetClickSoundId(mClickSoundId);
        }
        return;
    }
    const size_t at = in.Position();
    const uint32_t bytes = in.ReadU32();
    // The count is checked against the bytes left before anything is sized by it.
    if (!in.CheckCount(bytes, 1, kUIMaxStringBytes)) {
        // Logged only if the four count bytes themselves fit in the input. With a size of 100 and
        // a count at offset 98, 102 is past the end, so the input stopped inside the count and the
        // number means nothing.
        if (at + 4 <= in.Size()) {
            KvLog("UITextComponent::Read: [", in.Source(), "] [", GetName(), "] click sound of ", bytes,
                  " bytes at offset ", at, " runs past the ", in.Remaining(), " bytes left");
        }
        return;
    }
    std::string name(bytes, '\0');
    in.ReadBytes(name.data(), bytes);
    // A name ends at its first zero byte, as the file's strings do.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    mClickSound = KvFileName(name.c_str());
}

void UITextComponent::WriteRecord(KvBinaryWriter& out) const {
    KvComponent::WriteRecord(out);
    out.WriteU8(mFontIndex);
    out.WriteU8(mUnusedByte);
    WriteTextField(out, mTextId, mText);
    WriteTextField(out, mDataTextId, mDataText);
    for (uint32_t reference : mStateColors) {
        out.WriteU32(reference);
    }
    out.WriteU8(mMarginX);
    out.WriteU8(mMarginY);
    out.WriteU8(mFadeMode);
    out.WriteU32(mFocusTracker ? mFocusTracker->GetIndex() : kNoStringId);
    // Only the item its tracker names as holder writes 1, which makes Read give the focus back to
    // that item.
    out.WriteU8(mFocusTracker && mFocusTracker->GetHolder() == this ? 1 : 0);
    out.WriteU32(mClickSoundId);
    if (mClickSoundId == kNoStringId) {
        // A null name is written as length 0, because a std::string must not be built from a null
        // pointer.
        const char* name = mClickSound.Chars() ? mClickSound.Chars() : "";
        const std::string bytes(name);
        out.WriteU32(static_cast<uint32_t>(bytes.size()));
        out.WriteBytes(bytes.data(), bytes.size());
    }
}

// Focus is turned into a highlight message to the item itself, so it takes the same path as one
// from outside, with the fade and the notice to the parent.
void UITextComponent::OnFocus(bool gained) {
    // A selected item that keeps its selection, or a selected toggle, skips the message on blur,
    // so its highlight state stays and the parent hears nothing.
    if (!gained && GetVariant() == kSelected &&
        (HasAlignment(kKeepSelectedOnBlur) || HasAlignment(kToggle))) {
        return;
    }
    KvGameMessage* highlight = KvGameMessage::Create(kMsgID_Highlight);
    highlight->AddBool(gained);
    ProcessMessage(highlight);
    highlight->RemoveRef();
}

void UITextComponent::StopFade() {
    mFading = 0;
    mFadeDuration = 0.0f;
    mFadeElapsed = 0.0f;
}

void UITextComponent::ReleaseGraphics() {
    KvComponent::ReleaseGraphics();
    StopFade();
}

void UITextComponent::PreDraw() {
    if (!mFading || mFadeMode != 1) {
        return;
    }
    // Without a clock no time is added, so a fade does not advance.
    mFadeElapsed += gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
    if (mFadeElapsed >= mFadeDuration) {
        mFadeElapsed = 0.0f;
        mFading = 0;
        // ProcessMessage left the highlight state on when the fade began; it goes off here.
        SetState(kHighlighted, false);
    }
}

// The mask is compared whole, so a mask of several bits changes the state but picks no look, apart
// from the disabled check at the end.
void UITextComponent::SetState(uint32_t mask, bool on) {
    KvComponent::SetState(mask, on);
    if (mask == kEnabled) {
        if (!on) {
            SetVariant(kDisabled);
        } else if (GetVariant() == kDisabled) {
            // Only the disabled look is replaced, so enabling an item that is already selected
            // does not deselect it.
            SetVariant(kNormal);
        }
    } else if (mask == kPressed) {
        // A toggle's variant records whether it is on, so pressing must not overwrite it; the
        // click handler flips it.
        if (!HasAlignment(kToggle)) {
            SetVariant(on ? kPressedLook : kNormal);
        }
    } else if (mask == kHighlighted) {
        // Selection outranks the highlight in both directions.
        if (GetVariant() != kSelected) {
            SetVariant(on ? kHighlight : kNormal);
        }
    }
    // Runs last so that disabled wins: highlighting a disabled item sets the highlight look above,
    // and this puts the disabled one back.
    if (!HasState(kEnabled)) {
        SetVariant(kDisabled);
    }
}

// The point is relative to the item's own top left corner, and the right and bottom edges are
// outside.
bool UITextComponent::Contains(int32_t x, int32_t y) const {
    if (y < 0 || y >= GetHeight() || x < 0) {
        return false;
    }
    if (x < GetWidth()) {
        return true;
    }
    if (!HasAlignment(kTextAfterMargin)) {
        return false;
    }
    const KvFont* font = GetFont();
    // Text drawn past the box can be hit too. With a width of 20, a margin of 5 and text 60 wide,
    // x from 0 to 84 is inside. Without a font the text counts as zero wide.
    return x < mMarginX + GetWidth() + (font ? static_cast<int32_t>(font->GetTextWidth(mText.Units())) : 0);
}

void UITextComponent::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_Highlight: {
        bool on = false;
        if (!HasState(kEnabled) || !KvUIBoolParam(message, 0, &on)) {
            return;
        }
        // The base class is not told of the loss yet, so the highlighted state holds during the
        // fade. Gaining the highlight takes the other branch, which also cancels a running fade.
        if (!on && mFadeMode != 0) {
            // The highlight stays until the fade has run.
            mFading = 1;
            mFadeDuration = kFadeSeconds;
            mFadeElapsed = 0.0f;
        } else {
            KvComponent::ProcessMessage(message);
            StopFade();
        }
        // The parent is told at once on both paths, even when the fade has only begun.
        if (KvContainer* parent = GetParent()) {
            KvGameMessage* notice = KvGameMessage::Create(kMsgID_Highlight);
            notice->AddBool(on);
            KvUIAddComponentParam(notice, this);
            parent->ProcessMessage(notice);
            notice->RemoveRef();
        }
        return;
    }
    case kMsgID_Click: {
        bool doubleClick = false;
        bool byPlayer = false;
        if (!HasState(kEnabled) || !KvUIBoolParam(message, 1, &doubleClick) ||
            !KvUIBoolParam(message, 2, &byPlayer)) {
            return;
        }
        // A tracker takes precedence over kToggle, so a tracked item does not flip its own variant
        // here.
        if (mFocusTracker) {
            mFocusTracker->SetFocus(this);
        } else if (HasAlignment(kToggle)) {
            SetVariant(GetVariant() == kSelected ? kNormal : kSelected);
        }
        // Clicks not made by the player are silent, and the name may be null, so that is tested
        // before its first character.
        if (byPlayer && mClickSound.Chars() && mClickSound.Chars()[0] != '\0') {
            gIOruSoundMgr->PlaySound2D(mClickSound.Chars(), kClickVolume);
        }
        // Sent after the item's own selection step, with the item first and the double click flag
        // second.
        if (KvContainer* parent = GetParent()) {
            KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
            KvUIAddComponentParam(activated, this);
            activated->AddBool(doubleClick);
            parent->ProcessMessage(activated);
            activated->RemoveRef();
        }
        return;
    }
    case kMsgID_ComponentState: {
        int32_t code = 0;
        if (KvUIIntParam(message, 0, &code) && code == kFocusNotice) {
            bool gained = false;
            if (!KvUIBoolParam(message, 1, &gained)) {
                return;
            }
            if (gained) {
                SetVariant(kSelected);
            } else if (HasState(kEnabled)) {
                // A disabled item that loses the focus keeps its present look instead of turning
                // normal.
                SetVariant(kNormal);
            }
            return;
        }
        break;
    }
    default:
        break;
    }
    KvComponent::ProcessMessage(message);
}

// The share rises from 0 as the fade runs. On false it is left unset, and the duration check keeps
// the division from dividing by zero.
bool UITextComponent::HighlightFade(float* share) const {
    if (!mFading || mFadeMode != 1 || mFadeDuration <= 0.0f) {
        return false;
    }
    *share = mFadeElapsed / mFadeDuration;
    return true;
}

void UITextComponent::UpdateTextColor() {
    if (float t = 0.0f; HighlightFade(&t)) {
        const KvColor normal = GetTextColor(kNormal);
        const KvColor lit = GetTextColor(kHighlight);
        // A linear blend from the highlight colour to the normal one. With t at 0.25, red 0.2
        // normal and 1.0 lit, the result is 0.05 + 0.75 = 0.8. Alpha is the normal colour's
        // throughout.
        mTextColor = KvColor(normal.r * t + lit.r * (1.0f - t), normal.g * t + lit.g * (1.0f - t),
                             normal.b * t + lit.b * (1.0f - t), normal.a);
        return;
    }
    mTextColor = GetTextColor(GetVariant());
}

void UITextComponent::TextPlacement(int32_t* x, int32_t* y, int32_t* clip) const {
    const KvFont* font = GetFont();
    const int32_t textWidth = font ? static_cast<int32_t>(font->GetTextWidth(mText.Units())) : 0;
    const int32_t lineHeight = font ? static_cast<int32_t>(font->GetLineHeight()) : 0;
    const int32_t x0 = GetX() + GetChildOffsetX();
    const int32_t y0 = GetY() + GetChildOffsetY();
    const uint32_t alignment = GetAlignment();
    // kTextAfterMargin overrides the horizontal bits. When centred, the margin shifts the text off
    // the middle: width 100, text 60 and margin 4 start it at 4 + 20 = 24 from the left. Text
    // wider than the item gives a negative half, so it can start left of the item.
    if (HasAlignment(kTextAfterMargin)) {
        *x = x0 + mMarginX;
    } else if ((alignment & kHorizontalMask) == kCentredX) {
        *x = x0 + mMarginX + (GetWidth() - textWidth) / 2;
    } else if ((alignment & kHorizontalMask) == kRightX) {
        *x = x0 + GetWidth() - mMarginX - textWidth;
    } else {
        *x = x0 + mMarginX;
    }
    if ((alignment & kVerticalMask) == kCentredY) {
        *y = y0 + mMarginY + (GetHeight() - lineHeight) / 2;
    } else if ((alignment & kVerticalMask) == kBottomY) {
        *y = y0 + GetHeight() - mMarginY - lineHeight;
    } else {
        *y = y0 + mMarginY;
    }
    *clip = GetWidth() + GetX() - *x;
}

void UITextComponent::QueueText(const KvWString& text, int32_t x, int32_t y, const KvColor& color,
                                int32_t clip) const {
    FontMgr::Instance().DrawText(text.Units(), x, y, color, GetFont(), clip);
}

void UITextComponent::DrawText() {
    if (mText.Length() == 0) {
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    int32_t clip = 0;
    TextPlacement(&x, &y, &clip);
    // The shadow bits hold a distance: a value of 2 puts a black copy 2 to the right and 2 down,
    // queued before the text itself.
    const auto shadow = static_cast<int32_t>((GetAlignment() & kShadowMask) >> 4);
    if (shadow > 0) {
        QueueText(mText, x + shadow, y + shadow, kOpaqueBlack, clip);
    }
    UpdateTextColor();
    QueueText(mText, x, y, mTextColor, clip);
}

void UITextButton::Draw() {
    // The component's own drawing appears only while the button is selected; the text is drawn in
    // every state.
    if (GetVariant() == kSelected) {
        if (mMarked && !GetColorList().empty()) {
            // The first list colour is borrowed for one base draw, and the button's own reference
            // is put back afterwards so the change does not last.
            const uint32_t own = GetColorRef();
            SetColorRef(GetColorList()[0]);
            KvComponent::Draw();
            SetColorRef(own);
        } else {
            KvComponent::Draw();
        }
    }
    DrawText();
}

void UITextButton::UpdateTextColor() {
    // The base must run first, as it sets mTextColor; a marked or greyed button then replaces even
    // a fading colour.
    UITextComponent::UpdateTextColor();
    if (mMarked || mGreyed) {
        mTextColor = GetTextColor(kDisabled);
    }
}

KvColor UITextButton::GetStateColor() const {
    return mMarked ? GetTextColor(kDisabled) : UITextComponent::GetStateColor();
}

void UIColumnTextButton::DrawText() {
    const KvWString& text = GetText();
    const int32_t length = text.Length();
    if (length == 0) {
        return;
    }
    const KvFont* font = GetFont();
    const int32_t lineHeight = font ? static_cast<int32_t>(font->GetLineHeight()) : 0;
    // The line is always centred vertically, whatever the alignment bits say.
    const int32_t y = GetY() + GetChildOffsetY() + mMarginY + (GetHeight() - lineHeight) / 2;
    const int32_t x0 = GetX() + GetChildOffsetX() + mMarginX;
    // Columns start at the left, at half and at three quarters of the width: for a width of 200,
    // at 0, 100 and 150 from x0.
    const int32_t columns[kColumns] = {x0, x0 + static_cast<int32_t>(static_cast<float>(GetWidth()) * 0.5f),
                                       x0 + static_cast<int32_t>(static_cast<float>(GetWidth()) * 0.75f)};
    UpdateTextColor();
    // Empty tokens between commas are skipped, as a tokenizer does.
    int32_t column = 0;
    int32_t start = 0;
    // Tokens left over once the columns are full are not drawn. For "a,,b" the empty piece takes
    // no column, so "b" lands in the second.
    while (start <= length && column < kColumns) {
        int32_t end = text.FindUnitFrom(u',', start);
        if (end < 0) {
            end = length;
        }
        if (end > start) {
            KvWString token;
            text.Substring(start, end, token);
            QueueText(token, columns[column], y, mTextColor, 0);
            ++column;
        }
        // Steps over the comma; after the last token this is length + 1, which ends the loop.
        start = end + 1;
    }
}
