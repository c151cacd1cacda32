#pragma once

#include <cstdint>
#include <memory>

#include "animation/controllers/particle_affector.h"
#include "foundation/maths/vector.h"
#include "framework/interfaces/simulation_mgr_interface.h"

class KvNode;

// A force along a direction (mode 0) or from a point (mode 1), weakening with its falloff.
class ParticleFieldForce : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 0;

    ParticleFieldForce() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
               float& stepTime, float effectTime) override;
    void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    uint32_t mMode = 0;
    float mStrength = 0.0f;
    float mFalloff = 0.0f;
    KvVector3 mPoint;
    KvVector3 mDirection;
};

// A steady push along a direction, scaled by the particle's life: the wind and gravity.
class ParticleConstantForce final : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 1;

    ParticleConstantForce() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
               float& stepTime, float effectTime) override;
    // Apply's work, for the particle step to inline: every smoke and spark feels gravity.
    static void Push(float strength, const KvVector3& direction, KvVector3& velocity, float factor,
                     float stepTime) {
        velocity = velocity - KvVector3::Scale(strength * stepTime * factor, direction);
    }
    void Push(KvVector3& velocity, float factor, float stepTime) const {
        Push(mStrength, mDirection, velocity, factor, stepTime);
    }
    void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    float mStrength = 0.0f;
    KvVector3 mDirection;
};

// A push away from (or, with a negative strength, a pull towards) a point, a line or a plane,
// acting only during its window of effect time.
class ParticleAttractor : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 2;

    ParticleAttractor() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
               float& stepTime, float effectTime) override;
    void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    float mDuration = 0.0f;
    float mStrength = 0.0f;
    float mRadius = 0.0f;
    uint32_t mFalloffMode = 3;
    KvVector3 mPoint;
    KvVector3 mAxis;
    uint32_t mShapeMode = 3;
    float mStartTime = 0.0f;
    float mReserved = 0.0f;
};

// A collider kind that moves nothing; its fields only travel through streams and copies.
class ParticleAffectorType3 : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 3;

    ParticleAffectorType3() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3&, KvVector3&, KvVector3&, float, float&, float) override { return true; }
    void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    float mValues[3] = {0.0f, 0.0f, 0.0f};
    KvVector3 mPoint;
    KvVector3 mAxisA{1.0f, 0.0f, 0.0f};
    KvVector3 mAxisB{0.0f, 1.0f, 0.0f};
    KvVector3 mSphereCenter;
    float mSphereRadius = 0.0f;
};

// Particles bouncing off a (possibly moving) sphere.
class ParticleSphereCollider final : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 4;

    ParticleSphereCollider() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
               float& stepTime, float effectTime) override;
    // What a hit test reads of the sphere, copied out so that a step over many particles keeps it
    // in registers instead of reading it back after every particle it moves.
    struct Shape {
        KvVector3 mCenter;
        KvVector3 mMotion;
        float mRadiusSquared;
        float mBounce;
    };
    Shape GetShape() const { return Shape{mCenter, mMotion, mRadiusSquared, mBounce}; }
    // Apply's work, for the particle step to inline. The cheap tests come first: most particles
    // stand still or move away, and need no root.
    [[gnu::always_inline]] static bool Collide(const Shape& sphere, KvVector3& position, KvVector3& velocity,
                                               float& stepTime) {
        const KvVector3 rel = KvVector3::Scale(stepTime, velocity) - sphere.mMotion;
        const float relSquared = KvVector3::Dot(rel, rel);
        if (relSquared < 0.001f * 0.001f) {
            return false;
        }
        const KvVector3 to = sphere.mCenter - position;
        const float towards = KvVector3::Dot(rel, to);
        if (towards < 0.0f) {
            return false;
        }
        const float lSquared = KvVector3::Dot(to, to);
        if (lSquared == 0.0f) {
            return false;
        }
        // The miss test times L^2, so that a miss takes no root: disc = r^2 - L^2 + b^2, b = towards / L.
        if ((sphere.mRadiusSquared - lSquared) * lSquared + towards * towards < 0.0f) {
            return false;
        }
        // The bounce takes and gives values, so nothing of the caller's needs an address.
        const Bounced bounced =
            Bounce(sphere, position, velocity, stepTime, rel, relSquared, lSquared, towards);
        position = bounced.mPosition;
        velocity = bounced.mVelocity;
        stepTime = bounced.mStepTime;
        return true;
    }
    bool Collide(KvVector3& position, KvVector3& velocity, float& stepTime) const {
        return Collide(GetShape(), position, velocity, stepTime);
    }
    void Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    float mBounce = 0.0f;
    float mReserved = 0.0f;
    KvVector3 mCenter;
    float mValue = 0.0f;
    float mRadiusSquared = 0.0f;
    float mTail[2] = {0.0f, 0.0f};
    // How far the sphere moves in a step; not saved.
    KvVector3 mMotion;

private:
    struct Bounced {
        KvVector3 mPosition;
        KvVector3 mVelocity;
        float mStepTime;
    };
    [[gnu::noinline]] static Bounced Bounce(Shape sphere, KvVector3 position, KvVector3 velocity,
                                            float stepTime, KvVector3 rel, float relSquared, float lSquared,
                                            float towards);
};

// A collider kind that moves nothing and refers to a model it does not own.
class ParticleAffectorType5 : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 5;

    ParticleAffectorType5() : ParticleAffector(kTypeCode) {}

    bool Apply(const KvVector3&, KvVector3&, KvVector3&, float, float&, float) override { return true; }
    void Transform(const KvVector3&, const KvMatrix33&, float) override {}
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    float mValues[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    KvNode* mModel = nullptr;
};

// Particles bouncing off the world. It reaches the simulation through three hooks, which the
// effects manager installs from the simulation manager when its resources load.
class ParticleWorldCollider : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 6;

    ParticleWorldCollider() : ParticleAffector(kTypeCode) { mStreamed = 1; }

    bool Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float factor,
               float& stepTime, float effectTime) override;
    void Transform(const KvVector3&, const KvMatrix33&, float) override {}
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;

    static void InstallHooks(IOruSimulationMgr::RoomRayFunction collide,
                             IOruSimulationMgr::RoomReaderFunction readContext,
                             IOruSimulationMgr::RoomWriterFunction writeContext);
    static IOruSimulationMgr::RoomRayFunction sCollide;
    static IOruSimulationMgr::RoomReaderFunction sReadContext;
    static IOruSimulationMgr::RoomWriterFunction sWriteContext;

    float mDeflection = 0.0f;
    float mBounce = 0.5f;
    // The room whose world it tests against; not owned.
    KvSimRoom* mContext = nullptr;
};

// The field force under a second name; it is saved under the field force's code.
class ParticleFieldForce2 : public ParticleFieldForce {
public:
    static constexpr uint32_t kStreamCode = 7;
};

// A copy of the affector by its type code, in the list it belongs to (force list: 0, 7, 1, 2;
// collider list: 3 to 6); null for a code the list has no kind for. The world collider's copy
// keeps only the flags.
std::unique_ptr<ParticleAffector> CopyParticleAffector(const ParticleAffector& source, bool colliderList);

// A new affector of the stream code with its defaults (code 7 makes the second field force);
// null for a code no kind has.
std::unique_ptr<ParticleAffector> MakeParticleAffector(uint32_t code);
