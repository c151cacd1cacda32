#pragma once

#include <cfloat>
#include <cstdint>

#include "foundation/maths/maths.h"
#include "foundation/maths/vector.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_state.h"

inline constexpr uint16_t kClassId_SimHumanState = 58;

// One soldier as the other machines and the save game see it: where it is and how it moves,
// where it looks, what it holds and does, and its wounds. The soldier keeps three, the soldier
// AI one (what it wants its soldier to do).
//
// Operations that go by a second name: UpdateFrom (ApplyIfChanged), ApplyUpdate
// (CaptureFromMessage), AppendTo (AppendToMessage).
class SimHumanState : public KvGameObjectState {
public:
    static constexpr float kPitchLimit = kHalfPi - 0.08f;
    static constexpr uint8_t kNoSlot = 0xFF;
    static constexpr uint8_t kSlotCount = 5;
    static constexpr size_t kStreamSize = 84;

    // Change-test tolerances.
    static constexpr float kPositionChange2 = 4.0f;
    static constexpr float kVelocityChange2 = 0.5f;
    static constexpr float kYawChange = kPi / 36.0f;
    static constexpr float kPitchChange = kPi / 36.0f;
    static constexpr float kFieldOfViewChange = 0.0001f;
    static constexpr float kThrottleInterval = 0.3f;
    static constexpr float kPlausibleDistance2 = 15.0f;
    static constexpr float kPlausibleSpeed = 32767.0f / 512.0f;

    // Action bits the movement requests set.
    static constexpr uint16_t kActionForward = 1u << 0;
    static constexpr uint16_t kActionBackward = 1u << 1;
    static constexpr uint16_t kActionSidestepA = 1u << 2;
    static constexpr uint16_t kActionSidestepB = 1u << 3;
    static constexpr uint16_t kActionSpeed2 = 1u << 4;
    static constexpr uint16_t kActionSpeed3 = 1u << 5;

    static KvObject* CreateObject() { return new SimHumanState(); }

    SimHumanState() { Reset(); }

    uint16_t GetClassId() const override { return kClassId_SimHumanState; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    bool UpdateFrom(const KvGameObjectState& other) override;
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;

    int32_t Reset();
    void UpdateHeadingVector();
    void UpdateLookDirection();
    void UpdateHeadingFromCosSin();
    void UpdateAnglesFromDirection();
    void Extrapolate(float time, bool keepAngles);
    void StopMotion();
    // Bones 0 to 21; the count saturates at 15.
    void MarkWoundedBone(int32_t bone);
    void NoteHitTime();
    uint8_t PackPosture() const;
    void UnpackPosture(uint8_t packed);
    // Whether a received 327 can be reached smoothly in dt seconds: false for a span that is
    // not a positive number, a message no newer than the last one taken, or a jump too far.
    bool IsPlausibleUpdate(const KvGameMessage& message, float dt) const;

    uint32_t GetWoundCount() const { return mWoundBits >> 28; }
    bool IsWounded() const { return GetWoundCount() != 0; }
    // The game time of the last 327 taken over (the sender's clock).
    float GetMessageTime() const { return mMessageTime; }

    // Yaw into [0, 2π), pitch into the limit; a value that is not a number becomes 0.
    static float WrapYaw(float yaw);
    static float ClampPitch(float pitch);

    float mPositionTime;
    KvVector3 mPosition;
    KvVector3 mVelocity;
    uint16_t mActionFlags;
    uint8_t mItemFlags;
    uint8_t mSelectedSlot;
    float mHeading;
    float mLookYaw;
    float mLookPitch;
    float mFieldOfView;
    uint16_t mLevelId;
    uint32_t mPostureA;
    uint32_t mPostureB;
    KvVector3 mHeadingVector;
    KvVector3 mLookDirection;
    float mYawRate;
    float mPitchRate;
    float mLastSendTime;
    uint32_t mWoundBits;
    float mFirstHitTime;
    uint8_t mHitFlag;
    uint8_t mFlag345;
    float mWeaponTimeA;
    uint16_t mWeaponValue;
    float mWeaponTimeB;
    uint8_t mWeaponByte;
    float mDefaultFieldOfView;
    uint32_t mMotionStyle;
    uint8_t mPostureFlag;
    uint8_t mSpare;

    // Off the ground: from a drop too deep to step down until the landing. Not streamed.
    uint8_t mAirborne = 0;

private:
    float mMessageTime = 0.0f;
};
