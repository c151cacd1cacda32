#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class SimVehicle;

// Puts one soldier aboard a named vehicle, keeps him there while it moves, and takes him off
// once it has stopped and lets its passengers go (or when the fire team ends the ride).
class RideBehavior final : public AIBehaviorOf<159, 28, 0> {
public:
    static constexpr int32_t kPhaseBoarding = 0;
    static constexpr int32_t kPhaseRiding = 1;
    static constexpr int32_t kPhaseLeft = 2;
    // A vehicle slower than this (squared, m²/s²) counts as stopped.
    static constexpr float kStoppedSpeedSquared = 0.01f;

    RideBehavior() = default;
    RideBehavior(const KvString& vehicleName, bool driver) : mVehicleName(vehicleName), mDriver(driver) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    // Orders the soldier out when he has a vehicle; the next update ends the ride.
    void Dismount(AISoldier* soldier);
    // The vehicle ridden, looked up by its object id each time; null once it is gone.
    SimVehicle* GetVehicle() const;

    int32_t mPhase = kPhaseBoarding;
    // "X" names no vehicle.
    KvString mVehicleName{"X"};
    // The vehicle is kept by id, never by pointer: it may be removed while the soldier rides.
    int32_t mVehicleId = -1;
    bool mDriver = false;

private:
    // By name; false when the name finds nothing or something that is no vehicle.
    bool FindVehicle();
};
