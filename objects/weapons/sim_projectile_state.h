#pragma once

#include <cstdint>

#include "foundation/maths/rigid_body.h"
#include "framework/objects/game_object_state.h"

class KvBinaryReader;
class KvBinaryWriter;

inline constexpr uint16_t kClassId_SimProjectileState = 62;

// A projectile's flight: its rigid body with both slots, its room and a time value. The
// projectile keeps two, the current and the one before it; message 329 carries the current
// slot from the server.
//
// Operations that go by a second name: ApplyUpdate (CaptureFromMessage), AppendTo
// (AppendToMessage), UpdateFrom (ApplyIfChanged).
class SimProjectileState : public KvGameObjectState {
public:
    static constexpr uint16_t kNoRoom = 0xFFFF;
    // A change smaller than both is not worth a message while the update is not due.
    static constexpr float kMovedSquared = 1.0f;
    static constexpr float kVelocityTolerance = 0.001f;

    static KvObject* CreateObject() { return new SimProjectileState(); }

    SimProjectileState();

    uint16_t GetClassId() const override { return kClassId_SimProjectileState; }

    // The time value, the body's binary form and the room id; the base's fields are not
    // streamed. A short or damaged record, or one whose position or velocity is not finite,
    // fails the reader and leaves the state as it was.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Message 329 from `first` on, into the current slot. A message of another shape, with a
    // value that is not finite, a quaternion of no length or a room the map does not have,
    // changes nothing (false).
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override;
    void AppendTo(KvGameMessage* message) const override;
    bool UpdateFrom(const KvGameObjectState& other) override;

    // Everything, the base's fields too.
    void CopyFrom(const SimProjectileState& other);
    KvRigidBodyState& Current() { return mBody.Current(); }
    const KvRigidBodyState& Current() const { return mBody.mStates[mBody.mCurrentState]; }

    float mTime = 0.0f;
    KvRigidBody mBody;
    uint16_t mRoomId = kNoRoom;
};
