// The game's occurrences as script events: casualties, surrenders, shots, orders and the won
// mission.
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

// The cast also gives null for an object that exists but is no OruSimController, so callers need
// just one test.
OruSimController* ControllerOfId(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

// Where the soldier stands in the organisation; false when he is no soldier or his records are
// missing.
struct SoldierUnits {
    // Indices of -1 mean not found. The record pointers also serve as identities, which
    // QueueUnitBlocks compares with the units that blocks are bound to.
    int32_t mCompany = -1;
    int32_t mPlatoon = -1;
    int32_t mTeam = -1;
    MPCompanyRecord* mCompanyRecord = nullptr;
    MPPlatoonRecord* mPlatoonRecord = nullptr;
    MPTeamRecord* mTeamRecord = nullptr;
};

// The fields are filled before the records are checked, so `out` may be partly set when the result
// is false and must not be used then.
bool FindSoldierUnits(int32_t objectId, SoldierUnits& out) {
    OruSimController* controller = ControllerOfId(objectId);
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    if (!human || human->GetCompanyIndex() < 0 || human->GetPlatoonIndex() < 0 || human->GetTeamIndex() < 0) {
        return false;
    }
    out.mCompany = human->GetCompanyIndex();
    out.mPlatoon = human->GetPlatoonIndex();
    out.mTeam = human->GetTeamIndex();
    // Packs the indices as the script's unit addresses do, leaving the lowest byte zero: company
    // 1, platoon 2, team 3 gives 0x01020300.
    const uint32_t address = static_cast<uint32_t>(out.mCompany) << 24 |
                             static_cast<uint32_t>(out.mPlatoon) << 16 |
                             static_cast<uint32_t>(out.mTeam) << 8;
    out.mCompanyRecord = OruScriptMgr::CompanyOf(address);
    out.mPlatoonRecord = OruScriptMgr::PlatoonOf(address);
    out.mTeamRecord = OruScriptMgr::TeamOf(address);
    return out.mCompanyRecord && out.mPlatoonRecord && out.mTeamRecord;
}

// A member is down when he is dead for good; out when down or surrendered.
bool IsMemberDown(int32_t c, int32_t p, int32_t t, int32_t m) {
    // With no rules manager nobody counts as down.
    return gOruRulesMgr && !gOruRulesMgr->IsMemberInPlay(c, p, t, m);
}

// True when no member but `excluded` is left. A team with no record or no slots also counts as
// gone, since nobody in it is found standing.
bool IsTeamGone(int32_t c, int32_t p, int32_t t, int32_t excluded, bool countSurrender) {
    const MPTeamRecord* team = gOruRulesMgr ? gOruRulesMgr->GetFireTeam(c, p, t) : nullptr;
    for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
        const MPTeamSlot& slot = team->mSlots[m];
        // The soldier the event is about counts as lost whatever his record says, so the answer
        // does not depend on whether the rules have taken note of him yet.
        if (slot.mObjectId == excluded) {
            continue;
        }
        // With countSurrender set, a marked slot is as good as a dead one, so a mixed team of dead
        // and surrendered counts as gone.
        const bool gone = (countSurrender && slot.mMarked) || IsMemberDown(c, p, t, m);
        if (!gone) {
            return false;
        }
    }
    return true;
}

// Stops at the first team with somebody left. The excluded soldier is passed down and skipped in
// whichever team holds him.
bool IsPlatoonGone(int32_t c, int32_t p, int32_t excluded, bool countSurrender) {
    const MPPlatoonRecord* platoon = gOruRulesMgr ? gOruRulesMgr->GetPlatoon(c, p) : nullptr;
    for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
        if (!IsTeamGone(c, p, t, excluded, countSurrender)) {
            return false;
        }
    }
    return true;
}

bool IsCompanyGone(int32_t c, int32_t excluded, bool countSurrender) {
    const MPCompanyRecord* company = gOruRulesMgr ? gOruRulesMgr->GetCompany(c) : nullptr;
    for (int32_t p = 0; company && p < company->GetPlatoonCount(); ++p) {
        if (!IsPlatoonGone(c, p, excluded, countSurrender)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Depth 2 compares teams, 1 platoons and anything else companies. Records are compared instead of
// addresses, because a platoon's binding may carry 0xFF in the team byte while the soldier's
// address carries his team.
void OruScriptMgr::QueueUnitBlocks(int32_t eventType, int32_t depth, const void* record) {
    std::vector<Block*> due;
    for (Block* block : mEventLists[eventType]) {
        uint32_t address = 0;
        if (!BoundUnit(block->mParams[0], address)) {
            continue;
        }
        const void* bound = depth == 2   ? static_cast<const void*>(TeamOf(address))
                            : depth == 1 ? static_cast<const void*>(PlatoonOf(address))
                                         : static_cast<const void*>(CompanyOf(address));
        // The test for null keeps a binding to a missing unit from matching a null record.
        if (bound && bound == record) {
            due.push_back(block);
        }
    }
    QueueAll(due);
}

// Goes from the soldier up to his company and queues the blocks of each unit that has just lost
// its last member. The message counts only when bit 0 of its third parameter is set.
void OruScriptMgr::HandleCasualty(KvGameMessage* message) {
    if (!message || !message->GetParam(2) || (message->GetParam(2)->GetUChar() & 1u) == 0) {
        return;
    }
    const int32_t casualty = message->GetParamLong(0);
    // Each block gets the casualty's id in its second parameter before it is queued, so its code
    // can tell who was hit. The walk is over a copy of the list.
    for (Block* block : std::vector<Block*>(mEventLists[kScriptEvent_Casualty])) {
        block->mParams[1] = casualty;
        QueueBlock(block);
    }
    QueueIfBoundTo(kScriptEvent_ObjectKilled, casualty);
    SoldierUnits units;
    if (FindSoldierUnits(casualty, units)) {
        QueueUnitBlocks(kScriptEvent_TeamMemberKilled, 2, units.mTeamRecord);
        // Each level is asked only when the one below is gone, since a platoon with a team
        // standing cannot be lost.
        if (IsTeamGone(units.mCompany, units.mPlatoon, units.mTeam, casualty, false)) {
            QueueUnitBlocks(kScriptEvent_TeamKilled, 2, units.mTeamRecord);
            if (IsPlatoonGone(units.mCompany, units.mPlatoon, casualty, false)) {
                QueueUnitBlocks(kScriptEvent_PlatoonKilled, 1, units.mPlatoonRecord);
                // The empty test comes first because it is cheap, while the check of a company may
                // visit each of its members.
                if (!mEventLists[kScriptEvent_CompanyKilled].empty() &&
                    IsCompanyGone(units.mCompany, casualty, false)) {
                    QueueUnitBlocks(kScriptEvent_CompanyKilled, 0, units.mCompanyRecord);
                }
            }
        }
    }
    // Whoever is killed is also neutralized, so the same message goes on, and the neutralized
    // blocks are queued after the killed ones. This happens for objects that are no soldiers too.
    HandleSurrender(message);
}

// Reached both directly and from HandleCasualty, and reads just the object id. Unit checks count
// the dead and the surrendered together: in a team of four with two dead and one marked, the
// fourth one's surrender neutralizes the team.
void OruScriptMgr::HandleSurrender(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const int32_t soldier = message->GetParamLong(0);
    QueueIfBoundTo(kScriptEvent_ObjectNeutralized, soldier);
    SoldierUnits units;
    if (!FindSoldierUnits(soldier, units) ||
        !IsTeamGone(units.mCompany, units.mPlatoon, units.mTeam, soldier, true)) {
        return;
    }
    QueueUnitBlocks(kScriptEvent_TeamNeutralized, 2, units.mTeamRecord);
    if (!IsPlatoonGone(units.mCompany, units.mPlatoon, soldier, true)) {
        return;
    }
    QueueUnitBlocks(kScriptEvent_PlatoonNeutralized, 1, units.mPlatoonRecord);
    if (!mEventLists[kScriptEvent_CompanyNeutralized].empty() &&
        IsCompanyGone(units.mCompany, soldier, true)) {
        QueueUnitBlocks(kScriptEvent_CompanyNeutralized, 0, units.mCompanyRecord);
    }
}

void OruScriptMgr::HandleVehicleDamage(KvGameMessage* message) {
    // Bit 0 of the third parameter is required as for a casualty, but here the parameter is an
    // unsigned short.
    if (!message || !message->GetParam(2) || (message->GetParam(2)->GetUShort() & 1u) == 0) {
        return;
    }
    const int32_t vehicle = message->GetParamLong(0);
    const OruSimController* controller = ControllerOfId(vehicle);
    // The id may belong to something else or to an object already gone; neither queues a block.
    if (controller && controller->IsVehicle()) {
        QueueIfBoundTo(kScriptEvent_VehicleDestroyed, vehicle);
    }
}

void OruScriptMgr::HandleShotFired(KvGameMessage* message) {
    if (message) {
        QueueIfBoundTo(kScriptEvent_ObjectFired, message->GetParamLong(0));
    }
}

void OruScriptMgr::HandleMessage419(KvGameMessage*) {
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_Message419]));
}

void OruScriptMgr::HandleMessage434(KvGameMessage*) {
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_Message434]));
}

void OruScriptMgr::HandleTeamOrder(KvGameMessage*) {
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_TeamOrderChanged]));
}

// Puts the first-update blocks ahead of whatever already waits: with A and B queued and F to come
// first, the queue ends as F, A, B. The blocks stay filed here and leave mFirstUpdateBlocks
// through UnregisterBlock.
void OruScriptMgr::QueueFirstUpdateBlocks() {
    std::vector<Block*> earlier;
    Block* block = nullptr;
    while (mRunQueue.PopFront(block)) {
        earlier.push_back(block);
    }
    for (Block* first : mFirstUpdateBlocks) {
        // The count rises only when the push succeeded, so it matches the runs that are really in
        // the queue.
        if (!mRunQueue.PushBack(first).IsEnd()) {
            ++first->mPendingRuns;
        }
    }
    // Their pending counts already hold these runs.
    for (Block* later : earlier) {
        mRunQueue.PushBack(later);
    }
}

void OruScriptMgr::PostToGroupOne(KvGameMessage* message) {
    PostToRecipients(message, EveryoneMask());
}

// Takes over the caller's reference and releases it even when there is no message manager, so the
// message must not be touched after this call.
void OruScriptMgr::PostToRecipients(KvGameMessage* message, uint64_t recipients) {
    message->SetRecipients(recipients);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    }
    message->RemoveRef();
}

uint64_t OruScriptMgr::EveryoneMask() {
    return KvGroupMask(1, 1);
}

uint64_t OruScriptMgr::CompanyMask(uint32_t company) {
    // Without a rules manager the mask is zero and holds no recipient.
    return gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(static_cast<int32_t>(company), 1) : 0;
}

void OruScriptMgr::PostSignal(uint64_t recipients) {
    KvGameMessage* sound = KvGameMessage::Create(kMsgID_PlaySound);
    // Parameters are read by position, so the order and types of these calls are the message's
    // format and must not be changed on one side alone.
    sound->AddFloat3(0.0f, 0.0f, 0.0f);
    sound->AddBool(false);
    sound->AddBool(false);
    sound->AddFloat(0.0f);
    sound->AddStr("i_ui6.wav");
    sound->AddFloat(1.0f);
    sound->AddBool(false);
    PostToRecipients(sound, recipients);
}

// Sends three separate messages: the text, the sound and the invulnerability. Each needs a new
// message, since posting gives up the reference to the last one.
void OruScriptMgr::Announce(uint32_t textId) {
    KvGameMessage* text = KvGameMessage::Create(kMsgID_StatusLine);
    text->AddUInt(textId);
    text->AddStr("");
    text->AddFloat(3.0f);
    text->AddBool(false);
    text->AddBool(false);
    PostToGroupOne(text);
    PostSignal(EveryoneMask());
    KvGameMessage* invulnerable = KvGameMessage::Create(kMsgID_SetInvulnerable);
    invulnerable->AddBool(true);
    PostToGroupOne(invulnerable);
}

void OruScriptMgr::MissionAccomplished() {
    // A call during the countdown neither repeats the announcement nor sets the three seconds
    // anew. Without mAutoWin, ending the mission is left to the script's own blocks.
    if (!mEndCountdownActive && mAutoWin) {
        // The text id has 38 above its low 20 bits and 389 within them, 39846277 in all.
        Announce((38u << 20) + 389u);
        mEndCountdownActive = 1;
        mEndCountdown = 3.0f;
        mResultCode = 0;
    }
    // Queued at every call, whether or not the countdown was started.
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_MissionAccomplished]));
}
