#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "foundation/maths/maths.h"
#include "foundation/maths/vector.h"
#include "framework/objects/game_object_state.h"

class KvBinaryReader;
class KvBinaryWriter;

inline constexpr uint16_t kClassId_SimGunState = 84;

// The aim and trigger of a mounted gun. The gun keeps three: what it shows, what it last
// committed, and what the network last told it.
//
// Operations that go by a second name: ApplyUpdate (ApplyMessage), AppendTo (FillMessage),
// UpdateFrom (TakeIfChanged).
class SimGunState : public KvGameObjectState {
public:
    static constexpr size_t kStreamSize = 23;
    static constexpr float kYawLimit = kPi * 0.33333334f;
    static constexpr float kPitchLimit = kPi * 0.25f;
    // The least turn a snapshot passes on between due updates.
    static constexpr float kChangeThreshold = kPi * 0.055555556f;
    // Between two turns a snapshot passes on.
    static constexpr float kChangeInterval = 0.3f;

    static KvObject* CreateObject() { return new SimGunState(); }

    SimGunState() { Reset(); }

    uint16_t GetClassId() const override { return kClassId_SimGunState; }

    // A short record leaves the state as it was; angles that are not numbers read as 0 and all
    // angles are brought within the limits.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Message 339: yaw and pitch at `first` and after it. Only a message newer than the state
    // moves it; one without two finite floats there is refused.
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;
    bool UpdateFrom(const KvGameObjectState& other) override;

    int32_t Reset();
    void CopyFrom(const SimGunState& other);
    void UpdateDirection();
    void ClearRates() {
        mYawRate = 0.0f;
        mPitchRate = 0.0f;
    }
    // Follows the rates up to the game time.
    void Advance(float time);

    static float ClampYaw(float yaw);
    static float ClampPitch(float pitch);

    float mAdvanceTime = -1.0f;
    float mYaw = 0.0f;
    float mPitch = 0.0f;
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    float mYawRate = 0.0f;
    float mPitchRate = 0.0f;
    float mBurstStartTime = FLT_MAX;
    uint16_t mShotsFired = 0;
    float mLastShotTime = 0.0f;
    uint8_t mTriggerHeld = 0;
    // Not streamed.
    float mLastChangeTime = 0.0f;
};
