/*
 * Takes a vehicle to one point and decides when it counts as there. Each update first lets child
 * behaviours run if there are any; otherwise it tests for arrival and, failing that, steers and
 * drives. Arrival also lowers the vehicle's count of pending waypoints. The level is never saved
 * itself, only whether one was known, and is looked up again from the point.
 */
#include "ai/behaviors/vehicle_location_behavior.h"

#include <cmath>

#include "ai/vehicle/ai_vehicle.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/scene/sim_scene.h"

namespace {

// The square of 0.2 m, compared with a squared distance so that no root is needed.
constexpr float kVLNear2 = 0.04f;
// Seen this far round from the heading, the point lies behind: the vehicle has passed it.
constexpr float kVLPassed = 2.0f * 3.14159265f / 3.0f;

// Compares height as well, unlike the flat distance in HasReached.
bool VLSamePoint(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

} // namespace

void VehicleLocationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    const uint8_t hasLevel = in.ReadU8();
    mLevel = nullptr;
    // After a short read neither the point nor the byte can be used, so no level is looked for.
    if (in.Ok() && hasLevel) {
        const KvVector3 above(mTarget.x, mTarget.y, mTarget.z + 1.0f);
        mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(above) : nullptr;
        // A missing level does not fail the load; the point is kept and driven to.
        if (!mLevel) {
            KvLog("warning:  could not find level for location ", mTarget);
        }
    }
    EndRead(in);
}

void VehicleLocationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    out.WriteU8(mLevel ? 1 : 0);
}

bool VehicleLocationBehavior::HasReached(const AIVehicle& vehicle, const KvVector3& point, float radius) {
    if (VLSamePoint(vehicle.mPosition, point)) {
        return true;
    }
    const KvVector2 d(point.x - vehicle.mPosition.x, point.y - vehicle.mPosition.y);
    const float squared = d.x * d.x + d.y * d.y;
    // The radius itself is outside: at exactly 1.5 m with a reach of 1.5 the point is not reached.
    if (squared >= radius * radius) {
        return false;
    }
    if (squared < kVLNear2) {
        return true;
    }
    // Between 0.2 m and the radius, direction decides. A point 1.4 m straight ahead is at angle 0
    // and still to be driven to; 1.4 m straight behind it is at about 3.14, past the limit of
    // 2.09, and counts as reached.
    return AngleBetweenVectors2D(KvVector2(vehicle.mFacing.x, vehicle.mFacing.y), d) >= kVLPassed;
}

void VehicleLocationBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // While there are children they alone act on the vehicle, and this behaviour ends in the same
    // update as the last of them.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateVehicle(vehicle);
        if (mChildren->IsEmpty()) {
            *done = 1;
        }
        return;
    }
    const auto arrive = [&] {
        *done = 1;
        // A point put on the stack without being counted must not take the count below zero.
        if (vehicle->mQueuedLocations > 0) {
            --vehicle->mQueuedLocations;
        }
    };
    if (VLSamePoint(vehicle->mPosition, mTarget)) {
        arrive();
        return;
    }
    // Tried again on each update until a level is found; the driving below does not wait for it.
    if (!mLevel && gKvSimScene) {
        mLevel = gKvSimScene->FindLevelAt(mTarget);
    }
    if (HasReached(*vehicle, mTarget, kReach)) {
        arrive();
        return;
    }
    if (vehicle->SteerToward(mTarget, false) && vehicle->SteerToward(mTarget, false)) {
        vehicle->DriveToward(mTarget);
    }
}
