// A vehicle's messages from a peer: the first byte names the sender's slot, the second chooses the
// message (0 the state update 332, 1 boarding 449, 2 leaving 450) and whether this machine is the
// server (bit 7); the rest is a message body, whatever id it names, handed to a two-seat vehicle
// driven by slot 3 through its own handler. Its weapon must stay one of its inventory's slots or
// none, its state must stay finite, a state from anyone but slot 3 or the server must change
// nothing, and no seat may be taken by nobody.
#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "objects/vehicles/sim_ground_vehicle.h"

namespace {

constexpr int8_t kFuzzDriver = 3;

class FuzzVehicleGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mServer ? 0 : 5; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t) const override { return KvSlotBit(0); }
    bool OwnsGroup(uint8_t) const override { return mServer; }
    bool mServer = false;
};

bool FuzzFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    FzObjectFactory factory;
    FuzzVehicleGroups groups;
    groups.mServer = (data[1] & 0x80) != 0;
    IKvRecipientGroups* previous = gKvRecipientGroups;
    gKvRecipientGroups = &groups;

    KvBinaryReader in(data + 2, size - 2, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    if (in.Ok()) {
        const uint16_t ids[] = {kMsgID_VehicleState, kMsgID_EnterVehicle, kMsgID_LeaveVehicle};
        message->SetId(ids[(data[1] & 0x7F) % 3]);
        message->SetFromNetwork(true);
        message->SetSender(static_cast<int8_t>(data[0]));
        SimGroundVehicle vehicle;
        vehicle.SetId(50);
        vehicle.SetOwner(kFuzzDriver);
        VehicleSeat seat;
        seat.mDriverSeat = 1;
        vehicle.mSeats.Add(seat);
        seat.mDriverSeat = 0;
        vehicle.mSeats.Add(seat);
        const SimVehicleState before = vehicle.mCurrentState;
        if (message->GetId() == kMsgID_VehicleState) {
            vehicle.HandleStateUpdate(message);
        } else if (message->GetId() == kMsgID_EnterVehicle) {
            vehicle.HandleEnterVehicle(message);
        } else {
            vehicle.HandleLeaveVehicle(message);
        }
        const SimVehicleState& s = vehicle.mCurrentState;
        FzCheck(s.mWeapon == SimVehicle::kNoWeapon ||
                    (s.mWeapon >= 0 && s.mWeapon < vehicle.mInventory.GetSlotCount()),
                "the weapon is a slot of the inventory or none");
        FzCheck(FuzzFinite(s.mPosition) && FuzzFinite(s.mVelocity) && std::isfinite(s.mTurnRate),
                "the state stays finite");
        if (message->GetSender() != kFuzzDriver && message->GetSender() != 0) {
            FzCheck(s.mThrottle == before.mThrottle && s.mWeapon == before.mWeapon &&
                        s.mPosition.x == before.mPosition.x,
                    "a stranger's state changes nothing");
        }
        for (int32_t i = 0; i < vehicle.mSeats.GetCount(); ++i) {
            FzCheck(!vehicle.mSeats[i].mOccupied, "nobody boards without a soldier");
        }
    }
    message->RemoveRef();
    gKvRecipientGroups = previous;
    return 0;
}
