#pragma once

#include <cstdint>

#include "objects/scenery/sim_dynamic.h"

inline constexpr uint16_t kClassId_SimTarget = 81;
inline constexpr uint16_t kClassId_SimTargetState = 82;

// A target tells the other machines no more than any scenery does.
class SimTargetState : public SimDynamicState {
public:
    static KvObject* CreateObject() { return new SimTargetState(); }

    uint16_t GetClassId() const override { return kClassId_SimTargetState; }
};

// A shooting-range target of the map: its animation raises it forwards and knocks it down
// backwards. The mission raises it (427); one bullet or any blast that reaches it while it
// stands knocks it down. It has one hit point and is never broken as scenery.
class SimTarget : public SimDynamic {
public:
    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimTarget()); }

    uint16_t GetClassId() const override { return kClassId_SimTarget; }
    bool IsTarget() const override { return true; }

    void ResetForMission() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    SimDynamicState* CreateState() const override { return new SimTargetState(); }
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void SetHitPointsFromCategory() override;

    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    void OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                     const KvVector3& c) override;

    void HandleRaise(KvGameMessage* message);
    void Raise();
    void KnockDown();
    bool IsRaised() const { return mRaised != 0; }

    uint8_t mRaised = 0;
};
