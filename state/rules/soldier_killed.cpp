#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "state/rules/rules_mgr.h"
#include "state/rules/rules_world_links.h"

// Only the server keeps the fallen players that matter: its masks address the messages.
void OruRulesMgr::HandleSoldierKilled(KvGameMessage* message) {
    if (!IsServer() || !message || message->GetParamCount() < 1 || !gOruRulesObjectLink) {
        return;
    }
    const int32_t killed = message->GetParam(0)->GetLong();
    int8_t player = -1;
    if (gOruRulesObjectLink->IsPlayerControlled(killed, &player) && IsValidSlot(player)) {
        mFallenPlayers |= KvSlotBit(player);
    }
}
