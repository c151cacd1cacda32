/*
 * Clips a texture onto a room's geometry or onto one object and turns the class's frames on a room
 * decal. Begin fills the instance and projects at once without a delay; otherwise an Update past
 * the delay calls Project. A room decal gets its own mesh, which Update, Grow and Draw work on,
 * while an object keeps the clipped sub-mesh and the decal ends there. End gives the instance back
 * to the pool, so nothing may touch it after a false from Project. After ReadFields, Restore must
 * supply the frames, room and blend codes.
 */
#include "effects/catalogue/decal_instance.h"

#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix44.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/lights/projector_light.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/projection_planes.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

namespace {

// Normalised without a zero test: a zero vector stays zero.
KvVector3 DecalNormalized(const KvVector3& v) {
    return v * FastInvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Counts the sub-meshes that Project marked on earlier decals, which is how the limit per object
// is kept without a counter of its own. Null entries count as none.
uint32_t DecalMarkCount(const KvGeometryObject& object) {
    uint32_t count = 0;
    for (const auto& mesh : object.mSubMeshes) {
        count += mesh && mesh->HasDecalMark() ? 1u : 0u;
    }
    return count;
}

} // namespace

DecalInstance::DecalInstance() : mProjector(std::make_unique<KvProjectorLight>()) {
    mType = kType;
}
// Defaulted here and not in the header, where the mesh and projector types are only declared: the
// unique_ptr members need the complete types to destroy what they hold.
DecalInstance::~DecalInstance() = default;
// The projector moves along, so the instance moved from has none and cannot go through Begin or
// Clear, which dereference it.
DecalInstance::DecalInstance(DecalInstance&&) = default;
DecalInstance& DecalInstance::operator=(DecalInstance&&) = default;

bool DecalInstance::Begin(EffectManager& manager, const DecalArgs& args,
                          const EffectClassAnimation& animation, const DecalSettings& settings) {
    // Set before anything can call End, which releases through the manager and does nothing
    // without one.
    mManager = &manager;
    mPosition = args.mPosition;
    mDirection = args.mDirection;
    mRoom = KvWorldInterface::FindRoom(args.mRoom);
    // The index stands for the room in a saved record, with 0xFFFFFFFF for no room.
    mRoomIndex = mRoom ? static_cast<uint32_t>(mRoom->mIndex) : 0xFFFFFFFFu;
    mCandidateCount = args.mCandidateCount;
    mCandidate = args.mCandidate;
    KvProjectorLight& projector = *mProjector;
    projector.mWidth = args.mWidth;
    projector.mHeight = args.mHeight;
    projector.mNearDistance = args.mNearDistance;
    projector.mFarDistance = args.mFarDistance;
    projector.mMode = settings.mMode;
    projector.mCullBackFaces = settings.mFrontFacesOnly;
    // What lies outside the volume is never taken.
    projector.mLimitDistance = 1;
    projector.mOwnFacingThreshold = settings.mOwnFacingThreshold;
    projector.mFacingThreshold = settings.mFacingThreshold;
    mDelay = args.mDelay;
    // A negative start means that no Update has run yet; the first one puts its own time here.
    mStartTime = -1.0f;
    mPermanent = settings.mPermanent;
    mGrow = settings.mGrow;
    mMarkedSurfacesOnly = settings.mMarkedSurfacesOnly;
    mDuration = animation.mDuration;
    mFrameCount = static_cast<uint32_t>(animation.mFrameCount);
    mBlendSource = animation.mBlendSource;
    mBlendDestination = animation.mBlendDestination;
    // The frames must be in place before Project, which gives the first of them to the new mesh.
    FillEffectClassFrames(mFrames, manager, animation);
    // With a delay of 0 the result is that of the clipping; with 100 it is true at once and the
    // clipping is left to Update.
    return mDelay != 0.0f || Project();
}

void DecalInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation) {
    mManager = &manager;
    FillEffectClassFrames(mFrames, manager, animation);
    // An index beyond the scene's rooms gives no room. A mesh that was loaded does not need one,
    // since Project returns early once mProjected is set.
    mRoom = mRoomIndex != 0xFFFFFFFFu && gKvWorldScene &&
                    mRoomIndex < static_cast<uint32_t>(gKvWorldScene->GetRoomCount())
                ? gKvWorldScene->GetRoom(static_cast<int32_t>(mRoomIndex))
                : nullptr;
    // The mesh's stream holds no layers: a loaded decal blends with its class's codes again.
    mBlendSource = animation.mBlendSource;
    mBlendDestination = animation.mBlendDestination;
    if (mDecalMesh) {
        // The first frame is only a start: the next Update within the duration picks the frame
        // from the saved start time.
        ApplyLook(*mDecalMesh, mFrames.empty() ? nullptr : mFrames.front(), true);
    }
}

// Gives a room decal's mesh its blend, depth and frame layers. A null frame adds no texture but
// keeps the other two, and the material state is refreshed last so that it takes in what was
// added.
void DecalInstance::ApplyLook(KvGeometryObject& mesh, KvRenderLayer* frame, bool depthLayer) const {
    KvMaterial* material = mesh.GetMaterial();
    if (material && gKvRenderer) {
        material->AddLayer(gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDestination));
        if (depthLayer) {
            material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0, 0));
        }
        if (frame) {
            material->AddLayer(frame);
        }
    }
    mesh.RefreshMaterialState();
}

void DecalInstance::End() {
    if (mManager) {
        mManager->GetPool<DecalInstance>().Release(this);
    }
}

bool DecalInstance::Project() {
    // Keeps the clipping to one time, as Update calls this on each pass after the delay.
    if (mProjected) {
        return true;
    }
    KvProjectorLight& projector = *mProjector;
    projector.UpdateTransform();
    mAxisDirection = DecalNormalized(mDirection);
    const float x = mAxisDirection.x;
    const float y = mAxisDirection.y;
    const float z = mAxisDirection.z;
    // Picks the two components that are swapped to get a vector at right angles to the direction.
    // For (0, 0, -1) this is true and gives (0, -1, 0); for (1, 0, 0) it is false and also gives
    // (0, -1, 0). A tie counts as false, and a direction that is not zero never gives a zero
    // vector.
    const bool alongZ = std::fabs(z) > std::fabs(x) && std::fabs(z) > std::fabs(y);
    mAxisPerpendicular = DecalNormalized(alongZ ? KvVector3(0.0f, z, -y) : KvVector3(y, -x, 0.0f));
    const KvVector3 second = DecalNormalized(KvVector3::Cross(mAxisPerpendicular, mAxisDirection));
    projector.mLocalPosition = mPosition;
    // The columns are the direction, the second axis and the perpendicular. Straight down they are
    // (0, 0, -1), (1, 0, 0) and (0, -1, 0).
    projector.mLocalRotation =
        KvMatrix33(mAxisDirection.x, second.x, mAxisPerpendicular.x, mAxisDirection.y, second.y,
                   mAxisPerpendicular.y, mAxisDirection.z, second.z, mAxisPerpendicular.z);
    // The planes are set up from the projector after this, so its transform has to follow the new
    // position and rotation first.
    projector.UpdateTransform();
    KvProjectionPlanes planes;
    planes.mProjector = &projector;
    KvRenderLayer* first = mFrames.empty() ? nullptr : mFrames.front();
    // A world that went before its decals leaves them nothing to clip.
    if (mRoom && !KvWorldInterface::FindRoom(mRoom)) {
        mRoom = nullptr;
        mRoomIndex = 0xFFFFFFFFu;
    }
    if (mRoom) {
        KvGeometryObject* geometry = mRoom->mGeometry;
        mDecalMesh = geometry ? planes.BuildGeometryObject(*geometry, mMarkedSurfacesOnly) : nullptr;
        // A room without geometry, or one where the clipping yields no mesh, ends the decal at
        // once.
        if (!mDecalMesh) {
            End();
            return false;
        }
        // The clipped corners stand where they stood in the room's geometry.
        mDecalMesh->mLocalPosition = geometry->mWorldPosition;
        mDecalMesh->mLocalRotation = geometry->mWorldRotation;
        mDecalMesh->mLocalScale = geometry->mWorldScale;
        mDecalMesh->UpdateTransform();
        mDecalMesh->UpdateBounds();
        mDecalMesh->ComputeWorldBounds();
        ApplyLook(*mDecalMesh, first, true);
    } else if (mCandidateCount > 0) {
        // A candidate that is no geometry object falls through: the decal counts as projected, has
        // no mesh and waits out its duration.
        auto* object = dynamic_cast<KvGeometryObject*>(mCandidate);
        if (object) {
            // Checked before the clipping, so that a refused decal leaves the object as it was:
            // with five marks present, the sixth ends here.
            if (DecalMarkCount(*object) >= kMaxObjectDecals) {
                End();
                return false;
            }
            KvSubMesh* added = planes.AddSubMesh(*object);
            if (!added) {
                End();
                return false;
            }
            // Sorted, it stays out of the object's batches and blends after what is solid.
            added->SetSorted(1, 0);
            // This mark is what DecalMarkCount looks for; without it the limit would never be
            // reached.
            added->SetDecalMark(true);
            added->SetFlag3(1, 0);
            if (KvMaterial* material = added->GetMaterial(); material && gKvRenderer) {
                material->AddLayer(gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDestination));
                if (first) {
                    material->AddLayer(first);
                }
            }
            added->RefreshMaterialState();
            // The sub-mesh is the object's now, with the first frame for good.
            End();
            // False although the clipping worked, because the instance is already back in the
            // pool.
            return false;
        }
    }
    // Reached only by decals that stay live: those with a mesh, and those that had nothing to
    // project on.
    mProjected = 1;
    return true;
}

// Scales the texture about its centre at (0.5, 0.5) by 1 / f. At f = 0.25 a clipped coordinate of
// 0.25 becomes (0.25 - 0.5) * 4 + 0.5 = -0.5, so the picture fills only a quarter of its final
// width.
void DecalInstance::Grow(float f) {
    if (!mDecalMesh) {
        return;
    }
    // Saved once, before the first change. Each step starts from these values, as scaling the
    // current ones would multiply the factors of all the steps before.
    if (mSavedTexCoords.empty()) {
        mSavedTexCoords.resize(mDecalMesh->mSubMeshes.size());
        for (size_t m = 0; m < mDecalMesh->mSubMeshes.size(); ++m) {
            const KvSubMesh& mesh = *mDecalMesh->mSubMeshes[m];
            std::vector<float>& saved = mSavedTexCoords[m];
            saved.resize(size_t{mesh.GetCornerCount()} * 2);
            for (uint32_t k = 0; k < mesh.GetCornerCount(); ++k) {
                const float* uv = mesh.GetTexCoord(k, 0);
                // A corner without coordinates still takes its two places, so that corner k stays
                // at 2k and 2k + 1.
                saved[size_t{k} * 2] = uv ? uv[0] : 0.0f;
                saved[size_t{k} * 2 + 1] = uv ? uv[1] : 0.0f;
            }
        }
    }
    // The first moment would spread the texture without end: it shows the clipped size.
    const float k = f > 0.0f ? 1.0f / f : 1.0f;
    for (size_t m = 0; m < mDecalMesh->mSubMeshes.size() && m < mSavedTexCoords.size(); ++m) {
        KvSubMesh& mesh = *mDecalMesh->mSubMeshes[m];
        const std::vector<float>& saved = mSavedTexCoords[m];
        for (uint32_t c = 0; c < mesh.GetCornerCount() && size_t{c} * 2 + 1 < saved.size(); ++c) {
            mesh.SetTexCoord(c, (saved[size_t{c} * 2] - 0.5f) * k + 0.5f,
                             (saved[size_t{c} * 2 + 1] - 0.5f) * k + 0.5f, 0);
        }
        mesh.mGeometryDirty = 1;
        mesh.mTexCoordsDirty = 1;
        mesh.mDirty = 1;
    }
    mDecalMesh->mGeometryDirty = 1;
    mDecalMesh->mTexCoordsDirty = 1;
}

void DecalInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    // The delay therefore runs from the first Update and not from Begin, while a loaded start time
    // of zero or more is kept.
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float e = timeMs - mStartTime;
    // At exactly the delay the decal still waits, so even without a delay the first Update, where
    // e is 0, changes nothing.
    if (e <= mDelay) {
        return;
    }
    // Comes before the test for the end, so that one long time step past both delay and duration
    // still leaves its sub-mesh on an object.
    if (!Project()) {
        return;
    }
    if (!mPermanent && mDelay + mDuration < e) {
        End();
        return;
    }
    // Only a permanent decal gets here past its duration; it keeps the last frame that it was
    // given.
    if (e > mDelay + mDuration || !mDecalMesh) {
        return;
    }
    // A class without frames, or without time to show them in, has nothing to turn.
    if (mFrames.empty() || !(mDuration > 0.0f)) {
        return;
    }
    const float x = std::fmod(e - mDelay, mDuration);
    // With four frames over 400 ms, 250 ms gives 2.5 and so frame 2. At exactly 400 ms the time
    // wraps and frame 0 shows.
    const uint32_t frame = EffectFlipBookFrame(e - mDelay, mDuration, static_cast<uint32_t>(mFrames.size()));
    if (KvMaterial* material = mDecalMesh->GetMaterial(); material && mFrames[frame]) {
        material->AddLayer(mFrames[frame]);
    }
    mDecalMesh->RefreshMaterialState();
    if (mGrow) {
        Grow(x / mDuration);
    }
}

void DecalInstance::Draw(KvCamera* camera) {
    if (mProjected && mDecalMesh) {
        mDecalMesh->Draw(camera, 2);
    }
}

// Leaves identity as the world transform for whatever is drawn next. It is static because it needs
// nothing from a decal.
void DecalInstance::EndDraw(KvCamera* camera) {
    (void)camera;
    if (gKvRenderer) {
        const KvMatrix44 identity;
        gKvRenderer->SetWorldTransform(&identity);
    }
}

// ReadFields must read the same order and widths. The fixed part is 30 bytes up to and including
// the mesh's presence byte and 25 after the mesh, which makes kFieldBytes.
void DecalInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mProjected);
    WriteVector3(out, mPosition);
    WriteVector3(out, mDirection);
    out.WriteU32(mRoomIndex);
    out.WriteU8(mDecalMesh ? 1 : 0);
    if (mDecalMesh) {
        mDecalMesh->Write(out);
    }
    out.WriteF32(mDelay);
    out.WriteU8(mPermanent);
    out.WriteF32(mDuration);
    out.WriteU32(mReserved[0]);
    out.WriteU32(mReserved[1]);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
}

void DecalInstance::ReadFields(KvBinaryReader& in) {
    mProjected = in.ReadU8();
    mPosition = ReadVector3(in);
    mDirection = ReadVector3(in);
    mRoomIndex = in.ReadU32();
    // The presence byte counts only if the reader is still good; otherwise no mesh is made.
    if (in.ReadU8() != 0 && in.Ok()) {
        mDecalMesh = std::make_unique<KvGeometryObject>();
        // A mesh that stops short leaves the rest of the record unread: the record is damaged.
        if (mDecalMesh->Read(in)) {
            mDecalMesh->UpdateTransform();
        } else {
            in.SetFailed();
        }
    }
    mDelay = in.ReadF32();
    mPermanent = in.ReadU8();
    mDuration = in.ReadF32();
    mReserved[0] = in.ReadU32();
    mReserved[1] = in.ReadU32();
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
    // A mesh without the projection that made it is never drawn; one that projected without a
    // mesh only waits for its end.
    if (!mProjected) {
        mDecalMesh.reset();
    }
}

// Undoes what Begin does not set itself: a leftover mProjected would make Project skip the
// clipping.
void DecalInstance::Clear() {
    mDecalMesh.reset();
    // Grow saves coordinates only when this is empty, so old ones would be put on the next decal's
    // mesh.
    mSavedTexCoords.clear();
    mProjected = 0;
    mDelay = 0.0f;
    mProjector->mWidth = mProjector->mHeight = 1.0f;
    mProjector->mNearDistance = 1.0f;
    mProjector->mFarDistance = 100.0f;
    mCandidate = nullptr;
    mCandidateCount = 0;
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mDirection = mPosition = KvVector3();
    mFrames.clear();
}
