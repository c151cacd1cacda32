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
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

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
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_OperateDoor,
            new KvGameMessageHandler<AwarenessMgr>(this, &AwarenessMgr::HandleOperateDoor), 0, 1);
    }
}

AwarenessMgr::~AwarenessMgr() {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
    }
}

void AwarenessMgr::Reset() {
    ++mResetCount;
    mStimuli.clear();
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
    out.WriteU8(0);
}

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
    if (OruSimController* door = AwarenessFindDoor(message->GetParam(0)->GetLong())) {
        mRoomGraph.ScheduleDoorChange(door, message->GetParam(2)->GetBool());
    }
}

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
    return object && object->IsDoor() && !object->IsDoorClosed();
}

bool OruSimPortalControllerInfo::IsGlass(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsGlass();
}

bool OruSimPortalControllerInfo::IsGlassBroken(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsGlass() && object->IsDead();
}
