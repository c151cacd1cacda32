#pragma once

#include <cstdint>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"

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

    // Changes one particle in place. `factor` scales forces by the particle's life; a collider
    // may shorten `stepTime` for the rest of the step; `effectTime` is the system's clock.
    virtual bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
                       float& stepTime, float effectTime) = 0;
    // Brings an affector authored in an emitter's frame into the world: points go to
    // scale * (rotation * p) + offset, directions to rotation * d.
    virtual void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) = 0;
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
