/*
 * Loads and saves a map light's record, adds its light to vertex colours and sets up the matching
 * renderer light. LightGeometry moves the light into an object's space, runs LightVertex on each
 * placed corner and then puts the light back. The squared range, the cone terms and the area
 * planes are derived values that must follow their sources, which is why SetRange, SetCone and
 * BuildAreaPlanes are called again after changes. The baking itself does not test mEnabled.
 */
#include "scene/world/light_data.h"

#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"

float LightData::sFalloff = 1.0f;

namespace {

KvVector3 ReadLightVector(KvBinaryReader& in) {
    KvVector3 v;
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

void WriteLightVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

KvColor ReadLightColor(KvBinaryReader& in) {
    KvColor c;
    c.r = in.ReadF32();
    c.g = in.ReadF32();
    c.b = in.ReadF32();
    c.a = in.ReadF32();
    return c;
}

// Nothing is clamped, so colours may pass 1 or drop below 0, and a later subtractive pass can take
// back exactly the share that was added.
void AddLightShare(KvColor& color, const KvColor& c, float f) {
    color.r += c.r * f;
    color.g += c.g * f;
    color.b += c.b * f;
    color.a += c.a * f;
}

// A sub-mesh whose colours come from a light map or a texture pass A layer is lit already.
bool IsLitAlready(const KvSubMesh& mesh) {
    if (mesh.mNoLighting) {
        return true;
    }
    const KvMaterial* material = mesh.GetMaterial();
    if (material && material->FindLayer(KvRenderLayer::kTextureA)) {
        return true;
    }
    // The mesh's own material can differ from the one GetMaterial gives, so it is searched as
    // well, unless both are the same.
    const KvMaterial* batchMaterial = mesh.mMaterial;
    return batchMaterial && batchMaterial != material && batchMaterial->FindLayer(KvRenderLayer::kTextureA);
}

} // namespace

LightData::LightData() {
    SetCone(45.0f);
}

LightData::~LightData() = default;

// Keeps mRange2 in step with mRange, since LightVertex compares squared distances; writing mRange
// alone would leave the old reach in force.
void LightData::SetRange(float range) {
    mRange = range;
    mRange2 = range * range;
}

uint8_t LightData::TurnOn() {
    const uint8_t was = mEnabled;
    mEnabled = 1;
    return was;
}

uint8_t LightData::TurnOff() {
    const uint8_t was = mEnabled;
    mEnabled = 0;
    return was;
}

// Derives every cone term from the angle in degrees. 60 gives a = 1.047 radians, mHalfCone 0.524,
// mConeCos2 0.25 and mConeSin2 0.75; the squares are of the whole angle, measured from the axis,
// not of mHalfCone.
void LightData::SetCone(float degrees) {
    mConeAngle = degrees;
    const float a = kPi * degrees * 0.0055555557f;
    mHalfCone = a / 2.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    mConeCos2 = c * c;
    mConeSin2 = s * s;
}

bool LightData::Read(KvBinaryReader& in) {
    // The kind decides which lights a room's table passes over.
    ++KvLight::sTableRevision;
    const uint32_t version = in.ReadU32();
    mKind = in.ReadU32();
    // Kept aside until SetCone at the end, which also replaces the half cone read next.
    const float cone = in.ReadF32();
    mHalfCone = in.ReadF32();
    in.Skip(4);
    mAreaHalfWidth = in.ReadF32();
    mAreaHalfHeight = in.ReadF32();
    mRange = in.ReadF32();
    mRange2 = in.ReadF32();
    mDirection = ReadLightVector(in);
    ReadFloat4(in, mOrientation);
    mPosition = ReadLightVector(in);
    in.Skip(24);
    mEnabled = in.ReadU8();
    mColor = ReadLightColor(in);
    in.Skip(4);
    ReadKvString(in, mName);
    // Read only to move the stream past it; the name is dropped.
    KvString texture;
    ReadKvString(in, texture);
    // A version 1 record has no such byte and gets 1. The later optional fields instead keep the
    // value the light already had.
    mInverseSquare = version >= kVersionFalloff ? in.ReadU8() : 1;
    if (version >= kVersionSwitch) {
        mSwitchKind = in.ReadU32();
    }
    if (version >= kVersionAttenuation) {
        mAttenuate = in.ReadU8();
        mInnerRadius = in.ReadF32();
        mInnerRadius2 = mInnerRadius * mInnerRadius;
    }
    if (version >= kVersionLastFlag) {
        in.Skip(1);
    }
    SetCone(cone);
    // The stream is checked only here, so after a false return the fields have already been
    // overwritten.
    return in.Ok();
}

// Like Read, but without the version word, the area sizes, the second string and the optional
// fields, which keep the values they had. The padding after the colour is three bytes here, not
// four.
bool LightData::ReadOld(KvBinaryReader& in) {
    // As in Read: the kind decides which lights a room's table passes over.
    ++KvLight::sTableRevision;
    mKind = in.ReadU32();
    const float cone = in.ReadF32();
    mHalfCone = in.ReadF32();
    mRange = in.ReadF32();
    mRange2 = in.ReadF32();
    mDirection = ReadLightVector(in);
    ReadFloat4(in, mOrientation);
    mPosition = ReadLightVector(in);
    in.Skip(24);
    mEnabled = in.ReadU8();
    mColor = ReadLightColor(in);
    in.Skip(3);
    ReadKvString(in, mName);
    SetCone(cone);
    return in.Ok();
}

// Field order and widths must mirror Read. Where Read skips bytes, zeros are written: one word
// after the half cone, six floats after the position and one word after the colour.
bool LightData::Write(KvBinaryWriter& out, uint32_t version) const {
    out.WriteU32(version);
    out.WriteU32(mKind);
    out.WriteF32(mConeAngle);
    out.WriteF32(mHalfCone);
    out.WriteU32(0);
    out.WriteF32(mAreaHalfWidth);
    out.WriteF32(mAreaHalfHeight);
    out.WriteF32(mRange);
    out.WriteF32(mRange2);
    WriteLightVector(out, mDirection);
    WriteFloat4(out, mOrientation);
    WriteLightVector(out, mPosition);
    for (int i = 0; i < 6; ++i) {
        out.WriteF32(0.0f);
    }
    out.WriteU8(mEnabled);
    WriteColor(out, mColor);
    out.WriteU32(0);
    WriteKvString(out, mName);
    // Read does not keep the second string, so a fixed one fills its place.
    WriteKvString(out, KvString("none"));
    if (version >= kVersionFalloff) {
        out.WriteU8(mInverseSquare);
    }
    if (version >= kVersionSwitch) {
        out.WriteU32(mSwitchKind);
    }
    if (version >= kVersionAttenuation) {
        out.WriteU8(mAttenuate);
        out.WriteF32(mInnerRadius);
    }
    if (version >= kVersionLastFlag) {
        out.WriteU8(0);
    }
    return true;
}

bool LightData::WriteOld(KvBinaryWriter& out) const {
    out.WriteU32(mKind);
    out.WriteF32(mConeAngle);
    out.WriteF32(mHalfCone);
    out.WriteF32(mRange);
    out.WriteF32(mRange2);
    WriteLightVector(out, mDirection);
    WriteFloat4(out, mOrientation);
    WriteLightVector(out, mPosition);
    for (int i = 0; i < 6; ++i) {
        out.WriteF32(0.0f);
    }
    out.WriteU8(mEnabled);
    WriteColor(out, mColor);
    for (int i = 0; i < 3; ++i) {
        out.WriteU8(0);
    }
    WriteKvString(out, mName);
    return true;
}

// Builds the four sides of a pyramid with its tip at the light. The orientation turns x into
// forward, y into width and z into height, and each side passes through the tip and one edge of a
// rectangle one unit ahead. The corners go round in one direction, so that all sides agree on
// which half is inside; LightVertex drops a vertex with a negative distance to any of them.
void LightData::BuildAreaPlanes() {
    const KvVector3& p = mPosition;
    KvVector3 forward, w, h;
    mOrientation.RotateVector(forward, kVector3UnitX);
    mOrientation.RotateVector(w, KvVector3(0.0f, mAreaHalfWidth, 0.0f));
    mOrientation.RotateVector(h, KvVector3(0.0f, 0.0f, mAreaHalfHeight));
    const KvVector3 q = p + forward;
    mAreaPlanes[0].SetFromPoints(p, q + w + h, q + w - h);
    mAreaPlanes[1].SetFromPoints(p, q - w + h, q + w + h);
    mAreaPlanes[2].SetFromPoints(p, q - w - h, q - w + h);
    mAreaPlanes[3].SetFromPoints(p, q + w - h, q - w - h);
}

void LightData::LightVertex(KvColor& color, const KvVector3& position, const KvVector3& normal) const {
    // Points from the vertex to the light and is not normalised, so its dot products carry the
    // distance.
    const KvVector3 v = mPosition - position;
    const float d2 = v.LengthSquared();
    // Gives the full share without attenuation or within the inner radius. Beyond it, e is the
    // distance past that radius: with inner radius 0, range 10 and distance 5, the linear form
    // gives 1 - 25 / 100 = 0.75.
    const auto falloff = [&](float linearDivisor, float inverseSquare) {
        if (!mAttenuate || !(d2 > mInnerRadius2)) {
            return 1.0f;
        }
        const float e = std::sqrt(d2) - mInnerRadius;
        return mInverseSquare == 0 ? 1.0f - e * e / linearDivisor : inverseSquare / (sFalloff * e * e);
    };
    switch (mKind) {
    case kAmbient:
        AddLightShare(color, mColor, 1.0f);
        return;
    case kFlatPoint:
        if (d2 < mRange2) {
            AddLightShare(color, mColor, 1.0f);
        }
        return;
    case kDirectional:
    case kSun: {
        // mDirection is the way the light travels, hence the minus. Position and range play no
        // part.
        const float s = -KvVector3::Dot(mDirection, normal);
        if (s > 0.0f) {
            AddLightShare(color, mColor, s);
        }
        return;
    }
    case kPoint: {
        const float ndl = KvVector3::Dot(v, normal);
        if (!(ndl > 0.0f) || !(d2 < mRange2)) {
            return;
        }
        // Measured from the inner radius, so the linear form reaches 0 exactly at the range.
        const float span = mRange - mInnerRadius;
        AddLightShare(color, mColor, falloff(span * span, ndl));
        return;
    }
    case kSpot: {
        // Negative when the vertex lies ahead of the light. This has to be tested first, because
        // squaring s below loses the sign and would light a second cone behind.
        const float s = KvVector3::Dot(v, mDirection);
        if (!(s < 0.0f) || !(d2 < mRange2)) {
            return;
        }
        // Cone test without a square root: for a 60 degree light and a vertex 4 ahead and 3 aside,
        // q = 16 - 0.25 * 25 = 9.75, so it is lit. It relies on mDirection having unit length.
        const float q = s * s - mConeCos2 * d2;
        if (!(q > 0.0f)) {
            return;
        }
        const float ndl = KvVector3::Dot(v, normal);
        if (!(ndl > 0.0f)) {
            return;
        }
        if (!mAttenuate || !(d2 > mInnerRadius2)) {
            AddLightShare(color, mColor, 1.0f);
            return;
        }
        const float e = std::sqrt(d2) - mInnerRadius;
        // In the inverse-square form, q / (mConeSin2 * s * s) is 1 on the axis and sinks to 0 at
        // the cone's edge.
        const float f =
            mInverseSquare == 0 ? 1.0f - e * e / mRange2 : ndl * q / (sFalloff * e * e * mConeSin2 * s * s);
        AddLightShare(color, mColor, f);
        return;
    }
    case kArea: {
        if (!(d2 < mRange2)) {
            return;
        }
        // One direction serves the whole area light, so the normal is tested against the light's
        // axis and not against the line to the vertex.
        KvVector3 u = mDirection.Negated();
        u = u * FastInvSqrt(u.LengthSquared());
        if (!(KvVector3::Dot(u, normal) > 0.0f)) {
            return;
        }
        for (const KvPlane& plane : mAreaPlanes) {
            if (plane.SignedDistance(position) < 0.0f) {
                return;
            }
        }
        float f = 1.0f;
        if (mAttenuate && d2 > mInnerRadius2) {
            const float e = std::sqrt(d2) - mInnerRadius;
            f = 1.0f - e * e / mRange2;
        }
        AddLightShare(color, mColor, f);
        return;
    }
    // Projectors and unknown kinds bake nothing.
    default:
        return;
    }
}

void LightData::LightGeometry(KvGeometryObject& geometry, bool additive) {
    const float scale = geometry.mWorldScale;
    // The scale is a divisor below, and so is the range; zero, negative, NaN or infinite scales
    // leave the geometry as it was.
    if (!(scale > 0.0f) || !std::isfinite(scale) || !(mRange > 0.0f)) {
        return;
    }
    const KvVector3 position = mPosition;
    const KvVector3 direction = mDirection;
    const KvQuaternion orientation = mOrientation;
    const float range = mRange;
    const KvColor color = mColor;

    // World to object space: take off the object's position, turn by its rotation, divide by its
    // scale. A light 5 below an object that is upside down ends up 5 above it.
    Vector3TimesMatrix33(mPosition, position - geometry.mWorldPosition, geometry.mWorldRotation);
    mPosition.DivideInPlace(scale);
    KvQuaternion toObject;
    toObject.SetFromMatrix(geometry.mWorldRotation);
    QuaternionMultiply(mOrientation, toObject, orientation);
    // The working direction comes from the orientation and not from the stored mDirection, which
    // is put back at the end.
    mOrientation.RotateVector(mDirection, kVector3UnitX);
    SetRange(range / scale);
    if (mKind == kArea) {
        BuildAreaPlanes();
    }
    if (!additive) {
        mColor = KvColor(-color.r, -color.g, -color.b, 1.0f);
    }
    // Taken from the unscaled range: 20 gives 64 / 500 = 0.128. The value is shared by all lights,
    // so two geometries must not be lit at the same time.
    sFalloff = 64.0f / (range * 25.0f);

    for (const auto& mesh : geometry.mSubMeshes) {
        if (!mesh || IsLitAlready(*mesh)) {
            continue;
        }
        for (KvMeshCorner& corner : mesh->mCorners) {
            if (corner.mPosition) {
                LightVertex(corner.mColor, *corner.mPosition, corner.mNormal);
            }
        }
        mesh->mColorsDirty = 1;
        mesh->mDirty = 1;
    }

    // Back to world space. Leaving the function between the change above and this point would keep
    // the light in the object's space.
    mPosition = position;
    mDirection = direction;
    mOrientation = orientation;
    SetRange(range);
    mColor = color;
    if (mKind == kArea) {
        BuildAreaPlanes();
    }
}

// A second call destroys the earlier renderer light, so pointers taken from GetRendererLight do
// not outlive it.
void LightData::CreateRendererLight() {
    mRendererLight = std::make_unique<KvProjectorLight>();
    // The rooms' tables copy where it reaches; its placement below retires the old light's.
    mRendererLight->mTabled = 1;
    ConfigureRendererLight();
}

// Copies the current fields over, and does nothing until CreateRendererLight has run. Later
// changes to the light reach the renderer only through another call.
void LightData::ConfigureRendererLight() {
    KvProjectorLight* light = mRendererLight.get();
    if (!light) {
        return;
    }
    const KvColor black(0.0f, 0.0f, 0.0f, 1.0f);
    light->mAttenuation1 = 0.0f;
    light->mAttenuation2 = 1.0f;
    light->mAttenuation3 = 0.0f;
    light->mLocalPosition = mPosition;
    light->mAmbient = black;
    light->mDiffuse = mColor;
    light->mSpecular = black;
    // The bounding sphere's radius is kept apart from the light's range: a point light of range 10
    // gets range 250 but radius 10.
    float radius = mRange;
    const auto turn = [&] {
        light->mLocalRotation.SetFromQuaternion(mOrientation);
        light->mLocalRotation.Transpose();
    };
    switch (mKind) {
    case kAmbient:
        light->mKind = KvLight::kAmbient;
        light->mRange = 1000.0f;
        radius = 1000.0f;
        // The colour goes into the ambient term, and the diffuse set above is blacked out so that
        // it does not count twice.
        light->mAmbient = mColor;
        light->mDiffuse = black;
        break;
    case kDirectional:
    case kSun:
        light->mKind = KvLight::kDirectional;
        light->mRange = mRange * 25.0f;
        radius = 1000.0f;
        turn();
        break;
    case kSpot:
    case kArea:
        light->mKind = KvLight::kSpotQuadratic;
        light->mRange = mRange * 100.0f;
        light->mConeAngle = mConeAngle;
        turn();
        break;
    case kProjector:
        light->mKind = KvLight::kProjector;
        light->mRange = mRange * 1.5f;
        light->mAmbient = mColor;
        light->mDiffuse = black;
        light->mMode = KvProjectorLight::kRadial;
        light->mWidth = mRange * 2.5f;
        light->mHeight = mRange * 2.5f;
        break;
    // Both point kinds end here, as does any unknown kind.
    default:
        light->mKind = KvLight::kPointQuadratic;
        light->mRange = mRange * 25.0f;
        break;
    }
    light->mLocalSphere = KvSphere(kVector3Zero, radius);
    // Last, because the world placement is worked out from the local values set above.
    light->UpdateTransform();
}
