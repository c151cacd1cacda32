/*
 * Moves the aircraft by integrating its state to the game time, then hands the new position to the
 * scene node and the level lookup. The received state supplies the facing at which a turn ends: on
 * the machine that drives the aircraft it is a copy of the current state, refreshed after each
 * move, and elsewhere it is left as it was. Shots only lose their energy, and requests for seats
 * are refused.
 */
#include "objects/vehicles/sim_air_vehicle.h"

#include "framework/objects/clock.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

void SimAirVehicle::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                                 const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                                 const KvVector3& direction, float& energy) {
    // The bullet stops; the aircraft takes no damage from it.
    (void)shooter, (void)gunId, (void)part, (void)distance, (void)point, (void)normal, (void)muzzle,
        (void)direction;
    energy = 0.0f;
}

void SimAirVehicle::UpdateMovement() {
    if (IsLocalAuthority()) {
        UpdateSpeed();
    }
    mCurrentState.Integrate(gKvClock ? gKvClock->GetGameTime() : 0.0f, mReceivedState.mFacing);
    MarkTransformDirty();
    mWorldPosition = mCurrentState.mPosition;
    if (mSceneNode) {
        // Only the position changes here; the node keeps the orientation it had.
        mSceneNode->SetLocalTransform(mCurrentState.mPosition, mSceneNode->GetLocalOrientation(), 1.0f);
    }
    MoveToLevelAcross(mPreviousState.mPosition, mCurrentState.mPosition);
}

void SimAirVehicle::UpdateAfterMove() {
    SimVehicle::UpdateAfterMove();
    RelinkToVoxels();
    if (IsLocalAuthority()) {
        mReceivedState.Copy(mCurrentState);
    }
}

bool SimAirVehicle::GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const {
    (void)seat;
    point = KvVector3();
    direction = KvVector3();
    return false;
}

bool SimAirVehicle::GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const {
    (void)seat;
    point = KvVector3();
    direction = KvVector3();
    return false;
}
