// A state message from a peer: the first byte chooses the class (bits 0-1: the human's 327, the
// vehicle's 332, the scenery's and the glass pane's 334 or the door's 334) and names the sender's slot (the
// other bits); the rest is a message body, whatever id it names, handed as that class's message to a fresh
// object of slot 3 through the objects' own handler. With the top bit set the sender is bits 2-6 and the
// message is a gun's 339; its aim must stay finite and within the gun's limits. With the top bit and bit 0
// set it is a projectile's 329, which only the server may send; the flight taken must stay finite. The state
// taken must hold only sane values, a message from anyone but slot 3 or the server must change nothing, and
// the state's save form must read back to the same bytes.
#include <cmath>
#include <type_traits>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_glass.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "objects/weapons/sim_gun.h"
#include "objects/weapons/sim_projectile.h"

namespace {

// Owner of the human, vehicle, scenery and gun objects below. Any sender from 0 to 31 can be drawn
// from the first byte, so inputs fall on both sides of the owner test: 3 and 0 may change the
// state, 5 may not.
constexpr int8_t kFuzzOwner = 3;

// The smallest object that can own a state. The object's own ApplyStateMessage finds mState
// through GetState, so the human and vehicle states are tested without their full object classes.
template <typename State> class FuzzStateObject final : public KvGameObject {
public:
    uint16_t GetClassId() const override { return 240; }
    KvGameObjectState* GetState() override { return &mState; }
    State mState;
};

// Equality here means equal save bytes. A field that Write leaves out is therefore invisible to
// the checks that compare two of these results.
template <typename State> std::vector<uint8_t> FuzzWritten(const State& state) {
    KvBinaryWriter out;
    state.Write(out);
    return out.Bytes();
}

// Half-open range: 0 passes and kTwoPi itself fails. NaN fails too, because both comparisons are
// false for it.
bool FuzzInTurn(float angle) {
    return angle >= 0.0f && angle < kTwoPi;
}

bool FuzzFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void FuzzHuman(KvGameMessage* message) {
    FuzzStateObject<SimHumanState> object;
    object.SetOwner(kFuzzOwner);
    // The baseline has to be taken before the message is applied; the stranger check compares
    // against it.
    const std::vector<uint8_t> fresh = FuzzWritten(object.mState);
    object.ApplyStateMessage(message);
    const SimHumanState& s = object.mState;
    if (message->GetSender() != kFuzzOwner && message->GetSender() != 0) {
        FzCheck(FuzzWritten(s) == fresh, "a 327 from a stranger changes nothing");
    }
    // From here on the checks hold for every sender, so an untouched fresh state has to satisfy
    // them as well.
    FzCheck(FuzzInTurn(s.mLookYaw), "the yaw stays in one turn");
    FzCheck(std::fabs(s.mLookPitch) <= SimHumanState::kPitchLimit, "the pitch stays in its limit");
    FzCheck(FuzzFinite(s.mPosition) && FuzzFinite(s.mVelocity) && std::isfinite(s.mFieldOfView),
            "the 327 values are finite");
    FzCheck(s.mSelectedSlot < SimHumanState::kSlotCount || s.mSelectedSlot == SimHumanState::kNoSlot,
            "the slot in hand is one of the five or none");
    (void)s.IsPlausibleUpdate(*message, 0.1f);
    // The reader is given a pointer into these bytes, so the vector stays alive and unchanged
    // until the read and the comparison are done.
    const std::vector<uint8_t> first = FuzzWritten(s);
    KvBinaryReader in(first.data(), first.size(), "fuzz human state");
    SimHumanState back;
    back.Read(in);
    FzCheck(in.Ok() && FuzzWritten(back) == first, "the human state reads back to the same bytes");
}

void FuzzVehicle(KvGameMessage* message) {
    FuzzStateObject<SimVehicleState> object;
    object.SetOwner(kFuzzOwner);
    const std::vector<uint8_t> fresh = FuzzWritten(object.mState);
    object.ApplyStateMessage(message);
    const SimVehicleState& s = object.mState;
    if (message->GetSender() != kFuzzOwner && message->GetSender() != 0) {
        FzCheck(FuzzWritten(s) == fresh, "a 332 from a stranger changes nothing");
    }
    FzCheck(FuzzInTurn(s.mFacing) && FuzzInTurn(s.mHeading), "the angles stay in one turn");
    // A NaN coordinate fails as well as a distant one, since NaN <= 512 is false.
    FzCheck(std::fabs(s.mPosition.x) <= 512.0f && std::fabs(s.mAimPoint.z) <= 512.0f,
            "positions stay inside what 332 carries");
    (void)s.IsPlausibleUpdate(*message, 0.1f);
    const std::vector<uint8_t> first = FuzzWritten(s);
    KvBinaryReader in(first.data(), first.size(), "fuzz vehicle state");
    SimVehicleState back;
    // The caller names the layout to read. Write has just produced the bytes, so it must be the
    // current version.
    back.ReadVersion(in, SimVehicleState::kCurrentSaveVersion);
    FzCheck(in.Ok() && FuzzWritten(back) == first, "the vehicle state reads back to the same bytes");
}

// Object and State must be a matching pair: the cast below is unchecked. Unlike the human and
// vehicle tests, this one goes through the class's own ProcessMessage.
template <typename Object, typename State> void FuzzDynamic(KvGameMessage* message) {
    Object object;
    object.SetOwner(kFuzzOwner);
    // Must come before the first GetCurrentState, whose result is dereferenced without a null
    // test.
    object.EnsureStates();
    const std::vector<uint8_t> fresh = FuzzWritten(*object.GetCurrentState());
    object.ProcessMessage(message);
    // Fetched again after the message instead of kept from before, so the checks look at whichever
    // state is current by then.
    const State& s = static_cast<const State&>(*object.GetCurrentState());
    if (message->GetSender() != kFuzzOwner && message->GetSender() != 0) {
        FzCheck(FuzzWritten(s) == fresh, "a 334 from a stranger changes nothing");
    }
    // Any bit outside the mask fails. With a mask of 0x3, flags of 0x5 leave 0x5 & ~0x3 = 0x4,
    // which is not zero.
    FzCheck((s.mFlags & ~s.GetFlagMask()) == 0, "the flags stay within the class's bits");
    const std::vector<uint8_t> first = FuzzWritten(s);
    KvBinaryReader in(first.data(), first.size(), "fuzz dynamic state");
    State back;
    back.Read(in);
    FzCheck(in.Ok() && FuzzWritten(back) == first, "the scenery state reads back to the same bytes");
    // For other states the compiler discards this branch, so they need no mHoldTime member; a
    // plain if would not compile for them.
    if constexpr (std::is_same_v<State, SimDoorState>) {
        FzCheck(std::isfinite(s.mHoldTime), "the hold time stays finite");
    }
}

void FuzzGun(KvGameMessage* message) {
    SimGun gun;
    gun.SetId(7);
    gun.SetOwner(kFuzzOwner);
    const std::vector<uint8_t> fresh = FuzzWritten(gun.mTargetState);
    gun.ProcessMessage(message);
    // Runs before any check, so the stranger comparison also covers what an update does to the
    // target state, and the live state is examined after a step.
    gun.Update();
    const SimGunState& s = gun.mTargetState;
    if (message->GetSender() != kFuzzOwner && message->GetSender() != 0) {
        FzCheck(FuzzWritten(s) == fresh, "a 339 from a stranger changes nothing");
    }
    for (const SimGunState* state : {&gun.mTargetState, &gun.mLiveState}) {
        FzCheck(std::fabs(state->mYaw) <= SimGunState::kYawLimit &&
                    std::fabs(state->mPitch) <= SimGunState::kPitchLimit,
                "the aim stays within the gun's limits");
        FzCheck(FuzzFinite(state->mDirection) && std::isfinite(state->mYawRate) &&
                    std::isfinite(state->mPitchRate),
                "the aim and its rates are finite");
    }
    const std::vector<uint8_t> first = FuzzWritten(s);
    KvBinaryReader in(first.data(), first.size(), "fuzz gun state");
    SimGunState back;
    back.Read(in);
    FzCheck(in.Ok() && FuzzWritten(back) == first, "the gun state reads back to the same bytes");
}

void FuzzProjectile(KvGameMessage* message) {
    SimProjectile projectile;
    projectile.SetId(7);
    // Owned by 0 and not by kFuzzOwner, as this message is the server's alone to send.
    projectile.SetOwner(0);
    const std::vector<uint8_t> fresh = FuzzWritten(projectile.mCurrentState);
    projectile.ProcessMessage(message);
    const SimProjectileState& s = projectile.mCurrentState;
    // One sender is exempt here, where the other tests exempt two.
    if (message->GetSender() != KvGroupOwner(1)) {
        FzCheck(FuzzWritten(s) == fresh, "a 329 from anyone but the server changes nothing");
    }
    const KvRigidBodyState& slot = s.Current();
    FzCheck(FuzzFinite(slot.mPosition) && FuzzFinite(slot.mVelocity) && FuzzFinite(slot.mAngularMomentum) &&
                std::isfinite(s.mTime),
            "the 329 values are finite");
    for (float m : slot.mRotation.m) {
        FzCheck(std::isfinite(m), "the rotation rebuilt from its quaternion is finite");
    }
    const std::vector<uint8_t> first = FuzzWritten(s);
    KvBinaryReader in(first.data(), first.size(), "fuzz projectile state");
    SimProjectileState back;
    back.Read(in);
    FzCheck(in.Ok() && FuzzWritten(back) == first, "the projectile state reads back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    // At least one byte is needed: data[0] is read below, and with size 0 the expression size - 1
    // would wrap to the largest size_t.
    if (size < 1) {
        return 0;
    }
    FzObjectFactory factory;

    KvBinaryReader in(data + 1, size - 1, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    // Tested before the gun's case, because a byte with both bits set would satisfy that test too.
    // For 0x8D, the masked value is 0x81 and the sender is (0x8D >> 2) & 0x1F = 3.
    if (in.Ok() && (data[0] & 0x81) == 0x81) {
        // Set after Read, so that the chosen id replaces the one the body named.
        message->SetId(kMsgID_ProjectileState);
        message->SetFromNetwork(true);
        message->SetSender(static_cast<int8_t>((data[0] >> 2) & 0x1F));
        FuzzProjectile(message);
    } else if (in.Ok() && (data[0] & 0x80) != 0) {
        message->SetId(kMsgID_GunAim);
        message->SetFromNetwork(true);
        // The mask drops the top bit, which the shift moves to bit 5: 0x80 >> 2 is 32, and the
        // sender becomes 0.
        message->SetSender(static_cast<int8_t>((data[0] >> 2) & 0x1F));
        FuzzGun(message);
    } else if (in.Ok()) {
        const int kind = data[0] & 3;
        message->SetId(kind == 0 ? kMsgID_HumanState : kind == 1 ? kMsgID_VehicleState : kMsgID_DynamicState);
        message->SetFromNetwork(true);
        // No mask is needed, as the top bit is clear here: 0x7F >> 2 is 31 at most. 0x0D gives
        // kind 1, a vehicle, from sender 3.
        message->SetSender(static_cast<int8_t>(data[0] >> 2));
        if (kind == 0) {
            FuzzHuman(message);
        } else if (kind == 1) {
            FuzzVehicle(message);
        } else if (kind == 2) {
            // Both classes take the same message id, so one input drives each in turn with its own
            // fresh object.
            FuzzDynamic<SimDynamic, SimDynamicState>(message);
            FuzzDynamic<SimGlass, SimGlassState>(message);
        } else {
            FuzzDynamic<SimDoor, SimDoorState>(message);
        }
    }
    // Reached on every path after Alloc, including a body that failed to read. The test functions
    // only borrow the message and must not release this reference.
    message->RemoveRef();
    return 0;
}
