// The script talking to the players: texts, sounds, the platoon's comments and the results of the
// mission.
#include <cmath>
#include <vector>

#include "data/files/actor_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

// The lobby kind in which every player leads a company of his own.
constexpr int32_t kLobbyOwnCompanies = 3;

// The order of the Add calls is the message's layout and must stay as it is: position, positional
// flag, range flag, range, file, volume, speech flag. The position is written even for a sound
// without a place, so the layout does not vary.
void PostSound(const KvVector3& at, bool positional, float range, const KvString& file, float volume,
               bool speech, uint64_t recipients) {
    KvGameMessage* sound = KvGameMessage::Create(kMsgID_PlaySound);
    sound->AddFloat3(at.x, at.y, at.z);
    sound->AddBool(positional);
    // The second flag says whether a range was given. A positional sound with range 0 sends false
    // and one with range 5 sends true, while the range itself follows in both cases.
    sound->AddBool(positional && std::fabs(range) > 0.000001f);
    sound->AddFloat(range);
    // Chars may give null, and AddStr is handed an empty string in that case.
    sound->AddStr(file.Chars() ? file.Chars() : "");
    sound->AddFloat(volume);
    sound->AddBool(speech);
    OruScriptMgr::PostToRecipients(sound, recipients);
}

void PostInvulnerable() {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SetInvulnerable);
    message->AddBool(true);
    OruScriptMgr::PostToRecipients(message, OruScriptMgr::EveryoneMask());
}

// The callers use 1 for a win, 2 for a loss and 0 for neither.
void PostCompanyResult(int32_t result, uint64_t recipients) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_MissionResultCode);
    message->AddInt(result);
    OruScriptMgr::PostToRecipients(message, recipients);
}

// The name of the first player of the winners, in a game where each player has his company.
KvString WinnerName(uint64_t winners) {
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (!gIOruStateMgr->IsMultiplayer() || !info || info->mLobbyConfig != kLobbyOwnCompanies) {
        return KvString("");
    }
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    // Positions run up to and including the highest. Empty positions and negative system ids are
    // skipped, the latter before they are turned into a mask bit. The first match by position
    // wins, and an empty mask matches nobody.
    for (int32_t i = 0; i <= highest; ++i) {
        const OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerAt(i);
        if (player && player->mSystemId >= 0 && (winners & KvSlotBit(player->mSystemId)) != 0) {
            return KvString(player->mUserName.Chars() ? player->mUserName.Chars() : "");
        }
    }
    return KvString("");
}

// The cast turns an id that belongs to another kind of object into null, just like an id with no
// object, so callers need one check.
OruSimController* TextController(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

} // namespace

// Returns whether a text was sent, which callers use to decide if the attention signal should go
// with it. A timed text carries three more parameters than a plain one.
bool OruScriptMgr::SendText(uint16_t id, int32_t textId, uint64_t recipients, const TextTail& tail) {
    KvGameMessage* message = KvGameMessage::Create(id);
    if (!AddTextParams(message, textId)) {
        // The message is not posted on this path, so the reference from Create is given up here.
        // The posted path has no release of its own.
        message->RemoveRef();
        return false;
    }
    if (tail.mTimed) {
        message->AddFloat(tail.mSeconds);
        message->AddBool(tail.mSpeech);
        // The last flag tells the receiver whether a caption follows; texts sent from here have
        // none.
        message->AddBool(false);
    }
    OruScriptMgr::PostToRecipients(message, recipients);
    return true;
}

// Turns a soldier into a mask with the one bit of the player who owns him. On failure the mask is
// left as it was, so callers must test the result before using it.
bool OruScriptMgr::ActorRecipient(int32_t actorId, uint64_t& recipients) const {
    int32_t objectId = -1;
    if (!BoundObject(actorId, objectId)) {
        return false;
    }
    const OruSimController* controller = TextController(objectId);
    // A soldier of no player's has nobody to read it.
    if (!controller || controller->GetActivationState() == 1) {
        return false;
    }
    recipients = KvSlotBit(controller->GetOwner());
    return true;
}

// Begins the end of the mission once: while a countdown is active, further calls change nothing,
// so the first result code stands. The operand has already been popped by the caller.
void OruScriptMgr::StartEndCountdown(int32_t textId, int32_t resultCode) {
    if (mEndCountdownActive) {
        return;
    }
    // A text that cannot be shown costs the line and its signal, but not the ending. The line's 3
    // seconds match the countdown set below.
    if (SendText(kMsgID_StatusLine, textId, OruScriptMgr::EveryoneMask(), TextTail{true, 3.0f, false})) {
        OruScriptMgr::PostSignal(OruScriptMgr::EveryoneMask());
    }
    PostInvulnerable();
    mEndCountdownActive = 1;
    mEndCountdown = 3.0f;
    mResultCode = resultCode;
}

// Ends the mission with one company winning and everyone else losing. It sends separate texts and
// result codes to the two sides, then starts the same 3 second countdown as StartEndCountdown.
void OruScriptMgr::UnitWinsMission() {
    const int32_t losersText = PopInt();
    const int32_t winnersText = PopInt();
    uint32_t unit = 0;
    // The unit is popped in the first half of the condition, so it leaves the stack even when a
    // countdown is already running. Swapping the halves would leave it behind for the next action.
    if (!BoundUnit(PopInt(), unit) || mEndCountdownActive) {
        return;
    }
    const uint32_t company = unit >> 24;
    const uint64_t winners = OruScriptMgr::CompanyMask(company);
    // Losers are the players outside the winning company. With everyone 0xF and winners 0x6 the
    // losers are 0x9; if all players are in the winning company the mask is 0.
    const uint64_t losers = OruScriptMgr::EveryoneMask() & ~winners;
    const TextTail tail{true, 3.0f, false};
    if (SendText(kMsgID_StatusLine, winnersText, winners, tail)) {
        OruScriptMgr::PostSignal(winners);
    }
    if (SendText(kMsgID_StatusLine, losersText, losers, tail)) {
        OruScriptMgr::PostSignal(losers);
    }
    PostCompanyResult(1, winners);
    PostCompanyResult(2, losers);
    PostInvulnerable();
    mEndCountdownActive = 1;
    mEndCountdown = 3.0f;
    mResultDetail = static_cast<int32_t>(company);
    mResultText = WinnerName(winners);
}

// Tells one company its result without starting the end countdown, so the mission goes on and
// other companies can still get theirs. Only the players of that company receive the text and the
// code.
void OruScriptMgr::CompanyResult(int32_t action) {
    const int32_t textId = PopInt();
    uint32_t unit = 0;
    if (!BoundUnit(PopInt(), unit)) {
        return;
    }
    const uint32_t company = unit >> 24;
    const uint64_t winners = OruScriptMgr::CompanyMask(company);
    if (SendText(kMsgID_StatusLine, textId, winners, TextTail{true, 3.0f, false})) {
        OruScriptMgr::PostSignal(winners);
    }
    PostCompanyResult(action == 124 ? 1 : action == 125 ? 2 : 0, winners);
    // A loss or a neutral result leaves the recorded winner alone.
    if (action != 124) {
        return;
    }
    // Two companies that both won make no winner.
    if (mResultDetail == -1) {
        // Here -1 means that no winner is recorded. If company 0 wins, the detail becomes 0; a win
        // for company 1 after that puts it back to -1 and empties the name.
        mResultDetail = static_cast<int32_t>(company);
        mResultText = WinnerName(winners);
    } else {
        mResultDetail = -1;
        mResultText = KvString("");
    }
}

// Plays one of three sounds, picked at random from those still unplayed that fit the platoon's
// make-up. The ids are popped in reverse, so the script pushes c, b, a. The flags in mActionFlags
// carry what has been played from one call to the next.
void OruScriptMgr::PlatoonComment() {
    const int32_t aId = PopInt();
    const int32_t bId = PopInt();
    const int32_t cId = PopInt();
    const MPPlatoonRecord* platoon = nullptr;
    const int32_t companies = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
    // Both loops stop at the first match: a platoon whose name starts with "_Platoon" in a company
    // with its flag set. Companies without the flag are not searched.
    for (int32_t i = 0; i < companies && !platoon; ++i) {
        const MPCompanyRecord* company = gOruRulesMgr->GetCompany(i);
        for (int32_t p = 0; company && company->mFlag && p < company->GetPlatoonCount() && !platoon; ++p) {
            const MPPlatoonRecord* candidate = company->GetPlatoon(p);
            if (candidate && candidate->mName.StartsWith("_Platoon")) {
                platoon = candidate;
            }
        }
    }
    if (!platoon) {
        return;
    }
    // k counts active soldiers whose actor data has a nonzero mReserved; n counts the other active
    // ones, including those without actor data.
    int32_t k = 0;
    int32_t n = 0;
    for (int32_t t = 0; t < platoon->GetTeamCount(); ++t) {
        const MPTeamRecord* team = platoon->GetTeam(t);
        for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
            if (!team->mSlots[m].mActive) {
                continue;
            }
            OruSimController* controller = TextController(team->mSlots[m].mObjectId);
            ISimHuman* human = controller ? controller->GetHuman() : nullptr;
            if (!human) {
                continue;
            }
            const ActorFile* actor = human->GetActorData();
            // The conditional yields the variable itself, not its value, so the increment lands on
            // exactly one of the two counters.
            ++(actor && actor->mReserved != 0 ? k : n);
        }
    }
    // Nothing is said for a lone soldier or where k is zero.
    if (k + n < 2 || k == 0) {
        return;
    }
    std::vector<int32_t> candidates;
    // With k at 1, c and b exclude each other: once one has played, the other is no longer
    // offered. With k at 2 or more both can play, in separate calls.
    if (!mActionFlags[0] && (!mActionFlags[1] || k > 1)) {
        candidates.push_back(cId);
    }
    if (!mActionFlags[1] && (!mActionFlags[0] || k > 1)) {
        candidates.push_back(bId);
    }
    // This one needs at least one soldier counted in n and does not depend on the other two.
    if (!mActionFlags[2] && n > 0) {
        candidates.push_back(aId);
    }
    if (candidates.empty()) {
        return;
    }
    int32_t r = GetGlobalRandom().RangeInt(0, static_cast<int32_t>(candidates.size()) - 1);
    // A draw of the third of three candidates takes the first.
    if (r == 2) {
        // With all three on offer the list is c, b, a, so draws 0 and 2 give c and draw 1 gives b.
        // The third can be chosen only once the list has become shorter.
        r = 0;
    }
    const int32_t chosen = candidates[static_cast<size_t>(r)];
    // The same position in the list can hold different sounds from call to call, so the flag is
    // found by comparing ids, not by the drawn index.
    if (chosen == cId) {
        mActionFlags[0] = 1;
    } else if (chosen == bId) {
        mActionFlags[1] = 1;
    } else if (chosen == aId) {
        mActionFlags[2] = 1;
    }
    KvString file("");
    GetScriptString(chosen, file);
    PostSound(KvVector3(), false, 0.0f, file, 0.3f, false, OruScriptMgr::EveryoneMask());
}

// Pops the operands in reverse of their pushing and sends or delegates. As with RunSpawnAction, an
// action it does not know is reported through the handled flag and leaves the stack untouched.
bool OruScriptMgr::RunTextAction(int32_t action, bool& handled) {
    handled = true;
    switch (action) {
    case 17:
        SendText(kMsgID_TextLine, PopInt(), OruScriptMgr::EveryoneMask(), TextTail{});
        return true;
    case 18:
    case 32: {
        const int32_t actor = PopInt();
        // The duration is on the stack only for action 32. Popping it for 18 as well would consume
        // the text id.
        const float seconds = action == 32 ? PopFloat() : 0.0f;
        const int32_t textId = PopInt();
        uint64_t recipients = 0;
        // By this point the operands are off the stack, so a soldier without a reader costs only
        // the message.
        if (ActorRecipient(actor, recipients)) {
            SendText(action == 18 ? kMsgID_TextLine : kMsgID_StatusLine, textId, recipients,
                     TextTail{action == 32, seconds, false});
        }
        return true;
    }
    case 19:
    case 33: {
        const int32_t unitId = PopInt();
        const float seconds = action == 33 ? PopFloat() : 0.0f;
        const int32_t textId = PopInt();
        uint32_t unit = 0;
        if (BoundUnit(unitId, unit)) {
            // The text goes to the whole company, even when the handle names one of its platoons
            // or fire teams, because only the top byte of the address is used.
            SendText(action == 19 ? kMsgID_TextLine : kMsgID_StatusLine, textId,
                     OruScriptMgr::CompanyMask(unit >> 24), TextTail{action == 33, seconds, false});
        }
        return true;
    }
    case 31: {
        const float seconds = PopFloat();
        SendText(kMsgID_StatusLine, PopInt(), OruScriptMgr::EveryoneMask(), TextTail{true, seconds, false});
        return true;
    }
    case 34: {
        const float volume = PopFloat();
        KvString file("");
        GetScriptString(PopInt(), file);
        const int32_t textId = PopInt();
        // The caption stays up for as long as the sound lasts, using the length stored in the
        // sound's record.
        const float length = gIOruDataMgr->GetSoundVolume(file).mLength;
        SendText(kMsgID_StatusLine, textId, OruScriptMgr::EveryoneMask(), TextTail{true, length, true});
        // The line is heard even where its text has nothing to show.
        PostSound(KvVector3(), false, 0.0f, file, volume, true, OruScriptMgr::EveryoneMask());
        return true;
    }
    case 95: {
        const float volume = PopFloat();
        KvString file("");
        GetScriptString(PopInt(), file);
        PostSound(KvVector3(), false, 0.0f, file, volume, false, OruScriptMgr::EveryoneMask());
        return true;
    }
    case 96: {
        const float range = PopFloat();
        const float volume = PopFloat();
        const int32_t locationId = PopInt();
        KvString file("");
        GetScriptString(PopInt(), file);
        ScriptLocation location;
        // The location is resolved after the four pops, so an unknown one drops the sound but
        // leaves the stack in order.
        if (ResolveLocation(locationId, location)) {
            PostSound(location.GetCentre(), true, range, file, volume, false, OruScriptMgr::EveryoneMask());
        }
        return true;
    }
    case 97:
        PlatoonComment();
        return true;
    case 20:
    case 21:
    case 22:
        // The action number picks the result code: 20 gives 1, 21 gives 2 and 22 gives 0.
        StartEndCountdown(PopInt(), action == 20 ? 1 : action == 21 ? 2 : 0);
        return true;
    case 24:
        UnitWinsMission();
        return true;
    case 81:
        mAutoLoss = 0;
        return true;
    case 82:
        mAutoWin = 0;
        return true;
    case 124:
    case 125:
    case 126:
        CompanyResult(action);
        return true;
    default:
        handled = false;
        return true;
    }
}
