/*
 * Shows the chat entries held by gOruUIMgr in a column of text boxes, newest at the bottom, and
 * posts what the player types. Arriving chat lines only set mRefreshPending, and the next PreDraw
 * rebuilds the boxes; the scroll buttons change mScroll and rebuild at once. RefreshLines places
 * the entries, SpreadEntry divides a wrapped one among several boxes, and UpdateScrollButtons then
 * sets the scroll limits from the resulting mExtraLines. CreateGraphics has to come first, since
 * it finds the child controls and registers the handlers.
 */
#include "ui/controls/chat_box.h"

#include <algorithm>
#include <cstdio>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The palette's colours of a system line and of a line from the chat group's owner.
constexpr uint32_t kChatSystemColor = 5;
constexpr uint32_t kChatOwnerColor = 3;

constexpr uint16_t kChatLineIds[] = {kMsgID_LocalChatLine, kMsgID_ChatLine};

KvWString ChatDisplayText(const OruUIMgr::MessageLine& entry) {
    if (entry.mKind == 0) {
        return entry.mText;
    }
    return entry.mSenderName + ": " + entry.mText;
}

} // namespace

UIChatBox::UIChatBox() = default;

// The handlers are created with a pointer to this object, so they have to be unregistered before
// it goes away.
UIChatBox::~UIChatBox() {
    UnregisterHandlers();
}

void UIChatBox::RegisterHandlers() {
    // Without a message manager the flag stays 0, so a later CreateGraphics can still register;
    // once set, it keeps a repeated call from registering twice.
    if (mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (const uint16_t id : kChatLineIds) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<UIChatBox>(this, &UIChatBox::ProcessMessage), 0, 1);
    }
    mHandlersRegistered = 1;
}

void UIChatBox::UnregisterHandlers() {
    if (!mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (const uint16_t id : kChatLineIds) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mHandlersRegistered = 0;
}

void UIChatBox::CreateGraphics() {
    UIFramedContainer::CreateGraphics();
    mPrevious = FindChild(u"PREV");
    mNext = FindChild(u"NEXT");
    mEdit = FindChild(u"EDIT");
    if (auto* field = dynamic_cast<UITextField*>(mEdit)) {
        field->SetMaxLength(kEditLimit);
    }
    mLines.fill(nullptr);
    mLineCount = 0;
    for (int32_t i = 0; i < kMaxLines; ++i) {
        char name[24];
        std::snprintf(name, sizeof(name), "CHAT_TEXT%d", static_cast<int>(i));
        auto* line = dynamic_cast<UITextBox*>(FindChildA(name));
        if (!line) {
            // The numbering must have no gaps: with CHAT_TEXT0, 1 and 3 present, mLineCount ends
            // at 2. RefreshLines relies on the boxes below mLineCount being non-null.
            break;
        }
        mLines[static_cast<size_t>(i)] = line;
        mLineCount = i + 1;
    }
    if (mLines[0]) {
        mDefaultColor = mLines[0]->GetNormalColor();
    }
    RegisterHandlers();
}

void UIChatBox::SetVisible(bool on) {
    if (on) {
        mRefreshPending = 1;
    }
}

void UIChatBox::PreDraw() {
    // However many chat lines arrived since the last draw, they cost one rebuild, done before the
    // base class prepares its drawing.
    if (mRefreshPending) {
        RefreshLines();
        mRefreshPending = 0;
    }
    UIFramedContainer::PreDraw();
}

void UIChatBox::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_LocalChatLine:
    case kMsgID_ChatLine:
        mRefreshPending = 1;
        return;
    case kMsgID_Activated: {
        const KvComponent* control = KvUIComponentParam(message, 0);
        if (control && control->GetName().EqualsUnits(u"PREV")) {
            // mScroll is the number of newest entries skipped. It is not clamped here; its range
            // comes from the enabled states UpdateScrollButtons gives the two buttons.
            ++mScroll;
            RefreshLines();
        } else if (control && control->GetName().EqualsUnits(u"NEXT")) {
            --mScroll;
            RefreshLines();
        } else if (control && control->GetName().EqualsUnits(u"CLICKME")) {
            ClickChild(mEdit);
        } else {
            UIFramedContainer::ProcessMessage(message);
        }
        return;
    }
    case kMsgID_ComponentState: {
        int32_t code = 0;
        if (KvUIIntParam(message, 0, &code) && code == kEntryFinished) {
            SendTyped();
            return;
        }
        break;
    }
    default:
        break;
    }
    UIFramedContainer::ProcessMessage(message);
}

void UIChatBox::SendTyped() {
    auto* field = dynamic_cast<UITextBox*>(mEdit);
    if (!field || field->GetText().Length() == 0) {
        return;
    }
    // Copied before the field is cleared, because the message is built from it further down.
    const KvWString text = field->GetText();
    field->SetText(KvWString());
    const int8_t local = KvLocalPlayerSlot();
    const bool team = (KvGroupMask(kTeamGroup, kTeamRole) & KvSlotBit(local)) != 0;
    KvGameMessage* line = KvGameMessage::Create(kMsgID_LocalChatLine);
    line->AddChar(local);
    line->AddChar(team ? kTeamCode : 0);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(kPlayerKind);
    line->SetRecipient(local);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(line, 0);
    }
    line->RemoveRef();
    mRefreshPending = 1;
}

// The entry covers boxes p - k + 1 to p, its whole text already in the topmost. Each pass leaves a
// box its first wrapped line and hands the rest to the box below: p = 5, k = 3 splits box 3 into
// 4, then 4 into 5. With k = 1 nothing moves.
void UIChatBox::SpreadEntry(int32_t p, int32_t k, const KvColor& color) {
    for (int32_t q = p - k + 2; q <= p; ++q) {
        UITextBox* above = mLines[static_cast<size_t>(q - 1)];
        const KvWString whole = above->GetText();
        const std::vector<int32_t>& starts = above->GetLineStarts();
        // The break is read before above gets its shortened text, and anew for each box, since the
        // leading space can shift where the rest wraps.
        const int32_t cut = starts.size() > 2 ? starts[1] : whole.Length();
        KvWString first;
        KvWString rest;
        whole.Left(cut, first);
        whole.MidFrom(cut, rest);
        above->SetText(first);
        UITextBox* line = mLines[static_cast<size_t>(q)];
        line->SetNormalColor(color);
        line->SetText(KvWString(" ") + rest);
    }
}

void UIChatBox::RefreshLines() {
    const int32_t lines = std::max(mLineCount, 0);
    const int32_t n =
        gOruUIMgr ? std::clamp(gOruUIMgr->GetMessageLineCount(), 0, OruUIMgr::kMessageLines) : 0;
    mExtraLines = 0;
    // c limits the entries placed to n: with 8 boxes and 3 entries it runs from 5 to 8. Without
    // gOruUIMgr n is 0, so c starts at lines and the pointer is not used.
    int32_t c = std::max(lines - n, 0);
    // Scrolled back past a wrapped entry, the older entries it pushed off the top come into view:
    // the view may start at any entry the scroll buttons allow.
    int32_t e = std::max(std::min(mScroll, n - 1), 0);
    for (int32_t p = lines - 1; p >= 0; --p, ++c) {
        UITextBox* line = mLines[static_cast<size_t>(p)];
        const OruUIMgr::MessageLine* entry = c < lines && e < n ? gOruUIMgr->GetMessageLine(e) : nullptr;
        if (!entry) {
            line->SetText(KvWString());
            continue;
        }
        KvWString display = ChatDisplayText(*entry);
        if (display.Length() > kEntryUnitBudget) {
            KvWString head;
            display = display.Left(kEntryUnitBudget, head);
        }
        KvColor color = mDefaultColor;
        if (entry->mKind == 0) {
            UIColorPalette::Instance().GetColor(color, kChatSystemColor);
        } else if (entry->mKind == 3) {
            UIColorPalette::Instance().GetColor(color, kChatOwnerColor);
        }
        line->SetNormalColor(color);
        // Box p first takes the whole text just to measure its wrapping; if it needs several
        // boxes, SpreadEntry later replaces this with the entry's last part.
        line->SetText(display);
        int32_t k = line->GetLineCount();
        if (k > kEntryLineBudget) {
            KvWString head;
            display = display.Left(line->GetLineStarts()[kEntryLineBudget], head);
            line->SetText(display);
            k = std::min(line->GetLineCount(), kEntryLineBudget);
        }
        if (k > 1) {
            // Too few boxes are left above, so the entry loses its first lines: at p = 1 with k =
            // 4 the text resumes at line start 2 and k becomes 2.
            if (p - k + 1 < 0) {
                KvWString tail;
                display.MidFrom(line->GetLineStarts()[static_cast<size_t>(k - p - 1)], tail);
                display = KvWString(" ") + tail;
                k = p + 1;
            }
            UITextBox* top = mLines[static_cast<size_t>(p - k + 1)];
            top->SetNormalColor(color);
            top->SetText(display);
            SpreadEntry(p, k, color);
            mExtraLines += k - 1;
            // Together with the loop's own step, a three-line entry at p = 7 fills boxes 5 to 7
            // and the next entry starts at 4.
            p -= k - 1;
        }
        ++e;
    }
    UpdateScrollButtons();
}

void UIChatBox::UpdateScrollButtons() {
    const int32_t lines = std::max(mLineCount, 0);
    const int32_t n =
        gOruUIMgr ? std::clamp(gOruUIMgr->GetMessageLineCount(), 0, OruUIMgr::kMessageLines) : 0;
    if (mPrevious) {
        // With 8 boxes, 10 entries and 2 extra lines, PREV works while mScroll is below 4.
        // mExtraLines covers only the entries now in view, so this must follow each refresh.
        mPrevious->SetState(kEnabled, mScroll < mExtraLines - lines + n);
    }
    if (mNext) {
        mNext->SetState(kEnabled, mScroll >= 1);
    }
}
