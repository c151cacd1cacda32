#pragma once

#include <cstdint>

#include "objects/scenery/sim_dynamic.h"

inline constexpr uint16_t kClassId_SimSpotlight = 86;
inline constexpr uint16_t kClassId_SimSpotlightState = 87;

// The spotlight's flag byte above the scenery's animating bit: at most one of tracking, lost
// and returning; none means it sweeps.
class SimSpotlightState : public SimDynamicState {
public:
    static constexpr uint8_t kTracking = 0x02;
    static constexpr uint8_t kLost = 0x04;
    static constexpr uint8_t kReturning = 0x08;

    static KvObject* CreateObject() { return new SimSpotlightState(); }

    uint16_t GetClassId() const override { return kClassId_SimSpotlightState; }
    uint8_t GetFlagMask() const override { return kAnimating | kTracking | kLost | kReturning; }
    // One of the three modes, the animating bit kept.
    void SetMode(uint8_t mode) {
        mFlags = static_cast<uint8_t>((mFlags & ~(kTracking | kLost | kReturning)) | mode);
    }
    uint8_t GetMode() const { return static_cast<uint8_t>(mFlags & (kTracking | kLost | kReturning)); }
};

// A searchlight of the map. Its idle animation sweeps the beam; on the server it looks four
// times a second for a human in the beam, locks on (452) and turns its "<tracking>" lamp head
// after him within its pan and tilt limits. Lost from the beam, it waits 10 s for him to come
// back, then turns back to where it locked on and sweeps again.
class SimSpotlight : public SimDynamic {
public:
    static constexpr float kTurnRate = 3.14159265f * 5.0f / 36.0f;
    static constexpr float kScanInterval = 0.25f;
    static constexpr float kRecheckInterval = 0.1f;
    static constexpr float kRecheckMargin = 0.2f;
    static constexpr float kLostTimeout = 10.0f;
    static constexpr float kAngleTolerance = 1e-6f;
    static constexpr float kDefaultRange = 20.0f;
    static constexpr float kDefaultBeamRadius = 2.0f;

    static KvObject* CreateObject() { return static_cast<KvGameObject*>(new SimSpotlight()); }

    uint16_t GetClassId() const override { return kClassId_SimSpotlight; }

    void Initialize(KvObject* data) override;
    void ResetForMission() override;
    void Update() override;
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    SimDynamicState* CreateState() const override { return new SimSpotlightState(); }
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void FlushDeferredSounds() override;

    void InitializeTracking();
    // Reads "(yaw limit)(lowest pitch)(highest pitch)" in degrees; a missing pair keeps that
    // value and those after it.
    void ReadBaseDirection(const KvString& text);
    void HandleTrack(KvGameMessage* message);
    bool TurnTowards(const KvVector3& point, bool& withinLimits);
    bool IsHumanInBeam(OruSimController* human, float radius);
    void ScanForTarget();
    // The tracked human, looked up by id each time: a removed one is gone, never dangling.
    OruSimController* GetTrackedController() const;

    SimSpotlightState* LightState() const { return static_cast<SimSpotlightState*>(mCurrentState.get()); }
    SimSpotlightState* PreviousLightState() const {
        return static_cast<SimSpotlightState*>(mPreviousState.get());
    }
    // The beam's start, forward axis and far end now.
    KvVector3 GetBeamStart();
    KvVector3 GetBeamForward();
    KvVector3 GetBeamEnd() { return GetBeamStart() + GetBeamForward() * mRange; }

    IKvNode* mTrackingNode = nullptr;
    float mYaw = 0.0f;
    float mPitch = 0.0f;
    KvVector3 mRestPoint;
    float mLastTrackingTime = 0.0f;
    float mLostTime = 0.0f;
    int32_t mTrackedId = -1;
    float mYawLimit = 3.14159265f / 4.0f;
    float mLowestPitch = -3.14159265f / 3.0f;
    float mHighestPitch = 3.14159265f / 4.0f;
    float mRange = kDefaultRange;
    float mBeamRadius = kDefaultBeamRadius;
    float mLastScanTime = -1.0f;

private:
    // The frame the lamp's angles are measured in: the object's own unless the lamp head is the
    // whole model.
    KvQuaternion GetBaseFrame();
    void AnglesOf(const KvVector3& direction, float& yaw, float& pitch);
    void ForgetTrack();
    bool PassesCompanyFilter(const OruSimController* human) const;
    void SendEarly() { ResetUpdateTime(); }
};
