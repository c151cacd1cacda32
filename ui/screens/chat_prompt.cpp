/*
 * Runs the chat bar from being shown until it asks to be closed. Key releases steer it, characters
 * go to the edit control, and a finished line is posted as a message to the local player. The team
 * flag has to be set before the bar is shown, because the prompt is picked at that point, and it
 * lasts until closing clears it.
 */
#include "ui/screens/chat_prompt.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "state/default_state_mgr.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/font_mgr.h"
#include "ui/screens/ui_screen.h"

void UIChatPrompt::CreateGraphics() {
    KvContainer::CreateGraphics();
    mEdit = FindChildA("EDIT");
    if (auto* field = dynamic_cast<UITextField*>(mEdit)) {
        field->SetMaxLength(kLineLimit);
    }
    // The flag keeps this to one log line per object, however often the graphics are created.
    if ((!mEdit || !FindChildA("PROMPT")) && !mMissingLogged) {
        mMissingLogged = 1;
        KvLog("UIChatPrompt::CreateGraphics: the layout of [", GetName(),
              "] lacks \"EDIT\" or \"PROMPT\"; nothing can be typed or asked there");
    }
}

void UIChatPrompt::Draw() {
    // The text of the screens below goes under the bar, not over it.
    FontMgr::Instance().FlushText(GetUICamera());
    KvContainer::Draw();
}

void UIChatPrompt::SetVisible(bool show) {
    KvContainer::SetVisible(show);
    if (!show) {
        return;
    }
    if (gIOruDisplayMgr->GetWidth() > 0) {
        SetPosition((gIOruDisplayMgr->GetWidth() - GetWidth()) / 2, GetY());
    }
    if (auto* prompt = dynamic_cast<UITextBox*>(FindChildA("PROMPT"))) {
        prompt->SetTextId(mTeamChat ? kTeamPromptText : kPromptText);
    }
    if (mEdit) {
        SetTextInputTarget(mEdit);
    }
}

void UIChatPrompt::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    switch (id) {
    // Swallowed here so that the container does not see them; the bar's keys act on release.
    case kMsgID_Activated:
    case kMsgID_KeyDown:
        return;
    case kMsgID_KeyUp: {
        int32_t key = 0;
        if (!KvUILongParam(message, 0, &key)) {
            return;
        }
        if (key == 13) {
            Send();
        } else if (key == 27) {
            Close();
        } else if (key == 38) {
            ++mHistoryCursor;
            ShowHistory();
        } else if (key == 40) {
            --mHistoryCursor;
            ShowHistory();
        }
        return;
    }
    case kMsgID_Char:
        if (mEdit) {
            mEdit->ProcessMessage(message);
        }
        return;
    default:
        KvContainer::ProcessMessage(message);
        return;
    }
}

void UIChatPrompt::Send() {
    KvWString line = UIScreen::GetControlText(mEdit);
    if (line.Length() == 0) {
        Close();
        return;
    }
    // Whatever put the text there, a chat line never grows past what the chat lines carry.
    if (line.Length() > kLineLimit) {
        KvWString held;
        line = line.Left(kLineLimit, held);
    }
    UIScreen::SetControlText(mEdit, KvWString(""));
    mHistoryCursor = 0;
    // Checked before the new line is added, so up to 26 lines are held; with 26 there, the list is
    // emptied and the new line becomes its only entry.
    if (static_cast<int32_t>(mHistory.size()) > kHistoryLimit) {
        mHistory.clear();
    }
    mHistory.push_back(line);
    int8_t channel = kChannelAll;
    int8_t kind = kKindAll;
    // The observer flag wins over team chat: the line goes out on channel 3 with kind 1 even under
    // the team prompt.
    if (gIOruStateMgr->IsObserverFlagSet()) {
        channel = kChannelObserver;
    } else if (mTeamChat) {
        channel = kChannelTeam;
        kind = kKindTeam;
    }
    KvGameMessage* chat = KvGameMessage::Create(kMsgID_LocalChatLine);
    chat->AddChar(KvLocalPlayerSlot());
    chat->AddChar(channel);
    chat->AddParam(KvUIStr::CreateWith(line));
    chat->AddChar(kind);
    KvPostToLocalPlayer(chat);
    Close();
}

void UIChatPrompt::Close() {
    UIScreen::SetControlText(mEdit, KvWString(""));
    KvGameMessage* close = KvGameMessage::Create(mTeamChat ? kMsgID_TeamChatKey : kMsgID_ChatKey);
    close->AddBool(false);
    KvPostToLocalPlayer(close);
    // Cleared last, since the choice of message above depends on it.
    mTeamChat = false;
}

// Cursor 0 stands for the empty line and 1 for the newest. With three lines, cursor 1 reads index
// 2 and cursor 3 reads index 0. The clamped value is stored, so extra presses at either end need
// not be undone.
void UIChatPrompt::ShowHistory() {
    const auto count = static_cast<int32_t>(mHistory.size());
    mHistoryCursor = std::clamp(mHistoryCursor, 0, count);
    UIScreen::SetControlText(mEdit, mHistoryCursor > 0 ? mHistory[static_cast<size_t>(count - mHistoryCursor)]
                                                       : KvWString(""));
}
