/*
 * Loads and saves lights in two record layouts, keeps their world direction and cone terms up to
 * date, and bakes their light into the corner colours of sub-meshes. Reading a model record also
 * hands the light to the sub-meshes that the record names. UpdateWorld has to run on both light
 * and object before LightObjectVertices, which works from their world placement. Each update also
 * moves the counters by which holders of copied light data notice that their copy is old.
 */
#include "render/lights/light.h"

#include <cmath>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"

namespace {

// Every constructed KvLight takes a number, including the light manager's pooled entries, so the
// ids of scene lights can have gaps.
uint32_t gNextLightId = 0;

void LightReadColor(KvBinaryReader& in, KvColor& color) {
    color.r = in.ReadF32();
    color.g = in.ReadF32();
    color.b = in.ReadF32();
    color.a = in.ReadF32();
}

// Either material is enough: the one GetMaterial returns is asked first, then the sub-mesh's own
// mMaterial if it is a different one.
bool LightIsPreLit(const KvSubMesh& mesh) {
    const KvMaterial* material = mesh.GetMaterial();
    if (material && material->FindLayer(KvRenderLayer::kTextureA)) {
        return true;
    }
    const KvMaterial* batchMaterial = mesh.mMaterial;
    return batchMaterial && batchMaterial != material && batchMaterial->FindLayer(KvRenderLayer::kTextureA);
}

} // namespace

uint64_t KvLight::sTableRevision = 0;

KvLight::KvLight() : mId(gNextLightId++) {
    mTypeCode = kTypeCode;
}

// Fields are stored as they are read, so a failed read leaves the light partly overwritten. The
// squared sine and cosine come from the stream and are not derived from the angle here.
bool KvLight::Read(KvBinaryReader& in) {
    const size_t start = in.Position();
    ReadKvString(in, mName);
    mKind = in.ReadU32();
    ReadVector3(in, mLocalDirection);
    mConeAngle = in.ReadF32();
    mConeSinSq = in.ReadF32();
    mConeCosSq = in.ReadF32();
    mAttenuation1 = in.ReadF32();
    mAttenuation2 = in.ReadF32();
    mAttenuation3 = in.ReadF32();
    mRange = in.ReadF32();
    LightReadColor(in, mAmbient);
    LightReadColor(in, mDiffuse);
    LightReadColor(in, mSpecular);
    mEnabled = in.ReadU8();
    if (in.Failed()) {
        KvLog("KvLight::Read: damaged light in ", in.Source(), " at offset ", std::to_string(start));
        return false;
    }
    return true;
}

// The field order has to match Read exactly, since nothing in the stream names the fields.
bool KvLight::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    out.WriteU32(mKind);
    WriteVector3(out, mLocalDirection);
    out.WriteF32(mConeAngle);
    out.WriteF32(mConeSinSq);
    out.WriteF32(mConeCosSq);
    out.WriteF32(mAttenuation1);
    out.WriteF32(mAttenuation2);
    out.WriteF32(mAttenuation3);
    out.WriteF32(mRange);
    WriteColor(out, mAmbient);
    WriteColor(out, mDiffuse);
    WriteColor(out, mSpecular);
    out.WriteU8(mEnabled);
    return true;
}

// The base update goes first because the world direction is turned by the world rotation it leaves
// behind.
void KvLight::UpdateWorld() {
    KvTransformObject::UpdateWorld();
    Matrix33TimesVector3(mWorldDirection, mWorldRotation, mLocalDirection);
    ++mChangeCounter;
    if (mTabled) {
        ++sTableRevision;
    }
}

float KvLight::AttenuationAt(const KvVector3& point) const {
    return PlainAttenuationAt(point);
}

// The factor is 1/180, turning degrees into radians. At 60 degrees the squared cosine is 0.25 and
// the squared sine 0.75. Call this again after changing mConeAngle, or the spot test in
// LightObjectVertices keeps using the old cone.
void KvLight::DeriveConeTerms() {
    const float a = kPi * mConeAngle * 0.0055555557f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    mConeCosSq = c * c;
    mConeSinSq = s * s;
}

// Without a renderer the cache is null; the record still loads, but no sub-mesh is linked to the
// light.
bool KvLight::ReadModelLight(KvBinaryReader& in, uint32_t /*unused1*/, uint32_t /*unused2*/) {
    return ReadModelLightFrom(in, gKvRenderer ? gKvRenderer->GetModelCache() : nullptr);
}

bool KvLight::ReadModelLightFrom(KvBinaryReader& in, KvModelCache* cache) {
    const size_t start = in.Position();
    if (!ReadModelRecord(in, cache)) {
        KvLog("KvLight::ReadModelLight: damaged light in ", in.Source(), " at offset ",
              std::to_string(start));
        return false;
    }
    return true;
}

bool KvLight::WriteModelLight(KvBinaryWriter& out) const {
    // The reader keeps the rotation transposed: its columns are the placement's rows.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Scale is folded into the rotation, as ReadModelRecord expects when it splits the two
            // again.
            out.WriteF32(mLocalRotation(c, r) * mLocalScale);
        }
    }
    out.WriteF32(mLocalPosition.x);
    out.WriteF32(mLocalPosition.y);
    out.WriteF32(mLocalPosition.z);
    out.WriteU32(mKind);
    for (const KvColor* color : {&mAmbient, &mDiffuse, &mSpecular}) {
        out.WriteF32(color->r);
        out.WriteF32(color->g);
        out.WriteF32(color->b);
        out.WriteF32(color->a);
    }
    out.WriteF32(mIntensity);
    // These zeros, and the single byte after the range, fill the places ReadModelRecord skips. The
    // last zero is the count of model references.
    out.WriteZeros(12);
    out.WriteF32(mRange);
    out.WriteU8(0);
    out.WriteU32(0);
    return true;
}

bool KvLight::ReadModelRecord(KvBinaryReader& in, KvModelCache* cache) {
    // The record carries no coefficients. With 0, 1, 0 both the quadratic and the quartic kinds
    // fall off as 1 / d².
    mAttenuation1 = 0.0f;
    mAttenuation2 = 1.0f;
    mAttenuation3 = 0.0f;
    KvMatrix43 placement;
    ReadMatrix43(in, placement);
    mKind = in.ReadU32();
    LightReadColor(in, mAmbient);
    LightReadColor(in, mDiffuse);
    LightReadColor(in, mSpecular);
    mIntensity = in.ReadF32();
    in.Skip(12);
    mRange = in.ReadF32();
    in.Skip(1);
    const uint32_t count = in.ReadU32();
    // Checking the count against the bytes left stops a damaged count from driving a huge loop.
    // With 100 bytes left at most 12 references pass. Dividing, rather than multiplying the count,
    // cannot overflow.
    if (in.Failed() || count > in.Remaining() / kModelReferenceMinBytes) {
        return false;
    }
    placement.GetTranslation(mLocalPosition);
    KvVector3 scale;
    placement.GetScale(scale);
    // Only the x scale is kept, so a light's scale is uniform. It must be taken before
    // RemoveScale.
    mLocalScale = scale.x;
    placement.RemoveScale();
    KvQuaternion turn;
    turn.SetFromMatrix(placement.Linear());
    mLocalRotation.SetFromQuaternion(turn);
    mLocalRotation.Transpose();
    for (uint32_t i = 0; i < count; ++i) {
        KvString fileName;
        ReadKvString(in, fileName);
        // Name and index are read even when there is no cache, so the stream ends up behind the
        // record either way.
        const uint32_t index = in.ReadU32();
        if (in.Failed()) {
            return false;
        }
        // The reference the cache adds stays: the model must outlive the lights that name it.
        KvGeometryObject* model = cache ? cache->AcquireModel(fileName, 0) : nullptr;
        // An unknown model, an index out of range or an empty sub-mesh is passed over without
        // failing the record.
        if (model && index < model->GetSubMeshCount() && model->mSubMeshes[index]) {
            model->mSubMeshes[index]->mLights.push_back(this);
        }
    }
    // The cone angle is not in the record, so the terms come from the value the light already has;
    // the default 45 degrees gives 0.5 for both.
    DeriveConeTerms();
    mLocalSphere.mCenter = KvVector3();
    mLocalSphere.mRadius = mRange;
    return true;
}

void KvLight::LightObjectVertices(KvGeometryObject& object, bool add) const {
    const float scale = object.mWorldScale;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales,
    // before anything is divided by it.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        KvLog("KvLight::LightObjectVertices: object \"", object.mName, "\" has scale ", scale,
              ", its vertices stay unlit");
        return;
    }
    // Corners are in object units, so the range is too: a range of 10 on an object of scale 2
    // reaches 5 units.
    const float rangeInObject = mRange / scale;
    const float rangeSq = rangeInObject * rangeInObject;
    KvVector3 p;
    // Multiplying the vector from the left applies the transposed rotation, which undoes the
    // object's turn. The direction below gets the same turn but no division, as its length must
    // not change.
    Vector3TimesMatrix33(p, KvVector3::Subtract(mWorldPosition, object.mWorldPosition),
                         object.mWorldRotation);
    p.DivideInPlace(scale);
    KvVector3 l;
    Vector3TimesMatrix33(l, mWorldDirection, object.mWorldRotation);

    KvColor a = mAmbient.Scaled(mIntensity * mAmbientScale);
    KvColor c = mDiffuse.Scaled(mIntensity * mDiffuseScale);
    // Taking away runs the same sums with the sign flipped. It cancels an earlier add, up to
    // rounding, only if neither light nor object changed in between.
    if (!add) {
        a = KvColor(-a.r, -a.g, -a.b, 1.0f);
        c = KvColor(-c.r, -c.g, -c.b, 1.0f);
    }
    // Alpha is left alone, and nothing is clamped here, since clamping would make a later removal
    // inexact.
    const auto addTerm = [](KvColor& color, const KvColor& term, float factor) {
        color.r += term.r * factor;
        color.g += term.g * factor;
        color.b += term.b * factor;
    };

    for (const auto& mesh : object.mSubMeshes) {
        if (!mesh || mesh->mNoLighting || LightIsPreLit(*mesh)) {
            continue;
        }
        bool changed = false;
        for (KvMeshCorner& corner : mesh->mCorners) {
            const KvVector3& n = corner.mNormal;
            if (mKind == kAmbient) {
                addTerm(corner.mColor, a, 1.0f);
                changed = true;
                continue;
            }
            if (mKind == kDirectional) {
                // The direction points away from the light, so a corner facing the light gives a
                // negative dot product and a positive share.
                const float lit = -KvVector3::Dot(l, n);
                if (lit > 0.0f) {
                    addTerm(corner.mColor, c, lit);
                    changed = true;
                }
                continue;
            }
            if (mKind < kPoint || mKind > kSpotQuartic || !corner.mPosition) {
                continue;
            }
            const KvVector3 toLight = KvVector3::Subtract(p, *corner.mPosition);
            // The vector to the light is not normalized, so this is the distance times the cosine.
            // For a corner squarely facing a light 4 units away it is 4: kPoint then gives 4 / 4 =
            // 1, and kPointQuadratic with coefficient 1 gives 4 / 16 = 0.25.
            const float e = KvVector3::Dot(toLight, n);
            const float dSq = toLight.LengthSquared();
            if (dSq > rangeSq) {
                continue;
            }
            const float d = FastSqrt(dSq);
            float factor = 0.0f;
            if (mKind <= kPointQuartic) {
                if (!(e > 0.0f)) {
                    continue;
                }
                factor = e * Falloff(d, dSq);
            } else {
                const float s = KvVector3::Dot(toLight, l);
                // Positive when the corner lies within the cone angle of the axis, found without a
                // root. Squaring loses the sign, so the test for a negative s is what keeps out
                // the mirrored cone behind the light.
                const float cone = s * s - dSq * mConeCosSq;
                if (!(s < 0.0f) || !(cone > 0.0f) || !(e > 0.0f)) {
                    continue;
                }
                // Dividing by this makes the cone term 1 on the axis and 0 at the edge. At 45
                // degrees and 2 units along the axis the cone is 4 - 4 * 0.5 = 2 and the spread 4
                // * 0.5 = 2.
                const float spread = s * s * mConeSinSq;
                // The quartic spot leaves the facing out: a corner turned away lights as one facing it.
                const float facing = mKind == kSpotQuartic ? 1.0f : e;
                factor = KvSafeQuotient(cone * facing * Falloff(d, dSq), spread);
            }
            // An infinity or NaN added to a colour could never be subtracted out again.
            if (factor != 0.0f && std::isfinite(factor)) {
                addTerm(corner.mColor, c, factor);
                changed = true;
            }
        }
        if (changed) {
            mesh->mColorsDirty = 1;
        }
    }
}
