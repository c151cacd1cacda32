#pragma once

#include <cstdint>

#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/scene_object.h"

// numerator / denominator, or 0 where the denominator is 0 or not finite: an infinity would stay
// in every colour and plane it touched.
inline float KvSafeQuotient(float numerator, float denominator) {
    return denominator != 0.0f && denominator - denominator == 0.0f ? numerator / denominator : 0.0f;
}

class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
class KvModelCache;

// A light of the scene graph. Rooms and map geometry bake it into their vertex colours; drawing
// code switches it on as a device light around a subtree through the camera and the light
// manager, whose entries are lights too (the bookkeeping fields at the end are theirs).
class KvLight : public KvTransformObject {
public:
    static constexpr uint32_t kTypeCode = 1;
    enum Kind : uint32_t {
        kAmbient = 0,
        kDirectional = 1,
        kPoint = 2,
        kPointQuadratic = 3,
        kPointQuartic = 4,
        kSpot = 5,
        kSpotQuadratic = 6,
        kSpotQuartic = 7,
        kProjector = 8,
    };
    // The binary form without its name: kind, direction, cone, attenuation, range, three colours
    // and the enabled byte.
    static constexpr size_t kStreamBytesAfterName = 4 + 12 + 12 + 12 + 4 + 48 + 1;
    // A model reference is at least its name's count and the sub-mesh index.
    static constexpr size_t kModelReferenceMinBytes = 8;

    KvLight();
    ~KvLight() override = default;
    KvLight(const KvLight&) = delete;
    KvLight& operator=(const KvLight&) = delete;

    // The light's own form; the placement is not in it. A short stream is logged and fails.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The placement, then the world direction; every update counts in mChangeCounter.
    void UpdateWorld() override;
    bool IsLight() const override { return true; }

    // The kind's falloff at a world point times the diffuse scale and the intensity. A zero
    // denominator (the point on the light, a zero coefficient) gives 0.
    virtual float AttenuationAt(const KvVector3& point) const;
    // The rule of the kind itself, whatever class the light is of; inline because models are
    // scored against every light near them each frame.
    float PlainAttenuationAt(const KvVector3& point) const;
    // The record of a model or map file, through the renderer's model cache. The two values
    // are not used.
    virtual bool ReadModelLight(KvBinaryReader& in, uint32_t unused1, uint32_t unused2);
    // As ReadModelLight, with the model references looked up in `cache` (none when null).
    bool ReadModelLightFrom(KvBinaryReader& in, KvModelCache* cache);
    // The record ReadModelLight takes back, naming no model.
    virtual bool WriteModelLight(KvBinaryWriter& out) const;

    // Adds (or takes away again) this light's share of every lit sub-mesh's corner colours,
    // working in the object's space. A sub-mesh marked unlit or with a texture pass A layer
    // (pre-lit) keeps its colours.
    void LightObjectVertices(KvGeometryObject& object, bool add) const;
    // The squared sine and cosine of mConeAngle (degrees).
    void DeriveConeTerms();

    uint32_t mKind = kPointQuadratic;
    uint32_t mId;
    int32_t mChangeCounter = 0;
    uint8_t mEnabled = 1;
    // Set on a light whose place and strength are copied into a table (the rooms' map lights):
    // its every placement raises sTableRevision, which retires the tables built before. Its kind,
    // attenuation and scales are copied too, so whoever changes them places it again after.
    uint8_t mTabled = 0;
    KvVector3 mLocalDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mWorldDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mObjectPosition;
    KvVector3 mObjectDirection;
    float mIntensity = 1.0f;
    float mAmbientScale = 1.0f;
    float mDiffuseScale = 1.0f;
    float mSpecularScale = 1.0f;
    KvColor mAmbient{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mSpecular{1.0f, 1.0f, 1.0f, 1.0f};
    // Constant, quadratic and quartic coefficients.
    float mAttenuation1 = 1.0f;
    float mAttenuation2 = 1.0f;
    float mAttenuation3 = 1.0f;
    float mRange = 1000.0f;
    // Degrees on a scene light, radians on a light manager's entry.
    float mConeAngle = 45.0f;
    float mConeSinSq = 1.0f;
    float mConeCosSq = 0.0f;

    // Raised by every placement of a tabled light and by whatever else changes what such a table
    // copied; a table built at another value is stale.
    static uint64_t sTableRevision;

    // The light manager's bookkeeping of its entries.
    KvLight* mTableLink = nullptr;
    KvLight* mPrevEnabled = nullptr;
    KvLight* mNextEnabled = nullptr;
    const KvLight* mSource = nullptr;
    uint8_t mHasSlot = 0;
    int32_t mSlot = 0;

protected:
    // The falloff of the kind at distance d (d² given too); 0 where a denominator is 0.
    float Falloff(float d, float dSq) const;

private:
    bool ReadModelRecord(KvBinaryReader& in, KvModelCache* cache);
};

inline float KvLight::Falloff(float d, float dSq) const {
    switch (mKind) {
    case kAmbient:
    case kDirectional:
        return 1.0f;
    case kPoint:
    case kSpot:
        return KvSafeQuotient(1.0f, d);
    case kPointQuadratic:
    case kSpotQuadratic:
        return KvSafeQuotient(1.0f, mAttenuation2 * dSq);
    case kPointQuartic:
    case kSpotQuartic:
        return KvSafeQuotient(1.0f, dSq * (mAttenuation3 * dSq + mAttenuation2));
    default:
        return 0.0f;
    }
}

inline float KvLight::PlainAttenuationAt(const KvVector3& point) const {
    const float dSq = DistanceSquaredVector3(mWorldPosition, point);
    // Only the linear falloffs need the root.
    const bool linear = mKind == kPoint || mKind == kSpot;
    return Falloff(linear ? FastSqrt(dSq) : 0.0f, dSq) * mDiffuseScale * mIntensity;
}

// The small vector helpers lights and projectors build their planes with.
inline KvVector3 KvNegate(const KvVector3& v) {
    return v.Negated();
}
inline KvVector3 KvCross(const KvVector3& a, const KvVector3& b) {
    return KvVector3::Cross(a, b);
}
inline float KvDot(const KvVector3& a, const KvVector3& b) {
    return KvVector3::Dot(a, b);
}
// The plane through `point` with normal `normal`: positive on the side the normal points to.
inline KvPlane KvPlaneFromNormalAndPoint(const KvVector3& normal, const KvVector3& point) {
    return {normal.x, normal.y, normal.z, -KvVector3::Dot(normal, point)};
}
