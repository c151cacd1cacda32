#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;

// Base of the scene and shader objects: a name, a stream version and the object type code
// under which a node stream creates it.
class KvNamedObject {
public:
    KvNamedObject();
    virtual ~KvNamedObject() = default;
    // A copy takes the name and the type code only; it keeps its own serial number.
    KvNamedObject(const KvNamedObject& other);
    KvNamedObject& operator=(const KvNamedObject& other);

    // "version", the version, the name and the type code. Older streams start with the name.
    virtual bool Read(KvBinaryReader& in);
    virtual bool Write(KvBinaryWriter& out) const;
    virtual void SetVersion(uint32_t version) { mVersion = version; }

    KvString mName;
    uint32_t mVersion = 2;
    uint32_t mRefCount = 0;
    uint32_t mTypeCode = 14;
    uint32_t mSerial;
};
