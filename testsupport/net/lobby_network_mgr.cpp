/*
 * Fills a server's lobby without network traffic: each record is wrapped in a join message and
 * given to the network manager's own join handler, once the base initialisation has succeeded.
 */
#include "testsupport/net/lobby_network_mgr.h"

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/records/game_records.h"

void TsJoinLobbySlot(KvNetworkMgr& network, OruPlayerInfo* record) {
    KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    joined->AddChar(record->mSystemId);
    joined->AddUChar(2);
    joined->AddUChar(0);
    joined->AddParam(record);
    joined->AddInt(0);
    network.OnPlayerJoined(joined);
    // The message was created here, so its reference is dropped here once the handler is done.
    joined->RemoveRef();
}

int32_t TsLobbyNetworkMgr::Initialize() {
    const int32_t code = OruNetworkMgr::Initialize();
    if (code != 0) {
        return code;
    }
    // Slot 0 becomes the server and slot 1 the player; only the player's record gets a platoon,
    // fire team and files.
    for (int8_t slot = 0; slot < 2; ++slot) {
        auto* record = new OruPlayerInfo();
        record->mSystemId = slot;
        if (slot == 0) {
            record->mUserName = "Server";
        } else {
            record->mUserName = "Ann";
            record->mPlatoon = 1;
            record->mFireTeam = 2;
            record->mActorFile = KvFileName("mp_plt1_male.atr");
            record->mKitFile = KvFileName("rifle.kit");
        }
        TsJoinLobbySlot(*this, record);
    }
    return 0;
}
