#pragma once

#include <cstdint>

#include "objects/scenery/sim_dynamic.h"

inline constexpr uint16_t kClassId_SimBird = 166;
inline constexpr uint16_t kClassId_SimBirdState = 167;

class SimBirdState : public SimDynamicState {
public:
    static KvObject* CreateObject() { return new SimBirdState(); }

    uint16_t GetClassId() const override { return kClassId_SimBirdState; }
};

// An animal of the map perched on a roof or a tree. It idles at a random phase, takes flight
// when somebody comes near or a shot passes close (the server decides, 453), flies its flight
// animation, and falls under gravity when shot in flight. Its animations are named from its
// idle animation: "_fly.anm", "_falling.anm", "_dying.anm" in place of the first ".".
class SimBird : public SimDynamic {
public:
    static constexpr float kAlarmRadius2 = 36.0f;
    static constexpr float kIdlePhaseRange = 4.0f;
    static constexpr float kFallSweepRadius = 0.1f;
    static constexpr float kShotVelocityWindow = 1.0f;
    static constexpr int32_t kAnimatedNodeDepth = 64;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimBird()); }

    uint16_t GetClassId() const override { return kClassId_SimBird; }
    bool IsBird() const override { return true; }
    bool ReactsToPassingShots() const override { return true; }
    void StartleByShot(const KvVector3& origin, const KvVector3& direction, float length) override {
        OnShotNear(origin, direction, length);
    }

    void Initialize(KvObject* data) override;
    void ResetForMission() override;
    void Update() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    SimDynamicState* CreateState() const override { return new SimBirdState(); }
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void RelinkToVoxels() override;
    // Shot dead: replaces the scenery's destruction; its arguments are not used.
    void Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) override;

    bool IsFlying() const { return mFlying != 0; }
    void OnShotNear(const KvVector3& origin, const KvVector3& direction, float range);
    void CheckForIntruders();
    void TakeFlight();
    void UpdateFall();
    // The one animated node down the single-child line below `node`; null where a node has no
    // child or several.
    static IKvNode* FindAnimatedNode(IKvNode* node);
    // Where the bird really is in flight: its animated node's world position, else its own.
    KvVector3 GetFlightPosition();
    IKvNode* mAnimatedNode = nullptr;
    // The idle animation's name with the suffix in place of everything from its first "."; empty
    // when there is no idle animation or its name has no ".".
    KvString AnimationName(const char* suffix) const;

    KvVector3 mHomePosition;
    uint8_t mFlying = 0;
    uint8_t mIdleReset = 0;
    uint8_t mFalling = 0;
    float mFallStartTime = 0.0f;
    KvVector3 mFallVelocity;
    KvVector3 mLastFallPosition;

private:
    void PostTakeFlight();
    void PlaceAt(const KvVector3& position);
    void HandleTakeFlight(KvGameMessage* message);
};
