/*
 * Saves and restores an escort behaviour; Read must take the base part, name, spacing and started
 * byte in the order Write puts them.
 */
#include "ai/escort_vehicle_behavior.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void EscortVehicleBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadKvString(in, mVehicleName);
    mSpacing = in.ReadF32();
    mStarted = in.ReadU8();
    EndRead(in);
}

void EscortVehicleBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteKvString(out, mVehicleName);
    out.WriteF32(mSpacing);
    out.WriteU8(mStarted);
}
