/*
 * Announces that a player's server access was released, and tells whether a place in the
 * organisation is already held by someone else. Both look players up through the network link and
 * cope with its absence.
 */
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/rules/rules_world_links.h"

namespace {

constexpr uint16_t kMsgID_AccessReleased = 304;
constexpr uint16_t kMsgID_AccessAssignment = 302;
constexpr uint32_t kAccessReleasedText = (38u << 20) | 471u;

} // namespace

// A missing string manager or player only shortens the text; the announcement and both messages
// still go out.
void OruRulesMgr::ReleaseServerAccess(int8_t slot, int32_t reason) {
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, kAccessReleasedText);
    }
    if (const OruPlayerInfo* player =
            gOruRulesNetworkLink ? gOruRulesNetworkLink->GetPlayerBySlot(slot) : nullptr) {
        text += KvWString(player->mUserName);
    }
    Announce(text);

    KvGameMessage* released = KvGameMessage::Create(kMsgID_AccessReleased);
    PostToGroupOne(released);
    released->RemoveRef();

    KvGameMessage* assignment = KvGameMessage::Create(kMsgID_AccessAssignment);
    assignment->AddParam(KvChar::CreateWith(slot));
    // The flag tells the receiver whether a third parameter follows: reason 0 sends slot and
    // false, reason 5 sends slot, true and 5.
    assignment->AddBool(reason != 0);
    if (reason != 0) {
        assignment->AddInt(reason);
    }
    PostToGroupOne(assignment);
    assignment->RemoveRef();
}

// Without a game or network link, or in single player, no place counts as taken.
bool OruRulesMgr::IsTeamAssignmentTaken(int32_t company, int32_t platoon, int32_t fireTeam,
                                        int8_t slot) const {
    if (!gOruRulesGameLink || gOruRulesGameLink->IsSinglePlayer() || !gOruRulesNetworkLink) {
        return false;
    }
    for (int32_t i = 0; i <= gOruRulesNetworkLink->GetHighestPosition(); ++i) {
        const OruPlayerInfo* player = gOruRulesNetworkLink->GetPlayerAt(i);
        // The asking player's own slot is passed over, so holding a place does not bar a player
        // from asking for it again.
        if (player && player->mSystemId != slot && player->mPlatoon == company &&
            player->mFireTeam == platoon && player->mPosition == fireTeam) {
            return true;
        }
    }
    return false;
}
