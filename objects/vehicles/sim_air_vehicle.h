#pragma once

#include "objects/vehicles/sim_vehicle.h"

inline constexpr uint16_t kClassId_SimAirVehicle = 70;

// An aircraft of a mission: it flies along its state's velocity and turns at its turn rate,
// through walls and other objects, at the height its state gives it. Shots and blasts leave it
// untouched, and it has no seats of its own.
class SimAirVehicle : public SimVehicle {
public:
    static KvObject* CreateObject() { return new SimAirVehicle(); }

    explicit SimAirVehicle(const KvString& name = KvString("")) : SimVehicle(name) {}

    uint16_t GetClassId() const override { return kClassId_SimAirVehicle; }
    // One target point, the model's own, whatever index is asked.
    uint32_t GetPartCount() const override { return 1; }
    KvVector3 GetPartPositionByIndex(uint32_t index) override {
        (void)index;
        return GetBodyCenter();
    }
    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    // The first frame takes the velocity the state was given.
    void OnFirstUpdate() override { mCurrentState.mVelocity = mReceivedState.mVelocity; }
    void UpdateMovement() override;
    void UpdateAfterMove() override;
    bool GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const override;
    bool GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const override;
};
