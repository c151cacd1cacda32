/*
 * Saves and restores an effect's header and holds the counter behind new serial numbers.
 */
#include "effects/catalogue/effect_instance.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

uint32_t EffectInstanceSerial = 0;

// Three 4-byte fields and two 1-byte ones make the 14 bytes of kHeaderSize, in ReadHeader's order.
void EffectInstance::WriteHeader(KvBinaryWriter& out) const {
    out.WriteU32(mType);
    out.WriteU32(mClassIndex);
    out.WriteU8(mKeep);
    out.WriteU8(mEnabled);
    out.WriteU32(mSerial);
}

void EffectInstance::ReadHeader(KvBinaryReader& in) {
    mType = in.ReadU32();
    mClassIndex = in.ReadU32();
    mKeep = in.ReadU8();
    mEnabled = in.ReadU8();
    mSerial = in.ReadU32();
}
