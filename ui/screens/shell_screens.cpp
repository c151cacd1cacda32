#include "ui/screens/shell_screens.h"

#include "foundation/memory/typed_values.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"

namespace {

// Queued rather than posted: the root is in the middle of its frame's walk over the screens.
void ShellQueueToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Queue(message);
    }
    message->RemoveRef();
}

} // namespace

void UIIntroMovie::Update() {
    UIScreen::Update();
    if (!HasState(kVisible)) {
        mHandedOver = 0;
        return;
    }
    if (mHandedOver) {
        return;
    }
    mHandedOver = 1;
    // The menu the intro leads to is the single-player shell's: a mission started from it loads
    // in that phase.
    KvGameMessage* shell = KvGameMessage::Create(kMsgID_StateChangeRequest);
    shell->AddULong(kGameState_Shell);
    ShellQueueToLocalPlayer(shell);
    KvGameMessage* close = KvGameMessage::Create(kMsgID_CloseScreen);
    close->AddParam(KvUIStr::CreateWith(GetName()));
    ShellQueueToLocalPlayer(close);
    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(GetName()));
    open->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
    open->AddBool(false);
    ShellQueueToLocalPlayer(open);
}
