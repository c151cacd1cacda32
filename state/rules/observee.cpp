/*
 * Keeps platoon leaders, company choices, observers and fallen players in step while a mission
 * runs. The mission-loaded message starts the work: a local observer is given its object to watch,
 * the server settles leaders and companies, and each machine notes who observes. Code that picks a
 * leader doesn't write the platoon record; it posts the choice, and the handler of that post
 * stores it. Deaths and departures seen by the server go through the same choice. The lobby
 * queries at the end read the network manager's player table, not the company records.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

// Both the candidates for a new leader and the leader votes: the lobby lets at most one player
// take each fire team, so nine is every player a platoon can hold.
constexpr int kObsTableSize = 9;
// The lobby's five company choices; a chosen company from the network is checked against it.
constexpr int32_t kObsCompanyChoices = 5;
// Compared with a company's mValueC, which is an entry read from the lobby's table, whereas the
// constant above bounds the index into that table. The two numbers are equal but must not be
// merged.
constexpr uint32_t kObsNoCompanySetting = 5;

// The table number sits above the low 20 bits and the entry is added below it: entry 347 gives 38
// * 1048576 + 347 = 39846235.
constexpr uint32_t ObsStringId(uint32_t entry) {
    return (38u << 20) + entry;
}

// Without a string manager the text comes back without the entry, so callers can append names to
// the result and need no check of their own.
KvWString ObsString(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, ObsStringId(entry));
    }
    return text;
}

// Handlers call this before their first GetParam, with one more than the highest index they read.
// A null message fails too and is logged with id 0.
bool ObsHasParams(const KvGameMessage* message, int32_t count, const char* handler) {
    if (message && message->GetParamCount() >= count) {
        return true;
    }
    KvLog("OruRulesMgr::", handler, " - message ", message ? message->GetId() : 0,
          " lacks its parameters, ignored");
    return false;
}

bool ObsIsMultiplayer() {
    return gIOruStateMgr->IsMultiplayer();
}

bool ObsIsSinglePlayer() {
    return gIOruStateMgr->IsGameMode1();
}

const OruGameInfo* ObsGameInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

const OruPlayerInfo* ObsLocalPlayerInfo() {
    return gIOruStateMgr->GetOruPlayerInfo();
}

// The network manager's table is walked by position, from 0 to the highest in use.
int32_t ObsHighestPosition() {
    return gIOruNetworkMgr->GetHighestPosition();
}

const OruPlayerInfo* ObsPlayerAt(int32_t position) {
    return gIOruNetworkMgr->GetPlayerAt(position);
}

// Takes slots 0 to 63 and answers null for the rest, so a record or object that holds -1 for
// "nobody" can be looked up without a check by the caller.
const OruPlayerInfo* ObsPlayerBySlot(int8_t slot) {
    return slot >= 0 && slot < 64 ? gIOruNetworkMgr->GetPlayerBySlot(slot) : nullptr;
}

// True when a player drives the object; its slot goes to `owner`.
bool ObsPlayerControlled(int32_t objectId, int8_t* owner) {
    int8_t slot = -1;
    if (!gIOruSimulationMgr->IsPlayerControlled(objectId, &slot)) {
        return false;
    }
    // Written on success alone; on a false answer the caller's variable keeps what it held, which
    // is why callers start it at -1.
    if (owner) {
        *owner = slot;
    }
    return true;
}

// Asks for the owner merely to learn whether the lookup succeeds; the slot itself is dropped.
bool ObsObjectExists(int32_t objectId) {
    int8_t owner = -1;
    return gIOruSimulationMgr->GetObjectOwner(objectId, &owner);
}

KvWString ObsSoldierName(int32_t objectId) {
    return gIOruDataMgr->GetSoldierName(objectId);
}

// Doesn't release the message: the caller still holds its own reference and must drop it
// afterwards, whether or not a message manager was there to post through.
void ObsPostIfServer(KvGameMessage* message) {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    }
}

} // namespace

// Overwrites the recipient the message had. The caller's reference is left alone, so each caller
// follows this with its own RemoveRef.
void OruRulesMgr::PostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(GetLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
}

// The order company, platoon, slot, object is what HandleUpdatePlatoonLeader reads back by index,
// so the two must change together. The platoon record isn't touched here; it changes when the
// message is handled.
void OruRulesMgr::PostPlatoonLeader(int32_t company, int32_t platoon, int8_t slot, int32_t objectId) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_UpdatePlatoonLeader);
    message->AddULong(static_cast<uint32_t>(company));
    message->AddULong(static_cast<uint32_t>(platoon));
    message->AddParam(KvChar::CreateWith(slot));
    message->AddLong(objectId);
    PostToGroupOne(message);
    message->RemoveRef();
}

// Takes the first player-driven soldier in roster order: company, then platoon, then fire team,
// then slot. AI soldiers are passed over, and -1 means no player drives a soldier in the roster.
int32_t OruRulesMgr::DetermineInitialObservee() const {
    for (const MPCompanyRecord* company : mCompanies) {
        for (const MPPlatoonRecord* platoon : company->mPlatoons) {
            for (const MPTeamRecord* team : platoon->mTeams) {
                for (const MPTeamSlot& member : team->mSlots) {
                    if (ObsPlayerControlled(member.mObjectId, nullptr)) {
                        return member.mObjectId;
                    }
                }
            }
        }
    }
    KvLog("OruRulesManager::DetermineInitialObservee: Could not figure out who to observe");
    return -1;
}

bool OruRulesMgr::IsPlatoonLeader(int32_t company, int32_t platoon, int8_t slot) const {
    const MPPlatoonRecord* record = GetPlatoon(company, platoon);
    // A company or platoon that doesn't exist gives a null record and so the answer false, which
    // lets callers pass indices taken from a soldier unchecked.
    return record && record->mLeader == slot;
}

bool OruRulesMgr::IsLocalPlatoonLeader(int32_t company, int32_t platoon) const {
    return IsPlatoonLeader(company, platoon, GetLocalPlayerSlot());
}

// Runs on the server and on clients alike. The leader and company steps return at once on a
// client, while the observer mask is built everywhere.
void OruRulesMgr::HandleMissionLoaded(KvGameMessage* message) {
    if (!ObsHasParams(message, 2, "HandleMissionLoaded")) {
        return;
    }
    // The mission start hands out leaderships and companies: only the server may start it.
    if (message->IsFromNetwork() && message->GetSender() != GetGroupOwner(1)) {
        KvLog("OruRulesMgr::HandleMissionLoaded - message received from invalid source");
        return;
    }
    // The object to watch is the second parameter; the first isn't read, but must be present to
    // keep the index right.
    const int32_t observee = message->GetParam(1)->GetLong();
    const OruPlayerInfo* local = ObsLocalPlayerInfo();
    // A machine whose player takes part skips this block, so the observee in the message matters
    // to observers in multiplayer alone.
    if (ObsIsMultiplayer() && local && local->mObserver) {
        gIOruStateMgr->BecomeObserver();
        KvGameMessage* observe = KvGameMessage::Create(kMsgID_ObservedObject);
        observe->AddLong(observee);
        PostToLocalPlayer(observe);
        observe->RemoveRef();
    }
    EstablishLocalFireTeamIndices(static_cast<int32_t>(gIOruStateMgr->GetControlledObjectId()));
    EstablishPlatoonLeaders();
    AssignChosenCompanies();
    CollectObservers();
}

// Announces each platoon's leader once at mission start. A platoon that already has one keeps it
// and just has its soldier looked up; one holding -1 gets a leader drawn from its players.
void OruRulesMgr::EstablishPlatoonLeaders() {
    if (!IsServer()) {
        return;
    }
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        if (GetCompanyMask(c, 1) == 0) {
            continue;
        }
        const MPCompanyRecord* company = mCompanies[c];
        for (int32_t p = 0; p < company->GetPlatoonCount(); ++p) {
            const MPPlatoonRecord* platoon = company->mPlatoons[p];
            // Nobody has to be excluded here, so -1 is passed on as the slot to leave out.
            if (platoon->mLeader == -1) {
                ReassignPlatoonLeader(c, p, -1);
                continue;
            }
            const OruPlayerInfo* leader = ObsPlayerBySlot(platoon->mLeader);
            if (!leader) {
                continue;
            }
            // Stays -1 if the leader drives no soldier of this platoon, and the leader is then
            // announced without an object. With several matches the last one in roster order is
            // sent.
            int32_t object = -1;
            for (const MPTeamRecord* team : platoon->mTeams) {
                for (const MPTeamSlot& member : team->mSlots) {
                    int8_t owner = -1;
                    if (ObsPlayerControlled(member.mObjectId, &owner) && owner == leader->mSystemId) {
                        object = member.mObjectId;
                    }
                }
            }
            PostPlatoonLeader(c, p, platoon->mLeader, object);
        }
    }
}

// Draws a new leader at random from the platoon's player-driven soldiers, leaving out fallen
// players and the excluded slot. True means that this machine is the server, not that a leader was
// found: with no candidate nothing is posted and the record keeps its old leader.
bool OruRulesMgr::ReassignPlatoonLeader(int32_t company, int32_t platoon, int8_t excluded) {
    if (!IsServer()) {
        return false;
    }
    struct Candidate {
        int8_t slot;
        int32_t objectId;
    };
    Candidate candidates[kObsTableSize];
    int count = 0;
    if (const MPPlatoonRecord* record = GetPlatoon(company, platoon)) {
        for (const MPTeamRecord* team : record->mTeams) {
            for (const MPTeamSlot& member : team->mSlots) {
                int8_t owner = -1;
                // The order of these tests matters: the count is checked before the array is
                // written, and owner holds a real slot only once ObsPlayerControlled has answered
                // true, so the fallen and excluded tests must follow it.
                if (count == kObsTableSize || !ObsPlayerControlled(member.mObjectId, &owner) ||
                    IsFallenPlayer(owner) || owner == excluded) {
                    continue;
                }
                candidates[count++] = Candidate{owner, member.mObjectId};
            }
        }
    }
    if (count > 0) {
        // Both ends of the range count, hence count - 1: three candidates give an index from 0 to
        // 2. A single candidate is taken without a draw.
        const int32_t index = count > 1 ? GetGlobalRandom().RangeInt(0, count - 1) : 0;
        PostPlatoonLeader(company, platoon, candidates[index].slot, candidates[index].objectId);
    }
    return true;
}

// The one place in these functions where a platoon's leader is stored. The server reaches it
// through its own post as well, so its record and those of the clients change by the same path.
void OruRulesMgr::HandleUpdatePlatoonLeader(KvGameMessage* message) {
    if (!ObsHasParams(message, 4, "HandleUpdatePlatoonLeader")) {
        return;
    }
    // In a local game there is no other machine to be the sender, so the comparison with the group
    // owner is left out.
    const bool alone = gIOruNetworkMgr->IsLocalGame();
    if (!alone && message->GetSender() != GetGroupOwner(1)) {
        KvLog("OruRulesMgr::HandleUpdatePlatoonLeader - message received from invalid source");
        return;
    }
    MPPlatoonRecord* platoon = GetPlatoon(static_cast<int32_t>(message->GetParam(0)->GetULong()),
                                          static_cast<int32_t>(message->GetParam(1)->GetULong()));
    if (!platoon) {
        return;
    }
    const int8_t leader = message->GetParam(2)->GetChar();
    // Must be worked out before the record is overwritten. A repeated message, or one that merely
    // brings a new soldier for the same leader, then updates mValueA without greeting the leader
    // again.
    const bool changed = platoon->mLeader != leader;
    platoon->mLeader = leader;
    platoon->mValueA = message->GetParam(3)->GetLong();
    if (changed && leader == GetLocalPlayerSlot() && ObsIsMultiplayer()) {
        KvWString text = ObsString(347);
        if (const OruPlayerInfo* local = ObsLocalPlayerInfo()) {
            text += KvWString(local->mUserName);
        }
        KvGameMessage* chat = KvGameMessage::Create(kMsgID_LocalChatLine);
        chat->AddParam(KvChar::CreateWith(GetLocalPlayerSlot()));
        chat->AddParam(KvChar::CreateWith(1));
        chat->AddParam(KvUIStr::CreateWith(text));
        chat->AddParam(KvChar::CreateWith(0));
        PostToLocalPlayer(chat);
        chat->RemoveRef();
    }
}

// Ends a player's fallen state, which makes the player eligible as leader again. If the player
// leads a platoon, the leader is announced once more with the new soldier, so that mValueA
// follows.
void OruRulesMgr::HandlePlayerTookSoldier(KvGameMessage* message) {
    if (!ObsHasParams(message, 2, "HandlePlayerTookSoldier")) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const int32_t objectId = message->GetParam(1)->GetLong();
    mFallenPlayers &= ~KvSlotBit(slot);
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        for (int32_t p = 0; p < mCompanies[c]->GetPlatoonCount(); ++p) {
            if (IsPlatoonLeader(c, p, slot)) {
                PostPlatoonLeader(c, p, slot, objectId);
                // The search ends at the first platoon this player leads.
                return;
            }
        }
    }
}

// Only the server keeps the fallen players that matter: its masks address the messages.
void OruRulesMgr::HandleSoldierKilled(KvGameMessage* message) {
    if (!IsServer() || !ObsHasParams(message, 2, "HandleSoldierKilled")) {
        return;
    }
    const int32_t killed = message->GetParam(0)->GetLong();
    const int32_t killer = message->GetParam(1)->GetLong();
    const IOruRulesSoldier* victim = gIOruSimulationMgr->GetSimHumanOrVehicle(killed);
    // The victim's company and platoon are read further down, so an object that is no soldier or
    // vehicle, or has already gone, ends the work here.
    if (!victim || !ObsObjectExists(killed)) {
        return;
    }
    int8_t owner = -1;
    if (ObsPlayerControlled(killed, &owner) && IsValidSlot(owner)) {
        // Has to be set before the new leader is chosen: ReassignPlatoonLeader skips fallen
        // players, and that is what keeps the dead leader out, since no slot is excluded in the
        // call below.
        mFallenPlayers |= KvSlotBit(owner);
        const int32_t company = victim->GetCompanyIndex();
        const int32_t platoon = victim->GetPlatoonIndex();
        if (IsPlatoonLeader(company, platoon, owner)) {
            ReassignPlatoonLeader(company, platoon, -1);
        }
    }
    // The line reads killer, entry 346, victim, entry 345. Without an existing killer no line is
    // shown, but the fallen state and the new leader above still stand.
    if (ObsIsMultiplayer() && ObsObjectExists(killer)) {
        KvWString text = ObsSoldierName(killer);
        text += ObsString(346);
        text += ObsSoldierName(killed);
        text += ObsString(345);
        KvGameMessage* chat = KvGameMessage::Create(kMsgID_LocalChatLine);
        chat->AddParam(KvChar::CreateWith(GetLocalPlayerSlot()));
        chat->AddParam(KvChar::CreateWith(0));
        chat->AddParam(KvUIStr::CreateWith(text));
        chat->AddParam(KvChar::CreateWith(0));
        PostToLocalPlayer(chat);
        chat->RemoveRef();
    }
}

// The base class handles the departure first. The rest applies to group 1 on the server, and not
// when the group's owner is the one leaving.
void OruRulesMgr::HandleLeaveGroup(KvGameMessage* message) {
    KvGameRulesMgr::HandleLeaveGroup(message);
    if (!message || message->GetParamCount() < 3 || message->GetParam(1)->GetUChar() != 1) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    if (!IsValidSlot(slot) || !IsServer() || slot == GetGroupOwner(1)) {
        return;
    }
    if (const OruGameInfo* info = ObsGameInfo(); info && info->mServerAccessHolder == slot) {
        ReleaseServerAccess(slot, 0);
    }
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        for (int32_t p = 0; p < mCompanies[c]->GetPlatoonCount(); ++p) {
            if (IsPlatoonLeader(c, p, slot)) {
                // The leaver is excluded by slot because it isn't marked as fallen and its soldier
                // may still count as player-driven at this point. The loop goes on, so each
                // platoon the player led gets a new choice.
                ReassignPlatoonLeader(c, p, slot);
            }
        }
    }
}

// Posts three messages to group 1 in a fixed order: the chat line, the release, then the
// assignment. If the slot has no player record, the chat line goes out without a name.
void OruRulesMgr::ReleaseServerAccess(int8_t slot, int32_t reason) {
    KvWString text = ObsString(471);
    if (const OruPlayerInfo* holder = ObsPlayerBySlot(slot)) {
        text += KvWString(holder->mUserName);
    }
    KvGameMessage* chat = KvGameMessage::Create(kMsgID_ChatLine);
    chat->AddParam(KvChar::CreateWith(GetGroupOwner(1)));
    chat->AddParam(KvChar::CreateWith(0));
    chat->AddParam(KvUIStr::CreateWith(text));
    chat->AddParam(KvChar::CreateWith(0));
    PostToGroupOne(chat);
    chat->RemoveRef();

    KvGameMessage* released = KvGameMessage::Create(kMsgID_ServerAccessReleased);
    PostToGroupOne(released);
    released->RemoveRef();

    KvGameMessage* assigned = KvGameMessage::Create(kMsgID_ServerAccessAssigned);
    assigned->AddParam(KvChar::CreateWith(slot));
    // The flag tells whether a reason follows. With reason 0 the message has two parameters, with
    // reason 5 it has three, so a reader must test the flag before it asks for the third.
    assigned->AddBool(reason != 0);
    if (reason != 0) {
        assigned->AddInt(reason);
    }
    PostToGroupOne(assigned);
    assigned->RemoveRef();
}

// Works in two passes on the server: the first derives the values from the players' lobby choices
// and stores them in the records, the second sends them to the others.
void OruRulesMgr::AssignChosenCompanies() {
    const OruGameInfo* info = ObsGameInfo();
    if (!IsServer() || !info || info->mLobbyConfig == 3) {
        return;
    }
    for (MPCompanyRecord* company : mCompanies) {
        if (!company->mFlag) {
            continue;
        }
        // Overwritten by each platoon that has a player, so the last such platoon decides for the
        // whole company. If it stays -1, the company keeps the mValueC it had.
        int32_t lastChoice = -1;
        for (MPPlatoonRecord* platoon : company->mPlatoons) {
            const OruPlayerInfo* found = nullptr;
            for (const MPTeamRecord* team : platoon->mTeams) {
                for (const MPTeamSlot& member : team->mSlots) {
                    int8_t owner = -1;
                    if (!ObsPlayerControlled(member.mObjectId, &owner)) {
                        continue;
                    }
                    const OruPlayerInfo* player = ObsPlayerBySlot(owner);
                    if (player && !player->mObserver) {
                        found = player;
                        break;
                    }
                }
                // The break above leaves just the slots of one fire team; this one stops the
                // search through the remaining teams, so the first non-observer in roster order
                // counts.
                if (found) {
                    break;
                }
            }
            if (found) {
                platoon->mValueB = found->mPlatoon;
                lastChoice = found->mPlatoon;
            }
        }
        // A choice outside the lobby's five would index past the settings.
        if (lastChoice >= 0 && lastChoice < kObsCompanyChoices) {
            // With a table of {5, 2, 4, 5, 5}, choice 2 stores 4 and choice 1 stores 2.
            company->mValueC = static_cast<uint32_t>(info->mPlatoonCompany[lastChoice]);
        } else if (lastChoice >= kObsCompanyChoices) {
            KvLog("OruRulesMgr::AssignChosenCompanies - chosen company ", lastChoice,
                  " out of range, ignored");
        }
    }
    for (int32_t c = 0; c < mCompanies.GetCount(); ++c) {
        const MPCompanyRecord* company = mCompanies[c];
        if (!company->mFlag || company->mValueC == kObsNoCompanySetting) {
            continue;
        }
        for (int32_t p = 0; p < company->GetPlatoonCount(); ++p) {
            const MPPlatoonRecord* platoon = company->mPlatoons[p];
            if (platoon->mValueB == 0) {
                continue;
            }
            KvGameMessage* values = KvGameMessage::Create(kMsgID_OrganisationValues);
            values->AddULong(static_cast<uint32_t>(c));
            values->AddULong(static_cast<uint32_t>(p));
            values->AddInt(static_cast<int32_t>(company->mValueC));
            values->AddInt(platoon->mValueB);
            // The server is left out because the first pass has already written these values to
            // its own records.
            values->SetRecipients(GetGroupOthersMask(1));
            ObsPostIfServer(values);
            values->RemoveRef();
        }
    }
}

// Adds bits and clears none, so a slot already in the mask stays there. The bit comes from the
// player's slot, not from the position in the table, which can differ.
void OruRulesMgr::CollectObservers() {
    const int32_t highest = ObsHighestPosition();
    for (int32_t position = 0; position <= highest; ++position) {
        const OruPlayerInfo* player = ObsPlayerAt(position);
        if (player && player->mObserver) {
            mObserverPlayers |= KvSlotBit(player->mSystemId);
        }
    }
}

// Counts the leader votes of the players who chose this company and returns the slot with the
// most. Without a vote the answer is 0xFF, the unsigned form of -1; in single player it is the
// local slot.
uint8_t OruRulesMgr::GetPlatoonLeaderVote(uint32_t chosenCompany) const {
    if (ObsIsSinglePlayer()) {
        return static_cast<uint8_t>(GetLocalPlayerSlot());
    }
    struct Tally {
        int8_t vote;
        int32_t count;
    };
    Tally tally[kObsTableSize];
    int used = 0;
    const int32_t highest = ObsHighestPosition();
    for (int32_t position = 0; position <= highest; ++position) {
        const OruPlayerInfo* player = ObsPlayerAt(position);
        if (!player || static_cast<uint32_t>(player->mPlatoon) != chosenCompany ||
            player->mPlatoonLeaderVote == -1) {
            continue;
        }
        int i = 0;
        while (i < used && tally[i].vote != player->mPlatoonLeaderVote) {
            ++i;
        }
        if (i < used) {
            // Votes 3, 4, 4 build the entries {3, 1} and {4, 2}, so slot 4 wins. Once the table is
            // full, a vote for a further slot is dropped, while known slots still count up.
            ++tally[i].count;
        } else if (used < kObsTableSize) {
            tally[used++] = Tally{player->mPlatoonLeaderVote, 1};
        }
    }
    int best = -1;
    for (int i = 0; i < used; ++i) {
        // The comparison is strict, so on a tie the slot voted for first in table order stays
        // ahead: votes 3, 4 give 3.
        if (best < 0 || tally[i].count > tally[best].count) {
            best = i;
        }
    }
    return best < 0 ? 0xFF : static_cast<uint8_t>(tally[best].vote);
}

// The player fields sit one level off the argument names: mPlatoon is matched with the company,
// mFireTeam with the platoon and mPosition with the fire team. The asking slot is skipped, so a
// player's own place doesn't count as taken.
bool OruRulesMgr::IsTeamAssignmentTaken(int32_t company, int32_t platoon, int32_t fireTeam,
                                        int8_t slot) const {
    if (ObsIsSinglePlayer()) {
        return false;
    }
    const int32_t highest = ObsHighestPosition();
    for (int32_t position = 0; position <= highest; ++position) {
        const OruPlayerInfo* player = ObsPlayerAt(position);
        if (player && player->mSystemId != slot && player->mPlatoon == company &&
            player->mFireTeam == platoon && player->mPosition == fireTeam) {
            return true;
        }
    }
    return false;
}

// The host counts like any other player; an empty table answers false.
bool OruRulesMgr::HasNonObserverPlayer() const {
    const int32_t highest = ObsHighestPosition();
    for (int32_t position = 0; position <= highest; ++position) {
        const OruPlayerInfo* player = ObsPlayerAt(position);
        if (player && !player->mObserver) {
            return true;
        }
    }
    return false;
}
