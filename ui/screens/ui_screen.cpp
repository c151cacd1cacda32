#include "ui/screens/ui_screen.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "ui/framework/ui_file_fields.h"
#include "ui/managers/oru_ui_mgr.h"

void UIScreen::Read(KvBinaryReader& in) {
    mShellStringId = in.ReadI32();
    KvReadUIWString(in, mShellName);
    if (mShellStringId != kNoShellString && in.Ok()) {
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(mShellName, static_cast<uint32_t>(mShellStringId));
        }
    }
    KvContainer::Read(in);
}

void UIScreen::WriteRecord(KvBinaryWriter& out) const {
    out.WriteI32(mShellStringId);
    // A name that came from the string tables is found again by its id.
    KvWriteUIWString(out, mShellStringId == kNoShellString ? mShellName : KvWString());
    KvContainer::WriteRecord(out);
}

void UIScreen::Draw() {
    if (HasState(kVisible)) {
        KvContainer::Draw();
    }
}

void UIScreen::SetVisible(bool on) {
    if (HasState(kVisible) == on) {
        return;
    }
    KvContainer::SetVisible(on);
    // A menu is worked with the mouse.
    if (on && gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(1);
    }
}

void UIScreen::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_Activated:
        // Every other activation is the derived screen's to act on; none goes to the parent.
        if (const KvComponent* control = KvUIComponentParam(message, 0);
            control && control->GetName().EqualsUnits(u"PDA_CENTER")) {
            KvGameMessage* escape = KvGameMessage::Create(kMsgID_EscapeKey);
            escape->AddBool(false);
            escape->SetRecipient(KvLocalPlayerSlot());
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(escape, 0);
            }
            escape->RemoveRef();
        }
        break;
    case kMsgID_Accept:
        Accept();
        break;
    case kMsgID_Back:
        Back();
        break;
    default:
        KvContainer::ProcessMessage(message);
        break;
    }
}

void UIScreen::Back() {
    KvComponent* opener = GetOpener();
    if (!opener || !opener->GetParent()) {
        return;
    }
    CloseSelf();
    OpenScreen(opener->GetName(), true);
}
