/*
 * Keeps lists of what humans, vehicles and item-type-1 explosives are aware of, and passes door
 * movements to the room graph. EnsureIndexed numbers the controllers and makes their lists; until
 * it has run, and again after ClearLists, GetList finds nothing and the sighting methods do
 * nothing. A record is keyed by the target's id and is reused as the target is sensed, seen and
 * lost, so an observer has one per target. Records come from the shared mPool, which is passed
 * along when lists are cleared.
 */
#include "simulation/awareness_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

// Gives null for an unknown id, an object of another type and a controller that is no door, so
// callers have one case to check.
OruSimController* AwarenessFindDoor(int32_t objectId) {
    OruSimController* object =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    return object && object->IsDoor() ? object : nullptr;
}

const OruSimController* AwarenessAsSimController(const KvSimController* controller) {
    return dynamic_cast<const OruSimController*>(controller);
}

} // namespace

AwarenessMgr::AwarenessMgr() {
    // The message manager has to exist before this object, or door messages never reach
    // HandleOperateDoor by way of this registration.
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_OperateDoor,
            new KvGameMessageHandler<AwarenessMgr>(this, &AwarenessMgr::HandleOperateDoor), 0, 1);
    }
}

AwarenessMgr::~AwarenessMgr() {
    ClearLists();
    if (gKvGameMessageMgr) {
        // The handler holds a pointer to this object, so it must be gone before the object is.
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
    }
}

void AwarenessMgr::Reset() {
    ++mResetCount;
    mStimuli.clear();
    ClearLists();
    // A graph that was never built stays unbuilt here, whereas OnSavedGameLoaded builds it in
    // either case.
    if (mRoomGraph.IsBuilt() && gKvSimScene) {
        mRoomGraph.Build(*gKvSimScene);
    }
}

void AwarenessMgr::OnSavedGameLoaded() {
    if (gKvSimScene) {
        mRoomGraph.Build(*gKvSimScene);
    }
}

void AwarenessMgr::Write(KvBinaryWriter& out) const {
    // The zero tells Read that no lists follow. Awareness itself isn't saved.
    out.WriteU8(0);
}

// A non-zero first byte means lists follow: a 32-bit value, the list count, then per list a record
// count and that many records of kRecordSize bytes. They are stepped over and not kept, so that
// whatever is stored behind them is read from the right place. A list of 3 records skips 3 *
// kRecordSize bytes.
void AwarenessMgr::Read(KvBinaryReader& in) {
    if (in.ReadU8() == 0) {
        return;
    }
    in.ReadI32();
    const uint32_t lists = in.ReadU32();
    if (!in.CheckCount(lists, sizeof(uint32_t), UINT16_MAX)) {
        return;
    }
    for (uint32_t i = 0; i < lists && in.Ok(); ++i) {
        const uint32_t records = in.ReadU32();
        if (in.CheckCount(records, kRecordSize, UINT16_MAX)) {
            in.Skip(records * kRecordSize);
        }
    }
}

void AwarenessMgr::HandleOperateDoor(KvGameMessage* message) {
    static const char* const kOrigin = "AwarenessMgr::HandleOperateDoor";
    // Only the server says a door moved.
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvBool}, kOrigin) ||
        !OruSimulationMgr::IsFromServer(message, "HandleOperateDoor")) {
        return;
    }
    // Parameter 0 is the door's id and 2 tells whether it opens; parameter 1 must be present but
    // isn't used here.
    if (OruSimController* door = AwarenessFindDoor(message->GetParam(0)->GetLong())) {
        mRoomGraph.ScheduleDoorChange(door, message->GetParam(2)->GetBool());
    }
}

// For callers that already hold the door: no message and no check of a sender, and the change is
// always an opening.
void AwarenessMgr::ScheduleDoorOpening(OruSimController* door) {
    if (door) {
        mRoomGraph.ScheduleDoorChange(door, true);
    }
}

OruSimPortalControllerInfo& OruSimPortalControllerInfo::Instance() {
    static OruSimPortalControllerInfo instance;
    return instance;
}

bool OruSimPortalControllerInfo::IsDoor(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsDoor();
}

bool OruSimPortalControllerInfo::IsDoorOpen(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    // False means either a closed door or no door, so a caller who must tell them apart asks
    // IsDoor too.
    return object && object->IsDoor() && !object->IsDoorClosed();
}

bool OruSimPortalControllerInfo::IsGlass(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsGlass();
}

bool OruSimPortalControllerInfo::IsGlassBroken(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    // Glass counts as broken when its controller is dead.
    return object && object->IsGlass() && object->IsDead();
}

namespace {

float AwarenessNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Decides who gets a list as an observer. Controllers without one can still be the target of
// another's record.
bool AwarenessKeepsList(const OruSimController* controller) {
    return controller->IsHuman() || controller->IsVehicle() ||
           (controller->IsExplosive() && controller->IsItemType1());
}

} // namespace

void AwarenessMgr::ClearLists() {
    for (auto& list : mLists) {
        // The records go back to the pool first, since dropping the lists loses the last way to
        // reach them.
        list->Clear(mPool);
    }
    mLists.clear();
    // The controllers may be going too: their stale indices find no list, and the next build
    // numbers them afresh.
    mListsBuilt = 0;
}

// Runs once until ClearLists resets mListsBuilt, so a controller added later gets no number from
// here before the next build. Head and tail are markers and are left out. A human, a door and a
// vehicle in this order get 0, -1 and 1.
void AwarenessMgr::EnsureIndexed() {
    if (mListsBuilt || !gOruSimulationMgr) {
        return;
    }
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        if (AwarenessKeepsList(c)) {
            c->mAwarenessIndex = static_cast<int32_t>(mLists.size());
            mLists.push_back(std::make_unique<AwarenessList>());
        } else {
            c->mAwarenessIndex = -1;
        }
    }
    mListsBuilt = 1;
}

AwarenessList* AwarenessMgr::GetList(const OruSimController* controller) const {
    // The upper bound catches an index left from before ClearLists, when mLists is empty or
    // shorter.
    if (!controller || controller->mAwarenessIndex < 0 ||
        static_cast<size_t>(controller->mAwarenessIndex) >= mLists.size()) {
        return nullptr;
    }
    return mLists[static_cast<size_t>(controller->mAwarenessIndex)].get();
}

AwarenessRecord* AwarenessMgr::FindRecord(const OruSimController* observer, int32_t key) const {
    AwarenessList* list = GetList(observer);
    return list ? list->Find(key) : nullptr;
}

// The first match decides, so the order of the checks matters for a controller that answers yes to
// more than one.
int32_t AwarenessMgr::GetStimulusType(const OruSimController* controller) {
    if (controller->IsHuman()) {
        return 1;
    }
    if (controller->IsVehicle()) {
        return 2;
    }
    if (controller->IsProjectile()) {
        return 4;
    }
    if (!controller->IsExplosive()) {
        return 0;
    }
    return controller->IsItemType1() ? 8 : 9;
}

bool AwarenessMgr::IsShadowed(const OruSimController* target) {
    if (!gOruRulesMgr) {
        return false;
    }
    // Team shadow hides every target; plain shadow hides only inactive ones.
    return gOruRulesMgr->IsTeamShadow() || (gOruRulesMgr->IsShadow() && target->IsInactive());
}

void AwarenessMgr::SenseNearby(OruSimController* observer, OruSimController* target) {
    // An explosive of item type 1 may sense while outside the simulation; other observers must be
    // in it.
    if (!observer->IsInSimulation() && !(observer->IsExplosive() && observer->IsItemType1())) {
        return;
    }
    AwarenessList* list = GetList(observer);
    if (!list || observer->IsDead() || IsShadowed(target)) {
        return;
    }
    const int32_t id = target->GetId();
    AwarenessRecord* record = list->Find(id);
    if (!record) {
        record = list->Add(mPool, id);
        // Set for a new record only. A target sensed at 10 and again at 12 has acquiredTime 10 and
        // time 12.
        record->acquiredTime = AwarenessNow();
        record->status &= ~AwarenessRecord::kHandled;
    }
    record->position = target->GetPosition();
    record->time = AwarenessNow();
    record->SetKind(AwarenessRecord::kSensed);
    record->SetStimulusType(static_cast<uint32_t>(GetStimulusType(target)));
    record->RaiseLevel(1);
    record->key = record->sourceId = id;
    record->value = 0.0f;
    // There is no frame counter on this path, so a fixed visible bit is set.
    record->status |= AwarenessRecord::kUpdated | (1u << AwarenessRecord::kVisibleShift);
    list->PushPerceived(record);
    record->status = (record->status & ~AwarenessRecord::kAiFlag) | AwarenessRecord::kHostile;
}

void AwarenessMgr::LoseSight(OruSimController* observer, OruSimController* target) {
    if (!observer->IsInSimulation()) {
        return;
    }
    AwarenessList* list = GetList(observer);
    AwarenessRecord* record = list ? list->Find(target->GetId()) : nullptr;
    // A record already lost, or of a lower kind, is left alone, so a second call changes nothing.
    if (!record || record->GetKind() <= AwarenessRecord::kLost) {
        return;
    }
    // Position and time aren't touched, so the record still tells where and when the target was
    // last perceived.
    record->SetKind(AwarenessRecord::kLost);
    record->key = record->sourceId = target->GetId();
    record->value = 0.0f;
    record->status = (record->status & ~AwarenessRecord::kVisibleMask) | AwarenessRecord::kUpdated;
    list->UnlinkPerceived(record->key);
}

void AwarenessMgr::ClearVisiblePoint(OruSimController* observer, OruSimController* target,
                                     uint32_t frameCounter) {
    if (!observer->IsInSimulation()) {
        return;
    }
    AwarenessRecord* record = FindRecord(observer, target->GetId());
    if (!record || record->GetKind() <= AwarenessRecord::kLost) {
        return;
    }
    // Takes back the bit of one frame counter. With two bits set, the first call leaves the target
    // in sight, and the second, for the other bit, ends in LoseSight.
    record->status &= ~AwarenessRecord::VisibleBit(frameCounter);
    if (!record->HasVisiblePoint()) {
        LoseSight(observer, target);
    }
}

void AwarenessMgr::RecordSighting(OruSimController* observer, OruSimController* target,
                                  const KvVector3& position, bool identified, bool friendly,
                                  uint32_t frameCounter, uint32_t kind) {
    if (!observer->IsInSimulation() || observer->IsDead() || IsShadowed(target)) {
        return;
    }
    AwarenessList* list = GetList(observer);
    if (!list) {
        return;
    }
    const int32_t id = target->GetId();
    AwarenessRecord* record = list->Find(id);
    bool fresh = false;
    if (!record) {
        record = list->Add(mPool, id);
        fresh = true;
    }
    // Must come before SetKind, which overwrites the old kind. A record below kSeen starts a new
    // acquisition and loses its handled mark, while a target already seen keeps its first time.
    if (fresh || record->GetKind() < AwarenessRecord::kSeen) {
        record->acquiredTime = AwarenessNow();
        record->status &= ~AwarenessRecord::kHandled;
    }
    record->position = position;
    record->time = AwarenessNow();
    record->SetKind(kind);
    record->SetStimulusType(static_cast<uint32_t>(GetStimulusType(target)));
    record->RaiseLevel(identified ? 2u : 1u);
    record->key = record->sourceId = id;
    record->value = 0.0f;
    record->status |= AwarenessRecord::kUpdated | AwarenessRecord::VisibleBit(frameCounter);
    list->PushPerceived(record);
    if (friendly) {
        record->status &= ~(AwarenessRecord::kHostile | AwarenessRecord::kAiFlag);
        // A known friend isn't pushed again, so repeated sightings don't add him to the friendly
        // chain twice.
        if (fresh) {
            list->PushFriendly(record);
        }
    } else {
        record->status = (record->status & ~AwarenessRecord::kAiFlag) | AwarenessRecord::kHostile;
    }
}
