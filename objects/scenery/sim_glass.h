#pragma once

#include <cstdint>

#include "objects/scenery/sim_dynamic.h"

inline constexpr uint16_t kClassId_SimGlass = 78;
inline constexpr uint16_t kClassId_SimGlassState = 79;

// A pane tells the other machines no more than any scenery does.
class SimGlassState : public SimDynamicState {
public:
    static KvObject* CreateObject() { return new SimGlassState(); }

    uint16_t GetClassId() const override { return kClassId_SimGlassState; }
};

// A breakable pane of the map: bullets pass it with little loss, it shatters once, leaves the
// portals it fills and, when its shards have fallen, leaves the world.
class SimGlass : public SimDynamic {
public:
    static constexpr float kIntactResistance = 10.0f;
    static constexpr float kIntactEnergyLoss = 0.05f;
    static constexpr float kShatteredResistance = 5.0f;
    static constexpr float kShatteredEnergyLoss = 0.05f;
    static constexpr float kBulletSpread = 0.1f;
    static constexpr float kProjectileSpread = 0.2f;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimGlass()); }

    SimGlass();

    uint16_t GetClassId() const override { return kClassId_SimGlass; }
    bool IsGlass() const override { return true; }

    void Initialize(KvObject* data) override;
    void ResetForMission() override;
    void Update() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    SimDynamicState* CreateState() const override { return new SimGlassState(); }

    void OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                     const KvVector3& c) override;
    // Shatters the pane instead of the scenery's destruction.
    void Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) override {
        Shatter(flags, a, b, c);
    }
    void Shatter(uint8_t flags, const KvVector3& point, const KvVector3& b, const KvVector3& direction);
    // The shards' size for a shatter of these hit flags at `point`: blasts by their size and
    // distance, hits by what struck.
    void GetShatterSize(uint8_t flags, const KvVector3& point, float& scale, float& spread);

    // A bullet's point is where it met the pane's meshes, in the world unless the world object
    // carries them; the cracks take every hit in the pane's own frame.
    KvVector3 ToPaneFrame(uint8_t flags, const KvVector3& point);

    uint8_t mShatterRunning = 0;
    float mIntactResistance = kIntactResistance;
    float mIntactEnergyLoss = kIntactEnergyLoss;

protected:
    int32_t GetForcedCollision3DKind() const override { return kCollisionPolygon; }
};
