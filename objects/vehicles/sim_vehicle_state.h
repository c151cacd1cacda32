#pragma once

#include <cfloat>
#include <cstdint>

#include "foundation/maths/maths.h"
#include "foundation/maths/vector.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_state.h"

inline constexpr uint16_t kClassId_SimVehicleState = 68;

// One vehicle at one moment: where it is and how it moves and turns, where it is steered and
// aimed, its throttle, its firing and whether it is destroyed. A vehicle keeps three (the
// authoritative, the current and the previous one); its AI keeps one to steer with.
//
// Operations that go by a second name: ApplyUpdate (ReadMessage), AppendTo (FillMessage).
class SimVehicleState : public KvGameObjectState {
public:
    // Saves from this version on carry the acceleration.
    static constexpr float kAccelerationSaveVersion = 1.05f;
    static constexpr float kCurrentSaveVersion = 1.06f;
    static constexpr size_t kStreamSize = 86;
    static constexpr size_t kOldStreamSize = 74;

    static constexpr float kPositionChange2 = 3.0f;
    static constexpr float kAccelerationChange2 = 1.8f;
    static constexpr float kAngleChange = kPi * 0.027777778f;
    static constexpr float kPlausibleDistance2 = 30.0f;
    static constexpr float kPlausibleSpeed = 32767.0f / 512.0f;

    // Message scales: positions travel in 64ths, velocities in 1024ths, accelerations in 2048ths.
    static constexpr float kPositionScale = 64.0f;
    static constexpr float kVelocityScale = 1024.0f;
    static constexpr float kAccelerationScale = 2048.0f;

    static KvObject* CreateObject() { return new SimVehicleState(); }

    SimVehicleState() { Reset(); }

    uint16_t GetClassId() const override { return kClassId_SimVehicleState; }
    // The save form of the save game being loaded.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void ReadVersion(KvBinaryReader& in, float version);

    bool UpdateFrom(const KvGameObjectState& other) override;
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;

    int32_t Reset();
    void Integrate(float now, float target);
    void UpdateFacingDirection();
    void UpdateHeadingDirection();
    void UpdateFacing();
    void UpdateHeading();
    void ClearVelocity() { mVelocity = KvVector3(); }
    void MarkDestroyed(float now) { mDestroyedTime = now < mDestroyedTime ? now : mDestroyedTime; }
    // Whether the server takes a received 332 over t seconds: false for a span that is not a
    // positive number, a message no newer than the last one taken, or a jump too far or fast.
    bool IsPlausibleUpdate(const KvGameMessage& message, float t) const;
    float GetMessageTime() const { return mMessageTime; }

    float mLastUpdateTime = 0.0f;
    KvVector3 mPosition;
    KvVector3 mVelocity;
    KvVector3 mAcceleration;
    uint8_t mThrottle;
    uint8_t mTurretFlags;
    KvVector3 mAimPoint;
    int8_t mWeapon;
    float mFacing;
    float mHeading;
    KvVector3 mFacingDir;
    KvVector3 mHeadingDir;
    float mTurnRate;
    float mTargetSpeed;
    float mSpeed;
    float mLastShotTime;
    uint16_t mShotCount;
    float mBurstTime;
    uint8_t mTrigger;
    float mDestroyedTime;

private:
    float mMessageTime = 0.0f;
    // A position past what 332 can carry is logged once per vehicle.
    mutable uint8_t mRangeLogged = 0;
};
