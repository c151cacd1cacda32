// The script manager through a mission: the frame's work, the end of the mission, the game's
// messages joining and leaving, and the save-game section.
#include <memory>

#include "data/files/campaign_state_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "script/oru_script_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

// Drives a mission's script frame by frame, ends the mission, and saves and restores the manager's
// state. Run checks that this machine should act and passes the frame time to RunFrame, which
// fires timers, runs queued blocks and then either counts down to EndMission or looks for a loss.
// OnGameStateChanged attaches and detaches the message handlers as the game's sub-state moves.
// Write and ReadSavedState must agree field by field, and Read replaces the live state only after
// the whole section has been read.
bool InMainState6() {
    return gKvGameStateView && (gKvGameStateView->GetGameState() >> 24) == kKvMainStateInMission;
}

bool OwnsGroupOne() {
    return KvOwnsGroup(1);
}

// Swaps the top byte for 7 and keeps the rest, so 0x06010203 becomes 0x07010203. With no state
// view the result is 0x07000000.
uint32_t MainState7() {
    const uint32_t state = gKvGameStateView ? gKvGameStateView->GetGameState() : 0;
    return (state & 0x00FFFFFFu) | 0x07000000u;
}

// Result code 1 is the win and 2 the loss, the same 2 that CheckForLoss sets.
uint8_t ConsoleAutoWin(KvConsoleVariable*, int32_t, const char**) {
    OruScriptMgr::EndMissionNow(1);
    return 1;
}

uint8_t ConsoleAutoLose(KvConsoleVariable*, int32_t, const char**) {
    OruScriptMgr::EndMissionNow(2);
    return 1;
}

// Bounds of a save section's tables: far beyond any mission, well short of a hostile count.
constexpr uint64_t kMaxSavedEntries = 1u << 20;

} // namespace

void OruScriptMgr::RegisterConsoleCommands() {
    // Function statics are built on the first call and last until the program exits, so calling
    // this again doesn't create the commands a second time.
    static KvConsoleCommand autoWin("autowin", ConsoleAutoWin, 0, false);
    static KvConsoleCommand autoLose("autolose", ConsoleAutoLose, 0, false);
}

// Script time advances only on the machine that owns group 1, in the mission state and after the
// simulation has started the mission.
void OruScriptMgr::Run() {
    if (!OwnsGroupOne() || !InMainState6() || !gIOruSimulationMgr->IsMissionStarted()) {
        return;
    }
    // With no clock the frame still runs, but with a step of 0, so neither script time nor the end
    // countdown moves.
    RunFrame(gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);
}

void OruScriptMgr::RunFrame(float dt) {
    mScriptTime += dt;
    if (!mFirstUpdateDone) {
        QueueFirstUpdateBlocks();
        // The flag is part of the save section, so a restored mission doesn't queue its
        // first-update blocks again.
        mFirstUpdateDone = 1;
    }
    FireDueTimers();
    if (mScriptTime > mNextSecondCheck) {
        CheckLocationEvents();
        // The next check is set from the current time and not from the missed mark: a check at
        // 10.3 puts the next one after 11.3. A long frame therefore gives one check, not several
        // to catch up.
        mNextSecondCheck = mScriptTime + 1.0f;
    }
    // Comes after the first-update, timer and location steps, so blocks they queue can run in this
    // same frame. It also runs while the end countdown is active.
    RunQueue();
    if (mEndCountdownActive) {
        // A countdown of 3.0 set by CheckForLoss is first reduced in the following frame. At a
        // step of 0.5 it reaches 0 on the sixth one.
        mEndCountdown -= dt;
        if (mEndCountdown <= 0.0f) {
            EndMission();
        }
        // Returning here keeps the loss check from changing a result that is already on its way
        // out.
        return;
    }
    if (InMainState6() && !mMissionOver) {
        CheckForLoss();
    }
}

// Sends the stored result first and the request to move to main state 7 second. The code, detail
// and text must be set before the countdown runs out.
void OruScriptMgr::EndMission() {
    // The data manager's part of a mission's end: the soldiers' shooting, gathered for the
    // statistics of every machine.
    gIOruDataMgr->GatherShooterStatistics();
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(mResultCode);
    result->AddInt(mResultDetail);
    // Chars can be null for a string with no buffer, so an empty literal stands in for it.
    result->AddStr(mResultText.Chars() ? mResultText.Chars() : "");
    PostToGroupOne(result);
    KvGameMessage* state = KvGameMessage::Create(kMsgID_StateChangeRequest);
    state->AddULong(MainState7());
    state->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, state, 0);
    }
    // Stands outside the check for the message manager, so the reference from Create is released
    // even when nothing was posted.
    state->RemoveRef();
    gIOruStateMgr->SendStateToGroup(1, true, false, false, false);
}

// Ends the mission at once with the given code, without the countdown or the stored result fields.
// Both messages go to the local player's slot, with a detail of -1 and an empty text. Without a
// message manager nothing is sent.
void OruScriptMgr::EndMissionNow(int32_t resultCode) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(resultCode);
    result->AddInt(-1);
    result->AddStr("");
    result->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(result, 0);
    result->RemoveRef();
    KvGameMessage* state = KvGameMessage::Create(kMsgID_StateChangeRequest);
    state->AddULong(MainState7());
    state->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(state, 0);
    state->RemoveRef();
    gIOruStateMgr->SendStateToGroup(1, true, false, false, false);
}

// Counts only members of companies with mFlag set, in platoons whose name starts with "_Platoon".
// With four such members and one out of play, allOut is false and someOut true, which is a loss
// only under the campaign option read below.
void OruScriptMgr::CheckForLoss() {
    bool allOut = true;
    bool someOut = false;
    // A side of no members is not beaten: a mission whose organisation holds no "_Platoon"
    // member, or holds none yet, goes on.
    bool anyMember = false;
    const int32_t companies = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
    for (int32_t c = 0; c < companies; ++c) {
        const MPCompanyRecord* company = gOruRulesMgr->GetCompany(c);
        if (!company || !company->mFlag) {
            continue;
        }
        for (int32_t p = 0; p < company->GetPlatoonCount(); ++p) {
            const MPPlatoonRecord* platoon = company->GetPlatoon(p);
            if (!platoon || !platoon->mName.StartsWith("_Platoon")) {
                continue;
            }
            for (int32_t t = 0; t < platoon->GetTeamCount(); ++t) {
                const MPTeamRecord* team = platoon->GetTeam(t);
                for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
                    anyMember = true;
                    // The indexes c, p, t and m are positions in the organisation, so the loops
                    // must count skipped companies and platoons too.
                    if (gOruRulesMgr->IsMemberInPlay(c, p, t, m)) {
                        allOut = false;
                    } else {
                        someOut = true;
                    }
                }
            }
        }
    }
    // A campaign played with its one-loss option ends at the first soldier out.
    const CampaignStateFile* campaign =
        gIOruDataMgr->IsCampaignActive() ? gIOruDataMgr->GetCurrentCampaignState() : nullptr;
    someOut = someOut && campaign && campaign->mOptionFlags[1] != 0;
    // allOut starts true and would stay so if no member were seen; anyMember corrects that.
    allOut = allOut && anyMember;
    if (!allOut && !someOut) {
        return;
    }
    // Set before anything else so that RunFrame doesn't call this check again and the loss is
    // handled once.
    mMissionOver = 1;
    if (mAutoLoss) {
        // Text ids carry their table above bit 20, as in NumberLocalisedStrings: everyone out
        // gives 39846278, a single loss 39846279.
        Announce((38u << 20) + (allOut ? 390u : 391u));
        mEndCountdownActive = 1;
        mEndCountdown = 3.0f;
        mResultCode = 2;
    }
    // Queued whether or not mAutoLoss is set, so a script can react to the loss itself. RunQueue
    // has already run in this frame, so these blocks wait for the next one. The temporary vector
    // is a copy, which keeps the walk independent of mEventLists.
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_MissionFailed]));
}

// Parameter 0 is the new state and parameter 1 the old one; only bits 16 to 23 are compared.
// Sub-states 1 and 2 need the handlers, 0 and 3 don't. Going from 0 to 1 registers, 2 to 3
// unregisters, and 1 to 2 does nothing, so handlers aren't registered twice.
void OruScriptMgr::OnGameStateChanged(KvGameMessage* message) {
    if (!message || !gKvGameMessageMgr || !message->GetParam(0) || !message->GetParam(1)) {
        return;
    }
    const uint32_t n = (message->GetParam(0)->GetULong() >> 16) & 0xFFu;
    const uint32_t o = (message->GetParam(1)->GetULong() >> 16) & 0xFFu;
    const bool wasOut = o == 0 || o == 3;
    const bool isIn = n == 1 || n == 2;
    if (wasOut && isIn) {
        using Handler = KvGameMessageHandler<OruScriptMgr>;
        // Paired by position with kHandledMessages, so the two must keep the same order and
        // length. The last three ids share HandleTeamOrder.
        const Handler::Function functions[] = {
            &OruScriptMgr::HandleCasualty,   &OruScriptMgr::HandleVehicleDamage,
            &OruScriptMgr::HandleSurrender,  &OruScriptMgr::HandleShotFired,
            &OruScriptMgr::HandleMessage419, &OruScriptMgr::HandleMessage434,
            &OruScriptMgr::HandleTeamOrder,  &OruScriptMgr::HandleTeamOrder,
            &OruScriptMgr::HandleTeamOrder};
        for (size_t i = 0; i < std::size(kHandledMessages); ++i) {
            gKvGameMessageMgr->RegisterProcessor(kHandledMessages[i], new Handler(this, functions[i]), 0, 1);
        }
    } else if (!wasOut && !isIn && (o == 1 || o == 2) && (n == 0 || n == 3)) {
        // Removal goes by message id and owner, so the Handler objects made at registration
        // needn't be remembered.
        for (const uint16_t id : kHandledMessages) {
            gKvGameMessageMgr->UnregisterProcessor(id, this);
        }
    }
}

// ---- the save-game section ----

namespace {

// A 32-bit count, then 8 bytes per entry. Signed values travel as their bit pattern: -1 is written
// as 0xFFFFFFFF, and the cast in ReadIntMap turns it back into -1.
template <typename V> void WriteIntMap(KvBinaryWriter& out, const std::map<int32_t, V>& map) {
    out.WriteU32(static_cast<uint32_t>(map.size()));
    for (const auto& [key, value] : map) {
        out.WriteI32(key);
        out.WriteU32(static_cast<uint32_t>(value));
    }
}

template <typename V> bool ReadIntMap(KvBinaryReader& in, std::map<int32_t, V>& map) {
    const uint32_t count = in.ReadU32();
    // The count comes from the file, so it is checked against the entry size and the cap before
    // the loop trusts it.
    if (!in.Ok() || !in.CheckCount(count, 8, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        const int32_t key = in.ReadI32();
        const uint32_t value = in.ReadU32();
        map.emplace(key, static_cast<V>(value));
    }
    return in.Ok();
}

// Write and ReadSavedState both ask this whether a block is followed by an extra word, its
// mParams[1]. Changing the set of types changes the layout of the save.
bool HasTimerWord(int32_t eventType) {
    return eventType == OruScriptMgr::kScriptEvent_Timer || eventType == OruScriptMgr::kScriptEvent_Casualty;
}

} // namespace

// The order of the fields is the format itself: there are no tags, so a field added or moved here
// needs the same change in ReadSavedState.
void OruScriptMgr::Write(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mStrings.GetCount()));
    for (const auto& entry : mStrings) {
        out.WriteI32(entry.mKey);
        WriteKvString(out, entry.mValue);
    }
    out.WriteU32(static_cast<uint32_t>(mBlocks.GetCount()));
    // The const_cast only gives access to the list's iteration; the loop doesn't change the
    // blocks.
    for (const Block* block : const_cast<KvList<Block*>&>(mBlocks)) {
        if (!block->Write(out)) {
            return;
        }
        out.WriteI32(block->mPendingRuns);
        if (HasTimerWord(block->mEventType)) {
            out.WriteI32(block->mParams[1]);
        }
    }
    out.WriteU32(static_cast<uint32_t>(mActiveIds.GetCount()));
    for (const int32_t id : mActiveIds) {
        out.WriteI32(id);
    }
    // Pointers mean nothing after a load, so each queued block is stored as its zero-based
    // position in mBlocks: the third block is written as 2. A block queued twice is written twice.
    out.WriteU32(static_cast<uint32_t>(mRunQueue.GetCount()));
    for (const Block* queued : const_cast<KvList<Block*>&>(mRunQueue)) {
        int32_t index = 0;
        for (const Block* block : const_cast<KvList<Block*>&>(mBlocks)) {
            if (block == queued) {
                break;
            }
            ++index;
        }
        out.WriteI32(index);
    }
    out.WriteU32(static_cast<uint32_t>(mTimers.size()));
    for (const TimerRecord& timer : mTimers) {
        out.WriteI32(timer.mId);
        out.WriteF32(timer.mDelay);
        out.WriteF32(timer.mDue);
    }
    out.WriteI32(mNextTimerId);
    out.WriteF32(mScriptTime);
    out.WriteF32(mNextSecondCheck);
    out.WriteU32(static_cast<uint32_t>(mBoolVariables.size()));
    for (const auto& [key, value] : mBoolVariables) {
        out.WriteI32(key);
        out.WriteU8(value ? 1 : 0);
    }
    WriteIntMap(out, mIntVariables);
    WriteIntMap(out, mObjectIds);
    WriteIntMap(out, mUnitAddresses);
    WriteIntMap(out, mLocationAliases);
    for (const uint8_t flag : mActionFlags) {
        out.WriteU8(flag);
    }
    out.WriteU8(mEndCountdownActive);
    out.WriteF32(mEndCountdown);
    out.WriteI32(mResultCode);
    out.WriteI32(mResultDetail);
    WriteKvString(out, mResultText);
    // This order is fixed by Read, which takes the values back as mFlags[0] to mFlags[4].
    for (const uint8_t flag : {mStarted, mFirstUpdateDone, mMissionOver, mAutoLoss, mAutoWin}) {
        out.WriteU8(flag);
    }
}

namespace {

// A save section read whole before any of it is taken.
struct ScrSavedState {
    std::vector<std::pair<int32_t, KvString>> mStrings;
    // Owned here until Read hands them over, so a section that fails halfway frees the blocks
    // already made.
    std::vector<std::unique_ptr<Block>> mBlocks;
    std::vector<int32_t> mActiveIds;
    // Positions in mBlocks, not script ids.
    std::vector<int32_t> mQueued;
    std::vector<TimerRecord> mTimers;
    int32_t mNextTimerId = -1;
    float mScriptTime = 0.0f;
    float mNextSecondCheck = 1.0f;
    std::map<int32_t, bool> mBools;
    std::map<int32_t, int32_t> mInts;
    std::map<int32_t, int32_t> mObjectIds;
    std::map<int32_t, uint32_t> mUnits;
    std::map<int32_t, int32_t> mAliases;
    uint8_t mActionFlags[3] = {};
    uint8_t mEndCountdownActive = 0;
    float mEndCountdown = 0.0f;
    int32_t mResultCode = 0;
    int32_t mResultDetail = -1;
    KvString mResultText{""};
    uint8_t mFlags[5] = {};
};

// Strings take at least their id and length; blocks their id, type, code count and pending runs.
constexpr size_t kMinSavedString = 8;
constexpr size_t kMinSavedBlock = 16;

// Fills s in the order that Write uses. On false s may be partly filled and must be dropped. Each
// count is checked before its loop, and stream errors inside the simpler loops surface at the next
// check of in.Ok.
bool ReadSavedState(KvBinaryReader& in, ScrSavedState& s) {
    uint32_t count = in.ReadU32();
    if (!in.Ok() || !in.CheckCount(count, kMinSavedString, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        const int32_t id = in.ReadI32();
        KvString text;
        ReadKvString(in, text);
        // A text of no bytes at all would write nothing back, and the section would not read again.
        s.mStrings.emplace_back(id, text.IsAllocated() ? text : KvString(""));
    }
    count = in.ReadU32();
    if (!in.Ok() || !in.CheckCount(count, kMinSavedBlock, KvScriptMgr::kMaxBlocks)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto block = std::make_unique<Block>();
        if (!block->Read(in)) {
            return false;
        }
        // The saved count is read to keep the position in the stream and is refused if negative,
        // but it isn't restored. Read queues the block again once for each saved queue entry
        // instead.
        block->mPendingRuns = 0;
        const int32_t pendingRuns = in.ReadI32();
        if (HasTimerWord(block->mEventType)) {
            block->mParams[1] = in.ReadI32();
        }
        if (!in.Ok() || pendingRuns < 0) {
            return false;
        }
        s.mBlocks.push_back(std::move(block));
    }
    count = in.ReadU32();
    if (!in.Ok() || !in.CheckCount(count, 4, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        s.mActiveIds.push_back(in.ReadI32());
    }
    count = in.ReadU32();
    if (!in.Ok() || !in.CheckCount(count, 4, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = in.ReadI32();
        // Read uses this index on its block vector without another check, so it has to be in range
        // here. With five blocks, 0 to 4 pass.
        if (!in.Ok() || index < 0 || static_cast<size_t>(index) >= s.mBlocks.size()) {
            return false;
        }
        s.mQueued.push_back(index);
    }
    count = in.ReadU32();
    // 12 bytes are one timer: a 4-byte id and two 4-byte floats.
    if (!in.Ok() || !in.CheckCount(count, 12, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        TimerRecord timer;
        timer.mId = in.ReadI32();
        timer.mDelay = in.ReadF32();
        timer.mDue = in.ReadF32();
        s.mTimers.push_back(timer);
    }
    s.mNextTimerId = in.ReadI32();
    s.mScriptTime = in.ReadF32();
    s.mNextSecondCheck = in.ReadF32();
    count = in.ReadU32();
    // A bool entry takes 5 bytes, a 4-byte key and one byte for the value.
    if (!in.Ok() || !in.CheckCount(count, 5, kMaxSavedEntries)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = in.ReadI32();
        s.mBools.emplace(key, in.ReadU8() != 0);
    }
    // The four maps look alike in the stream, so only this order tells them apart. The || chain
    // stops at the first one that fails.
    if (!ReadIntMap(in, s.mInts) || !ReadIntMap(in, s.mObjectIds) || !ReadIntMap(in, s.mUnits) ||
        !ReadIntMap(in, s.mAliases)) {
        return false;
    }
    for (uint8_t& flag : s.mActionFlags) {
        flag = in.ReadU8();
    }
    s.mEndCountdownActive = in.ReadU8();
    s.mEndCountdown = in.ReadF32();
    s.mResultCode = in.ReadI32();
    s.mResultDetail = in.ReadI32();
    ReadKvString(in, s.mResultText);
    if (!s.mResultText.IsAllocated()) {
        s.mResultText = KvString("");
    }
    for (uint8_t& flag : s.mFlags) {
        flag = in.ReadU8();
    }
    // The fields since the maps were read without checks of their own; this one covers them all.
    return in.Ok();
}

} // namespace

void OruScriptMgr::Read(KvBinaryReader& in) {
    ScrSavedState saved;
    // Nothing of the manager has been touched yet, so a damaged section leaves its present state
    // as it was.
    if (!ReadSavedState(in, saved)) {
        in.SetFailed();
        in.ReportDamage("script manager");
        return;
    }
    Reset();
    for (const auto& [id, text] : saved.mStrings) {
        mStrings.Insert(id, text);
    }
    std::vector<Block*> blocks;
    for (std::unique_ptr<Block>& block : saved.mBlocks) {
        // Keeps the saved order in a plain vector so that queue positions can be looked up, while
        // release passes ownership to mBlocks.
        blocks.push_back(block.get());
        mBlocks.PushBack(block.release());
    }
    // Timer blocks keep the timer ids they were saved with; their saved timers follow.
    mStartTimers = false;
    for (const int32_t id : saved.mActiveIds) {
        ActivateBlocks(id);
    }
    // Switched back on before play resumes, since blocks activated from then on need their timers
    // started.
    mStartTimers = true;
    for (const int32_t index : saved.mQueued) {
        QueueBlock(blocks[static_cast<size_t>(index)]);
    }
    // The saved values are assigned after activation and queueing, so they override anything those
    // calls changed in the same fields.
    mTimers = saved.mTimers;
    mNextTimerId = saved.mNextTimerId;
    mScriptTime = saved.mScriptTime;
    mNextSecondCheck = saved.mNextSecondCheck;
    mBoolVariables = saved.mBools;
    mIntVariables = saved.mInts;
    mObjectIds = saved.mObjectIds;
    mUnitAddresses = saved.mUnits;
    mLocationAliases = saved.mAliases;
    std::copy(std::begin(saved.mActionFlags), std::end(saved.mActionFlags), mActionFlags);
    mEndCountdownActive = saved.mEndCountdownActive;
    mEndCountdown = saved.mEndCountdown;
    mResultCode = saved.mResultCode;
    mResultDetail = saved.mResultDetail;
    mResultText = saved.mResultText;
    mStarted = saved.mFlags[0];
    mFirstUpdateDone = saved.mFlags[1];
    mMissionOver = saved.mFlags[2];
    mAutoLoss = saved.mFlags[3];
    mAutoWin = saved.mFlags[4];
    // Resource ids are not in the save section, so they are numbered afresh from the restored
    // strings. This has to follow the inserts above and needs the mission's script record to be
    // current.
    NumberLocalisedStrings();
}
