/*
 * Applies one stored setting to a vehicle and reports itself done in the same update, so a kind it
 * does not know ends without effect.
 */
#include "ai/behaviors/vehicle_state_change_behavior.h"

#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void VehicleStateChangeBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mKind = in.ReadI32();
    mValue = in.ReadF32();
    mLock = in.ReadU8();
    EndRead(in);
}

void VehicleStateChangeBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    // Order and widths must match Read, since the stream carries no field names.
    out.WriteI32(mKind);
    out.WriteF32(mValue);
    out.WriteU8(mLock);
}

void VehicleStateChangeBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)push;
    if (mKind == kSpeed) {
        vehicle->mDesiredSpeed = mValue;
    }
    *done = 1;
}
