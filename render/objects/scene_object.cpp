/*
 * Implements the material, streaming and placement side of scene objects. Each object holds one
 * counted reference on its material, and loading or copying gives it a new material instead of
 * changing one that others may share. Streams are read in exactly the order they are written, base
 * part first. Placement flows down and bounds flow up: an object derives its world transform from
 * its parent's, then its world sphere from that, and then has its ancestors recompute their
 * bounds.
 */
#include "render/objects/scene_object.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/material.h"

KvSceneMaterialMaker gKvMakeSceneMaterial = nullptr;

namespace {

// Deletes the material when the last reference goes. The caller's pointer is cleared in every
// case, so a second release does nothing.
void ReleaseMaterial(KvMaterial*& material) {
    if (material && material->mRefCount > 0 && --material->mRefCount == 0) {
        delete material;
    }
    material = nullptr;
}

// Answers a material with one reference already counted for the holder, or null when no maker is
// set.
KvMaterial* NewMaterial() {
    KvMaterial* material = gKvMakeSceneMaterial ? gKvMakeSceneMaterial() : nullptr;
    if (material) {
        ++material->mRefCount;
    }
    return material;
}

} // namespace

KvSceneMaterialRef::KvSceneMaterialRef() : mMaterial(NewMaterial()) {}

KvSceneMaterialRef::KvSceneMaterialRef(const KvSceneMaterialRef& other) : mMaterial(NewMaterial()) {
    if (mMaterial && other.mMaterial) {
        mMaterial->Assign(*other.mMaterial);
    }
}

KvSceneMaterialRef& KvSceneMaterialRef::operator=(const KvSceneMaterialRef& other) {
    // Without this test, self-assignment would release the very material it is about to copy from.
    if (&other != this) {
        ReleaseMaterial(mMaterial);
        mMaterial = NewMaterial();
        if (mMaterial && other.mMaterial) {
            mMaterial->Assign(*other.mMaterial);
        }
    }
    return *this;
}

KvSceneMaterialRef::~KvSceneMaterialRef() {
    ReleaseMaterial(mMaterial);
}

void KvSceneMaterialRef::Reset(KvMaterial* material) {
    // Counted before the release: resetting to the material already held goes 1, 2, 1, while the
    // other order would reach 0 and delete it.
    if (material) {
        ++material->mRefCount;
    }
    ReleaseMaterial(mMaterial);
    mMaterial = material;
}

void KvSceneMaterialRef::Renew() {
    ReleaseMaterial(mMaterial);
    mMaterial = NewMaterial();
}

KvSceneObject::KvSceneObject() {
    if (mMaterial.Get()) {
        mMaterial.Get()->RestoreStateDefaults();
    }
}

void KvSceneObject::SetVersion(uint32_t version) {
    KvNamedObject::SetVersion(version);
    if (mMaterial.Get()) {
        mMaterial.Get()->SetVersion(version);
    }
}

bool KvSceneObject::Read(KvBinaryReader& in) {
    const size_t start = in.Position();
    bool ok = KvNamedObject::Read(in);
    mSorted = in.ReadU8();
    mCulling = in.ReadU8();
    mHidden = in.ReadU8();
    // A new material takes the stream's contents, so another holder of the old one sees no change.
    mMaterial.Renew();
    KvMaterial* material = mMaterial.Get();
    // Without a material its part of the stream cannot be read past, so the spheres behind it are
    // out of reach.
    if (!material) {
        KvLog("KvSceneObject::Read: no material maker for the object in ", in.Source(), " at offset ",
              std::to_string(start), "\n");
        return false;
    }
    // The read stands first in the condition so that the material's bytes are consumed even if the
    // named part failed.
    ok = material->Read(in) && ok;
    ReadSphere(in, mLocalSphere);
    ReadSphere(in, mWorldSphere);
    if (in.Failed() || !ok) {
        KvLog("KvSceneObject::Read: damaged scene object in ", in.Source(), " at offset ",
              std::to_string(start), "\n");
        return false;
    }
    return true;
}

bool KvSceneObject::Write(KvBinaryWriter& out) const {
    KvNamedObject::Write(out);
    out.WriteU8(mSorted);
    out.WriteU8(mCulling);
    out.WriteU8(mHidden);
    if (mMaterial.Get()) {
        mMaterial.Get()->Write(out);
    } else {
        // What an empty material writes: its named part and no layers.
        KvNamedObject().Write(out);
        out.WriteU32(0);
    }
    WriteSphere(out, mLocalSphere);
    WriteSphere(out, mWorldSphere);
    return true;
}

// Lights, animation slots, draw distance and the dirty flags stay the target's own.
void KvSceneObject::CopyFrom(const KvSceneObject& source) {
    if (&source == this) {
        return;
    }
    KvNamedObject::operator=(source);
    mSorted = source.mSorted;
    mCulling = source.mCulling;
    mHidden = source.mHidden;
    mStateByte = source.mStateByte;
    mFlag3 = source.mFlag3;
    mFlag2 = source.mFlag2;
    mLightingMode = source.mLightingMode;
    mMaterial = source.mMaterial;
    mLocalSphere = source.mLocalSphere;
    mWorldSphere = source.mWorldSphere;
}

void KvSceneObject::AcquireTextures(uint32_t usage) {
    if (mMaterial.Get()) {
        mMaterial.Get()->AcquireTextures(usage);
    }
}

void KvSceneObject::ReleaseTextures() {
    if (mMaterial.Get()) {
        mMaterial.Get()->ReleaseTextures();
    }
}

// Solves |v + t * direction| = radius for t and only asks whether a root exists. From the origin
// along (2, 0, 0), a unit sphere at (5, 0, 0) gives b = -20 and k = 24, and 4 * 4 * 24 = 384 is
// within 400: a hit. Centred at (5, 2, 0), k is 28 and 448 exceeds 400: a miss.
bool KvSceneObject::RayHitsBounds(const KvVector3& origin, const KvVector3& direction) const {
    const KvVector3 v = KvVector3::Subtract(origin, mWorldSphere.mCenter);
    const float b = 2.0f * KvVector3::Dot(v, direction);
    const float k = KvVector3::Dot(v, v) - mWorldSphere.mRadius * mWorldSphere.mRadius;
    if (k <= 0.0f) {
        return true;
    }
    // From outside, the ray is not approaching the centre. A zero direction also ends here.
    if (b >= 0.0f) {
        return false;
    }
    return 4.0f * KvVector3::Dot(direction, direction) * k <= b * b;
}

KvTransformObject::~KvTransformObject() {
    // Takes the front entry anew each time, because DetachFrom removes entries from the list being
    // walked.
    while (!mAttachments.empty()) {
        KvTransformAttachment* first = mAttachments.front();
        if (first) {
            first->DetachFrom(*this);
        }
        // One that stays would hold the loop for ever and keep a link to a dead object.
        if (!mAttachments.empty() && mAttachments.front() == first) {
            KvLog("KvTransformObject: an attachment of \"", (mName.Chars() ? mName.Chars() : ""),
                  "\" did not detach itself; it is dropped\n");
            mAttachments.erase(mAttachments.begin());
        }
    }
}

bool KvTransformObject::Read(KvBinaryReader& in) {
    // A scene part that fails has said why.
    if (!KvSceneObject::Read(in)) {
        return false;
    }
    const size_t start = in.Position();
    mTransformMode = in.ReadU32();
    mLocalPosition.x = in.ReadF32();
    mLocalPosition.y = in.ReadF32();
    mLocalPosition.z = in.ReadF32();
    for (float& f : mLocalRotation.m) {
        f = in.ReadF32();
    }
    mLocalScale = in.ReadF32();
    // The matrix is restored as stored, but world position, rotation and scale are not in the
    // stream; ComputeWorldTransform derives them.
    for (float& f : mWorldMatrix.m) {
        f = in.ReadF32();
    }
    if (in.Failed()) {
        KvLog("KvTransformObject::Read: damaged placement in ", in.Source(), " at offset ",
              std::to_string(start), "\n");
        return false;
    }
    return true;
}

bool KvTransformObject::Write(KvBinaryWriter& out) const {
    KvSceneObject::Write(out);
    out.WriteU32(mTransformMode);
    out.WriteF32(mLocalPosition.x);
    out.WriteF32(mLocalPosition.y);
    out.WriteF32(mLocalPosition.z);
    for (float f : mLocalRotation.m) {
        out.WriteF32(f);
    }
    out.WriteF32(mLocalScale);
    for (float f : mWorldMatrix.m) {
        out.WriteF32(f);
    }
    return true;
}

// Parent and attachments are not copied, so the target keeps its place in the scene.
void KvTransformObject::CopyFrom(const KvTransformObject& source) {
    KvSceneObject::CopyFrom(source);
    mTransformMode = source.mTransformMode;
    mShared = source.mShared;
    mLocalPosition = source.mLocalPosition;
    mLocalRotation = source.mLocalRotation;
    mLocalScale = source.mLocalScale;
    mWorldMatrix = source.mWorldMatrix;
}

void KvTransformObject::UpdateAndPropagate() {
    UpdateWorld();
    if (mParent) {
        mParent->PropagateBounds();
    }
}

KvBoundingBox& KvTransformObject::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    return box;
}

// The world matrix and the spheres keep their old values until the next UpdateWorld.
void KvTransformObject::ResetTransform() {
    mLocalPosition = KvVector3();
    mWorldPosition = KvVector3();
    mLocalRotation.SetIdentity();
    mWorldRotation.SetIdentity();
    mLocalScale = 1.0f;
    mWorldScale = 1.0f;
}

// Climbs until an object has no parent, each level finishing its own sphere before the one above.
void KvTransformObject::PropagateBounds() {
    ComputeWorldBounds();
    if (mParent) {
        mParent->PropagateBounds();
    }
}

// Under an unrotated parent at (10, 0, 0) with scale 2, a local position of (1, 0, 0) lands at
// (12, 0, 0), and a local scale of 3 becomes 6.
void KvTransformObject::ComputeWorldTransform() {
    if (mParent) {
        KvVector3 turned;
        Matrix33TimesVector3(turned, mParent->mWorldRotation, mLocalPosition);
        mWorldPosition =
            KvVector3::Add(mParent->mWorldPosition, KvVector3::Scale(mParent->mWorldScale, turned));
        Matrix33Multiply(mWorldRotation, mParent->mWorldRotation, mLocalRotation);
        mWorldScale = mParent->mWorldScale * mLocalScale;
    } else {
        mWorldPosition = mLocalPosition;
        mWorldRotation = mLocalRotation;
        mWorldScale = mLocalScale;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The swapped indices transpose the rotation for the row-vector form, which is also
            // why the translation sits in elements 12 to 14.
            mWorldMatrix.m[i * 4 + j] = mWorldScale * mWorldRotation(j, i);
        }
        mWorldMatrix.m[i * 4 + 3] = 0.0f;
    }
    mWorldMatrix.m[12] = mWorldPosition.x;
    mWorldMatrix.m[13] = mWorldPosition.y;
    mWorldMatrix.m[14] = mWorldPosition.z;
    mWorldMatrix.m[15] = 1.0f;
}

// Uses the world values as they stand, so ComputeWorldTransform has to run first, as UpdateWorld
// does.
void KvTransformObject::ComputeWorldBounds() {
    KvVector3 turned;
    Matrix33TimesVector3(turned, mWorldRotation, mLocalSphere.mCenter);
    mWorldSphere.mCenter = KvVector3::Add(mWorldPosition, KvVector3::Scale(mWorldScale, turned));
    mWorldSphere.mRadius = mLocalSphere.mRadius * mWorldScale;
}
