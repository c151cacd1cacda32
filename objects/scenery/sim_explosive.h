#pragma once

#include <cstdint>
#include <memory>

#include "objects/scenery/sim_dynamic.h"

class HandHeldItemFile;
class KvNode;
class KvSimRoom;

inline constexpr uint16_t kClassId_SimExplosive = 85;

// A hand-held item a soldier has put down in the world: a charge, or a sensor that reports what
// its side knows. It is scenery that can be damaged and destroyed; its item's Type decides the
// rest. Setting it off is the placing soldier's and the simulation's business.
class SimExplosive : public SimDynamic {
public:
    static constexpr float kShareInterval = 2.0f;
    static constexpr float kLevelSearchRise = 0.2f;
    static constexpr float kFloorClearance = 0.02f;
    static constexpr float kLoadRoomRise = 1.0f;
    static constexpr float kMinTurnLength = 1e-6f;
    static constexpr float kTurnLengthTolerance = 1e-4f;
    // The item Types this class tells apart.
    static constexpr int32_t kTypeSensor = 1;
    static constexpr int32_t kTypeUnarmed = 3;
    static constexpr int32_t kTypeLinkedCharge = 4;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimExplosive()); }

    SimExplosive();
    ~SimExplosive() override;
    SimExplosive(const SimExplosive&) = delete;
    SimExplosive& operator=(const SimExplosive&) = delete;

    uint16_t GetClassId() const override { return kClassId_SimExplosive; }
    bool IsExplosive() const override { return true; }
    bool IsItemType1() const override;
    int32_t GetPlacerId() const override { return mPlacerId; }

    // Message 340: name, item data id, position, orientation, placement time, placer id.
    void Initialize(KvObject* data) override;
    void Update() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    void Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) override;

    // Where nothing is drawn (a dedicated server) the charge stands on a bare node of its own.
    bool InitializeModels(KvSimRoom* room);
    bool IsShareDue();
    void ShareAwareness();
    int32_t GetItemType() const;

    const HandHeldItemFile* mItem = nullptr;
    uint16_t mItemId = 0;
    float mPlacementTime = 0.0f;
    int32_t mPlacerId = -1;
    float mNextShareTime = 0.0f;

private:
    std::unique_ptr<KvNode> mPlacementNode;
    KvVector3 mPlacedPosition;
    KvQuaternion mPlacedTurn;
    void PlaceNode(const KvVector3& position, const KvQuaternion& orientation);
    void SetTypeFlags();
};
