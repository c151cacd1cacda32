/*
 * Puts a hand-held item into the world as scenery, either from a placement message through
 * Initialize or from a save through Read. Both find the item's data, call InitializeModels for a
 * node and then PlaceNode to stand it there; PlaceNode does nothing without a node, so that order
 * matters. The item's type then steers the rest: a sensor passes its awareness records to its
 * company from Update, and a linked charge keeps its id with its placer until Destroy. Read must
 * take its fields in the order Write puts them out.
 */
#include "objects/scenery/sim_explosive.h"

#include <cmath>

#include "data/files/hand_held_item_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "scene/objects/node.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

float ExplosiveGameTime() {
    // Without a clock the time stays 0, which is not past the initial mNextShareTime of 0, so no
    // share falls due.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

OruSimController* ExplosiveController(int32_t id) {
    // A placer id of -1 means nobody. An object that is gone or is no OruSimController also gives
    // null, so callers need one test only.
    return id >= 0 && gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id))
                                       : nullptr;
}

bool ExplosiveFinite(const float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

SimExplosive::SimExplosive() {
    EnsureStates();
}

// Members are destroyed after this body but before the base destructors run, so mPlacementNode
// frees its node while the bases still have work to do. A node that came from the display manager
// is left for them.
SimExplosive::~SimExplosive() {
    // The bases must not reach the bare node once it has gone.
    if (mPlacementNode && mSceneNode == mPlacementNode.get()) {
        mSceneNode = nullptr;
        mIntactModel = nullptr;
    }
}

int32_t SimExplosive::GetItemType() const {
    // With no item the type is 0, which matches none of the kType constants, so such an object is
    // neither sensor nor linked charge.
    return mItem ? mItem->mType : 0;
}

bool SimExplosive::IsItemType1() const {
    return GetItemType() == kTypeSensor;
}

void SimExplosive::SetTypeFlags() {
    // Needs mItem to be set already. For other types mAcceptsHits keeps the value it had.
    switch (GetItemType()) {
    case kTypeSensor:
    case kTypeLinkedCharge:
        mAcceptsHits = 1;
        break;
    case kTypeUnarmed:
        mAcceptsHits = 0;
        break;
    default:
        break;
    }
}

void SimExplosive::PlaceNode(const KvVector3& position, const KvQuaternion& orientation) {
    if (!mSceneNode) {
        return;
    }
    // A turn from a peer or a save may have no length: it cannot be made a rotation.
    KvQuaternion turn = orientation;
    const float length = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w);
    // Written as a negation so that a NaN length fails it too; isfinite catches squares that
    // overflow. A turn of (0, 0, 0, 0) has length 0 and becomes upright.
    if (!(length > kMinTurnLength) || !std::isfinite(length)) {
        KvLog("SimExplosive: the orientation of [", KvSimController::mName,
              "] is no rotation; it stands upright");
        turn = KvQuaternion();
    } else if (std::fabs(length - 1.0f) > kTurnLengthTolerance) {
        // A turn of (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1). One within 0.0001 of unit
        // length is kept exactly as given.
        turn = KvQuaternion(turn.x / length, turn.y / length, turn.z / length, turn.w / length);
    }
    // The bare node keeps its turn in its own form; the save keeps the one placed.
    mPlacedPosition = position;
    mPlacedTurn = turn;
    mSceneNode->SetLocalTransform(position, turn, mSceneNode->GetLocalScale());
    MarkTransformDirty();
    RelinkToVoxels();
}

void SimExplosive::Initialize(KvObject* data) {
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    // The parameters are fetched by position below, so their number and types must be settled
    // first.
    if (!KvHasParams(init,
                     {kClassId_KvStr, kClassId_KvUShort, kClassId_KvFloat3, kClassId_KvFloat4,
                      kClassId_KvFloat, kClassId_KvLong},
                     "SimExplosive::InitializeFromMessage")) {
        HandleDeactivate();
        return;
    }
    const char* name = init->GetParam(0)->GetStr();
    mItemId = init->GetParam(1)->GetUShort();
    const float* p = init->GetParam(2)->GetFloat3();
    const float* q = init->GetParam(3)->GetFloat4();
    // Tested before the placer is touched, so a refused placement leaves his link as it was.
    if (!ExplosiveFinite(p, 3) || !ExplosiveFinite(q, 4)) {
        KvLog("SimExplosive: the placement of object id ", GetId(),
              " is not a number, it stays out of the world");
        HandleDeactivate();
        return;
    }
    mItem = gIOruDataMgr->GetHandHeldItem(mItemId);
    mPlacementTime = init->GetParam(4)->GetFloat();
    mPlacerId = init->GetParam(5)->GetLong();
    OruSimController* placer = ExplosiveController(mPlacerId);
    // A linked charge gives its id to the placer and takes his company, a sensor takes only the
    // company, and other types take neither. A placer that cannot be found leaves both unset.
    if (GetItemType() == kTypeLinkedCharge) {
        if (placer) {
            placer->SetPlacedExplosiveId(GetId());
            mCompanyIndex = placer->GetCompanyIndex();
        }
    } else if (IsItemType1() && placer) {
        mCompanyIndex = placer->GetCompanyIndex();
    }
    mMapPlaced = 0;
    KvSimController::mName = KvString(name ? name : "");

    KvVector3 position(p[0], p[1], p[2]);
    // Only the search point is raised: a charge at height 0.1 is looked for at 0.3, so one lying
    // right on the floor is still found inside its level.
    KvSimLevel* level =
        gKvSimScene ? gKvSimScene->FindLevelAt(position + KvVector3(0.0f, 0.0f, kLevelSearchRise)) : nullptr;
    mLevel = level;
    if (!level) {
        return;
    }
    const KvFloorTriangle* triangle = nullptr;
    float floor = 0.0f;
    // The charge drops to the floor: put down at 0.1 over a floor at 0 it ends at 0.02. With no
    // floor below it keeps the height it was given.
    if (level->FindFloorBelow(position, triangle, floor)) {
        position.z = floor + kFloorClearance;
    }
    // The due time is the present, and IsShareDue wants a strictly later one, so a sensor's first
    // share waits for a later update.
    mNextShareTime = ExplosiveGameTime();
    if (!InitializeModels(level->mRoom)) {
        KvLog("SimExplosive: Could not initialize models for hand held item index ",
              static_cast<int32_t>(mItemId), "\n");
        return;
    }
    PlaceNode(position, KvQuaternion(q[0], q[1], q[2], q[3]));
    ReadModelProperties();
    ReadSoundProperties();
    if (!mStartsDisabled && mStartsAnimating) {
        SetAnimating(true, true);
    }
}

bool SimExplosive::InitializeModels(KvSimRoom* room) {
    // The name is handed over only on creation, which is why Initialize sets mName before it calls
    // this.
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
        if (mWorldObject) {
            mWorldObject->SetName(KvSimController::mName);
        }
    }
    const KvString file = mItem ? KvString(mItem->mSimModelFileName) : KvString("");
    // A node already held is used again, so a second call loads no second model.
    IKvNode* node = mSceneNode ? mSceneNode : gIOruDisplayMgr->LoadPobModel(file);
    // The bare node is only for a display that shows no models. Where models are shown, a failed
    // load is an error, as the charge would otherwise stand there unseen.
    if (!node && !gIOruDisplayMgr->ShowsModels()) {
        mPlacementNode = std::make_unique<KvNode>();
        node = mPlacementNode.get();
    }
    if (!node) {
        KvLog("SimExplosive: Couldn't load node for explosive ", KvSimController::mName, "\n");
        return false;
    }
    // Compared before mSceneNode takes the new value, so a node that was already in use is not
    // attached twice.
    if (mWorldObject && node != mSceneNode) {
        mWorldObject->Attach(node);
    }
    mSceneNode = node;
    mIntactModel = node;
    mHomeRoom = room;
    // Read may pass a null room when none is found at the saved place.
    mHomeRenderRoom = room ? room->mRenderRoom : nullptr;
    SetRoom(room);
    mEyeRoom = room;
    SetTypeFlags();
    return true;
}

void SimExplosive::Update() {
    SimDynamic::Update();
    // The type is tested first because IsShareDue moves the due time whenever it answers true.
    if (IsItemType1() && IsShareDue()) {
        ShareAwareness();
    }
}

bool SimExplosive::IsShareDue() {
    const float now = ExplosiveGameTime();
    if (IsDestroyed() || !(now > mNextShareTime)) {
        return false;
    }
    // Counted from now and not from the old due time, so a long gap between updates brings one
    // share and no burst. A share at 10.5 makes the next due after 12.5.
    mNextShareTime = now + kShareInterval;
    return true;
}

void SimExplosive::ShareAwareness() {
    AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    const AwarenessList* list = awareness ? awareness->GetList(this) : nullptr;
    if (!list || !list->GetMainHead() || !gOruRulesMgr) {
        return;
    }
    // Walks the whole company, platoon by platoon and team by team, and gives each member found
    // the sensor's records one at a time.
    const int32_t company = GetCompanyIndex();
    const int32_t platoons = gOruRulesMgr->GetPlatoonCount(company);
    for (int32_t platoon = 0; platoon < platoons; ++platoon) {
        const auto teams = static_cast<int32_t>(gOruRulesMgr->GetFireTeamCount(company, platoon));
        for (int32_t team = 0; team < teams; ++team) {
            const auto members = static_cast<int32_t>(gOruRulesMgr->GetMemberCount(company, platoon, team));
            for (int32_t member = 0; member < members; ++member) {
                OruSimController* soldier =
                    ExplosiveController(gOruRulesMgr->GetMemberObjectId(company, platoon, team, member));
                // A place in the team may have no living object behind it, or one that is no
                // controller.
                if (!soldier || soldier == this) {
                    continue;
                }
                for (const AwarenessRecord* r = list->GetMainHead(); r; r = r->next) {
                    // Nobody is told of himself.
                    if (r->sourceId != soldier->GetId()) {
                        awareness->ReportStimulus(soldier, *r);
                    }
                }
            }
        }
    }
}

void SimExplosive::Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    // A repeated call must not reach the placer, who may have put down another charge since.
    if (IsDestroyed()) {
        return;
    }
    if (GetItemType() == kTypeLinkedCharge) {
        if (OruSimController* placer = ExplosiveController(mPlacerId)) {
            placer->SetPlacedExplosiveId(-1);
        }
    }
    SimDynamic::Destroy(flags, a, b, c);
}

void SimExplosive::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mItem ? KvString(mItem->mFileName) : KvString(""));
    out.WriteF32(mPlacementTime);
    out.WriteI32(mPlacerId);
    const bool bare = mPlacementNode && mSceneNode == mPlacementNode.get();
    // With no node at all, default values are written, so the record has the same length in each
    // case.
    const KvVector3 p = bare ? mPlacedPosition : (mSceneNode ? mSceneNode->GetLocalPosition() : KvVector3());
    const KvQuaternion q =
        bare ? mPlacedTurn : (mSceneNode ? mSceneNode->GetLocalOrientation() : KvQuaternion());
    out.WriteF32(p.x);
    out.WriteF32(p.y);
    out.WriteF32(p.z);
    out.WriteF32(q.x);
    out.WriteF32(q.y);
    out.WriteF32(q.z);
    out.WriteF32(q.w);
    SimDynamic::Write(out);
}

void SimExplosive::Read(KvBinaryReader& in) {
    KvString name;
    ReadKvString(in, name);
    // Everything goes into locals first, so a damaged record changes none of the members.
    const float placed = in.ReadF32();
    const int32_t placerId = in.ReadI32();
    float v[7];
    for (float& f : v) {
        f = in.ReadF32();
    }
    if (!in.Ok()) {
        KvLog("SimExplosive: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": the explosive's fields end early");
        return;
    }
    if (!std::isfinite(placed) || !ExplosiveFinite(v, 7)) {
        KvLog("SimExplosive: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": a placement value is not a number");
        // The stream itself read well, so it is marked failed by hand to let the caller know.
        in.SetFailed();
        return;
    }
    // The save names the item by its file, so the index is looked up anew rather than trusted to
    // stay the same.
    mItem = gIOruDataMgr->GetHandHeldItemByName(KvFileName(name));
    mItemId = gIOruDataMgr->FindHandHeldItemIndex(name);
    mPlacementTime = placed;
    mPlacerId = placerId;
    if (OruSimController* placer = ExplosiveController(mPlacerId)) {
        placer->SetPlacedExplosiveId(GetId());
    }
    const KvVector3 position(v[0], v[1], v[2]);
    KvSimRoom* room =
        gKvSimScene ? gKvSimScene->FindRoomAt(position + KvVector3(0.0f, 0.0f, kLoadRoomRise)) : nullptr;
    // A model that does not load leaves the charge out of the world rather than half in it.
    if (!InitializeModels(room)) {
        KvLog("SimExplosive: Could not initialize models for hand held item index ",
              static_cast<int32_t>(mItemId), "\n");
        // The base part is still read, so the stream ends up past this object's record and the
        // next reader starts at the right place.
        SimDynamic::Read(in);
        HandleDeactivate();
        return;
    }
    PlaceNode(position, KvQuaternion(v[3], v[4], v[5], v[6]));
    SimDynamic::Read(in);
}
