/*
 * Holds what the framed menus share: placing components, fetching texts, reading the game state
 * and taking over input while a menu is up. EnterMenu and LeaveMenu form a pair, with
 * mResumeOnHide remembering between them that this menu paused the game. The state word is only
 * read here; a change of its code goes out as a message through PostLocal.
 */
#include "ui/screens/framed_screen.h"

#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "state/default_state_mgr.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"

void UIFramedScreen::Read(KvBinaryReader& in) {
    UIFramedContainer::Read(in);
    SetVisible(false);
}

void UIFramedScreen::Draw() {
    FontMgr::Instance().FlushText(GetUICamera());
    UIFramedContainer::Draw();
}

void UIFramedScreen::GetDisplaySize(int32_t& width, int32_t& height) {
    width = gIOruDisplayMgr->GetWidth();
    height = gIOruDisplayMgr->GetHeight();
    // One unusable dimension replaces both, so a width from the display is never paired with a
    // height from the layout.
    if (width <= 0 || height <= 0) {
        width = gKvRootContainer ? gKvRootContainer->GetLayoutWidth() : KvContainer::kLayoutWidth;
        height = gKvRootContainer ? gKvRootContainer->GetLayoutHeight() : 480;
    }
}

void UIFramedScreen::CentreOnDisplay(KvComponent& component) {
    int32_t width = 0;
    int32_t height = 0;
    GetDisplaySize(width, height);
    // On an 800-pixel display a 301-pixel component lands at 249, and a 901-pixel one at -50,
    // overhanging both sides.
    component.SetRelativePosition((width - component.GetWidth()) / 2, (height - component.GetHeight()) / 2);
    component.UpdateLayout();
}

UIDialogBox* UIFramedScreen::FindRootDialog(const char* name) {
    return gKvRootContainer ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChildA(name)) : nullptr;
}

KvWString UIFramedScreen::ScreenText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        // The table number sits above the low 20 bits: entry 0x184 gives 0x2600184. An entry of
        // 2^20 or more would spill into the table number.
        strings->GetString(text, (38u << 20) | entry);
    }
    return text;
}

uint32_t UIFramedScreen::StateWithCode(uint32_t code) {
    // With code 7, 0x06010005 becomes 0x07010005, so the phase byte is carried along unchanged.
    return (gIOruStateMgr->GetState() & 0x00FFFFFFu) | (code << 24);
}

void UIFramedScreen::RequestStateCode(uint32_t code) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(StateWithCode(code));
    PostLocal(request);
}

bool UIFramedScreen::IsPhase(uint32_t phase) {
    return (gIOruStateMgr->GetState() >> 16 & 0xFFu) == phase;
}

bool UIFramedScreen::IsStateCode(uint32_t code) {
    return gIOruStateMgr->GetState() >> 24 == code;
}

void UIFramedScreen::PostLocal(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    // The caller's reference is given up here even when there is no manager to post to, so callers
    // must not release the message again.
    message->RemoveRef();
}

void UIFramedScreen::EnableChild(const char* name, bool on) {
    if (KvComponent* child = FindChildA(name)) {
        child->SetState(kEnabled, on);
    }
}

void UIFramedScreen::EnterMenu() {
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
    gIOruInputMgr->SetUIBindings();
    if (IsPhase(1) && gIKvGameMgr) {
        gIKvGameMgr->Pause();
        mResumeOnHide = 1;
    }
}

void UIFramedScreen::LeaveMenu(bool wasShown) {
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(0);
    }
    // A menu closed because the mission ended leaves the after-action screens the menus' keys.
    if (wasShown && !mKeepMenuKeys && IsStateCode(6)) {
        gIOruInputMgr->SetGameBindings();
    }
    if (mResumeOnHide && IsPhase(1) && gIKvGameMgr) {
        gIKvGameMgr->Resume();
    }
    // Both flags count for one hiding only, and are cleared even if nothing was resumed, so a
    // later hiding cannot act on them.
    mResumeOnHide = 0;
    mKeepMenuKeys = 0;
}
