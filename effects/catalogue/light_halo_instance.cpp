/*
 * Runs one halo from its start to its release: it waits out its delay, builds its billboard,
 * follows its owner and steps its flip-book, and is sized for the camera at each draw. Update
 * makes the node and marks an occlusion test as due; Draw needs that node, makes the test and
 * keeps the result as a fade on the size. Update and DetachObject can hand the halo back to its
 * pool, after which they must not touch it. A save holds the owner and room as numbers, so a
 * loaded halo needs ReadFields and then Restore to get its pointers back.
 */
#include "effects/catalogue/light_halo_instance.h"

#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/vector.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/billboard_node.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

LightHaloInstance::OcclusionTest LightHaloInstance::sOcclusionTest = nullptr;

namespace {

KvVector3 HaloTurned(const KvMatrix33& r, const KvVector3& v) {
    KvVector3 out;
    Matrix33TimesVector3(out, r, v);
    return out;
}

} // namespace

LightHaloInstance::~LightHaloInstance() {
    delete mNode;
}

void LightHaloInstance::Begin(EffectManager& manager, const LightHaloArgs& args,
                              const EffectClassAnimation& animation) {
    mManager = &manager;
    // With an owner, mOffset is a point in the owner's space and Follow works out mPosition from
    // it; without one, both are the world position.
    mOffset = mPosition = args.mPosition;
    mDirection = args.mDirection;
    const double threshold = 0.000001;
    mHasDirection = std::fabs(static_cast<double>(mDirection.x)) > threshold ||
                            std::fabs(static_cast<double>(mDirection.y)) > threshold ||
                            std::fabs(static_cast<double>(mDirection.z)) > threshold
                        ? 1
                        : 0;
    mOwner = dynamic_cast<KvNode*>(args.mOwner);
    mOwnerId = mOwner ? mOwner->mEffectOwnerId : kNoEffectOwner;
    mRoom = KvWorldInterface::FindRoom(args.mRoom);
    mRoomIndex = mRoom ? static_cast<uint32_t>(mRoom->mIndex) : 0xFFFFFFFFu;
    mScale = args.mScale;
    mMaxSize = args.mMaxSize;
    mColor = KvColor(args.mColor[0], args.mColor[1], args.mColor[2], args.mColor[3]);
    mDelay = args.mDelay;
    // Negative means not started: the first Update puts its own time here, so the delay counts
    // from that update and not from creation.
    mStartTime = -1.0f;
    mShown = 1;
    mLooping = 1;
    mDuration = animation.mDuration;
    mFrameCount = static_cast<uint32_t>(animation.mFrameCount);
    mBlendSource = animation.mBlendSource;
    mBlendDest = animation.mBlendDestination;
    FillEffectClassFrames(mFrames, manager, animation);
}

void LightHaloInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation) {
    mManager = &manager;
    FillEffectClassFrames(mFrames, manager, animation);
    // A loaded halo blends as its class does, not as the pooled object last did.
    mBlendSource = animation.mBlendSource;
    mBlendDest = animation.mBlendDestination;
    // The index may come from a save, so it is checked against the scene there is now; a halo left
    // without a room skips the room check in Draw.
    mRoom = mRoomIndex != 0xFFFFFFFFu && gKvWorldScene &&
                    mRoomIndex < static_cast<uint32_t>(gKvWorldScene->GetRoomCount())
                ? gKvWorldScene->GetRoom(static_cast<int32_t>(mRoomIndex))
                : nullptr;
    // The owner is found by its id, so it has to be known to the manager before this runs.
    mOwner = mOwnerId != kNoEffectOwner ? manager.FindOwner(mOwnerId) : nullptr;
}

bool LightHaloInstance::Build() {
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    KvGeometryObject* model = cache ? cache->AcquireModelInstance(KvString(kModelFile), 2) : nullptr;
    if (!model) {
        return false;
    }
    model->SetSorted(0, 1);
    for (const auto& mesh : model->mSubMeshes) {
        if (mesh) {
            mesh->SetColorAll(mColor);
        }
    }
    mNode = new KvBillboardNode();
    mNode->AddChild(model);
    if (KvMaterial* material = mNode->GetMaterial()) {
        if (KvRenderLayer* blend = gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDest)) {
            material->AddLayer(blend);
        }
        if (KvRenderLayer* depth = gKvRenderer->GetDepthLayer(0, 3, 0, 0)) {
            material->AddLayer(depth);
        }
        if (!mFrames.empty() && mFrames[0]) {
            material->AddLayer(mFrames[0]);
        }
    }
    // Only a starting scale: Draw sets its own before it culls or draws.
    mNode->SetLocalScale(mMaxSize * mScale);
    mNode->UpdateTransform();
    // This also places a halo without an owner, which Update does not move later.
    Follow();
    mBuilt = 1;
    return true;
}

void LightHaloInstance::Follow() {
    if (mOwner) {
        mPosition = EffectOwnerToWorld(*mOwner, mOffset);
    }
    mNode->SetLocalPosition(mPosition);
    mNode->UpdateTransform();
    mNode->ComputeWorldBounds();
}

void LightHaloInstance::SetNodeScale(float scale) {
    mNode->SetLocalScale(scale);
    mNode->UpdateTransform();
    mNode->ComputeWorldBounds();
}

void LightHaloInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (!mShown || !mManager) {
        return;
    }
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float age = timeMs - mStartTime;
    // The age must be past the delay, not equal to it, so even a halo with no delay builds nothing
    // at its first update, where its age is 0.
    if (!(age > mDelay)) {
        return;
    }
    if (!mBuilt && !Build()) {
        mManager->GetPool<LightHaloInstance>().Release(this);
        return;
    }
    if (!mLooping && mDuration + mDelay < age) {
        mManager->GetPool<LightHaloInstance>().Release(this);
        return;
    }
    if (mOwner) {
        Follow();
    }
    // Only the mark is set here; the test waits for Draw. A halo that is out of view keeps one
    // mark, however long it waits, and tests once when it is next drawn.
    if (!mTestDue && age - mLastTestAge > kTestInterval) {
        mTestDue = 1;
        mLastTestAge = age;
    }
    // A single frame was put on by Build and needs no change. Taking off the delay starts the book
    // at its first frame when the halo appears.
    if (mFrames.size() > 1 && mFrameCount > 0) {
        const uint32_t frame = EffectFlipBookFrame(timeMs - mStartTime - mDelay, mDuration, mFrameCount);
        KvMaterial* material = mNode->GetMaterial();
        if (material && frame < mFrames.size() && mFrames[frame]) {
            material->AddLayer(mFrames[frame]);
            mNode->RefreshMaterialState();
        }
    }
}

float LightHaloInstance::SizeFor(float distance, const KvVector3& eye, const KvVector3& view) const {
    // The square root of the distance beyond 0.75: 4.75 gives 2, and 0.75 or nearer gives 0.
    float size = distance - 0.75f > 0.0f ? std::sqrt(distance - 0.75f) : 0.0f;
    if (mHasDirection) {
        // The direction turns with the owner. It is used at the length it was given, so it should
        // be a unit vector for the angle below to hold.
        const KvVector3 axis = mOwner ? HaloTurned(mOwner->GetWorldRotation(), mDirection) : mDirection;
        KvVector3 toCamera = eye - mPosition;
        toCamera = toCamera * FastInvSqrt(toCamera.LengthSquared());
        const float a = AngleBetweenUnitVectors(toCamera, axis);
        if (a <= kMaxBoostAngle) {
            // f falls from 5 on the axis to 1 at the limit angle. On the axis and looking along
            // it, k is 1 and a size of 2 becomes 2 + 2 * 5 * 10 * 0.5 = 52. At k = 0.5 nothing is
            // added, and below that the size shrinks.
            const float f = (1.0f - a / kMaxBoostAngle) * (5.0f - 1.0f) + 1.0f;
            const float k = std::fabs(KvVector3::Dot(axis, view));
            size = size + size * f * 10.0f * (k - 0.5f);
        }
    }
    return size;
}

void LightHaloInstance::Draw(KvCamera* camera) {
    if (!mShown || !mBuilt || !mNode || !camera) {
        return;
    }
    const float d = FastSqrt(DistanceSquaredVector3(camera->mWorldPosition, mPosition));
    if (d > camera->mFarClip) {
        return;
    }
    // The owner's halo goes where its owner goes, seen or not; an unowned one shows with its room.
    const KvWorldRoom* room = mRoom ? KvWorldInterface::FindRoom(mRoom) : nullptr;
    if (room && !mOwner && !room->WasSeenThisFrame()) {
        return;
    }
    float size = SizeFor(d, camera->mWorldPosition, camera->mDirection);
    // The cap comes before mScale, so a maximum of 100 with a scale of 0.5 draws at 50 at most.
    if (size > mMaxSize) {
        size = mMaxSize;
    }
    // Culling uses the size without the fade, and comes before the occlusion test so that a halo
    // out of view does not spend one.
    SetNodeScale(size * mScale);
    if (camera->IsSphereCulled(mNode->mWorldSphere)) {
        return;
    }
    if (mTestDue && sOcclusionTest) {
        // The callback gives the hidden part: 0.25 leaves a fade of 0.75, which holds until the
        // next test.
        mOcclusionFade = 1.0f - sOcclusionTest(mPosition);
        mTestDue = 0;
    }
    SetNodeScale(mOcclusionFade * mScale * size);
    // A fully hidden halo has a fade of 0 and so a scale of 0, and is not drawn.
    if (mNode->GetWorldScale() > 0.0f) {
        mNode->Draw(camera, 2);
    }
}

void LightHaloInstance::DetachObject(KvNode* node) {
    if (node && node == mOwner && mManager) {
        mManager->GetPool<LightHaloInstance>().Release(this);
    }
}

void LightHaloInstance::ForgetTest() {
    mTestDue = 0;
    // Low enough that a halo older than 100 ms is marked for a test at its next update.
    mLastTestAge = -100.0f;
}

// The order and widths are the save format and must match ReadFields: three single bytes and
// eighteen values of four bytes make the 75 of kFieldBytes. Blend factors and frames are left out
// because Restore takes them from the class.
void LightHaloInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mBuilt);
    out.WriteF32(mScale);
    out.WriteF32(mMaxSize);
    out.WriteF32(mColor.r);
    out.WriteF32(mColor.g);
    out.WriteF32(mColor.b);
    out.WriteF32(mColor.a);
    WriteVector3(out, mOffset);
    out.WriteU8(mHasDirection);
    WriteVector3(out, mDirection);
    out.WriteU32(mOwnerId);
    out.WriteU32(mRoomIndex);
    out.WriteF32(mDelay);
    out.WriteU8(mLooping);
    out.WriteF32(mDuration);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
}

void LightHaloInstance::ReadFields(KvBinaryReader& in) {
    // The node is made again at the next update after the delay.
    in.ReadU8();
    // The saved flag is read above only to step over its byte.
    mBuilt = 0;
    delete mNode;
    mNode = nullptr;
    mScale = in.ReadF32();
    mMaxSize = in.ReadF32();
    mColor.r = in.ReadF32();
    mColor.g = in.ReadF32();
    mColor.b = in.ReadF32();
    mColor.a = in.ReadF32();
    mOffset = ReadVector3(in);
    mPosition = mOffset;
    mHasDirection = in.ReadU8();
    mDirection = ReadVector3(in);
    mOwnerId = in.ReadU32();
    mRoomIndex = in.ReadU32();
    mDelay = in.ReadF32();
    mLooping = in.ReadU8();
    mDuration = in.ReadF32();
    // Kept as saved, so the delay goes on from the old start instead of beginning again.
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
}

// Readies the object for its next use in the pool. The fade and the test state must be reset here,
// as neither Begin nor ReadFields sets them; the timing fields are left alone because both of
// those do.
void LightHaloInstance::Clear() {
    delete mNode;
    mNode = nullptr;
    mBuilt = 0;
    mDelay = 0.0f;
    mScale = mMaxSize = mOcclusionFade = 1.0f;
    mColor = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mOwner = nullptr;
    mOwnerId = kNoEffectOwner;
    mPosition = mDirection = KvVector3();
    mHasDirection = 0;
    ForgetTest();
    mFrames.clear();
    mShown = 1;
}
