/*
 * Decides who may observe freely, and hands soldiers to player slots that are in a company mask
 * but not yet in group 1's mode-3 mask. SelectObserveesForAll finds such slots and SelectObservee
 * handles one: it finds the slot's platoon and soldier, posts the take-over, drops the slot from
 * the masks and, if the whole platoon is active here, posts a deadly wound for its human members.
 * Posts are held back meanwhile by ObserveDeferral. Without a rules manager nothing is selected.
 */
#include "data/files/actor_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

constexpr uint8_t kObserveGroup = 1;
constexpr int32_t kObserveMaskKind = 1;
constexpr int32_t kLobbyTeam = 4;
constexpr int8_t kFirstObserveSlot = 1;
constexpr int8_t kLastObserveSlot = 35;
constexpr uint8_t kHeadBone = 7;
// Killed and silent: the platoon leaves play without a cry.
constexpr uint8_t kQuietDeathFlags = 0x05;

// Uses up the reference the caller got from Create, so the message must not be touched afterwards.
// It is released even when there is no message manager to post it.
void ObservePost(KvGameMessage* message) {
    message->SetRecipientsForGroup(kObserveGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kObserveGroup, message, 0);
    }
    message->RemoveRef();
}

// Holds back every post while it lives: the take-over must not reach its handler before the
// platoon has been looked at, and must still come before the wounds.
class ObserveDeferral {
public:
    ObserveDeferral() { Switch(true); }
    ~ObserveDeferral() { Switch(false); }
    ObserveDeferral(const ObserveDeferral&) = delete;
    ObserveDeferral& operator=(const ObserveDeferral&) = delete;

private:
    static void Switch(bool defer) {
        if (!gKvGameMessageMgr) {
            return;
        }
        KvGameMessage* message = KvGameMessage::Create(kMsgID_DeferDispatch);
        message->AddBool(defer);
        gKvGameMessageMgr->OnDeferDispatch(message);
        message->RemoveRef();
    }
};

KvGameObject* ObserveObject(const MPTeamSlot& slot) {
    return slot.mObjectId == -1 || !gKvGameObjectMgr ? nullptr : gKvGameObjectMgr->GetObject(slot.mObjectId);
}

// Goes team by team and slot by slot, passing over missing teams, empty slots (-1) and ids without
// an object. This order is also the order of the wounds.
template <typename Visit> void ForEachMember(const MPPlatoonRecord& platoon, Visit visit) {
    for (int32_t t = 0; t < platoon.GetTeamCount(); ++t) {
        const MPTeamRecord* team = platoon.GetTeam(t);
        for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
            if (KvGameObject* object = ObserveObject(team->mSlots[m])) {
                visit(*object);
            }
        }
    }
}

ISimHuman* ObserveHuman(KvGameObject& object) {
    auto* controller = dynamic_cast<OruSimController*>(&object);
    return controller ? controller->GetHuman() : nullptr;
}

} // namespace

bool OruSimulationMgr::CanObserveAnyone(int8_t systemId) const {
    const OruPlayerInfo* player = gIOruNetworkMgr->GetPlayerBySlot(systemId);
    if (!player) {
        KvLog("OruSimulationMgr::CanObserveAnyone: System ID ", static_cast<int32_t>(systemId),
              " is not in my list of players.");
        return false;
    }
    // The observer flag outweighs the lobby: with lobby 4 an observer may, a plain player may not.
    // Missing game info counts as permission.
    if (player->mObserver) {
        return true;
    }
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    return !info || info->mLobbyConfig != kLobbyTeam;
}

void OruSimulationMgr::SelectObserveesForAll() {
    if (!gOruRulesMgr) {
        return;
    }
    const uint64_t joined = KvGroupMask(kObserveGroup, 3);
    uint64_t assigned = 0;
    for (int32_t c = 0; c < gOruRulesMgr->GetCompanyCount(); ++c) {
        assigned |= gOruRulesMgr->GetCompanyMask(c, kObserveMaskKind);
    }
    // Both masks were read before the loop, so bits that SelectObservee removes on the way don't
    // change which slots are tried.
    for (int8_t slot = kFirstObserveSlot; slot <= kLastObserveSlot; ++slot) {
        const uint64_t bit = KvSlotBit(slot);
        if ((assigned & bit) != 0 && (joined & bit) == 0) {
            SelectObservee(slot);
        }
    }
}

void OruSimulationMgr::SelectObservee(int8_t slot) {
    // The masks have 64 bits, so a slot outside 0 to 63 has no bit to look for.
    if (!gOruRulesMgr || slot < 0 || slot > 63) {
        return;
    }
    const uint64_t bit = KvSlotBit(slot);
    int32_t side = -1;
    // The first company with the slot's bit wins, and the platoon search below works the same way
    // within it.
    for (int32_t c = 0; c < gOruRulesMgr->GetCompanyCount() && side == -1; ++c) {
        if ((gOruRulesMgr->GetCompanyMask(c, kObserveMaskKind) & bit) != 0) {
            side = c;
        }
    }
    const int32_t platoons = side == -1 ? 0 : gOruRulesMgr->GetPlatoonCount(side);
    const MPCompanyRecord* company = side == -1 ? nullptr : gOruRulesMgr->GetCompany(side);
    const MPPlatoonRecord* platoon = nullptr;
    for (int32_t p = 0; company && p < platoons && !platoon; ++p) {
        if ((gOruRulesMgr->GetPlatoonMask(side, p, kObserveMaskKind) & bit) != 0) {
            platoon = company->GetPlatoon(p);
        }
    }
    if (!platoon) {
        return;
    }
    KvGameObject* soldier = nullptr;
    // The walk doesn't stop at a match, so the last owned member is taken: with 71 and 72 both
    // owned by the slot, 72.
    ForEachMember(*platoon, [&](KvGameObject& object) {
        if (object.GetOwner() == slot) {
            soldier = &object;
        }
    });
    // Leaving here keeps the slot's mask bits, so a later call can try again once it owns a
    // soldier.
    if (!soldier) {
        return;
    }

    // Held until the function returns, by the early return below as well, so the switch back can't
    // be missed.
    ObserveDeferral deferral;
    const ISimHuman* human = ObserveHuman(*soldier);
    const ActorFile* actor = human ? human->GetActorData() : nullptr;
    KvGameMessage* take = KvGameMessage::Create(kMsgID_PlayerTookSoldier);
    take->AddChar(slot);
    take->AddLong(-1);
    take->AddLong(soldier->GetId());
    take->AddBool(true);
    // An object that is no human, or has no actor data, is taken over under an empty name.
    take->AddParam(KvUIStr::CreateWith(KvWString(actor ? actor->mActorName : KvString(""))));
    take->AddParam(KvUIStr::CreateWith(KvWString("Noone special")));
    ObservePost(take);

    bool drivenElsewhere = false;
    ForEachMember(*platoon, [&](KvGameObject& object) {
        if (!object.IsActive()) {
            drivenElsewhere = true;
        }
    });
    // Done before the early return, so the slot leaves the masks whether or not the platoon does,
    // and isn't selected a second time.
    gOruRulesMgr->RemoveFromAllCompanies(slot, kObserveMaskKind);
    // One inactive member is enough to spare the whole platoon.
    if (drivenElsewhere) {
        return;
    }
    ForEachMember(*platoon, [&](KvGameObject& object) {
        ISimHuman* member = ObserveHuman(object);
        if (!member) {
            return;
        }
        // The soldier just taken over is among the members and gets the same request and wound as
        // the rest.
        member->SetRemovalRequested(1);
        KvGameMessage* wound = KvGameMessage::Create(kMsgID_SoldierCasualty);
        wound->AddLong(object.GetId());
        wound->AddUChar(kHeadBone);
        wound->AddUChar(kQuietDeathFlags);
        wound->AddFloat3(0.0f, 0.0f, 0.0f);
        wound->AddFloat3(1.0f, 0.0f, 0.0f);
        wound->AddInt(member->RandomHeadDeathMotion());
        ObservePost(wound);
    });
}
