// The simulation manager's smaller services: what a side knows of an object, who an object
// belongs to, what a soldier would use, and the handlers of the environment and soldier messages.
#include <cmath>

#include "data/files/actor_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/ray.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "simulation/world_queries/vask_obstacle_map.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The group whose owner counts as the server in the checks below.
constexpr uint8_t kServicesServerGroup = 1;
constexpr uint32_t kUseRayMode = 0x20;
// ClassifyObject returns these as bare numbers, so a changed value reaches its callers.
constexpr int32_t kClassifyAI = 1;
constexpr int32_t kClassifyLocalPlayer = 0;
constexpr int32_t kClassifyRemote = 2;

// Null without an object manager, for an unknown ID, or for an object that is not an
// OruSimController. dynamic_cast passes a null through, so one test of the result covers all three
// cases.
OruSimController* ServicesFind(int32_t id) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id)) : nullptr;
}

} // namespace

// Lets through messages that did not come over the network, anything in a local game, and senders
// that own the server group or the object; the rest are logged and refused. The object may be
// null, and then only the test of its owner falls away. The handler name serves the log alone.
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

// Parameters are the object's ID and the style, in that order. An ID that leads to no human is
// dropped before the sender is checked, so it is not logged as a refusal.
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

// Works as HandleMotionStyle does, with a bool in second place. The parameter check has to come
// first, because the typed getters below rely on the classes it confirms.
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

// The flag belongs to the simulation and not to one object, so there is no owner to accept: only
// the server may set it. The sender is checked only once the parameters have passed.
void OruSimulationMgr::HandleSimFlag(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruSimulationMgr::HandleSimFlag") ||
        !IsFromServer(message, "HandleSimFlag")) {
        return;
    }
    mEnvironmentFlag = message->GetParam(0)->GetBool() ? 1 : 0;
}

// Answers true with result 2 on every call and reads no state of the manager.
bool OruSimulationMgr::CheckMissionEnd(uint32_t& result) {
    result = 2;
    return true;
}

// A missing object and activation state 1 both count as the AI's; state 0 is the local player's
// whoever owns it. In other states the owner decides: state 2 with a client as owner gives 2,
// while state 2 owned by the server gives 1, unless the ID is mLocalTakeoverId, which gives 2.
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

// Returns 1 when a member of the side perceives the object now, 2 when the side has only lost
// track of it, and 0 when it knows nothing. On 0 neither outPoint nor outTime is written, so the
// caller must look at the result first. outTime may be null.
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
        // Explosives of item type 1 also perceive for their side. They skip the tests for removed,
        // flagged and dead that a human has to pass.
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
            // A member that perceives the object gives its true position, not the recorded one.
            // Nothing later in the list could better this, so the walk ends here.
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
            // Provisional: a later member that perceives the object still turns this into 1. With
            // several lost records, the last one in list order leaves its point and time.
            result = 2;
        }
    }
    return result;
}

// Gives the first charge in list order inside the radius, which need not be the nearest. The test
// is strict: with radius 2, a charge exactly 2 away gives 4 < 4 and is passed over. The pointer
// leads into mChargePoints itself, so it must not be kept across changes to that list.
const KvVector3* OruSimulationMgr::FindChargePointNear(const KvVector3& point, float radius) const {
    for (const KvVector3& charge : mChargePoints) {
        const KvVector3 d = charge - point;
        if (KvVector3::Dot(d, d) < radius * radius) {
            return &charge;
        }
    }
    return nullptr;
}

// Looks along the soldier's aim for a door or manipulatable object first, then falls back on the
// first gun in the controller list that is near enough and can be manned. Null means there is
// nothing to use.
IOruSimController* OruSimulationMgr::FindUseTarget(IOruSimController* soldier, float distance) {
    OruSimController* h = soldier ? soldier->GetOruSimController() : nullptr;
    ISimHuman* human = h ? h->GetHuman() : nullptr;
    // Written as a negated comparison so that a NaN distance is refused along with zero and
    // negative ones.
    if (!human || !h->mEyeRoom || !(distance > 0.0f)) {
        return nullptr;
    }
    const KvVector3 eye = human->GetEyePoint();
    KvVector3 aim = h->GetAimDirection();
    const float length = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    // A zero aim cannot be normalised without dividing by zero; it skips the ray, and the guns are
    // still tried.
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
    // Guns are walked by list, not by the room's voxels: a gun has no collision of its own, so
    // nothing ever links it there, and a soldier must be able to man one whatever its model.
    if (!h->mRoom) {
        return nullptr;
    }
    // Guns are measured from the soldier's position, not from his eye, and the aim plays no part.
    // Both need a room, though not the same one.
    const KvVector3 at = h->GetPosition();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!c->IsGun() || c->mRemoved || !c->mRoom) {
            continue;
        }
        const KvVector3 d = c->GetPosition() - at;
        // Compared squared to spare a root, and inclusive: a gun exactly at the distance counts.
        if (KvVector3::Dot(d, d) <= distance * distance && c->CanBeMannedBy(h)) {
            return c;
        }
    }
    return nullptr;
}

// Returns false when at least one search is under way, to be followed up with PollPath; path is
// then untouched. Returns true when none could be started, with the end point alone appended as a
// straight path. With snap, each floor under the end point becomes a goal of its own, so the
// searches compete.
bool OruSimulationMgr::RequestPath(bool snap, const KvVector3& start, const KvVector3& end,
                                   std::vector<KvVector3>& path, int32_t requestId) {
    std::vector<KvVector3> goals;
    if (!snap) {
        goals.push_back(end);
    } else if (gKvSimScene) {
        for (int32_t r = 0; r < gKvSimScene->mRooms.GetCount(); ++r) {
            KvSimRoom* room = gKvSimScene->mRooms[r];
            if (!room || !room->ContainsPoint(end)) {
                continue;
            }
            for (int32_t l = 0; l < room->mLevels.GetCount(); ++l) {
                KvSimLevel* level = room->mLevels[l];
                const KvFloorTriangle* floor = nullptr;
                float height = 0.0f;
                // The goal keeps x and y and takes the floor's height. An end at z 3.2 over floors
                // at 0 and 3 on two levels gives two goals, one at each height.
                if (level && level->ContainsPointXY(end) && level->FindFloorBelow(end, floor, height)) {
                    goals.emplace_back(end.x, end.y, height);
                }
            }
        }
    }
    KvSimLevel* startLevel = gKvSimScene ? gKvSimScene->FindLevelAt(start) : nullptr;
    bool pending = false;
    for (const KvVector3& goal : goals) {
        AIPath* search = gIOruAIMgr->CreatePath();
        if (!search) {
            continue;
        }
        // Listed before it is started, so a search that StartPath refuses is still destroyed with
        // the others.
        mPathRequests.push_back(search);
        // StartPath stands on the left of the || so that it runs for each goal; the other way
        // round, the first success would keep the later searches from starting.
        pending = gIOruAIMgr->StartPath(search, start, goal, startLevel) || pending;
    }
    if (pending) {
        mPathRequestId = requestId;
        return false;
    }
    // Searches may have been created and then refused, so they are released before the straight
    // answer is given. The end goes in as it was passed, without snapping.
    ClearPathRequests();
    path.push_back(end);
    mPathRequestId = -1;
    return true;
}

// Steps the pending searches in turn, and the first to find a path wins and ends the rest. The
// whole stepBudget goes to each StepPath call: two searches with a budget of 10 may use 20 in one
// poll. kPathFailed comes only when the last remaining search fails.
int32_t OruSimulationMgr::PollPath(std::vector<KvVector3>& path, int32_t stepBudget) {
    // With nothing pending the answer is still kPathSearching, so a caller should not wait on it
    // without a request of its own.
    if (mPathRequests.empty()) {
        return kPathSearching;
    }
    for (size_t i = 0; i < mPathRequests.size();) {
        AIPath* search = mPathRequests[i];
        bool found = false;
        if (!gIOruAIMgr->StepPath(search, stepBudget, found)) {
            // A failed search leaves; the others walk again from the first.
            gIOruAIMgr->DestroyPath(search);
            mPathRequests.erase(mPathRequests.begin() + static_cast<std::ptrdiff_t>(i));
            if (mPathRequests.empty()) {
                mPathRequestId = -1;
                return kPathFailed;
            }
            i = 0;
            continue;
        }
        if (found) {
            // The points have to be taken before ClearPathRequests destroys the search that holds
            // them.
            gIOruAIMgr->TakePathPoints(search, path);
            mPathRequestId = -1;
            ClearPathRequests();
            return kPathFound;
        }
        ++i;
    }
    return kPathSearching;
}

void OruSimulationMgr::CancelPath() {
    mPathRequestId = -1;
    ClearPathRequests();
}

// The list is swapped out first, so mPathRequests is already empty while DestroyPath runs. The
// request ID is left alone and is reset by the callers.
void OruSimulationMgr::ClearPathRequests() {
    std::vector<AIPath*> searches;
    searches.swap(mPathRequests);
    for (AIPath* search : searches) {
        gIOruAIMgr->DestroyPath(search);
    }
}

int32_t OruSimulationMgr::GetCameraMode() const {
    return mSimCamera ? mSimCamera->GetMode() : SimCamera::kModeFirstPerson;
}

bool OruSimulationMgr::IsPlayerStunned() const {
    OruSimController* watched = GetViewedController();
    ISimHuman* human = watched ? watched->GetHuman() : nullptr;
    return human && human->IsStunned();
}

// Zero when nobody is watched, when the watched object is not human, or when he is not stunned, so
// the fraction needs no check by the caller.
float OruSimulationMgr::GetPlayerStunFraction() const {
    OruSimController* watched = GetViewedController();
    ISimHuman* human = watched ? watched->GetHuman() : nullptr;
    return human && human->IsStunned() ? human->GetStunFraction() : 0.0f;
}

// Adds one entry per human in list order, the dead and removed included. A human without actor
// data gets an empty name, which keeps the count equal to the number of humans.
void OruSimulationMgr::CollectHumanActorNames(KvArray<KvString>& names) const {
    for (const OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        const ISimHuman* human = c->IsHuman() ? const_cast<OruSimController*>(c)->GetHuman() : nullptr;
        const ActorFile* actor = human ? human->GetActorData() : nullptr;
        if (human) {
            names.Add(actor ? actor->mActorName : KvString(""));
        }
    }
}

std::unique_ptr<Inventory> OruSimulationMgr::CreateInventory() {
    return std::make_unique<Inventory>();
}

std::unique_ptr<VaskObstacleMap> OruSimulationMgr::CreateObstacleMap() {
    return std::make_unique<VaskObstacleMap>();
}

// The test is membership of a player-led team; the first such human in list order is returned, or
// null.
OruSimController* OruSimulationMgr::FindFirstHumanWithSoldierAI() const {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
        if (human && human->IsInPlayerLedTeam()) {
            return c;
        }
    }
    return nullptr;
}

// Without a gun, or one with no controller behind it, out becomes a default-built vector, so it is
// written in either case.
void OruSimulationMgr::GetBrassEjectionPoint(KvVector3& out, IOruSimController* gun) {
    OruSimController* c = gun ? gun->GetOruSimController() : nullptr;
    out = c ? c->GetBrassEjectionPoint() : KvVector3();
}

void OruSimulationMgr::GetBrassEjectionDirection(KvVector3& out, IOruSimController* gun) {
    OruSimController* c = gun ? gun->GetOruSimController() : nullptr;
    out = c ? c->GetBrassEjectionDirection() : KvVector3();
}

// Turns a controller's name into a kMsgID_DestroyObject message that carries its ID, addressed to
// the server group. Unknown names do nothing. Both early returns come before Create, so no message
// is left with its reference held.
void OruSimulationMgr::PostMessage429ForController(const KvString& name) const {
    const OruSimController* c = FindController(name);
    if (!c || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_DestroyObject);
    message->AddLong(c->GetId());
    message->SetRecipientsMode1(kServicesServerGroup);
    gKvGameMessageMgr->PostIfGroupOwner(kServicesServerGroup, message, 0);
    // Drops the reference this function got from Create, now that posting is done.
    message->RemoveRef();
}
