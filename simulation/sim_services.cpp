// The simulation manager's smaller services: what a side knows of an object, who an object
// belongs to, what a soldier would use, and the handlers of the environment and soldier messages.
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/ray.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness_list.h"
#include "simulation/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

constexpr uint8_t kServicesServerGroup = 1;
constexpr uint32_t kUseRayMode = 0x20;
constexpr int32_t kClassifyAI = 1;
constexpr int32_t kClassifyLocalPlayer = 0;
constexpr int32_t kClassifyRemote = 2;

OruSimController* ServicesFind(int32_t id) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
}

} // namespace

bool OruSimulationMgr::IsFromOwnerOrServer(const KvGameMessage* message, const OruSimController* object,
                                           const char* handler) {
    if (!message->IsFromNetwork() || gIOruNetworkMgr->IsLocalGame() ||
        message->GetSender() == KvGroupOwner(kServicesServerGroup) ||
        (object && message->GetSender() == object->GetOwner())) {
        return true;
    }
    KvLog("OruSimulationMgr::", handler, ": message ", static_cast<int32_t>(message->GetId()),
          " from system ID ", static_cast<int32_t>(message->GetSender()),
          " refused, it neither owns the object nor serves");
    return false;
}

void OruSimulationMgr::HandleMotionStyle(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvInt}, "OruSimulationMgr::HandleMotionStyle")) {
        return;
    }
    OruSimController* object = ServicesFind(message->GetParam(0)->GetLong());
    ISimHuman* human = object ? object->GetHuman() : nullptr;
    if (human && IsFromOwnerOrServer(message, object, "HandleMotionStyle")) {
        human->SetMotionStyle(static_cast<uint32_t>(message->GetParam(1)->GetInt()));
    }
}

void OruSimulationMgr::HandleAttachedLight(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvBool}, "OruSimulationMgr::HandleAttachedLight")) {
        return;
    }
    OruSimController* object = ServicesFind(message->GetParam(0)->GetLong());
    ISimHuman* human = object ? object->GetHuman() : nullptr;
    if (human && IsFromOwnerOrServer(message, object, "HandleAttachedLight")) {
        human->SetAttachedLight(message->GetParam(1)->GetBool());
    }
}

void OruSimulationMgr::HandleSimFlag(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruSimulationMgr::HandleSimFlag") ||
        !IsFromServer(message, "HandleSimFlag")) {
        return;
    }
    mEnvironmentFlag = message->GetParam(0)->GetBool() ? 1 : 0;
}

bool OruSimulationMgr::CheckMissionEnd(uint32_t& result) {
    result = 2;
    return true;
}

int32_t OruSimulationMgr::ClassifyObject(int32_t id) const {
    const OruSimController* object = ServicesFind(id);
    if (!object || object->GetActivationState() == 1) {
        return kClassifyAI;
    }
    if (object->GetActivationState() == 0) {
        return kClassifyLocalPlayer;
    }
    if (object->GetOwner() != KvGroupOwner(kServicesServerGroup) || id == mLocalTakeoverId) {
        return kClassifyRemote;
    }
    return kClassifyAI;
}

int32_t OruSimulationMgr::FindSideKnowledgeOf(OruSimController* object, int32_t side, KvVector3& outPoint,
                                              float* outTime) {
    if (!object || !mAwarenessMgr) {
        return 0;
    }
    int32_t result = 0;
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (c->GetCompanyIndex() != side) {
            continue;
        }
        const bool device = c->IsExplosive() && c->IsItemType1();
        ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
        if (!device && !(human && !c->mRemoved && !human->QueryStateFlag() && !c->IsDead())) {
            continue;
        }
        const AwarenessRecord* record = mAwarenessMgr->FindRecord(c, object->GetId());
        if (!record) {
            continue;
        }
        const uint32_t kind = record->GetKind();
        if (kind == AwarenessRecord::kSeen || kind == AwarenessRecord::kSensed) {
            outPoint = object->GetPosition();
            if (outTime) {
                *outTime = record->time;
            }
            return 1;
        }
        if (kind == AwarenessRecord::kLost) {
            // A later member may still see it.
            outPoint = record->position;
            if (outTime) {
                *outTime = record->time;
            }
            result = 2;
        }
    }
    return result;
}

IOruSimController* OruSimulationMgr::FindUseTarget(IOruSimController* soldier, float distance) {
    OruSimController* h = soldier ? soldier->GetOruSimController() : nullptr;
    ISimHuman* human = h ? h->GetHuman() : nullptr;
    if (!human || !h->mEyeRoom || !(distance > 0.0f)) {
        return nullptr;
    }
    const KvVector3 eye = human->GetEyePoint();
    KvVector3 aim = h->GetAimDirection();
    const float length = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    if (length > 0.0f) {
        aim = aim * (1.0f / length);
        KvRayHitInfo hit;
        if (h->mEyeRoom->CastRay(KvRay(eye, aim), hit, distance, h, kUseRayMode, 0, 0)) {
            auto* c = dynamic_cast<OruSimController*>(hit.mController);
            // A door in view comes before any gun; the soldier himself tells a locked one.
            if (c && (c->IsDoor() || c->IsManipulatable())) {
                return c;
            }
        }
    }
    KvSimRoom* room = h->mRoom;
    if (!room || !room->mPartition || !room->mPartition->IsBuilt()) {
        return nullptr;
    }
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    h->mQueryStamp = stamp;
    for (KvVoxelIterator it = room->mPartition->IterateSphere(h->GetPosition(), distance); it.Current();
         it.Advance()) {
        for (KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
             link = link->mNextOfVoxel) {
            KvVoxelOccupant* occupant = link->mController;
            if (!occupant || occupant->mQueryStamp == stamp) {
                continue;
            }
            occupant->mQueryStamp = stamp;
            auto* c = dynamic_cast<OruSimController*>(occupant);
            if (c && c->IsGun() && !c->mRemoved && c->CanBeMannedBy(h)) {
                return c;
            }
        }
    }
    return nullptr;
}
