#pragma once

#include "ai/core/ai_behavior.h"

class KvSimLevel;

// Drives its vehicle to one waypoint; done on arrival or once the point is passed. The vehicle AI
// appends one at the bottom of its stack for each waypoint and counts it as pending until then.
class VehicleLocationBehavior final : public AIBehaviorOf<125, 15, 0> {
public:
    // Within this the vehicle has reached the point, or passed it.
    static constexpr float kReach = 1.5f;

    // After the common part: the point, then 1 when its level was known.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override;
    void SetLocation(const KvVector3& point) { mTarget = point; }
    // Within radius and either within 0.2 m or lying behind the vehicle.
    static bool HasReached(const AIVehicle& vehicle, const KvVector3& point, float radius);

    KvVector3 mTarget;
    KvSimLevel* mLevel = nullptr;
};
