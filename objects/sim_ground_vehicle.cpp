/*
 * Prepares a ground vehicle's model for driving and sorts it into a kind that sets its hit points.
 * InitializeModels first decides between wheels and tracks, then finds the matching nodes, and
 * afterwards classifies the vehicle by wheel count and file name. Suspension anchors are built
 * only when the model and the vehicle data allow it; otherwise mAnchors stays empty and the
 * vehicle still initializes. UpdateMovement later moves it, with speed worked out only where the
 * vehicle has local authority.
 */
#include "objects/sim_ground_vehicle.h"

#include <cstdio>

#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/objects/clock.h"

namespace {

// The format must take one integer. Names longer than 39 characters would be cut; the ones used
// here are well below that.
KvString GroundHelperName(const char* format, int32_t n) {
    char name[40];
    std::snprintf(name, sizeof(name), format, n);
    return KvString(name);
}

// A point of a node's frame in the frame the node stands in.
KvVector3 GroundNodeToParent(const IKvNode* node, const KvVector3& point) {
    KvVector3 turned;
    // Scale comes first, then rotation, then the node's position; another order would misplace
    // points of scaled or turned nodes.
    node->GetLocalOrientation().RotateVector(turned, point * node->GetLocalScale());
    return node->GetLocalPosition() + turned;
}

float GroundDistance(const KvVector3& a, const KvVector3& b) {
    return (a - b).Length();
}

} // namespace

SimGroundVehicle::SimGroundVehicle(const KvString& name) : SimVehicle(name) {}

bool SimGroundVehicle::InitializeModels() {
    if (!SimVehicle::InitializeModels()) {
        return false;
    }
    // Without vehicle data the type is 6, which makes the vehicle tracked.
    const int32_t type = mVehicleData ? mVehicleData->mType : 6;
    mWheeled = type == 0 || type == 1 ? 1 : 0;
    // Needs mWheeled, and fills mWheels, whose count decides below whether this is a truck.
    FindModelParts();
    if (mBodyNode) {
        KvBoundingBox box;
        // With a turret the box becomes that of the body node; if the node has none, the earlier
        // box stays.
        if (mTurret && mBodyNode->GetBoundingBox(box)) {
            mBox = box;
        }
        LoadSeats(mBodyNode);
    }
    const KvString name = mVehicleData ? KvString(mVehicleData->mFileName) : KvString("");
    mKind = kGroundVehicleTracked;
    if (!mWheeled) {
        // The wheel count is tested before the names, so a vehicle with five or more wheels is a
        // truck even if its file name contains "jeep".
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
    // Indexed by mKind, so the order must follow the values of the kinds, and a new kind needs an
    // entry here.
    static const float kHitPointsByKind[] = {30.0f, 40.0f, 40.0f, 60.0f, 120.0f};
    mHitPoints = kHitPointsByKind[mKind];
    mRecoilLurch = mKind == kGroundVehicleTracked && !name.Contains("howitzer") ? 1 : 0;
    return true;
}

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
    // The first word found wins, so where a name contains two of them the order of the table
    // decides.
    for (const auto& w : kWords) {
        if (name.Contains(w.word)) {
            mTrackedType = w.type;
            return;
        }
    }
}

void SimGroundVehicle::FindModelParts() {
    // Emptied first, so running the search again does not add the parts twice.
    mWheels.SetSize(0);
    mTracks.SetSize(0);
    mAnchors.SetSize(0);
    if (!mSceneNode) {
        return;
    }
    mBodyNode = mSceneNode->FindNamedNode(KvString("<body>"));
    if (mWheeled) {
        AddWheels("<leftwheel%d>", "leftwheel%danchor");
        // Left wheels are added first and counted before the right ones; BuildWheelAnchors relies
        // on them filling the first half of the array.
        const int32_t left = mWheels.GetCount();
        AddWheels("<rightwheel%d>", "rightwheel%danchor");
        if (mWheels.GetCount() > kHitWheels) {
            KvLog("SimGroundVehicle: ", KvSimController::mName, " has ", mWheels.GetCount(),
                  " wheels; hits reach only the first ", kHitWheels, "\n");
        }
        // Three left and two right wheels fail here, as does one a side. The wheels found stay in
        // mWheels; only the anchors are left out.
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
    // Both entries exist even when a track node is missing, so index 0 is the left track and 1 the
    // right.
    mTracks.Add(track);
    mTracks.Add(track);
    SetupTrack(mTracks[0], mSceneNode->FindNamedNode(KvString("<lefttrack>")));
    SetupTrack(mTracks[1], mSceneNode->FindNamedNode(KvString("<righttrack>")));
    if (SuspensionUsable()) {
        BuildTrackAnchors();
    }
}

bool SimGroundVehicle::SuspensionUsable() {
    if (!mBodyNode) {
        return false;
    }
    // Without vehicle data there is nothing to check, and a body node is enough.
    if (mVehicleData && (mVehicleData->mBodyMass == 0.0f || mVehicleData->mWheelMass == 0.0f ||
                         mVehicleData->mTopSpeed == 0.0f)) {
        KvLog("SimGroundVehicle: ", KvSimController::mName, " (", KvString(mVehicleData->mFileName),
              ") has a TopSpeed, WheelMass or BodyMass of 0: no suspension\n");
        return false;
    }
    return true;
}

// Gives the point in the frame the node stands in, not in the node's own. A missing node or helper
// gives the default point instead of an error.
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
        IKvNode* node = mSceneNode->FindNamedNode(GroundHelperName(nodeFormat, i));
        // Numbering must run from 0 without gaps: with wheels 0, 1 and 3, only 0 and 1 are added.
        if (!node) {
            return;
        }
        VehicleWheel wheel;
        wheel.mNode = node;
        wheel.mRestPosition = node->GetLocalPosition();
        // The height of the wheel's centre serves as its radius, which takes the ground at rest to
        // be z = 0.
        wheel.mRestRadius = wheel.mRestPosition.z;
        wheel.mRadius = wheel.mRestRadius;
        wheel.mAnchor = HelperInModel(mSceneNode, GroundHelperName(anchorFormat, i));
        wheel.mRestLength = GroundDistance(wheel.mAnchor, wheel.mRestPosition);
        wheel.mLength = wheel.mRestLength;
        wheel.mNodeBasePosition = node->GetLocalPosition();
        mWheels.Add(wheel);
    }
}

void SimGroundVehicle::BuildWheelAnchors() {
    const int32_t half = mWheels.GetCount() / 2;
    for (int32_t i = 0; i < mWheels.GetCount(); ++i) {
        SuspensionAnchor anchor;
        anchor.mLowerPoint = mWheels[i].mRestPosition;
        // The right side numbers its helpers from 0 again: with three wheels a side, index 4 looks
        // for "rightwheel1anchor". The names are those AddWheels uses, but here they are looked up
        // on the body node.
        anchor.mBodyPoint = i < half
                                ? HelperInModel(mBodyNode, GroundHelperName("leftwheel%danchor", i))
                                : HelperInModel(mBodyNode, GroundHelperName("rightwheel%danchor", i - half));
        anchor.mRestLength = GroundDistance(anchor.mLowerPoint, anchor.mBodyPoint);
        mAnchors.Add(anchor);
    }
}

void SimGroundVehicle::SetupTrack(VehicleTrack& track, IKvNode* node) {
    track.mNode = node;
    // A track without a node keeps its contact points as constructed.
    if (!node) {
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        track.mContactPoints[i] = HelperInModel(node, GroundHelperName("contactpoint%d", i));
    }
}

void SimGroundVehicle::BuildTrackAnchors() {
    for (int32_t i = 0; i < 4; ++i) {
        SuspensionAnchor anchor;
        anchor.mBodyPoint = HelperInModel(mBodyNode, GroundHelperName("bodyanchor%d", i));
        // Both ends come from helpers of the body node, so the rest length is measured within one
        // frame.
        anchor.mLowerPoint = HelperInModel(mBodyNode, GroundHelperName("trackanchor%d", i));
        anchor.mRestLength = GroundDistance(anchor.mLowerPoint, anchor.mBodyPoint);
        mAnchors.Add(anchor);
    }
}

void SimGroundVehicle::UpdateMovement() {
    // Elsewhere the speed is left as it is, but the state is still integrated below, so the
    // vehicle keeps moving between updates.
    if (IsLocalAuthority()) {
        UpdateSpeed();
    }
    mCurrentState.Integrate(gKvClock ? gKvClock->GetGameTime() : 0.0f, mCurrentState.mHeading);
}
