/*
 * Decides which controllers notice which others and keeps the outcome as records, one list per
 * human, vehicle or item-type-1 explosive, reached through the controller's mAwarenessIndex.
 * Update drives it: RefreshPoints notes positions and who may look, SightPass compares pairs from
 * those notes, FriendPass looks for fallen friends at a slower pace, and old noises are aged out.
 * CheckPair turns a pair into a sighting, a nearby sensing or a lost sight. Lists, indices and
 * mListsBuilt belong together: clearing the lists leaves the indices stale until EnsureIndexed
 * numbers the controllers again. Write, Read and ApplySaved carry the lists through a saved game.
 */
#include "simulation/awareness/awareness_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/ray.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_scene.h"

namespace {

// Null when there is no object manager, the id is unknown, or the object is something other than a
// door, so callers need just one test.
OruSimController* AwarenessFindDoor(int32_t objectId) {
    OruSimController* object =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    return object && object->IsDoor() ? object : nullptr;
}

const OruSimController* AwarenessAsSimController(const KvSimController* controller) {
    return dynamic_cast<const OruSimController*>(controller);
}

// "setAlert n": every listed controller's alert level, for n from 0 to 3; anything else is
// ignored without a word.
uint8_t AwarenessConsoleSetAlert(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 2 || !argv[1] || !gOruSimulationMgr) {
        return 1;
    }
    char* end = nullptr;
    const long level = std::strtol(argv[1], &end, 10);
    // strtol leaves end at the start of the text when it read no digits, which tells "abc" from a
    // real 0.
    if (end == argv[1] || level < 0 || level > 3) {
        return 1;
    }
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        c->mAlertLevel = static_cast<int32_t>(level);
    }
    return 1;
}

} // namespace

AwarenessMgr::AwarenessMgr() {
    // Static, so the command is made once, however many managers are constructed.
    static KvConsoleCommand setAlert("setAlert", AwarenessConsoleSetAlert, 0, false);
    if (gKvGameMessageMgr) {
        using Handler = KvGameMessageHandler<AwarenessMgr>;
        gKvGameMessageMgr->RegisterProcessor(kMsgID_DeleteGameObject,
                                             new Handler(this, &AwarenessMgr::HandleObjectDeleted), 0, 1);
        gKvGameMessageMgr->RegisterProcessor(kMsgID_GameObjectCreated,
                                             new Handler(this, &AwarenessMgr::HandleObjectCreated), 0, 1);
        gKvGameMessageMgr->RegisterProcessor(kMsgID_HumanReplaced,
                                             new Handler(this, &AwarenessMgr::HandleObjectRenumbered), 0, 1);
        gKvGameMessageMgr->RegisterProcessor(kMsgID_OperateDoor,
                                             new Handler(this, &AwarenessMgr::HandleOperateDoor), 0, 1);
    }
}

// The lists go first, while the pool that takes their records back still stands. The handlers hold
// a bare pointer to this object, so they must be unregistered before it is gone.
AwarenessMgr::~AwarenessMgr() {
    ClearLists();
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
    }
}

void AwarenessMgr::Reset() {
    ++mResetCount;
    ClearLists();
    // A null cursor matches no listed controller, which makes the next FriendPass begin a new
    // cycle.
    mFriendCursor = mFriendResume = nullptr;
    mNonFinite.clear();
    mPass.clear();
    mLastFriendPass = 0.0f;
    mLastUpdate = -0.3f;
    mFrameCounter = 0;
    mOddFrame = 0;
    mNextNoiseKey = -1;
    // A graph that was not built before stays unbuilt here; one that was is made again from the
    // present scene.
    if (mRoomGraph.IsBuilt() && gKvSimScene) {
        mRoomGraph.Build(*gKvSimScene);
    }
}

void AwarenessMgr::OnSavedGameLoaded() {
    if (gKvSimScene) {
        mRoomGraph.Build(*gKvSimScene);
    }
}

// The layout must match Read field by field. A record takes 52 bytes: 16 for the links, 24 for six
// floats and 12 for status, key and sourceId. When no lists are built, the single flag byte is all
// that is written.
void AwarenessMgr::Write(KvBinaryWriter& out) const {
    out.WriteU8(mListsBuilt);
    if (!mListsBuilt) {
        return;
    }
    out.WriteI32(mNextNoiseKey);
    out.WriteI32(static_cast<int32_t>(mLists.size()));
    for (const auto& list : mLists) {
        // The list keeps no count of its main chain, and the count must stand before the records,
        // so the chain is walked twice.
        uint32_t count = 0;
        for (const AwarenessRecord* r = list->GetMainHead(); r; r = r->next) {
            ++count;
        }
        out.WriteU32(count);
        for (const AwarenessRecord* r = list->GetMainHead(); r; r = r->next) {
            // The four chain links: memory addresses mean nothing in a file.
            for (int link = 0; link < 4; ++link) {
                out.WriteU32(0);
            }
            out.WriteF32(r->position.x);
            out.WriteF32(r->position.y);
            out.WriteF32(r->position.z);
            out.WriteF32(r->time);
            out.WriteF32(r->acquiredTime);
            out.WriteF32(r->value);
            // A copy is changed for the file; the live record keeps its kind.
            uint32_t status = r->status;
            // A sensing that is perceived comes back perceived, not as a noise.
            if (r->GetKind() == AwarenessRecord::kSensed && r->inPerceived) {
                status = (status & ~AwarenessRecord::kKindMask) | AwarenessRecord::kSaved;
            }
            out.WriteU32(status);
            out.WriteI32(r->key);
            out.WriteI32(r->sourceId);
        }
    }
}

// Fills only `saved` and leaves the live lists alone, so a load that fails halfway has changed
// nothing in play. ApplySaved looks at mBuilt alone, which is already set when a later read fails:
// the caller has to ask the reader whether all went well before applying.
void AwarenessMgr::Read(KvBinaryReader& in, SavedLists& saved) {
    saved = SavedLists();
    saved.mBuilt = in.ReadU8();
    if (saved.mBuilt == 0) {
        return;
    }
    saved.mNextNoiseKey = in.ReadI32();
    const uint32_t lists = in.ReadU32();
    // The count comes from the file and is checked before it sizes the vector. A list takes at
    // least the four bytes of its own record count.
    if (!in.CheckCount(lists, sizeof(uint32_t), UINT16_MAX)) {
        return;
    }
    saved.mLists.resize(lists);
    for (uint32_t i = 0; i < lists && in.Ok(); ++i) {
        const uint32_t records = in.ReadU32();
        if (!in.CheckCount(records, kRecordSize, UINT16_MAX)) {
            return;
        }
        std::vector<AwarenessRecord>& out = saved.mLists[i];
        out.resize(records);
        for (AwarenessRecord& r : out) {
            const size_t offset = in.Position();
            // The four link slots are passed over; ApplySaved builds the chains anew.
            in.Skip(4 * sizeof(uint32_t));
            r.position.x = in.ReadF32();
            r.position.y = in.ReadF32();
            r.position.z = in.ReadF32();
            r.time = in.ReadF32();
            r.acquiredTime = in.ReadF32();
            r.value = in.ReadF32();
            r.status = in.ReadU32();
            r.key = in.ReadI32();
            r.sourceId = in.ReadI32();
            // Three bits can hold 0 to 7, of which 0, 6 and 7 are refused. Ok() is asked first, so
            // data that ran out is not reported as an unknown kind.
            const uint32_t kind = r.GetKind();
            // A kind no list keeps would be a record that nothing ages, sees or forgets.
            if (in.Ok() && (kind < AwarenessRecord::kLost || kind > AwarenessRecord::kSeen)) {
                KvLog("AwarenessMgr::Read: ", std::string(in.Source()), ": list ", i, " record at offset ",
                      offset, " has the unknown kind ", kind, "; load failed");
                in.SetFailed();
                return;
            }
        }
    }
}

// A save made without lists leaves the present ones as they are. Otherwise list i of the save
// becomes mLists[i] and answers to the controller whose mAwarenessIndex is i; no index is set
// here.
void AwarenessMgr::ApplySaved(const SavedLists& saved) {
    if (!saved.mBuilt) {
        return;
    }
    ClearLists();
    mNextNoiseKey = saved.mNextNoiseKey;
    mFriendCursor = mFriendResume = nullptr;
    for (const std::vector<AwarenessRecord>& records : saved.mLists) {
        auto list = std::make_unique<AwarenessList>();
        // Pushed oldest first, so the main chain runs newest first again as it was saved.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            AwarenessRecord* r = list->Add(mPool, it->key);
            r->position = it->position;
            r->time = it->time;
            r->acquiredTime = it->acquiredTime;
            r->value = it->value;
            // The whole word is written past SetKind, which would count a change of kind. Add has
            // just raised that count for this record, so remembered answers are void already.
            r->status = it->status;
            r->sourceId = it->sourceId;
        }
        // Oldest first into the noise queue, as the ageing expects.
        std::vector<AwarenessRecord*> chain;
        // The main chain can only be walked newest first, so its records are gathered here and
        // then taken from the back. Lost and reported records join no further chain.
        for (AwarenessRecord* r = list->GetMainHead(); r; r = r->next) {
            chain.push_back(r);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            AwarenessRecord* r = *it;
            const uint32_t kind = r->GetKind();
            if (kind == AwarenessRecord::kSeen) {
                list->PushPerceived(r);
            } else if (kind == AwarenessRecord::kSensed) {
                list->AppendNoise(r);
            } else if (kind == AwarenessRecord::kSaved) {
                // kSaved marks a perceived sensing in the file only; in play it is a sensing
                // again, told from a noise by the chain it is in.
                r->SetKind(AwarenessRecord::kSensed);
                list->PushPerceived(r);
            }
        }
        mLists.push_back(std::move(list));
    }
    // Keeps EnsureIndexed from numbering the controllers again and adding empty lists behind the
    // loaded ones.
    mListsBuilt = 1;
}

// The parameters are checked for number and class before any is read. The first names the door and
// the third says whether it opens; the second is not used here.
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

// Built on the first call and shared by all callers from then on.
OruSimPortalControllerInfo& OruSimPortalControllerInfo::Instance() {
    static OruSimPortalControllerInfo instance;
    return instance;
}

bool OruSimPortalControllerInfo::IsDoor(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsDoor();
}

// False for a closed door and also for anything that is no door, so IsDoor must be asked to tell
// the two apart.
bool OruSimPortalControllerInfo::IsDoorOpen(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsDoor() && !object->IsDoorClosed();
}

bool OruSimPortalControllerInfo::IsGlass(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsGlass();
}

// Broken glass is glass whose controller counts as dead.
bool OruSimPortalControllerInfo::IsGlassBroken(const KvSimController* controller) const {
    const OruSimController* object = AwarenessAsSimController(controller);
    return object && object->IsGlass() && object->IsDead();
}

namespace {

float AwarenessNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// EnsureIndexed and RefreshPoints both ask this, so a controller that arrives late is judged by
// the same rule as those present when the lists were built.
bool AwarenessKeepsList(const OruSimController* controller) {
    return controller->IsHuman() || controller->IsVehicle() ||
           (controller->IsExplosive() && controller->IsItemType1());
}

} // namespace

// Each list must hand its records back before it is destroyed: a list does not do so by itself,
// and the records would stay taken from the pool.
void AwarenessMgr::ClearLists() {
    for (auto& list : mLists) {
        list->Clear(mPool);
    }
    mLists.clear();
    // The controllers may be going too: their stale indices find no list, and the next build
    // numbers them afresh.
    mListsBuilt = 0;
}

// Works once after each clearing, numbering controllers in list order: with a soldier, a door and
// a vehicle listed, they get 0, -1 and 1. Without a simulation manager it does nothing and is
// tried again on the next call.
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

// The upper bound matters as much as the -1: after ClearLists a controller may still hold index 12
// while mLists is empty, and gets null.
AwarenessList* AwarenessMgr::GetList(const OruSimController* controller) const {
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

// The first test that fits decides, so the order counts. The result goes into a four-bit field of
// the status and must stay within 0 to 15.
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

// Team shadow hides each target; plain shadow hides only inactive ones. Without a rules manager
// nobody is hidden.
bool AwarenessMgr::IsShadowed(const OruSimController* target) {
    if (!gOruRulesMgr) {
        return false;
    }
    return gOruRulesMgr->IsTeamShadow() || (gOruRulesMgr->IsShadow() && target->IsInactive());
}

// Notes a target noticed without being seen. The record of the target is used again if there is
// one, so a seen target drops to sensed but keeps the level it had reached. Outside the simulation
// only item-type-1 explosives may sense.
void AwarenessMgr::SenseNearby(OruSimController* observer, OruSimController* target) {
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
    // Sets the first of the six point bits whatever the frame. The record then has a visible
    // point, so a blocked ray in CheckPair goes to ClearVisiblePoint, and the sensing ends once
    // that bit is cleared.
    record->status |= AwarenessRecord::kUpdated | (1u << AwarenessRecord::kVisibleShift);
    // Needed for known records too, since LoseSight took them out of the perceived chain.
    list->PushPerceived(record);
    record->status = (record->status & ~AwarenessRecord::kAiFlag) | AwarenessRecord::kHostile;
}

// The record leaves the perceived chain but stays in the list, so the last position and time are
// kept. A record already lost is left untouched, which makes repeated calls harmless to its flags.
void AwarenessMgr::LoseSight(OruSimController* observer, OruSimController* target) {
    if (!observer->IsInSimulation()) {
        return;
    }
    AwarenessList* list = GetList(observer);
    AwarenessRecord* record = list ? list->Find(target->GetId()) : nullptr;
    if (!record || record->GetKind() <= AwarenessRecord::kLost) {
        return;
    }
    record->SetKind(AwarenessRecord::kLost);
    record->key = record->sourceId = target->GetId();
    record->value = 0.0f;
    record->status = (record->status & ~AwarenessRecord::kVisibleMask) | AwarenessRecord::kUpdated;
    list->UnlinkPerceived(record->key);
}

// A target stays in sight until its last visible point is gone. Seen at frames 12 and 13 it has
// bits 0 and 1; a blocked ray at frame 18 clears bit 0 and keeps it, another at frame 19 clears
// bit 1 and loses it.
void AwarenessMgr::ClearVisiblePoint(OruSimController* observer, OruSimController* target,
                                     uint32_t frameCounter) {
    if (!observer->IsInSimulation()) {
        return;
    }
    AwarenessRecord* record = FindRecord(observer, target->GetId());
    if (!record || record->GetKind() <= AwarenessRecord::kLost) {
        return;
    }
    record->status &= ~AwarenessRecord::VisibleBit(frameCounter);
    if (!record->HasVisiblePoint()) {
        LoseSight(observer, target);
    }
}

// Turns a clear ray into a record, made or brought up to date. The position stored is the point
// that was seen, not the target's own position.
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
    // Must come before SetKind overwrites the old kind. A target newly seen, or seen again after
    // being lost or only sensed, gets a new acquiredTime and counts as unhandled; one seen without
    // a break keeps both.
    if (fresh || record->GetKind() < AwarenessRecord::kSeen) {
        record->acquiredTime = AwarenessNow();
        record->status &= ~AwarenessRecord::kHandled;
    }
    record->position = position;
    record->time = AwarenessNow();
    record->SetKind(kind);
    record->SetStimulusType(static_cast<uint32_t>(GetStimulusType(target)));
    // Levels only rise, so a target once identified stays so when later seen from too far.
    record->RaiseLevel(identified ? 2u : 1u);
    record->key = record->sourceId = id;
    record->value = 0.0f;
    record->status |= AwarenessRecord::kUpdated | AwarenessRecord::VisibleBit(frameCounter);
    list->PushPerceived(record);
    if (friendly) {
        record->status &= ~(AwarenessRecord::kHostile | AwarenessRecord::kAiFlag);
        // PushFriendly does not look whether the record is in the chain already. Pushing the head
        // again would link it to itself and a walk would not end.
        if (fresh) {
            list->PushFriendly(record);
        }
    } else {
        record->status = (record->status & ~AwarenessRecord::kAiFlag) | AwarenessRecord::kHostile;
    }
}

namespace {

constexpr float kSightClearance = 2.0f * 0.35f;
constexpr float kSightMinimumGap = 0.5f;
constexpr float kSightOverheadSquared = 0.0001f;
// Compared with a distance, not an angle: nearer than this the observer's facing is not asked.
constexpr float kSightNearAngle = 3.0f;
constexpr float kSightFallenFriendRange = 7.5f;
constexpr float kSightEasyRange = 0.75f;
constexpr float kSightLayerCut = 0.4f;
constexpr float kSenseRange = 40.0f;
constexpr uint32_t kSightRayMode = 0x1C10;
constexpr uint32_t kSightSeeThrough = 6;
constexpr uint32_t kSightLayers = 8;
constexpr int32_t kFriendChecksPerRun = 5;
constexpr float kFriendPassInterval = 1.0f;
// The bones others' rays aim at, one a frame pair: "Head", "LCalf", "RCalf", "LBicep", "RBicep",
// "SpineMid".
constexpr int32_t kAwarenessBones = 6;
// Indexed by the observer's alert level, 0 to 4; a more alert observer notices from farther off.
const float kAlertProximity[5] = {0.5f, 0.9f, 1.0f, 1.1f, 1.2f};

bool AwarenessFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Without a simulation manager the range is 0, so no enemy is seen.
float AwarenessSightRange() {
    return gOruSimulationMgr ? gOruSimulationMgr->GetSpottingDistance() : 0.0f;
}

// Such observers get an easier sight test in CheckPair: the front half counts in full, and neither
// difficulty nor the target's visibility shortens their range.
bool AwarenessAided(OruSimController* observer) {
    ISimHuman* human = observer->IsHuman() ? observer->GetHuman() : nullptr;
    return human && human->IsInPlayerLedTeam();
}

} // namespace

bool AwarenessMgr::AreFriends(const OruSimController* a, const OruSimController* b) {
    return a->GetCompanyIndex() == b->GetCompanyIndex() && !a->IsProjectile() && !b->IsProjectile();
}

// A human offers one of six points, chosen by the same remainder as AwarenessRecord::VisibleBit,
// so each status bit stands for one point. The two sixes must change together. Others offer one
// fixed point.
KvVector3 AwarenessMgr::AwarenessPointOf(OruSimController* controller, uint32_t frameCounter) {
    ISimHuman* human = controller->IsHuman() ? controller->GetHuman() : nullptr;
    return human ? human->GetAwarenessPoint(frameCounter % kAwarenessBones) : controller->GetSightPoint();
}

// One step of the whole system. The points must be refreshed before the sight pass, which works
// from mPass alone, and the lists must exist before either.
void AwarenessMgr::Update() {
    ++mUpdateCount;
    if (!gOruSimulationMgr || !gIOruStateMgr->TestSimulationState() || !gOruSimulationMgr->ForwardToChild()) {
        return;
    }
    EnsureIndexed();
    // The counter rises on each second update, so both directions of a pair are tested at the same
    // body point. Six points take twelve updates.
    if (!mOddFrame) {
        ++mFrameCounter;
    }
    RefreshPoints();
    const float now = AwarenessNow();
    mLastUpdate = now;
    SightPass();
    // Flipped only after SightPass, which reads it to choose the direction of looking.
    mOddFrame = mOddFrame ? 0 : 1;
    if (now - mLastFriendPass >= kFriendPassInterval) {
        mLastFriendPass = now;
        FriendPass();
    }
    AgeNoises(now);
}

// Notes each controller's state once, so SightPass need not ask it again for each pair. Entries
// stand in controller list order, and SightPass relies on that order being the same in both of its
// halves.
void AwarenessMgr::RefreshPoints() {
    mPass.clear();
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        // Soldiers, vehicles and charges that came after the lists were built get theirs now.
        if (AwarenessKeepsList(c) && !GetList(c)) {
            c->mAwarenessIndex = static_cast<int32_t>(mLists.size());
            mLists.push_back(std::make_unique<AwarenessList>());
        }
        c->mReferencePoint = AwarenessPointOf(c, mFrameCounter);
        const int32_t id = c->GetId();
        // The list of ids serves two ends: a broken position is logged once until it is mended,
        // and FriendPass, which does not use mPass, skips these controllers.
        auto known = std::find(mNonFinite.begin(), mNonFinite.end(), id);
        // Positions come from other machines' messages too: a broken one must not reach the rays.
        if (!AwarenessFinite(c->mReferencePoint) || !AwarenessFinite(c->GetSightPoint()) ||
            !AwarenessFinite(c->GetPosition())) {
            if (known == mNonFinite.end()) {
                KvLog("AwarenessMgr::Update: controller ", id,
                      " has a position that is not finite; left out");
                mNonFinite.push_back(id);
            }
            continue;
        }
        if (known != mNonFinite.end()) {
            mNonFinite.erase(known);
        }
        PassEntry entry;
        entry.mController = c;
        const bool destroyed = c->IsDead();
        const bool inSimulation = c->IsInSimulation();
        entry.mDevice = c->IsExplosive();
        // Projectiles and explosives can be targets without being in the simulation; others
        // cannot.
        entry.mValidTarget =
            !destroyed && c->mInAwareness && (inSimulation || c->IsProjectile() || entry.mDevice);
        entry.mObserver = inSimulation && !destroyed;
        // Wider than mObserver: an explosive may look even outside the simulation.
        entry.mMayLook = !destroyed && (entry.mDevice || inSimulation);
        entry.mProjectile = c->IsProjectile();
        entry.mCompany = c->GetCompanyIndex();
        mPass.push_back(entry);
    }
}

// Splits the pairs over two updates. For A, B and C, the even one has A look at B and C, and B at
// C; the odd one has B and C look at A, and C at B.
void AwarenessMgr::SightPass() {
    const size_t count = mPass.size();
    if (!mOddFrame) {
        for (size_t i = 0; i < count; ++i) {
            const PassEntry& x = mPass[i];
            if (!x.mMayLook) {
                continue;
            }
            for (size_t j = i + 1; j < count; ++j) {
                const PassEntry& y = mPass[j];
                // Half the pairs are friends, whom this pass does not look at.
                if (x.mDevice) {
                    // Devices go by distance alone, with no ray and no friend test.
                    SenseFromDevice(x.mController, y.mController);
                } else if (y.mValidTarget && !AreFriends(x, y)) {
                    // The pass told friends apart from this frame's notes: the pair is not asked again.
                    CheckPair(x.mController, y.mController, false);
                }
            }
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const PassEntry& x = mPass[i];
        if (!x.mValidTarget) {
            continue;
        }
        for (size_t j = i + 1; j < count; ++j) {
            const PassEntry& y = mPass[j];
            if (y.mDevice) {
                SenseFromDevice(y.mController, x.mController);
            } else if (y.mObserver && !AreFriends(x, y)) {
                CheckPair(y.mController, x.mController, false);
            }
        }
    }
}

// Lets living soldiers find dead friends. One run handles one soldier, the cursor, against those
// listed after him, in both directions, so a full cycle meets each pair once.
void AwarenessMgr::FriendPass() {
    OruSimController* head = gOruSimulationMgr->GetControllerListHead();
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    bool cursorListed = false;
    bool resumeListed = false;
    // Either pointer may be out of date since the last run, so both are only compared with the
    // listed controllers and not followed until found.
    for (OruSimController* c = head->mNext; c && c != tail; c = c->mNext) {
        cursorListed = cursorListed || c == mFriendCursor;
        // The resume point must lie after the cursor.
        resumeListed = resumeListed || (cursorListed && c == mFriendResume && c != mFriendCursor);
    }
    // Reached at the start, after a finished cycle and when the cursor has left the list. The
    // friendly chains are emptied for the new cycle; their records stay in the lists.
    if (!cursorListed || !mFriendCursor) {
        for (auto& list : mLists) {
            list->ClearFriendly();
        }
        mFriendCursor = head->mNext != tail ? head->mNext : nullptr;
        resumeListed = false;
    }
    OruSimController* x = mFriendCursor;
    if (!x) {
        return;
    }
    auto usable = [this](OruSimController* c) {
        return std::find(mNonFinite.begin(), mNonFinite.end(), c->GetId()) == mNonFinite.end();
    };
    // Of two soldiers at most one can be the living observer of a dead one, so a pair costs at
    // most one check and the budget holds exactly. Twelve dead friends after a living soldier take
    // three runs: 5, 5 and 2.
    int32_t checks = 0;
    OruSimController* y = resumeListed ? mFriendResume : x->mNext;
    for (; y && y != tail && checks < kFriendChecksPerRun; y = y->mNext) {
        if (!x->IsHuman() || !y->IsHuman() || !AreFriends(x, y) || !usable(x) || !usable(y)) {
            continue;
        }
        if (!x->IsDead() && x->IsInSimulation() && y->IsDead() && y->mInAwareness) {
            CheckSight(x, y, true, false);
            ++checks;
        }
        if (!y->IsDead() && y->IsInSimulation() && x->IsDead() && x->mInAwareness) {
            CheckSight(y, x, true, false);
            ++checks;
        }
    }
    // A spent budget goes on from where it stopped, so a soldier with many friends after him
    // never holds the cycle up.
    if (!y || y == tail) {
        mFriendCursor = x->mNext != tail ? x->mNext : nullptr;
        mFriendResume = nullptr;
    } else {
        mFriendResume = y;
    }
}

// At 40 or farther the target is lost. The distance runs straight from the device's sight point to
// the target's point of this frame.
void AwarenessMgr::SenseFromDevice(OruSimController* device, OruSimController* target) {
    const KvVector3 d = target->mReferencePoint - device->GetSightPoint();
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= kSenseRange) {
        LoseSight(device, target);
    } else {
        SenseNearby(device, target);
    }
}

// The way out for enemies that cannot be seen: near enough they are still sensed, otherwise any
// sight of them is lost.
void AwarenessMgr::SenseOrLose(OruSimController* observer, OruSimController* target,
                               float effectiveDistance) {
    if (effectiveDistance < kSenseRange && TestProximity(observer, target, effectiveDistance)) {
        SenseNearby(observer, target);
    } else {
        LoseSight(observer, target);
    }
}

// Only the flag for the pair's own relation counts: with checkFriends alone set, a pair of enemies
// is dropped before any ray is cast.
void AwarenessMgr::CheckSight(OruSimController* observer, OruSimController* target, bool checkFriends,
                              bool checkEnemies) {
    const bool friendly = AreFriends(observer, target);
    if (!(friendly ? checkFriends : checkEnemies)) {
        return;
    }
    CheckPair(observer, target, friendly);
}

// Runs the cheap tests first and casts the ray last. Enemies must pass facing, range and
// visibility; friends go straight to the ray, and their range is applied after it.
void AwarenessMgr::CheckPair(OruSimController* observer, OruSimController* target, bool friendly) {
    ++mSightChecks;
    const KvVector3 eye = observer->GetSightPoint();
    const KvVector3 point = target->mReferencePoint;
    const KvVector3 d = point - eye;
    const float flat2 = d.x * d.x + d.y * d.y;
    const float dist = std::sqrt(flat2 + d.z * d.z);
    // Room for two bodies comes off the flat distance: 10 becomes 9.3, while 1 would become 0.3
    // and is held at 0.5. With a gap of 3 and a rise of 4, e is 5. The facing and proximity tests
    // use e; an enemy's range is tested against dist.
    const float gap = std::max(std::sqrt(flat2) - kSightClearance, kSightMinimumGap);
    const float rise = target->GetPosition().z - observer->GetPosition().z;
    const float e = std::sqrt(gap * gap + rise * rise);
    // Almost straight above or below, within 0.01 on the flat, there is no usable direction to
    // compare with the facing, and the division by flat below would break down.
    if (flat2 <= kSightOverheadSquared) {
        if (friendly) {
            LoseSight(observer, target);
        } else {
            SenseOrLose(observer, target, e);
        }
        return;
    }
    const float flat = std::sqrt(flat2);
    const KvVector3 n(d.x / flat, d.y / flat, 0.0f);
    const float sightRange = AwarenessSightRange();
    bool inRange = true;
    float range = sightRange;
    const bool aided = !friendly && AwarenessAided(observer);
    if (friendly) {
        // Only noted here: inRange counts later, when the ray met no see-through layer.
        range = target->IsDead() ? kSightFallenFriendRange : sightRange;
        inRange = e <= range;
    } else {
        float factor = 1.0f;
        if (e >= kSightNearAngle) {
            ISimHuman* human = observer->IsHuman() ? observer->GetHuman() : nullptr;
            KvVector3 facing =
                human && observer->IsActive() ? human->GetHeadFacing() : observer->GetAimDirection();
            facing.z = 0.0f;
            const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
            // The cosine of the flat angle between facing and target. A facing straight up or down
            // has no flat length and gives 0 instead of a division by zero.
            const float dot = length > 0.0f ? (n.x * facing.x + n.y * facing.y) / length : 0.0f;
            if (aided && dot > 0.0f) {
                factor = 1.0f;
            } else if (dot >= (aided ? 0.0f : observer->mViewCosine)) {
                // Sight weakens towards the edge of view: with a cosine of 0.8, a range of 100
                // shrinks to 80 below.
                factor = dot;
            } else {
                SenseOrLose(observer, target, e);
                return;
            }
        }
        // On difficulty level 0 enemies see three quarters as far, 150 instead of 200.
        if (gOruRulesMgr && gOruRulesMgr->GetDifficultyLevel() == 0 && !aided) {
            range *= kSightEasyRange;
        }
        if (dist > range) {
            SenseOrLose(observer, target, e);
            return;
        }
        // A target already engaged skips these reductions and stays visible up to the base range,
        // though it must still have passed the facing test above.
        if (observer->mEngagedTarget != target) {
            range = target->GetSightFactor1() * observer->GetSightFactor3() * factor * range;
            ISimHuman* human = observer->IsHuman() ? observer->GetHuman() : nullptr;
            if (observer->IsHuman() && !aided && !(human && human->IsNightVisionOn())) {
                // A range of 120 and a visibility of 0.25 give 120 * 0.5 = 60. The floor at 0
                // matters: the root of a negative number is NaN, no distance compares greater than
                // it, and the range test would let the target through.
                range *= std::sqrt(std::max(target->mVisibilityFactor, 0.0f));
            }
            if (dist > range) {
                SenseOrLose(observer, target, e);
                return;
            }
        }
    }
    KvRayHitInfo hit;
    // Without a room to cast from, the target counts as hidden.
    bool blocked = true;
    // Objects that keep no eye room look from the room they stand in.
    KvSimRoom* eyeRoom = observer->mEyeRoom ? observer->mEyeRoom : observer->mRoom;
    if (eyeRoom && dist > 0.0f) {
        // The target's own body stands at the end of the ray: it must not hide itself.
        if (target->IsVehicle() || target->IsHuman()) {
            target->mQueryStamp = gKvVoxelQueryStamps.mControllers + 1;
        }
        blocked = eyeRoom->CastRay(KvRay(eye, d * (1.0f / dist)), hit, dist, observer, kSightRayMode,
                                   kSightSeeThrough, kSightLayers);
    }
    if (blocked) {
        // A target with visible points loses just the point tested in this frame, so one blocked
        // ray need not end a sighting. One without any may still be sensed if it is near.
        AwarenessRecord* record = FindRecord(observer, target->GetId());
        if (record && record->HasVisiblePoint()) {
            ClearVisiblePoint(observer, target, mFrameCounter);
        } else if (!friendly && e < kSenseRange && TestProximity(observer, target, e)) {
            SenseNearby(observer, target);
        }
        return;
    }
    const float layers = static_cast<float>(hit.mHitCount);
    // Each layer the ray passed takes 40 percent of the range: from 100, one layer leaves 60 and
    // two leave 20, while three give a negative reach and hide the target. Enemies have passed
    // their range test by now, so with no layers inRange is true for them.
    const bool seen = hit.mHitCount > 0 ? dist <= (1.0f - kSightLayerCut * layers) * range : inRange;
    if (!seen) {
        if (friendly) {
            LoseSight(observer, target);
        } else {
            SenseOrLose(observer, target, e);
        }
        return;
    }
    // Uses the plain sight range, untouched by facing, difficulty or visibility, so a target may
    // be seen and yet not identified.
    const bool identified = sightRange * target->mSightRangeFactor >= dist || aided;
    RecordSighting(observer, target, point, identified, friendly, mFrameCounter, AwarenessRecord::kSeen);
}

// Tells whether an unseen target is near enough to be noticed. Vehicles are noticed at any
// distance the caller lets through, observers in vehicle form notice no one else, and for a human
// a threshold is built up by factors.
bool AwarenessMgr::TestProximity(OruSimController* observer, OruSimController* target,
                                 float effectiveDistance) {
    if (IsShadowed(target)) {
        return false;
    }
    if (target->IsVehicle()) {
        return true;
    }
    if (observer->IsVehicle() || !target->IsHuman()) {
        return false;
    }
    ISimHuman* human = target->GetHuman();
    const uint16_t input = human ? human->GetInputFlags() : 0;
    float threshold = 3.0f;
    float proneFactor = 0.5f;
    // Without any of the low four input bits the threshold stays 3. With one it is 10, 5 or 6, and
    // bit 0x10 wins over 0x20 when both are set.
    if (input & 0xFu) {
        threshold = (input & 0x10u) ? 10.0f : (input & 0x20u) ? 5.0f : 6.0f;
        proneFactor = 1.4f;
    }
    // Posture 2 halves the threshold of 3 to 1.5, but with the low input bits set it raises it
    // instead, 5 becoming 7.
    if (human && human->GetPosture() == 2) {
        threshold *= proneFactor;
    }
    // A rating of 0 multiplies by 1.5, 4 by 1 and 8 by 0.5. At other alert levels the rating is
    // not asked.
    if (target->mAlertLevel == 2 || target->mAlertLevel == 3) {
        const float stealth = gIOruSimulationMgr->GetStealthRating(target);
        threshold *= (8.0f - stealth) * 0.125f + 0.5f;
    }
    // Between two known rooms the room graph scales the threshold, from the target's place to the
    // observer's. In one room, or with a room unknown, it stays as it is.
    if (observer->mRoom != target->mRoom && observer->mRoom && target->mRoom) {
        threshold *= mRoomGraph.AwarenessSoundFactor(target->mRoom, target->GetPosition(), observer->mRoom,
                                                     observer->GetPosition());
    }
    // Guards the table index; any other level leaves the threshold alone. A threshold of 6 at
    // level 1 becomes 5.4.
    if (observer->mAlertLevel >= 0 && observer->mAlertLevel <= 4) {
        threshold *= kAlertProximity[observer->mAlertLevel];
    }
    return effectiveDistance < threshold;
}
