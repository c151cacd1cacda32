/*
 * Replaces a player's dead soldier by a new one in the same place of the organisation. The handler
 * checks the request, marks the dead soldier, removes his charges, and then posts a chain of
 * messages that create, equip, place and hand over the new soldier, tied together by one id
 * allocated beforehand. The dead soldier's object supplies names, kit and shooting data up to the
 * end, so it must outlive the chain.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

constexpr uint8_t kRespawnGroup = 1;
constexpr uint16_t kRespawnHumanClass = 57;
// How long the dead soldier stays marked as respawned, in seconds of game time.
constexpr float kRespawnMarkTime = 15.0f;

// Uses up the caller's reference: the message is released here even when there is no manager to
// post it, so callers must not touch it afterwards.
void RespawnPost(KvGameMessage* message, uint8_t mode, uint8_t network) {
    message->SetRecipientsForGroup(kRespawnGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kRespawnGroup, message, network);
    }
    message->RemoveRef();
}

OruSimController* RespawnFind(int32_t id) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
}

const char* RespawnText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

} // namespace

void OruSimulationMgr::HandleRespawnHuman(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong}, "OruSimulationMgr::HandleRespawnHuman")) {
        return;
    }
    const int32_t oldId = message->GetParam(0)->GetLong();
    OruSimController* old = RespawnFind(oldId);
    ISimHuman* human = old ? old->GetHuman() : nullptr;
    IOruRulesSoldier* soldier = human ? human->GetRulesSoldier() : nullptr;
    if (!soldier) {
        return;
    }
    // A player asks only for his own soldier, and only once that soldier is dead.
    const int8_t owner = old->GetOwner();
    if (message->GetSender() != owner || !human->IsDead()) {
        KvLog("OruSimulationMgr::HandleRespawnHuman: System ID ", static_cast<int32_t>(message->GetSender()),
              " asked to respawn human ", oldId, ", which is not its own dead soldier");
        return;
    }
    if (!gOruRulesMgr || !gOruRulesMgr->CanRespawn(soldier)) {
        return;
    }
    const uint32_t company = static_cast<uint32_t>(soldier->GetCompanyIndex());
    const uint32_t platoon = static_cast<uint32_t>(soldier->GetPlatoonIndex());
    const uint32_t team = static_cast<uint32_t>(soldier->GetFireTeamIndex());
    const uint32_t member = static_cast<uint32_t>(soldier->GetMemberIndex());
    // From here the request is granted; refused ones returned above without changing the soldier.
    // At game time 100 the mark runs to 115.
    human->MarkRespawned((gKvClock ? gKvClock->GetGameTime() : 0.0f) + kRespawnMarkTime);

    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        // Only charges of this item type that the dead soldier placed are removed; his other
        // explosives and those of others stay.
        if (c->IsExplosive() && c->IsItemType1() && c->GetPlacerId() == oldId) {
            KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObject);
            remove->AddLong(c->GetId());
            RespawnPost(remove, 1, 1);
        }
    }

    const MPPlatoonRecord* record =
        gOruRulesMgr->GetPlatoon(static_cast<int32_t>(company), static_cast<int32_t>(platoon));
    const bool leader = record && record->mLeader == owner;
    // The body's position and a facing of 0 are the starting values for the placement, and the
    // creation message sends what it leaves in them.
    KvVector3 position = human->GetStatePosition();
    float facing = 0.0f;
    PlaceInRespawnZone(position, facing, company, static_cast<int32_t>(owner));

    const int32_t newId = gKvGameObjectMgr ? gKvGameObjectMgr->AllocateObjectId() : -1;
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitHuman);
    init->AddStr(RespawnText(human->GetHumanName()));
    init->AddStr(RespawnText(human->GetActorFileName()));
    init->AddFloat3(position.x, position.y, position.z);
    // The count goes out as it stands before AdvanceControllerNumber below; advancing first would
    // send a different value.
    init->AddUShort(mControllerCount);
    init->AddULong(company);
    init->AddULong(platoon);
    init->AddULong(team);
    init->AddULong(member);
    init->AddBool(true);
    init->AddBool(false);
    init->AddFloat(facing);
    init->AddInt(0);
    init->AddULong(human->GetIdleValue());
    init->AddInt(human->GetSpawnValue());
    init->AddBool(true);
    // The count carries on in the new soldier, so 4 respawns become 5 instead of starting over.
    init->AddInt(soldier->GetRespawnCount() + 1);
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kRespawnHumanClass);
    create->AddLong(newId);
    create->AddChar(owner);
    create->AddParam(init);
    RespawnPost(create, 1, 1);

    KvGameMessage* count = KvGameMessage::Create(kMsgID_IncCompanyRespawns);
    count->AddULong(company);
    RespawnPost(count, 1, 1);
    AdvanceControllerNumber();

    // The new soldier gets the kit the dead one had. This follows the creation message, because
    // both steps refer to newId.
    const KvString kit = human->GetKitName();
    KvGameMessage* kitName = KvGameMessage::Create(kMsgID_SetKitName);
    kitName->AddLong(newId);
    kitName->AddStr(RespawnText(kit));
    RespawnPost(kitName, 0, 0);
    EquipFromKitFile(newId, KvFileName(RespawnText(kit)));

    KvGameMessage* announce = KvGameMessage::Create(kMsgID_PlaceSoldier);
    announce->AddLong(newId);
    announce->AddULong(company);
    announce->AddULong(platoon);
    announce->AddULong(team);
    announce->AddULong(member);
    announce->AddBool(true);
    announce->AddChar(owner);
    announce->AddBool(true);
    announce->AddBool(leader);
    RespawnPost(announce, 1, 1);

    // The result decides at the end whether HumanReplaced is posted; control passes to the player
    // either way.
    const bool handedOver = gIOruAIMgr->HandOverSoldierAI(oldId, newId);
    // Creation went through a message, so the new object is looked up by its id; when it is not
    // found, the shooting data is not copied.
    if (OruSimController* fresh = RespawnFind(newId)) {
        if (ISimHuman* freshHuman = fresh->GetHuman()) {
            freshHuman->CopyShooterData(*human);
        }
    }

    KvGameMessage* control = KvGameMessage::Create(kMsgID_PlayerTookSoldier);
    control->AddChar(owner);
    control->AddLong(newId);
    control->AddLong(oldId);
    // The flag tells a reader how many parameters there are: 4, or 6 in multiplayer, where the
    // roster name and the user name follow.
    const bool names = gIOruStateMgr->IsMultiplayer();
    control->AddBool(names);
    if (names) {
        KvString user("");
        gIOruNetworkMgr->GetSlotUserName(owner, user);
        control->AddParam(KvUIStr::CreateWith(human->GetRosterName()));
        control->AddParam(KvUIStr::CreateWith(KvWString(user)));
    }
    RespawnPost(control, 1, 0);

    if (handedOver) {
        KvGameMessage* replaced = KvGameMessage::Create(kMsgID_HumanReplaced);
        replaced->AddLong(oldId);
        replaced->AddLong(newId);
        RespawnPost(replaced, 1, 0);
    }
}
