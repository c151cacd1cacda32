#include "ui/screens/client_join_screen.h"

#include "data/files/mission_file.h"
#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "net/oru_network_mgr.h"
#include "state/state_mgr.h"

namespace {

void JoinPostToPlayers(KvGameMessage* message) {
    message->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    }
    message->RemoveRef();
}

bool JoinMissionLoaded() {
    const MissionFile* mission = gIOruDataMgr ? gIOruDataMgr->GetCurrentMission() : nullptr;
    return mission && mission->mLoaded;
}

} // namespace

void MPPCClientJoin::SetVisible(bool show) {
    mVisible = show;
    if (show && !mServerStarted && gOruStateMgr && gOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        StartDedicatedServer();
    }
}

void MPPCClientJoin::StartDedicatedServer() {
    mServerStarted = true;
    if (!gOruDisplayMgr) {
        return;
    }
    const bool named = gOruStateMgr->IsModeFlagSet(kStateFlag_ServerScript);
    KvFileName script = named ? gOruStateMgr->GetServerScriptFileName() : KvFileName("current.but");
    gOruDisplayMgr->LoadServerScript(script);
    // The server holds the settings while its script applies them.
    KvGameMessage* take = KvGameMessage::Create(kMsgID_AccessGranted);
    take->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    JoinPostToPlayers(take);
    gOruDisplayMgr->AnnounceServerScript(true);
    if (!JoinMissionLoaded()) {
        KvFileName fallback("default.ass");
        gOruDisplayMgr->LoadServerScript(fallback);
        gOruDisplayMgr->AnnounceServerScript(true);
        KvGameMessage* committed = KvGameMessage::Create(kMsgID_SettingsCommitted);
        committed->SetRecipientsMode2(1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(committed, 0);
        }
        committed->RemoveRef();
    } else if (named) {
        gOruDisplayMgr->SetScriptLoaded(true);
    }
    JoinPostToPlayers(KvGameMessage::Create(kMsgID_ServerAccessReleased));
    if (gOruNetworkMgr) {
        KvLog(gOruNetworkMgr->DescribeServer().c_str());
    }
}
