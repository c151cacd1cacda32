#include "ui/screens/connect_screen.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "state/game_state_mgr.h"

namespace {

void PostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

float RealTimeNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

void RequestState(uint32_t state) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(state);
    PostToLocalPlayer(request);
}

} // namespace

UIConnectScreen::~UIConnectScreen() {
    if (mHandlerRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_HostSelected, this);
    }
}

void UIConnectScreen::CreateGraphics() {
    if (mHandlerRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_HostSelected,
        new KvGameMessageHandler<UIConnectScreen>(this, &UIConnectScreen::ProcessMessage), 0, 1);
    mHandlerRegistered = true;
}

void UIConnectScreen::ProcessMessage(KvGameMessage* message) {
    if (message && message->GetId() == kMsgID_HostSelected && gKvGameStateMgr &&
        gKvGameStateMgr->IsModeFlagSet(kStateFlag_Client)) {
        StartConnecting();
    }
}

void UIConnectScreen::StartConnecting() {
    if (!gKvGameStateMgr) {
        return;
    }
    gKvGameStateMgr->PushState();
    RequestState((gKvGameStateMgr->GetState() & 0xFFu) | kConnectingState);
    mConnecting = 1;
}

void UIConnectScreen::StopConnecting() {
    if (!mConnecting || !gKvGameStateMgr) {
        return;
    }
    const uint32_t state = gKvGameStateMgr->GetState();
    RequestState((state & 0xFF0000FFu) | 0x00010F00u);
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    mConnecting = 0;
    mConnectStartTime = RealTimeNow();
}

void UIConnectScreen::SetVisible(bool show) {
    mVisible = show;
    if (show && mConnecting) {
        mConnectStartTime = RealTimeNow();
    }
}

void UIConnectScreen::Draw() {
    if (!mVisible || !mConnecting) {
        return;
    }
    // The real clock's frame steps are capped, so a stalled program adds little to the wait.
    if (RealTimeNow() - mConnectStartTime >= kConnectTimeOutSeconds) {
        KvLog("UIConnectScreen: the server gave no answer in 300 seconds; joining stopped");
        StopConnecting();
    }
}
