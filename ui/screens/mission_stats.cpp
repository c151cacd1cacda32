#include "ui/screens/mission_stats.h"

#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"

void MPPCMissionStats::OnMissionResult(KvGameMessage* message) {
    (void)message;
    if (gIOruNetworkMgr->HasLocalConnection()) {
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_RemoveSlot61));
    }
}
