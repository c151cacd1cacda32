#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;

// What changes the motion of a particle system's particles; the kinds belong to the effects.
// A copy copies the two flags; the type code is the kind's.
class ParticleAffector {
public:
    // The base's type code, which no kind keeps.
    static constexpr uint32_t kBaseTypeCode = 8;

    explicit ParticleAffector(uint32_t typeCode = kBaseTypeCode) : mTypeCode(typeCode) {}
    ParticleAffector(const ParticleAffector& other)
        : mTypeCode(other.mTypeCode), mShared(other.mShared), mStreamed(other.mStreamed) {}
    ParticleAffector& operator=(const ParticleAffector& other) {
        mShared = other.mShared;
        mStreamed = other.mStreamed;
        return *this;
    }
    virtual ~ParticleAffector() = default;

    // The kind's own fields; the base has none.
    virtual bool Read(KvBinaryReader& in) {
        (void)in;
        return true;
    }
    virtual bool Write(KvBinaryWriter& out) const {
        (void)out;
        return true;
    }

    uint32_t mTypeCode;
    // Somebody else's: a list that holds it never deletes it.
    uint8_t mShared = 0;
    // Saved with its particle system.
    uint8_t mStreamed = 0;
};
