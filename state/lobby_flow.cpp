/*
 * Steps the lobby forward one frame at a time and decides when a start countdown begins, runs out
 * or is called off. ResetGameInfo drives it: the start logic runs on each call, while the player
 * list, server status, setup time and kick vote are stepped about once a second. Switching the
 * countdown on is first posted as a message, and the state changes when HandleStartCountdown takes
 * it back; UpdateStartCountdown then counts on what that handler set. mMissionStarting ties the
 * steps together: it must be set before the countdown is switched off, or the handler treats the
 * start as a cancel.
 */
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

// The lobby that runs once a frame while a multiplayer game is up: the setup time, the start
// countdown, the kick vote, the server status for waiting players and the player list. What
// changes the game goes out from the server only (PostIfGroupOwner with group 1); the server
// takes its own messages back through the same handlers as every client.

namespace {

constexpr uint8_t kFlowGroupGame = 1;
constexpr uint8_t kFlowGroupWaiting = 5;
constexpr uint8_t kFlowModeSelf = 0;
constexpr uint8_t kFlowModeMembers = 1;
constexpr uint8_t kFlowModeOwner = 2;
constexpr uint8_t kFlowModeOthers = 3;

// Text ids hold the table in the bits above the low 20 and the entry in those 20 bits: 0x260020F
// is table 38, entry 527.
constexpr uint32_t kFlowTextCountdown = 0x260020F;
constexpr uint32_t kFlowTextCountdownEnd = 0x2600210;
constexpr uint32_t kFlowTextStartCancelled = 0x2600211;
constexpr uint32_t kFlowTextVoteDecided = 0x26001D9;
constexpr uint32_t kFlowTextVoteStanding = 0x26001DA;
constexpr uint32_t kFlowTextVoteOn = 0x26001DB;
constexpr uint32_t kFlowTextVoters = 0x26001DC;
constexpr uint32_t kFlowTextKicks = 0x26001DD;
constexpr uint32_t kFlowTextKeeps = 0x26001DE;
constexpr uint32_t kFlowTextNoVotes = 0x26001DF;
constexpr uint32_t kFlowTextVoteEnded = 0x260020E;

constexpr int16_t kFlowCountdownSeconds = 5;
// The countdown lasts five seconds, so a start that becomes due with 6.1 s or less left still ends
// inside the setup time. The remaining time is refreshed once a second, so the start can be
// noticed about a second late, with some 5.1 s left.
constexpr float kFlowAutoStartLead = 6.1f;
constexpr float kFlowTickSeconds = 1.0f;
constexpr float kFlowVoteCheckSeconds = 15.0f;
constexpr float kFlowVoteLimitSeconds = 60.0f;
constexpr float kFlowSyncTimeOut = 60.0f;
constexpr int32_t kFlowAccessReleasedForStart = 5;
constexpr uint32_t kFlowServerStatusMask = 0x10;
constexpr int32_t kFlowStatusInMission = 4;
constexpr int32_t kFlowStatusInLobby = 3;
// A platoon outside the company table lists the player without a company.
constexpr uint32_t kFlowNoCompany = 5;
constexpr int32_t kFlowMaxSlots = 64;

float FlowRealTime() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

float FlowGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Without a string manager the text is empty, and the chat line built from it still goes out.
KvWString FlowText(uint32_t id) {
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

KvWString FlowNumber(int32_t value) {
    return KvWString(std::to_string(value).c_str());
}

// Server only; the caller's reference is released.
void FlowPostFromServer(KvGameMessage* message, uint8_t group = kFlowGroupGame) {
    // The release below happens even when nothing is posted, so a caller must not touch the
    // message after handing it over.
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(group, message, 0);
    }
    message->RemoveRef();
}

KvGameMessage* FlowToGame(uint16_t id) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->SetRecipientsForGroup(kFlowGroupGame, kFlowModeMembers);
    return message;
}

// The text has to stay the third parameter, because readers of a chat line fetch it by position.
void FlowChat(const KvWString& text) {
    KvGameMessage* line = FlowToGame(kMsgID_ChatLine);
    line->AddParam(KvChar::CreateWith(KvGroupOwner(kFlowGroupGame)));
    line->AddParam(KvChar::CreateWith(0));
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddParam(KvChar::CreateWith(0));
    FlowPostFromServer(line);
}

void FlowPostStartCountdown(bool on) {
    KvGameMessage* message = FlowToGame(kMsgID_StartCountdown);
    message->AddBool(on);
    FlowPostFromServer(message);
}

// This is the server's assignment to the whole game, unlike the ready request in
// HandleStartCountdown, which asks the group owner to change one slot.
void FlowPostUnready(int8_t slot) {
    KvGameMessage* message = FlowToGame(kMsgID_PlayerReadyAssignment);
    message->AddParam(KvChar::CreateWith(slot));
    message->AddBool(false);
    FlowPostFromServer(message);
}

// The player record of every slot up to the highest occupied one.
template <typename F> void FlowForEachRecord(F&& visit) {
    const int32_t highest = gIOruNetworkMgr->GetHighestOccupiedSlot();
    // The bound of 64 keeps the cast to int8_t in range. Slots without a record are skipped, but a
    // record alone does not prove the slot occupied, so visitors that care check that themselves.
    for (int32_t i = 0; i <= highest && i < kFlowMaxSlots; ++i) {
        const int8_t slot = static_cast<int8_t>(i);
        if (OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(slot)) {
            visit(slot, *record);
        }
    }
}

// Messages the lobby flow takes from its own machine, or from the server when they come over
// the network: a peer must not end a vote or clear the start for everyone.
bool FlowIsFromServerOrLocal(const KvGameMessage* message) {
    return !message->IsFromNetwork() || message->GetSender() == KvGroupOwner(kFlowGroupGame);
}

} // namespace

float OruSetupTimeLeft(float setupTime, uint32_t nowMs, uint32_t startMs) {
    // The subtraction stays in uint32_t so that it survives the counter's wrap: start 0xFFFFF448
    // and now 0xBB8 differ by 6000 ms, which leaves 4 s of 10. Converting to float before
    // subtracting would lose up to 256 ms near 2^32. The result goes negative once the setup time
    // has passed.
    return setupTime - static_cast<float>(nowMs - startMs) * 0.001f;
}

int32_t OruStateMgr::RegisterLobbyFlowHandlers() {
    using Handler = void (OruStateMgr::*)(KvGameMessage*);
    const struct {
        uint16_t id;
        Handler handler;
    } handlers[] = {
        {kMsgID_EndKickVote, &OruStateMgr::HandleEndKickVote},
        {kMsgID_StartCountdown, &OruStateMgr::HandleStartCountdown},
        {kMsgID_ReturnToLobby, &OruStateMgr::HandleReturnToLobby},
    };
    for (const auto& entry : handlers) {
        // The first failure ends the loop and its code is returned; handlers registered before it
        // stay registered.
        if (const int32_t code = RegisterHandler(entry.id, this, entry.handler, 0)) {
            return code;
        }
    }
    return 0;
}

void OruStateMgr::ResetGameInfo() {
    OruGameInfo* info = GetOruGameInfo();
    if (!info) {
        return;
    }
    if (Level2Is2() && GetLevel3() == 3) {
        // The reason is worked out anew on each call, so CancelStart gets what holds in the frame
        // the count ends: 1 for a due auto start, 2 for all players ready, 3 for a countdown asked
        // for in another way. Auto start wins when both hold.
        int32_t reason = 3;
        // Once the mission is starting, auto start may still be due or everyone still ready;
        // without this test the next frame would begin another countdown.
        if (!mMissionStarting && !info->mVoteKickActive) {
            if (IsAutoStartDue()) {
                reason = 1;
                SetStartCountdown(true);
            } else if (AreAllPlayersReady()) {
                reason = 2;
                SetStartCountdown(true);
            }
        }
        // UpdateStartCountdown sends chat and moves the count, so it has to come last in the
        // condition: during a kick vote it is not called and the count stands still.
        if (info->mStartCountdownActive && !info->mVoteKickActive && UpdateStartCountdown()) {
            if (!gOruRulesMgr || !gOruRulesMgr->HasNonObserverPlayer()) {
                CancelStart(reason);
            } else {
                // Set before the countdown is switched off, since HandleStartCountdown reads an
                // "off" without this flag as a cancel and would withdraw the ready state and
                // announce it.
                mMissionStarting = 1;
                FlowPostStartCountdown(false);
                if (info->mServerAccessHolder != -1) {
                    gOruRulesMgr->ReleaseServerAccess(info->mServerAccessHolder, kFlowAccessReleasedForStart);
                }
                FlowPostFromServer(FlowToGame(kMsgID_MissionStarts));
                PostStartStateSync();
            }
        }
    } else if (mStartRequested) {
        // Outside the pre-game lobby, players waiting to be admitted call the requested restart
        // off.
        if (KvGroupMask(kFlowGroupWaiting, kFlowModeOthers) != 0) {
            RequestStart(false);
        } else {
            if (!mMissionStarting) {
                SetStartCountdown(true);
            }
            if (info->mStartCountdownActive && UpdateStartCountdown()) {
                mMissionStarting = 1;
                KvGameMessage* restart = FlowToGame(kMsgID_SetReplication);
                restart->AddBool(false);
                FlowPostFromServer(restart);
                PostStartStateSync();
                mStartRequested = 0;
            }
        }
    }

    const float now = FlowRealTime();
    // The tick is set to the current time rather than moved on by exactly one second, so steps are
    // at least a second apart and may fall up to a frame late.
    if (now - mLobbyTickTime >= kFlowTickSeconds) {
        RebuildPlayerList();
        // A machine that is itself waiting in group 5 skips this, because UpdateServerStatus would
        // overwrite its stored server status with one worked out from its own state.
        if ((KvGroupMask(kFlowGroupWaiting, kFlowModeOthers) & KvSlotBit(KvLocalPlayerSlot())) == 0) {
            UpdateServerStatus();
        }
        UpdateElapsedGameTime();
        if (info->mAutoStart && KvOwnsGroup(kFlowGroupGame) && GetLevel3() == 3) {
            // Without a clock the start time stands in for the current time, so the elapsed time
            // is 0 and the full setup time is reported.
            const uint32_t counter = gKvClock ? gKvClock->GetNow() : mSetupStartTime;
            KvGameMessage* left = FlowToGame(kMsgID_SetupTimeLeft);
            left->AddFloat(OruSetupTimeLeft(info->mSetupTime, counter, mSetupStartTime));
            FlowPostFromServer(left);
        }
        if (KvOwnsGroup(kFlowGroupGame) && info->mVoteKickActive) {
            UpdateKickVote();
        }
        mLobbyTickTime = now;
    }

    if (mGameInfoChanged) {
        // Cleared before posting, so several changes within a frame give one message and a change
        // made while it is handled is announced in the next frame.
        mGameInfoChanged = 0;
        PostToLocalPlayer(KvGameMessage::Create(kMsgID_GameInfoChanged));
    }
}

// Rebuilds the whole list instead of patching it, so players who left drop out. The game record
// must exist; ResetGameInfo has checked that before the call.
void OruStateMgr::RebuildPlayerList() {
    OruGameInfo* info = GetOruGameInfo();
    info->ResetPlayerExtras();
    FlowForEachRecord([&](int8_t slot, const OruPlayerInfo& record) {
        if (!gIOruNetworkMgr->IsSlotOccupied(slot)) {
            return;
        }
        const int32_t platoon = record.mPlatoon;
        // Only platoons 0 to 4 index the company table: platoon 1 takes mPlatoonCompany[1], while
        // platoon 9 is listed with company 5.
        const uint32_t company = platoon >= 0 && platoon < 5
                                     ? static_cast<uint32_t>(info->mPlatoonCompany[platoon])
                                     : kFlowNoCompany;
        const uint8_t flag = gOruRulesMgr && gOruRulesMgr->IsFallenPlayer(slot) ? 1 : 0;
        info->AddPlayer(record.mUserName, company, flag);
    });
}

void OruStateMgr::UpdateServerStatus() {
    OruGameInfo* info = GetOruGameInfo();
    const uint8_t level3 = GetLevel3();
    const int32_t status =
        level3 == 6 || level3 == 5 || level3 == 4 ? kFlowStatusInMission : kFlowStatusInLobby;
    if (status != info->mServerStatus) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ServerSettings);
        message->AddUInt(kFlowServerStatusMask);
        message->AddInt(status);
        message->SetRecipientsForGroup(kFlowGroupWaiting, kFlowModeOthers);
        FlowPostFromServer(message, kFlowGroupWaiting);
    }
    // Stored on machines that do not own group 5 as well, where the post above sends nothing.
    info->mServerStatus = status;
}

void OruStateMgr::UpdateElapsedGameTime() {
    OruGameInfo* info = GetOruGameInfo();
    if (Level2Is2()) {
        info->mElapsedGameTime = GetLevel3() == 6 ? FlowGameTime() : 0.0f;
    } else if (Level2Is3() && GetLevel3() != 6) {
        // Carries the host's count on with the local clock: 100 s noted at local game time 20
        // reads 105 s at local time 25. In level 3 state 6 the value is left alone here.
        info->mElapsedGameTime = FlowGameTime() - mHostInfoTime + mHostElapsedTime;
    }
}

bool OruStateMgr::IsAutoStartDue() const {
    const OruGameInfo* info = GetOruGameInfo();
    return info && info->mAutoStart && info->mSetupTimeRemaining - kFlowAutoStartLead <= 0.0f;
}

bool OruStateMgr::AreAllPlayersReady() const {
    // The dedicated server holds a slot but does not play.
    const int32_t counted =
        gIOruNetworkMgr->GetOccupiedSlotCount() - (IsModeFlagSet(kStateFlag_AutoServe) ? 1 : 0);
    int32_t ready = 0;
    FlowForEachRecord([&](int8_t, const OruPlayerInfo& record) { ready += record.mReady ? 1 : 0; });
    // Three occupied slots on a dedicated server count as two, so two ready players are enough; on
    // a hosted game the host must be ready too. Requiring at least one keeps an empty dedicated
    // server, 0 ready of 0, from starting.
    return ready > 0 && ready == counted;
}

// Returns true only in the frame that sends the end line. With "5" announced at once at 0 s, "1"
// follows at 4 s and leaves the count at 0, and the end line comes at 5 s. Each step is measured
// from the frame of the last one, so frame delays add up slightly.
bool OruStateMgr::UpdateStartCountdown() {
    const float now = FlowRealTime();
    const float elapsed = now - mCountdownTickTime;
    if (mCountdownSeconds > 0 && (elapsed >= kFlowTickSeconds || mCountdownAnnounceNow)) {
        FlowChat(FlowText(kFlowTextCountdown) + FlowNumber(mCountdownSeconds));
        --mCountdownSeconds;
        mCountdownTickTime = now;
        mCountdownAnnounceNow = 0;
        return false;
    }
    if (mCountdownSeconds == 0 && elapsed >= kFlowTickSeconds) {
        FlowChat(FlowText(kFlowTextCountdownEnd));
        if (OruGameInfo* info = GetOruGameInfo()) {
            info->mStartCountdownActive = false;
        }
        return true;
    }
    return false;
}

void OruStateMgr::CancelStart(int32_t reason) {
    // Posted directly, because UpdateStartCountdown has already cleared the active flag and
    // SetStartCountdown(false) would see no change and send nothing.
    FlowPostStartCountdown(false);
    // Each reason undoes the condition that would otherwise start a new countdown in the next
    // frame: the setup time is sent again for auto start, and all players are un-readied when
    // readiness began it. Reason 3 has nothing to undo.
    if (reason == 1) {
        KvGameMessage* restart = FlowToGame(kMsgID_SetupTimeAssignment);
        const OruGameInfo* info = GetOruGameInfo();
        restart->AddFloat(info ? info->mSetupTime : 0.0f);
        FlowPostFromServer(restart);
    } else if (reason == 2) {
        FlowForEachRecord([](int8_t slot, const OruPlayerInfo&) { FlowPostUnready(slot); });
    }
}

void OruStateMgr::SetStartCountdown(bool on) {
    // Sends only on a change, so ResetGameInfo can ask in each frame; the flag itself is set by
    // HandleStartCountdown, not here.
    if (on != IsStartCountdownActive()) {
        FlowPostStartCountdown(on);
    }
}

void OruStateMgr::RequestStart(bool on) {
    if (on) {
        FlowPostFromServer(FlowToGame(kMsgID_ResetObjectives));
    }
    mStartRequested = on ? 1 : 0;
    SetStartCountdown(on);
}

bool OruStateMgr::IsStartCountdownActive() const {
    const OruGameInfo* info = GetOruGameInfo();
    return info && info->mStartCountdownActive;
}

void OruStateMgr::PostStartStateSync() {
    // Packs the state to enter from the top byte down: 4, the current level 2, then 26. With level
    // 2 at 2 this gives 0x04021A00.
    const uint32_t state = (4u << 24) | (static_cast<uint32_t>(GetLevel2()) << 16) | (26u << 8);
    KvGameMessage* message = KvGameMessage::Create(kMsgID_OpenSyncWait);
    // Group 1 and its members are sent here as data; the message itself is addressed to the
    // sending server alone.
    message->AddInt(kFlowGroupGame);
    message->AddInt(kFlowModeMembers);
    message->AddULong(state);
    message->AddFloat(kFlowSyncTimeOut);
    message->AddBool(true);
    message->SetRecipientsForGroup(kFlowGroupGame, kFlowModeSelf);
    FlowPostFromServer(message);
}

void OruStateMgr::HandleStartCountdown(KvGameMessage* message) {
    OruGameInfo* info = GetOruGameInfo();
    // Clients drop the message even when it comes from the server, so the count runs on the owner
    // of group 1 alone.
    if (!info || !KvOwnsGroup(kFlowGroupGame) || message->GetSender() != KvGroupOwner(kFlowGroupGame)) {
        return;
    }
    const KvObject* param = message->GetParam(0);
    if (!param) {
        KvLog("OruStateMgr::HandleStartCountdown - message ", message->GetId(),
              " lacks parameter 0, ignored");
        return;
    }
    const bool on = param->GetBool();
    mCountdownRequested = on ? 1 : 0;
    // Makes the first line go out at once, whatever mCountdownTickTime still holds from an earlier
    // countdown. The count is reset for "off" too, so the next countdown starts at 5 again.
    mCountdownAnnounceNow = on ? 1 : 0;
    mCountdownSeconds = kFlowCountdownSeconds;
    info->mStartCountdownActive = on;
    if (!on && !mMissionStarting) {
        mStartRequested = 0;
        KvGameMessage* unready = KvGameMessage::Create(kMsgID_PlayerReadyRequest);
        unready->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
        unready->AddBool(false);
        unready->SetRecipientsForGroup(kFlowGroupGame, kFlowModeOwner);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(unready, 0);
        }
        unready->RemoveRef();
        FlowChat(FlowText(kFlowTextStartCancelled));
    }
}

void OruStateMgr::HandleEndKickVote(KvGameMessage* message) {
    const OruGameInfo* info = GetOruGameInfo();
    // A holder of -1 means nobody has server access, so it must not be compared with the sender.
    const bool holder =
        info && info->mServerAccessHolder >= 0 && message->GetSender() == info->mServerAccessHolder;
    if (!FlowIsFromServerOrLocal(message) && !holder) {
        KvLog("OruStateMgr::HandleEndKickVote - Only server should send this");
        return;
    }
    // Only marks the vote; UpdateKickVote closes it at its next once-a-second step.
    mVoteEnded = 1;
}

void OruStateMgr::HandleReturnToLobby(KvGameMessage* message) {
    if (!FlowIsFromServerOrLocal(message)) {
        KvLog("OruStateMgr::HandleReturnToLobby - Only server should send this");
        return;
    }
    mCountdownRequested = 0;
    mMissionStarting = 0;
    mStartRequested = 0;
    FlowForEachRecord([](int8_t slot, const OruPlayerInfo& record) {
        // Only players who are ready get a message, and only the server's posts go out.
        if (record.mReady) {
            FlowPostUnready(slot);
        }
    });
}

// Closes the vote in one of two ways: a count that finds a majority reports it and may kick, while
// a request or the 60 s limit without a fresh count ends it with neither tally nor kick. Counts
// fall 15 s apart, so an undecided vote reports its standing at about 15, 30 and 45 s.
void OruStateMgr::UpdateKickVote() {
    OruKickVoteCounts counts;
    bool decided = mVoteEnded != 0;
    bool counted = false;
    const float now = FlowRealTime();
    if (!decided) {
        if (now - mVoteCheckTime >= kFlowVoteCheckSeconds) {
            counted = true;
            decided = CountKickVotes(counts);
            mVoteCheckTime = now;
        }
        if (!decided && now - mVoteStartTime >= kFlowVoteLimitSeconds) {
            decided = true;
        }
    }
    if (!decided) {
        if (counted) {
            FlowChat(FlowText(kFlowTextVoteStanding));
            ReportKickVote(counts);
        }
        return;
    }
    // The tally is filled only when a count ran in this step, so it must not be applied otherwise.
    // A count runs only with mVoteEnded at 0, which is why this branch need not clear it.
    if (counted) {
        FlowChat(FlowText(kFlowTextVoteDecided));
        ApplyKickVote(counts);
        return;
    }
    FlowChat(FlowText(kFlowTextVoteEnded));
    mVoteEnded = 0;
    FlowPostFromServer(FlowToGame(kMsgID_KickVoteStop));
    SetStartCountdown(true);
}

// Only players in occupied slots that may vote count, each once with the vote it holds: a slot
// without a player has no say, and a repeated vote cannot add to the tally.
bool OruStateMgr::CountKickVotes(OruKickVoteCounts& counts) const {
    FlowForEachRecord([&](int8_t slot, const OruPlayerInfo& record) {
        if (!record.mEligible || !gIOruNetworkMgr->IsSlotOccupied(slot)) {
            return;
        }
        ++counts.mVoters;
        if (record.mVote == 0) {
            ++counts.mKick;
        } else if (record.mVote == 1) {
            ++counts.mKeep;
        } else {
            ++counts.mNone;
        }
    });
    // A side needs more than half of all voters, silent ones included: five voters need 3, four
    // also need 3, so two against two stays open. With no voters both sides are 0 and nothing is
    // decided. The tally is added to, so the caller must pass a fresh one.
    const int32_t half = counts.mVoters / 2;
    if (counts.mKick > half) {
        counts.mPassed = 1;
        return true;
    }
    if (counts.mKeep > half) {
        counts.mPassed = 0;
        return true;
    }
    return false;
}

void OruStateMgr::ApplyKickVote(const OruKickVoteCounts& counts) {
    // Reported before the kick, because ReportKickVote needs the target's record for the name and
    // sends nothing without it.
    ReportKickVote(counts);
    const OruGameInfo* info = GetOruGameInfo();
    if (counts.mPassed && info) {
        KvGameMessage* kick = KvGameMessage::Create(kMsgID_KickPlayer);
        kick->AddParam(KvChar::CreateWith(info->mVoteKickTarget));
        // Only the target and the server receive the kick: for slot 5 with the server in slot 0,
        // bits 5 and 0.
        kick->SetRecipient(info->mVoteKickTarget);
        kick->AddServerRecipient();
        FlowPostFromServer(kick);
    }
    FlowPostFromServer(FlowToGame(kMsgID_KickVoteStop));
}

void OruStateMgr::ReportKickVote(const OruKickVoteCounts& counts) {
    const OruGameInfo* info = GetOruGameInfo();
    const OruPlayerInfo* target = info ? gIOruNetworkMgr->GetPlayerBySlot(info->mVoteKickTarget) : nullptr;
    if (!target) {
        return;
    }
    FlowChat(FlowText(kFlowTextVoteOn) + KvWString(target->mUserName) + FlowText(kFlowTextVoters) +
             FlowNumber(counts.mVoters));
    FlowChat(FlowText(kFlowTextKicks) + FlowNumber(counts.mKick) + FlowText(kFlowTextKeeps) +
             FlowNumber(counts.mKeep) + FlowText(kFlowTextNoVotes) + FlowNumber(counts.mNone));
}
