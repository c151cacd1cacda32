/*
 * Numbers objects as they are constructed, copies included, and streams their name, version and
 * type code; copying leaves the target's version alone.
 */
#include "render/objects/named_object.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
uint32_t sNextSerial = 0;
}

KvNamedObject::KvNamedObject() : mSerial(sNextSerial++) {}

KvNamedObject::KvNamedObject(const KvNamedObject& other)
    : mName(other.mName), mTypeCode(other.mTypeCode), mSerial(sNextSerial++) {}

KvNamedObject& KvNamedObject::operator=(const KvNamedObject& other) {
    mName = other.mName;
    mTypeCode = other.mTypeCode;
    return *this;
}

bool KvNamedObject::Read(KvBinaryReader& in) {
    KvString first;
    ReadKvString(in, first);
    // The first string decides the layout: after the marker come version and name, while any other
    // string is itself the name and the version becomes 0.
    if (first.EqualsChars("version")) {
        mVersion = in.ReadU32();
        ReadKvString(in, mName);
    } else {
        mVersion = 0;
        mName = first;
    }
    mTypeCode = in.ReadU32();
    return in.Ok();
}

bool KvNamedObject::Write(KvBinaryWriter& out) const {
    WriteKvString(out, KvString("version"));
    out.WriteU32(mVersion);
    WriteKvString(out, mName);
    out.WriteU32(mTypeCode);
    return true;
}
