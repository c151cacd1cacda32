// A soldier's input from a peer: the first byte names the sender's slot, the second chooses the
// soldier's situation (bit 0 the message came from the network, bit 1 the soldier is the local
// player's, bit 2 it is dead, bit 3 the free camera flies, bit 4 it sits in a vehicle, bit 5 the
// body is its creation message instead, bit 6 it is a wound message 411 as the simulation
// manager takes one), the rest is a message body, whatever id it names,
// handed to a soldier owned by slot 3. The aim must stay inside its limits, a dead soldier's
// state and input from a slot that does not own the soldier must change nothing, and a
// creation message must leave only values the soldier can use. A wound marks only bones 1 to 21,
// counts at most 15 and leaves a death motion of the motion table. With bit 7 the message goes
// to the soldier's own handler of its id (inventory 123, kit 379, name 342, gun 439, analog zoom
// 208 and 215): a stranger's inventory change changes nothing, the name stays bounded and the
// view angle stays a view angle.
#include <cmath>
#include <vector>

#include "animation/human/human_motion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "objects/human/sim_human.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"

namespace {

constexpr int8_t kFuzzOwner = 3;

std::vector<uint8_t> FuzzWritten(const SimHumanState& state) {
    KvBinaryWriter out;
    state.Write(out);
    return out.Bytes();
}

bool FuzzIsInput(uint16_t id) {
    return (id >= 1 && id <= 20) || (id >= 198 && id <= 211) || id == 432 || id == 456;
}

void FuzzCheckAim(const SimHumanState& s) {
    FzCheck(s.mLookYaw >= 0.0f && s.mLookYaw < kTwoPi, "the aim yaw stays in one turn");
    FzCheck(std::fabs(s.mLookPitch) <= SimHumanState::kPitchLimit, "the pitch stays in its limit");
    FzCheck(s.mHeading >= 0.0f && s.mHeading < kTwoPi, "the heading stays in one turn");
    FzCheck(std::isfinite(s.mLookDirection.x) && std::isfinite(s.mLookDirection.y) &&
                std::isfinite(s.mLookDirection.z),
            "the aim direction is finite");
}

void FuzzCreation(KvGameMessage* message) {
    SimHuman human(KvString(""));
    human.SetId(7);
    human.SetOwner(kFuzzOwner);
    human.Initialize(message);
    FzCheck(human.mCreationCode < SimHuman::kCreationCodeLimit, "only a creation code below 19 is kept");
    FzCheck(human.GetMotion().mPosture >= 0 && human.GetMotion().mPosture <= 3, "the posture is one of four");
    FzCheck(human.mRoom == nullptr, "without a scene the soldier is not placed");
    FuzzCheckAim(human.mState);
}

void FuzzInput(KvGameMessage* message, uint8_t situation) {
    SimHuman human(KvString(""));
    human.SetId(7);
    human.SetOwner(kFuzzOwner);
    human.SetActivationState((situation & 2) ? 0 : 1);
    if (situation & 4) {
        human.mState.mFirstHitTime = 1.0f;
    }
    human.mInVehicle = (situation & 16) ? 1 : 0;
    gFreeCameraActive = (situation & 8) != 0;
    message->SetFromNetwork((situation & 1) != 0);
    const std::vector<uint8_t> before = FuzzWritten(human.mState);
    human.ProcessMessage(message);
    const bool stranger = message->IsFromNetwork() && message->GetSender() != kFuzzOwner;
    if ((stranger && FuzzIsInput(message->GetId())) || (situation & 4)) {
        FzCheck(FuzzWritten(human.mState) == before, "refused input and the dead change no state");
    }
    FuzzCheckAim(human.mState);
    gFreeCameraActive = false;
}

void FuzzWound(KvGameMessage* message, uint8_t situation) {
    SimHuman human(KvString(""));
    human.SetId(7);
    human.SetOwner(kFuzzOwner);
    human.SetActivationState((situation & 2) ? 0 : 1);
    if (situation & 4) {
        human.mState.mFirstHitTime = 1.0f;
    }
    const int32_t motionBefore = human.GetMotion().mDeathMotion;
    const bool taken = OruSimulationMgr::TakeCasualty(message, human);
    const uint32_t bones = human.mState.mWoundBits & 0x0FFFFFFFu;
    FzCheck((bones & ~0x003FFFFEu) == 0, "only bones 1 to 21 are marked");
    FzCheck(human.mWoundCount <= 1 && human.mState.GetWoundCount() <= 1, "one message, one wound at most");
    const int32_t motion = human.GetMotion().mDeathMotion;
    FzCheck(motion == motionBefore || (taken && motion >= 1 && motion < kMotionNameCount),
            "a death motion of the motion table");
    const float stun = human.GetStunFraction();
    FzCheck(stun >= 0.0f && stun <= 1.0f, "the stun reads between 0 and 1");
}

std::vector<uint8_t> FuzzInventoryBytes(const Inventory& inventory) {
    KvBinaryWriter out;
    inventory.Write(out);
    return out.Bytes();
}

void FuzzOwnHandler(KvGameMessage* message, uint8_t situation) {
    SimHuman human(KvString(""));
    human.SetId(7);
    human.SetOwner(kFuzzOwner);
    human.SetActivationState((situation & 2) ? 0 : 1);
    if (situation & 4) {
        human.mState.mFirstHitTime = 1.0f;
    }
    message->SetFromNetwork((situation & 1) != 0);
    const std::vector<uint8_t> before = FuzzInventoryBytes(*human.GetInventory());
    switch (message->GetId()) {
    case kMsgID_SetInventorySlot:
        human.HandleInventoryChanged(message);
        break;
    case kMsgID_SetKitFile:
        human.HandleLoadKit(message);
        break;
    case kMsgID_SetKitName:
        human.HandleSetName(message);
        break;
    case kMsgID_MountGun:
        human.HandleManGun(message);
        break;
    default:
        human.HandleAnalogZoom(message);
        break;
    }
    const bool stranger = message->IsFromNetwork() && message->GetSender() != kFuzzOwner;
    if (stranger && message->GetId() == kMsgID_SetInventorySlot) {
        FzCheck(FuzzInventoryBytes(*human.GetInventory()) == before,
                "a stranger's inventory change is refused");
    }
    FzCheck(human.mNameString.Length() <= 128, "the name stays bounded");
    FzCheck(human.mMannedGun == nullptr, "without guns nothing is manned");
    const float angle = human.mState.mFieldOfView;
    FzCheck(std::isfinite(angle) && angle > 0.0f && angle <= SimHuman::kDefaultViewAngle + 1e-6f,
            "the view angle stays a view angle");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    KvObjectFactory factory;
    factory.Initialize();
    factory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    gKvObjectFactory = &factory;

    KvBinaryReader in(data + 2, size - 2, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    if (in.Ok()) {
        message->SetSender(static_cast<int8_t>(data[0]));
        if (data[1] & 128) {
            FuzzOwnHandler(message, data[1]);
        } else if (data[1] & 64) {
            FuzzWound(message, data[1]);
        } else if (data[1] & 32) {
            FuzzCreation(message);
        } else {
            FuzzInput(message, data[1]);
        }
    }
    message->RemoveRef();
    gKvObjectFactory = nullptr;
    return 0;
}
