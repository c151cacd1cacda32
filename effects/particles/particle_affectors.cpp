/*
 * Pushes and bounces single particles, and builds, moves, streams and copies the objects that do
 * it. MakeParticleAffector turns a stream code into an object with defaults, Read fills it in,
 * Transform carries it into another frame, and Apply then changes the particle through its
 * reference arguments. The forces change the velocity alone; the sphere and world colliders
 * rewrite the position too, and the sphere also the step time. Each Write lists its fields in the
 * order its Read takes them, and the two must change together. World colliders share three static
 * hooks, which have to be installed before they can hit anything.
 */
#include "effects/particles/particle_affectors.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// A null hook switches its part off: Apply then leaves the particle alone, and Read and Write skip
// the room.
IOruSimulationMgr::RoomRayFunction ParticleWorldCollider::sCollide = nullptr;
IOruSimulationMgr::RoomReaderFunction ParticleWorldCollider::sReadContext = nullptr;
IOruSimulationMgr::RoomWriterFunction ParticleWorldCollider::sWriteContext = nullptr;

namespace {

// Turns and scales about the origin first and adds the offset last, so the offset itself is
// neither turned nor scaled. With scale 2, no rotation and offset (1, 0, 0), the point (3, 0, 0)
// goes to (7, 0, 0).
KvVector3 MovePoint(const KvVector3& p, const KvVector3& offset, const KvMatrix33& rotation, float scale) {
    KvVector3 turned;
    Matrix33TimesVector3(turned, rotation, p);
    return KvVector3::Scale(scale, turned) + offset;
}

// A direction takes the rotation only: an offset would bend it, and a scale would change its
// length and with it the strength of the push.
KvVector3 TurnDirection(const KvVector3& d, const KvMatrix33& rotation) {
    KvVector3 turned;
    return Matrix33TimesVector3(turned, rotation, d);
}

} // namespace

bool ParticleFieldForce::Apply(const KvVector3&, KvVector3& position, KvVector3& velocity, float,
                               float& stepTime, float) {
    KvVector3 force;
    if (mMode == 0) {
        // The exponent uses the dot product of direction and position, so distance is counted from
        // the origin. A falloff of 0.5 at a product of 2 gives exp(-1), about 0.37 of the
        // strength.
        const float f = mFalloff == 0.0f ? 1.0f : std::exp(-mFalloff * KvVector3::Dot(mDirection, position));
        force = KvVector3::Scale(mStrength * f * stepTime, mDirection);
    } else if (mMode == 1) {
        const KvVector3 d = position - mPoint;
        const float r = FastSqrt(KvVector3::Dot(d, d));
        // A particle on the point itself has no direction to be pushed in.
        if (r > 0.0f) {
            const float f = mFalloff == 0.0f ? 1.0f : std::exp(-mFalloff * r);
            // d still has length r, so the division by r leaves a unit direction. Strength 10, no
            // falloff, a step of 0.1 and d = (0, 0, 2) give a factor of 0.5 and a push of (0, 0,
            // 1).
            force = KvVector3::Scale(mStrength * f * stepTime / r, d);
        }
    }
    velocity = velocity + force;
    return false;
}

void ParticleFieldForce::Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) {
    mPoint = MovePoint(mPoint, offset, rotation, scale);
    mDirection = TurnDirection(mDirection, rotation);
}

// The stream has no field names, so order alone decides which value lands where. Ok is asked once
// for the whole record; after a false some fields may not hold stream values.
bool ParticleFieldForce::Read(KvBinaryReader& in) {
    mMode = in.ReadU32();
    mStrength = in.ReadF32();
    mFalloff = in.ReadF32();
    mPoint = ReadVector3(in);
    mDirection = ReadVector3(in);
    return in.Ok();
}

bool ParticleFieldForce::Write(KvBinaryWriter& out) const {
    out.WriteU32(mMode);
    out.WriteF32(mStrength);
    out.WriteF32(mFalloff);
    WriteVector3(out, mPoint);
    WriteVector3(out, mDirection);
    return true;
}

bool ParticleConstantForce::Apply(const KvVector3&, KvVector3&, KvVector3& velocity, float factor,
                                  float& stepTime, float) {
    // Push subtracts, so a positive strength drives particles against mDirection.
    Push(velocity, factor, stepTime);
    return false;
}

void ParticleConstantForce::Transform(const KvVector3&, const KvMatrix33& rotation, float) {
    mDirection = TurnDirection(mDirection, rotation);
}

bool ParticleConstantForce::Read(KvBinaryReader& in) {
    mStrength = in.ReadF32();
    mDirection = ReadVector3(in);
    return in.Ok();
}

bool ParticleConstantForce::Write(KvBinaryWriter& out) const {
    out.WriteF32(mStrength);
    WriteVector3(out, mDirection);
    return true;
}

bool ParticleAttractor::Apply(const KvVector3&, KvVector3& position, KvVector3& velocity, float,
                              float& stepTime, float effectTime) {
    // The part of this step, from effectTime - stepTime to effectTime, that falls inside the
    // window. A window starting at 1 for 0.5, met by a step of 0.2 ending at 1.1, gives 1.1 - 1.0
    // = 0.1, so a step over the edge gets only its share of the push.
    const float overlap =
        std::min(effectTime, mStartTime + mDuration) - std::max(effectTime - stepTime, mStartTime);
    // The negated test turns away a NaN overlap as well as a step outside the window.
    if (!(overlap > 0.0f)) {
        return false;
    }
    const KvVector3 d = position - mPoint;
    float distance = FastSqrt(KvVector3::Dot(d, d));
    // The cut-off uses the distance to mPoint for all shapes, since the line and plane branches
    // replace it only afterwards. Falloff mode 0 has no cut-off; a mode above 2 has one but keeps
    // full strength inside it.
    if (mFalloffMode != 0 && distance > mRadius) {
        return false;
    }
    KvVector3 direction = d;
    if (mShapeMode == 0) {
        direction = distance > 0.0f ? DivideVector3(d, distance) : kVector3Zero;
    } else if (mShapeMode == 1) {
        // Taking away the part of d along the axis leaves the shortest way from the line to the
        // particle. This needs an axis of unit length.
        const KvVector3 p = d - KvVector3::Scale(KvVector3::Dot(d, mAxis), mAxis);
        distance = FastSqrt(KvVector3::Dot(p, p));
        direction = distance > 0.0f ? DivideVector3(p, distance) : kVector3Zero;
    } else if (mShapeMode == 2) {
        // The sign tells the side of the plane, so a positive strength pushes outwards on both: s
        // = -3 gives distance 3 and the negated axis.
        const float s = KvVector3::Dot(d, mAxis);
        distance = s < 0.0f ? -s : s;
        direction = s < 0.0f ? mAxis.Negated() : mAxis;
    }
    float g = 1.0f;
    // A radius of 0 leaves nothing inside it to weaken.
    if (mFalloffMode == 1 && mRadius != 0.0f) {
        // Fades in a straight line to nothing at the radius: radius 4 and distance 1 give 0.75.
        // With a unit axis, line and plane distances never exceed the one tested above, so this
        // does not turn negative.
        g = (mRadius - distance) / mRadius;
    } else if (mFalloffMode == 2 && mRadius != 0.0f) {
        g = std::exp(-distance / mRadius);
    }
    velocity = velocity + KvVector3::Scale(mStrength * 5.0f * g * overlap, direction);
    return false;
}

void ParticleAttractor::Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) {
    mPoint = MovePoint(mPoint, offset, rotation, scale);
    mAxis = TurnDirection(mAxis, rotation);
}

bool ParticleAttractor::Read(KvBinaryReader& in) {
    mDuration = in.ReadF32();
    mStrength = in.ReadF32();
    mRadius = in.ReadF32();
    mFalloffMode = in.ReadU32();
    mPoint = ReadVector3(in);
    mAxis = ReadVector3(in);
    mShapeMode = in.ReadU32();
    mStartTime = in.ReadF32();
    // Apply does not use it, but it is read and written back so that a record keeps its length and
    // value.
    mReserved = in.ReadF32();
    return in.Ok();
}

bool ParticleAttractor::Write(KvBinaryWriter& out) const {
    out.WriteF32(mDuration);
    out.WriteF32(mStrength);
    out.WriteF32(mRadius);
    out.WriteU32(mFalloffMode);
    WriteVector3(out, mPoint);
    WriteVector3(out, mAxis);
    out.WriteU32(mShapeMode);
    out.WriteF32(mStartTime);
    out.WriteF32(mReserved);
    return true;
}

void ParticleAffectorType3::Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) {
    mPoint = MovePoint(mPoint, offset, rotation, scale);
}

bool ParticleAffectorType3::Read(KvBinaryReader& in) {
    for (float& value : mValues) {
        value = in.ReadF32();
    }
    mPoint = ReadVector3(in);
    mAxisA = ReadVector3(in);
    mAxisB = ReadVector3(in);
    mSphereCenter = ReadVector3(in);
    mSphereRadius = in.ReadF32();
    return in.Ok();
}

bool ParticleAffectorType3::Write(KvBinaryWriter& out) const {
    for (const float value : mValues) {
        out.WriteF32(value);
    }
    WriteVector3(out, mPoint);
    WriteVector3(out, mAxisA);
    WriteVector3(out, mAxisB);
    WriteVector3(out, mSphereCenter);
    out.WriteF32(mSphereRadius);
    return true;
}

bool ParticleSphereCollider::Apply(const KvVector3&, KvVector3& position, KvVector3& velocity, float,
                                   float& stepTime, float) {
    return Collide(position, velocity, stepTime);
}

// The hit, out of line: the tests before it are all most particles see, and stay a leaf.
ParticleSphereCollider::Bounced ParticleSphereCollider::Bounce(Shape sphere, KvVector3 position,
                                                               KvVector3 velocity, float stepTime,
                                                               KvVector3 rel, float relSquared,
                                                               float lSquared, float towards) {
    // Collide has already turned away a particle on the centre and relative steps shorter than
    // 0.001, so neither l nor len divides by zero here. A new caller must do the same.
    const float l = FastSqrt(lSquared);
    const float b = towards / l;
    // Collide tested this same quantity times lSquared, but rounding can still bring it just below
    // 0 here, and the root of that would be NaN.
    const float disc = std::max(sphere.mRadiusSquared - lSquared + b * b, 0.0f);
    const float len = FastSqrt(relSquared);
    const float s = std::sqrt(disc);
    const float t = b - s;
    stepTime *= 1.0f - s / len;
    // b and s are lengths along the step: the surface lies t along its unit direction.
    position = position + KvVector3::Scale(t / len, rel);
    KvVector3 n = position - sphere.mCenter;
    const float nl = FastSqrt(KvVector3::Dot(n, n));
    // A particle landing exactly on the centre keeps a zero n, which avoids the division and
    // leaves it with zero velocity.
    if (nl > 0.0f) {
        n = DivideVector3(n, nl);
    }
    position = position + KvVector3::Scale(s, n);
    const float speed = FastSqrt(KvVector3::Dot(velocity, velocity));
    // The new velocity lies wholly along the normal, whatever the angle of arrival. A bounce of
    // 0.5 keeps the speed; 0.25 turns a speed of 4 into 2.
    velocity = KvVector3::Scale(sphere.mBounce * 2.0f * speed, n);
    return Bounced{position, velocity, stepTime};
}

void ParticleSphereCollider::Transform(const KvVector3& offset, const KvMatrix33& rotation, float scale) {
    mCenter = MovePoint(mCenter, offset, rotation, scale);
}

bool ParticleSphereCollider::Read(KvBinaryReader& in) {
    mBounce = in.ReadF32();
    mReserved = in.ReadF32();
    mCenter = ReadVector3(in);
    mValue = in.ReadF32();
    mRadiusSquared = in.ReadF32();
    mTail[0] = in.ReadF32();
    mTail[1] = in.ReadF32();
    return in.Ok();
}

bool ParticleSphereCollider::Write(KvBinaryWriter& out) const {
    out.WriteF32(mBounce);
    out.WriteF32(mReserved);
    WriteVector3(out, mCenter);
    out.WriteF32(mValue);
    out.WriteF32(mRadiusSquared);
    out.WriteF32(mTail[0]);
    out.WriteF32(mTail[1]);
    return true;
}

// The model pointer is no part of the record, so it stays null on a freshly made affector.
bool ParticleAffectorType5::Read(KvBinaryReader& in) {
    for (float& value : mValues) {
        value = in.ReadF32();
    }
    return in.Ok();
}

bool ParticleAffectorType5::Write(KvBinaryWriter& out) const {
    for (const float value : mValues) {
        out.WriteF32(value);
    }
    return true;
}

bool ParticleWorldCollider::Apply(const KvVector3& previous, KvVector3& position, KvVector3& velocity, float,
                                  float&, float) {
    // The result is true on every path here, hit or not, unlike the sphere collider's, which is
    // true only for a hit.
    if (!sCollide) {
        return true;
    }
    KvVector3 hit;
    KvVector3 normal;
    float distance = 0.0f;
    if (!sCollide(mContext, previous, position, hit, normal, distance)) {
        return true;
    }
    // Stops the particle 0.01 in front of the surface, so that rounding does not leave it on the
    // far side.
    position = hit + KvVector3::Scale(0.01f, normal);
    // Mirrors the velocity about a unit normal: (1, 0, -3) on a floor with normal (0, 0, 1)
    // becomes (1, 0, 3).
    KvVector3 r = velocity - KvVector3::Scale(2.0f * KvVector3::Dot(velocity, normal), normal);
    if (mDeflection != 0.0f) {
        const float speed = FastSqrt(KvVector3::Dot(r, r));
        // Scatters the reflected direction: d is picked around +z, and q then turns it to lie
        // around r. The speed is kept aside because d carries direction alone.
        const KvQuaternion q(kVector3UnitZ, r);
        KvRandom& random = GetGlobalRandom();
        // a is the tangent of the tilt, so a = 1 leans d 45 degrees off +z, and phi picks the
        // side. Both draws come from the global generator, so changing their number or order
        // shifts what its other users get.
        const float a = mDeflection * random.NextUnit();
        const float phi = 6.283185307178f * random.NextUnit();
        KvVector3 d(a * std::cos(phi), a * std::sin(phi), 1.0f);
        // The 1 in z keeps the length at 1 or more, so the inverse root never sees zero.
        d = KvVector3::Scale(FastInvSqrt(KvVector3::Dot(d, d)), d);
        KvVector3 turned;
        q.RotateVector(turned, d);
        r = KvVector3::Scale(speed, turned);
    }
    // Here 0.5 halves the speed, where the sphere collider's 0.5 keeps it.
    velocity = KvVector3::Scale(mBounce, r);
    return true;
}

bool ParticleWorldCollider::Read(KvBinaryReader& in) {
    mDeflection = in.ReadF32();
    mBounce = in.ReadF32();
    // A stream written with the writer hook needs the reader hook on loading, or whatever that
    // hook wrote stays unread and the next read starts in it. A reader that has already failed is
    // not passed on.
    if (sReadContext && in.Ok()) {
        sReadContext(in, mContext);
    }
    return in.Ok();
}

bool ParticleWorldCollider::Write(KvBinaryWriter& out) const {
    out.WriteF32(mDeflection);
    out.WriteF32(mBounce);
    if (sWriteContext) {
        sWriteContext(out, mContext);
    }
    return true;
}

void ParticleWorldCollider::InstallHooks(IOruSimulationMgr::RoomRayFunction collide,
                                         IOruSimulationMgr::RoomReaderFunction readContext,
                                         IOruSimulationMgr::RoomWriterFunction writeContext) {
    // The hooks are static, so a new set also serves the colliders that already exist.
    sCollide = collide;
    sReadContext = readContext;
    sWriteContext = writeContext;
}

namespace {

// mTypeCode is plain data, so the cast checks that the object really is of that kind; a mismatch
// gives null instead of a bad copy. Otherwise the copy constructor takes every field, base fields
// included.
template <class Kind> std::unique_ptr<ParticleAffector> CopyKind(const ParticleAffector& source) {
    const auto* kind = dynamic_cast<const Kind*>(&source);
    if (!kind) {
        return nullptr;
    }
    return std::make_unique<Kind>(*kind);
}

} // namespace

std::unique_ptr<ParticleAffector> CopyParticleAffector(const ParticleAffector& source, bool colliderList) {
    if (!colliderList) {
        switch (source.mTypeCode) {
        case ParticleFieldForce::kTypeCode:
        // A second field force passes the cast as its base class, so its copy is a plain
        // ParticleFieldForce.
        case ParticleFieldForce2::kStreamCode:
            return CopyKind<ParticleFieldForce>(source);
        case ParticleConstantForce::kTypeCode:
            return CopyKind<ParticleConstantForce>(source);
        case ParticleAttractor::kTypeCode:
            return CopyKind<ParticleAttractor>(source);
        default:
            return nullptr;
        }
    }
    switch (source.mTypeCode) {
    case ParticleAffectorType3::kTypeCode:
        return CopyKind<ParticleAffectorType3>(source);
    case ParticleSphereCollider::kTypeCode:
        return CopyKind<ParticleSphereCollider>(source);
    case ParticleAffectorType5::kTypeCode:
        // The pointer is copied as it is, so both affectors refer to one model.
        return CopyKind<ParticleAffectorType5>(source);
    case ParticleWorldCollider::kTypeCode: {
        // Only the flags travel: the copy starts with the defaults and no room.
        if (!dynamic_cast<const ParticleWorldCollider*>(&source)) {
            return nullptr;
        }
        auto copy = std::make_unique<ParticleWorldCollider>();
        copy->mShared = source.mShared;
        copy->mStreamed = source.mStreamed;
        return copy;
    }
    default:
        return nullptr;
    }
}

// Takes force and collider codes alike, so a caller has to check for itself that the kind suits
// the list it is filling.
std::unique_ptr<ParticleAffector> MakeParticleAffector(uint32_t code) {
    switch (code) {
    case ParticleFieldForce::kTypeCode:
        return std::make_unique<ParticleFieldForce>();
    case ParticleConstantForce::kTypeCode:
        return std::make_unique<ParticleConstantForce>();
    case ParticleAttractor::kTypeCode:
        return std::make_unique<ParticleAttractor>();
    case ParticleAffectorType3::kTypeCode:
        return std::make_unique<ParticleAffectorType3>();
    case ParticleSphereCollider::kTypeCode:
        return std::make_unique<ParticleSphereCollider>();
    case ParticleAffectorType5::kTypeCode:
        return std::make_unique<ParticleAffectorType5>();
    case ParticleWorldCollider::kTypeCode:
        return std::make_unique<ParticleWorldCollider>();
    // The inherited constructor passes on type code 0, so the object is later treated as code 0,
    // not 7.
    case ParticleFieldForce2::kStreamCode:
        return std::make_unique<ParticleFieldForce2>();
    default:
        return nullptr;
    }
}
