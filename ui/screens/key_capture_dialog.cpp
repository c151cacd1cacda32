#include "ui/screens/key_capture_dialog.h"

#include <vector>

#include "foundation/text/str_mgr.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/ui_screen.h"

namespace {

KvWString KcdQuoted(const KvWString& text) {
    return KvWString("\"") + text + "\"";
}

} // namespace

void UIKeyCaptureDialog::CreateGraphics() {
    UIFramedScreen::CreateGraphics();
    mTitle = FindChild(u"TITLE");
    mOptionsScreen =
        GetParent() ? dynamic_cast<UIOptionsScreen*>(GetParent()->FindChild(u"OPTIONS")) : nullptr;
}

int32_t UIKeyCaptureDialog::TakeCapturedKey() {
    const int32_t key = mCapturedKey;
    mCapturedKey = 0;
    return key;
}

void UIKeyCaptureDialog::SetVisible(bool show) {
    UIFramedScreen::SetVisible(show);
    if (!show) {
        EndCapture();
        return;
    }
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
    // Where the pointer rested when the dialog last closed says nothing of where it is now.
    mCancelHovered = 0;
    BuildTitle();
    mCapturedKey = 0;
    mCapturing = 1;
    gIOruInputMgr->BeginKeyCapture();
}

void UIKeyCaptureDialog::EndCapture() {
    if (mCapturing) {
        mCapturing = 0;
        gIOruInputMgr->EndKeyCapture();
    }
}

void UIKeyCaptureDialog::BuildTitle() {
    // The row's texts taken whole: a key named "," would split a joined row in the wrong place.
    std::vector<KvWString> parts;
    const bool listed = mOptionsScreen && mOptionsScreen->GetInputPage().BindingRowParts(mBinding, parts);
    KvWString title;
    const KvStrMgr* strings = GetStrMgr();
    if (listed && strings && (parts.size() == 2 || parts.size() == 3)) {
        const KvWString first = KcdQuoted(parts[1]);
        const KvWString second = parts.size() == 3 ? KcdQuoted(parts[2]) : KvWString("");
        const KvWString between(parts.size() == 3 ? "," : "");
        strings->FormatString(title, kTitleText, parts[0].Units(), first.Units(), between.Units(),
                              second.Units());
    }
    UIScreen::SetControlText(mTitle, title);
}

void UIKeyCaptureDialog::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id == kMsgID_Highlight || id == kMsgID_Activated) {
        const int32_t at = id == kMsgID_Highlight ? 1 : 0;
        const KvComponent* control = KvUIComponentParam(message, at);
        if (!control || !control->GetName().EqualsUnits(u"CANCEL")) {
            return;
        }
        if (id == kMsgID_Highlight) {
            bool on = false;
            mCancelHovered = KvUIBoolParam(message, 0, &on) && on ? 1 : 0;
            return;
        }
        mCapturedKey = 0;
        CloseSelf();
        return;
    }
    if (id != kMsgID_KeyCaptured) {
        UIFramedScreen::ProcessMessage(message);
        return;
    }
    int32_t key = 0;
    // A capture already taken, or the dialog not up, has nothing to catch.
    if (!HasState(kVisible) || mCapturedKey != 0 || !KvUILongParam(message, 0, &key) || key == 0 ||
        key == kEscapeKey || (key == kLeftButtonKey && mCancelHovered)) {
        return;
    }
    mCapturedKey = key;
    EndCapture();
    CloseSelf();
    // The screen that opened it applies the key; the root as opener would only hand it back here.
    KvComponent* opener = GetOpener();
    if (opener && opener != this && opener->GetParent()) {
        opener->ProcessMessage(message);
    }
}
