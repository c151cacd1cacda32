/*
 * Builds a land vehicle out of its model and keeps the pieces tied to that model in step.
 * InitializeModels first decides between wheels and tracks, then FindModelParts looks up the body,
 * engine block, wheels or tracks and spring anchors, and the kind, hit points and engine sounds
 * are derived from what was found. Wheels and anchors are kept in model space, while seats and the
 * engine block stay in the body's frame and are carried outwards when asked for. Trails are made
 * switched off during the search, follow the vehicle's room in SetRoom and are destroyed with the
 * vehicle.
 */
#include "objects/vehicles/sim_ground_vehicle.h"

#include <cstdio>
#include <vector>

#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/object_parts.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"

namespace {

// The buffer holds 39 characters and snprintf cuts anything longer. "rightwheel%danchor" with the
// highest wheel number, 15, needs 19.
KvString GroundHelperName(const char* format, int32_t n) {
    char name[40];
    std::snprintf(name, sizeof(name), format, n);
    return KvString(name);
}

// A point of a node's frame in the frame the node stands in.
KvVector3 GroundNodeToParent(const IKvNode* node, const KvVector3& point) {
    // Scale comes first, then the turn, then the shift. One level of the tree is climbed per call,
    // so a point on a part of the body needs a second call to reach the model.
    KvVector3 turned;
    node->GetLocalOrientation().RotateVector(turned, point * node->GetLocalScale());
    return node->GetLocalPosition() + turned;
}

float GroundDistance(const KvVector3& a, const KvVector3& b) {
    return (a - b).Length();
}

const KvVector3 kGroundUp{0.0f, 0.0f, 1.0f};
// The effects catalogue's trail.
constexpr int32_t kGroundTrailEffectKind = 20;
// A track's texture held still.
constexpr float kGroundStillPeriod = 1e9f;
// The model's lights of this name are the headlights; a lamp's halo stands at its helper.
constexpr const char* kGroundHeadlightName = "headlight";
constexpr const char* kGroundHeadlightHelper = "[hl]";
// A lamp's halo looks as a map's halo does when its helper gives no settings.
constexpr int32_t kGroundHaloClass = 0;
constexpr float kGroundHaloScale = 1.0f;
constexpr float kGroundHaloMaxSize = 10.0f;
constexpr float kGroundHaloColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

} // namespace

SimGroundVehicle::SimGroundVehicle(const KvString& name) : SimVehicle(name) {}

// The effects are given back with the node they were made on: the scene node for tyre marks, the
// track's own node for track marks. Keep these in step with the calls to MakeTrail. A wheel
// without a mark passes null here.
SimGroundVehicle::~SimGroundVehicle() {
    ReleaseEngineSounds();
    for (VehicleWheel& wheel : mWheels) {
        gIOruEffectsMgr->DestroyEffect(wheel.mTyreTrack, mSceneNode);
        wheel.mTyreTrack = nullptr;
    }
    for (VehicleTrack& track : mTracks) {
        gIOruEffectsMgr->DestroyEffect(track.mTrackMark, track.mNode);
        track.mTrackMark = nullptr;
    }
    gIOruEffectsMgr->DestroyEffect(mMuzzleEffect, nullptr);
    gIOruEffectsMgr->DestroyEffect(mMuzzleLight, nullptr);
}

bool SimGroundVehicle::InitializeModels() {
    if (!SimVehicle::InitializeModels()) {
        return false;
    }
    // A vehicle without a record counts as type 6 and so as tracked. mWheeled has to be set before
    // FindModelParts, which chooses between wheels and tracks by it.
    const int32_t type = mVehicleData ? mVehicleData->mType : 6;
    mWheeled = type == 0 || type == 1 ? 1 : 0;
    FindModelParts();
    if (mBodyNode) {
        KvBoundingBox box;
        // With a turret the body's box becomes the collision box. If the body reports none, the
        // box set up earlier stays.
        if (mTurret && mBodyNode->GetBoundingBox(box)) {
            mBox = box;
        }
        LoadSeats(mBodyNode);
    }
    const KvString name = mVehicleData ? KvString(mVehicleData->mFileName) : KvString("");
    // The default also holds for a wheeled vehicle whose name has none of the words below, so
    // IsWheeled and mKind answer different questions. The wheel count is tested before the name:
    // six wheels make a truck even when the name says jeep.
    mKind = kGroundVehicleTracked;
    if (!mWheeled) {
        ClassifyTracked(name);
    } else if (mWheels.GetCount() >= 5) {
        mKind = kGroundVehicleTruck;
    } else if (name.Contains("jeep")) {
        mKind = kGroundVehicleJeep;
    } else if (name.Contains("humvee")) {
        mKind = kGroundVehicleHumvee;
    } else if (name.Contains("pickup")) {
        mKind = kGroundVehiclePickup;
    }
    // Indexed by GroundVehicleKind, so the order must match the enum: jeep 30, humvee 40, pickup
    // 40, truck 60, tracked 120. A new kind needs an entry here.
    static const float kHitPointsByKind[] = {30.0f, 40.0f, 40.0f, 60.0f, 120.0f};
    mHitPoints = kHitPointsByKind[mKind];
    mRecoilLurch = mKind == kGroundVehicleTracked && !name.Contains("howitzer") ? 1 : 0;
    // Comes last because the sounds are chosen by the kind and tracked type settled above.
    CreateEngineSounds();
    return true;
}

void SimGroundVehicle::RegisterModelEffects() {
    SimVehicle::RegisterModelEffects();
    std::vector<IKvNode*> headlights;
    gIOruDisplayMgr->CollectLightNodes(mSceneNode, KvString(kGroundHeadlightName), headlights);
    // Emptied first, so that running this again does not list a headlight twice. SetupHeadlights
    // later treats a light missing from this list as one that is out.
    mLights.SetSize(0);
    for (IKvNode* light : headlights) {
        mLights.Add(light);
    }
    for (const VehicleTrack& track : mTracks) {
        if (track.mNode) {
            GetWorldInterface().SetNodeAnimationPeriod(track.mNode, kGroundStillPeriod);
        }
    }
}

// Collects the headlights from the model afresh instead of walking mLights, since the ones missing
// from that list need their textures changed too.
void SimGroundVehicle::SetupHeadlights() {
    std::vector<IKvNode*> headlights;
    gIOruDisplayMgr->CollectLightNodes(mSceneNode, KvString(kGroundHeadlightName), headlights);
    const bool night = gIOruSimulationMgr->GetEnvironmentFlag() != 0;
    for (IKvNode* light : headlights) {
        KvGeometryObject* lamp = gIOruDisplayMgr->GetNodeModel(light);
        bool listed = false;
        for (IKvNode* kept : mLights) {
            listed = listed || kept == light;
        }
        if (night) {
            gIOruDisplayMgr->ApplyNightTextures(lamp);
        }
        KvString helper;
        KvVector3 position;
        KvQuaternion orientation;
        IKvNode* owner = nullptr;
        // The tests run left to right, so the helper is looked up just for a listed light at
        // night. The lookup also fills position and owner, which the halo is then attached to.
        if (listed && night &&
            gIOruDisplayMgr->FindNamedPoint(light, KvString(kGroundHeadlightHelper), helper, position,
                                            orientation, owner, true)) {
            gIOruEffectsMgr->CreateLightHalo(position, KvVector3(), kGroundHaloClass, owner,
                                             mRoom ? mRoom->mRenderRoom : nullptr, kGroundHaloScale,
                                             kGroundHaloMaxSize, kGroundHaloColour, 0.0f);
        }
        // Must follow the night textures above: at night an unlisted lamp gets both calls, and the
        // later one has to be the day set.
        if (!listed) {
            gIOruDisplayMgr->ApplyDayTextures(lamp);
        }
    }
}

void SimGroundVehicle::SetRoom(KvSimRoom* room) {
    SimVehicle::SetRoom(room);
    // A null room is passed on as a null render room, so the trails leave their old room together
    // with the vehicle.
    KvRenderRoom* render = room ? room->mRenderRoom : nullptr;
    for (VehicleWheel& wheel : mWheels) {
        gIOruEffectsMgr->SetEffectRoom(wheel.mTyreTrack, render);
    }
    for (VehicleTrack& track : mTracks) {
        gIOruEffectsMgr->SetEffectRoom(track.mTrackMark, render);
    }
}

void SimGroundVehicle::Update() {
    if (IsDead()) {
        // Cleared before the base update, so that the base already works with a wanted speed of
        // zero in the same update.
        mCurrentState.mTargetSpeed = 0.0f;
    }
    SimVehicle::Update();
}

void SimGroundVehicle::HandleMessage336() {
    SetIdleFrequency(0);
    SimVehicle::HandleMessage336();
}

// Index 0 is the box's centre. For 1 and 2 the x is replaced outright, measured from the model's
// origin: a box from -2 to 2 is 4 long and gives 12 and -12. An index out of range or an empty box
// gives the zero vector, which is not turned into a world point.
KvVector3 SimGroundVehicle::GetPartPositionByIndex(uint32_t index) {
    if (index >= kTargetPointCount || mBox.IsEmpty()) {
        return {};
    }
    KvVector3 point = (mBox.mMin + mBox.mMax) * 0.5f;
    const float length = mBox.mMax.x - mBox.mMin.x;
    if (index == 1) {
        point.x = 3.0f * length;
    } else if (index == 2) {
        point.x = -3.0f * length;
    }
    return ToWorldPoint(point);
}

KvVector3 SimGroundVehicle::BodyToModel(const KvVector3& point) const {
    return mBodyNode ? GroundNodeToParent(mBodyNode, point) : point;
}

// Directions are turned but neither scaled nor shifted, unlike the points in BodyToModel. Without
// a body node both hand back their input, as if it were in the model's frame.
KvVector3 SimGroundVehicle::BodyToModelDirection(const KvVector3& direction) const {
    if (!mBodyNode) {
        return direction;
    }
    KvVector3 turned;
    mBodyNode->GetLocalOrientation().RotateVector(turned, direction);
    return turned;
}

// Goes from the body's frame to the model's and then to the world, reading the body node's pose at
// the time of the call. On false, point and direction are left as they were.
bool SimGroundVehicle::GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const {
    if (seat < 0 || seat >= mSeats.GetCount()) {
        return false;
    }
    auto* self = const_cast<SimGroundVehicle*>(this);
    point = self->ToWorldPoint(BodyToModel(mSeats[seat].mSeatPosition));
    direction = self->ToWorldDirection(BodyToModelDirection(mSeats[seat].mSeatDirection));
    return true;
}

bool SimGroundVehicle::GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const {
    if (seat < 0 || seat >= mSeats.GetCount()) {
        return false;
    }
    auto* self = const_cast<SimGroundVehicle*>(this);
    point = self->ToWorldPoint(BodyToModel(mSeats[seat].mEjectPosition));
    direction = self->ToWorldDirection(BodyToModelDirection(mSeats[seat].mEjectDirection));
    return true;
}

// The first word in the table that occurs in the name wins, so "tank_m1_t72" is an M1.
// InitializeModels calls this for tracked vehicles alone; a wheeled one keeps kTrackedNone, while
// kTrackedOther means tracked with no known word.
void SimGroundVehicle::ClassifyTracked(const KvString& name) {
    static const struct {
        const char* word;
        int32_t type;
    } kWords[] = {{"mobile_howitzer", kTrackedMobileHowitzer},
                  {"tank_m1", kTrackedTankM1},
                  {"brad", kTrackedBrad},
                  {"t72", kTrackedT72},
                  {"t80", kTrackedT80},
                  {"bmp", kTrackedBmp}};
    mTrackedType = kTrackedOther;
    for (const auto& w : kWords) {
        if (name.Contains(w.word)) {
            mTrackedType = w.type;
            return;
        }
    }
}

void SimGroundVehicle::FindModelParts() {
    mWheels.SetSize(0);
    mTracks.SetSize(0);
    mAnchors.SetSize(0);
    if (!mSceneNode) {
        return;
    }
    // The body must be known before FindEngineBlock and SuspensionUsable, which both look at
    // mBodyNode.
    mBodyNode = mSceneNode->FindNamedNode(KvString("<body>"));
    FindEngineBlock();
    if (mWheeled) {
        // Left wheels fill the front of the list and right wheels follow. BuildWheelAnchors
        // depends on this order to tell the sides apart by index.
        AddWheels("<leftwheel%d>", "leftwheel%danchor");
        const int32_t left = mWheels.GetCount();
        AddWheels("<rightwheel%d>", "rightwheel%danchor");
        if (mWheels.GetCount() > kHitWheels) {
            KvLog("SimGroundVehicle: ", KvSimController::mName, " has ", mWheels.GetCount(),
                  " wheels; hits reach only the first ", kHitWheels, "\n");
        }
        // Three left and two right wheels fail because 5 - 3 is not 3. The wheels stay in the
        // list; just the anchors are left out, and HasSuspension then answers false.
        if (left < 2 || mWheels.GetCount() - left != left) {
            KvLog("SimGroundVehicle: ", KvSimController::mName, " has ", left, " left and ",
                  mWheels.GetCount() - left,
                  " right wheels, not two or more a side in pairs: no suspension\n");
            return;
        }
        if (SuspensionUsable()) {
            BuildWheelAnchors();
        }
        return;
    }
    VehicleTrack track;
    // Both entries are added even if the model lacks a track node, so index 0 is the left track
    // and 1 the right one.
    mTracks.Add(track);
    mTracks.Add(track);
    SetupTrack(mTracks[0], mSceneNode->FindNamedNode(KvString("<lefttrack>")));
    SetupTrack(mTracks[1], mSceneNode->FindNamedNode(KvString("<righttrack>")));
    if (SuspensionUsable()) {
        BuildTrackAnchors();
    }
}

bool SimGroundVehicle::SuspensionUsable() {
    if (!mBodyNode || !mVehicleData) {
        return false;
    }
    if ((mVehicleData->mBodyMass == 0.0f || mVehicleData->mWheelMass == 0.0f ||
         mVehicleData->mTopSpeed == 0.0f)) {
        KvLog("SimGroundVehicle: ", KvSimController::mName, " (", KvString(mVehicleData->mFileName),
              ") has a TopSpeed, WheelMass or BodyMass of 0: no suspension\n");
        return false;
    }
    return true;
}

// The result is in the frame the node stands in, which is the model's for a node directly below
// the scene node. A missing helper gives zero, which a caller cannot tell from a helper at the
// origin.
KvVector3 SimGroundVehicle::HelperInModel(IKvNode* node, const KvString& name) const {
    KvVector3 point;
    KvQuaternion unused;
    if (!node || !node->FindHelperPoint(name, point, unused)) {
        return KvVector3();
    }
    return GroundNodeToParent(node, point);
}

void SimGroundVehicle::AddWheels(const char* nodeFormat, const char* anchorFormat) {
    for (int32_t i = 0; i < kMaxWheelsPerSide; ++i) {
        // Numbers must run on from 0. The first gap ends the side, so wheels 0, 1 and 3 give two
        // wheels.
        IKvNode* node = mSceneNode->FindNamedNode(GroundHelperName(nodeFormat, i));
        if (!node) {
            return;
        }
        VehicleWheel wheel;
        wheel.mNode = node;
        wheel.mRestPosition = node->GetLocalPosition();
        // The hub's height above the model's zero plane serves as the radius, which takes the
        // model to stand on z = 0. A hub at 0.4 gives a radius of 0.4.
        wheel.mRestRadius = wheel.mRestPosition.z;
        wheel.mRadius = wheel.mRestRadius;
        wheel.mAnchor = HelperInModel(mSceneNode, GroundHelperName(anchorFormat, i));
        wheel.mRestLength = GroundDistance(wheel.mAnchor, wheel.mRestPosition);
        wheel.mLength = wheel.mRestLength;
        wheel.mNodeBasePosition = node->GetLocalPosition();
        if (i > 0) {
            // The mark starts on the ground straight below the hub, hence the z of 0.
            wheel.mTyreTrack =
                MakeTrail(KvVector3(wheel.mRestPosition.x, wheel.mRestPosition.y, 0.0f), mSceneNode);
        }
        mWheels.Add(wheel);
    }
}

void SimGroundVehicle::BuildWheelAnchors() {
    // Relies on equal sides, which FindModelParts has checked. With six wheels half is 3, so index
    // 4 reads "rightwheel1anchor". Anchor i belongs to wheel i.
    const int32_t half = mWheels.GetCount() / 2;
    for (int32_t i = 0; i < mWheels.GetCount(); ++i) {
        SuspensionAnchor anchor;
        anchor.mLowerPoint = mWheels[i].mRestPosition;
        anchor.mBodyPoint = i < half
                                ? HelperInModel(mBodyNode, GroundHelperName("leftwheel%danchor", i))
                                : HelperInModel(mBodyNode, GroundHelperName("rightwheel%danchor", i - half));
        anchor.mRestLength = GroundDistance(anchor.mLowerPoint, anchor.mBodyPoint);
        mAnchors.Add(anchor);
    }
}

void SimGroundVehicle::SetupTrack(VehicleTrack& track, IKvNode* node) {
    track.mNode = node;
    // A missing node leaves the contact points at zero and the track without a mark.
    if (!node) {
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        track.mContactPoints[i] = HelperInModel(node, GroundHelperName("contactpoint%d", i));
    }
    const KvVector3 middle = (track.mContactPoints[0] + track.mContactPoints[1]) * 0.5f;
    // The contact points are in model space, but the mark hangs on the track node, so the node's
    // position is taken off again.
    track.mTrackMark = MakeTrail(middle - node->GetLocalPosition(), node);
}

EffectInstance* SimGroundVehicle::MakeTrail(const KvVector3& point, IKvNode* node) {
    EffectInstance* trail = gIOruEffectsMgr->CreateParticleEffect(
        point, kGroundUp, kGroundTrailEffectKind, node, mRoom ? mRoom->mRenderRoom : nullptr, nullptr);
    if (!trail) {
        return nullptr;
    }
    // The rates must be read before they are set to zero, or there would be nothing to switch the
    // trail back on with. All trails share mTrailValues, so the last one made decides its
    // contents; they are all of the same effect kind.
    gIOruEffectsMgr->GetEffectEmission(trail, mTrailValues);
    gIOruEffectsMgr->SetEffectEmission(trail, 0.0f, 0.0f);
    return trail;
}

void SimGroundVehicle::FindEngineBlock() {
    IKvNode* part = mBodyNode ? mBodyNode->FindNamedNode(KvString("staticengineblock")) : nullptr;
    KvBoundingBox box;
    // Without a usable block mHasEngineBlock stays 0 and mEngineHealth keeps its initial -1.
    if (!part || !part->GetBoundingBox(box) || box.IsEmpty()) {
        return;
    }
    mEngineBlockBox.Reset();
    for (int corner = 0; corner < 8; ++corner) {
        // All eight corners are carried over, because a turned part's box no longer lies along the
        // body's axes and its two extreme corners would not bound it.
        mEngineBlockBox.ExtendByPoint(GroundNodeToParent(part, box.GetCorner(corner)));
    }
    mEngineBurning = 0;
    mEngineHealth = kEngineHealth;
    mHasEngineBlock = 1;
}

// Both ends of a tracked vehicle's springs are helpers of the body node, numbered 0 to 3, whereas
// a wheel's spring has its lower end at the wheel's rest position.
void SimGroundVehicle::BuildTrackAnchors() {
    for (int32_t i = 0; i < 4; ++i) {
        SuspensionAnchor anchor;
        anchor.mBodyPoint = HelperInModel(mBodyNode, GroundHelperName("bodyanchor%d", i));
        anchor.mLowerPoint = HelperInModel(mBodyNode, GroundHelperName("trackanchor%d", i));
        anchor.mRestLength = GroundDistance(anchor.mLowerPoint, anchor.mBodyPoint);
        mAnchors.Add(anchor);
    }
}
