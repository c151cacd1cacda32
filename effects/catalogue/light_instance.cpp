/*
 * Projects a textured light onto room geometry: Update ages the light and, past its delay, aims
 * the projector, picks a texture frame, clips the room's triangles to the volume and uploads them
 * for Draw to render. The base class does the work that does not depend on the type, and takes the
 * device binding and the list of buffer holders as arguments, so the derived type supplies its own
 * statics. Drawing waits for ApplyFrame to have run and for BuildGeometry to have uploaded
 * something. Rooms and owners are borrowed pointers with an id saved beside each, and after
 * ReadFields a call to Restore has to turn those ids back into pointers.
 */
#include "effects/catalogue/light_instance.h"

#include <algorithm>
#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/device_binding.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/objects/projection_planes.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

// kFieldBytes is 133 + 160 = 293, so the three terms before the last must add up to 133. When
// either light's stream constant changes, the build stops here until the minimum record size is
// brought into line.
static_assert(LightInstance::kFieldBytes == 4 + KvLight::kStreamBytesAfterName +
                                                KvProjectorLight::kStreamBytesAfterLight +
                                                LightInstance::kRecordBytesAfterProjector);

KvDeviceBinding LightInstance::sDeviceBinding("LightInstance");
// A light is entered at most once, by BuildGeometry, and leaves through the destructor or
// ReleaseDeviceBuffersAll. ReleaseBuffers alone keeps the entry; a later release then finds zero
// handles and gives nothing back twice.
std::vector<ProjectedLightInstance*> LightInstance::sDeviceBufferList;

namespace {

// Normalised without a zero test: a zero vector stays zero.
KvVector3 LightNormalized(const KvVector3& v) {
    return v * FastInvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Gives null both for no owner and for an owner that is not a KvNode, since dynamic_cast passes
// null through. Begin then treats the two alike and uses the fixed point.
KvNode* LightOwnerNode(IKvNode* owner) {
    return dynamic_cast<KvNode*>(owner);
}

} // namespace

// ---- the shared part ----

ProjectedLightInstance::ProjectedLightInstance()
    : mMaterial(std::make_unique<KvLayeredMaterial>()), mLight(std::make_unique<KvProjectorLight>()) {}

// Defaulted here and not in the header, because the unique_ptr members point to types the header
// only declares, and destroying them needs the full definitions.
ProjectedLightInstance::~ProjectedLightInstance() = default;
ProjectedLightInstance::ProjectedLightInstance(ProjectedLightInstance&&) = default;
ProjectedLightInstance& ProjectedLightInstance::operator=(ProjectedLightInstance&&) = default;
LightInstance::LightInstance(LightInstance&&) = default;
LightInstance& LightInstance::operator=(LightInstance&&) = default;

// Each point is stored twice, because it can mean two things: an offset in its owner's space while
// there is a node to follow, and a world position when there is none. ComputePoints chooses
// between them every time it runs.
void ProjectedLightInstance::Begin(EffectManager& manager, const KvVector3& position, const KvVector3& target,
                                   IKvNode* positionOwner, IKvNode* targetOwner, KvRenderRoom* room,
                                   float width, float height, float nearDistance, float farDistance) {
    mManager = &manager;
    mPositionOffset = mFixedPosition = position;
    mTargetOffset = mFixedTarget = target;
    mPositionOwnerKey = positionOwner;
    mPositionOwner = LightOwnerNode(positionOwner);
    mPositionOwnerId = mPositionOwner ? mPositionOwner->mEffectOwnerId : kNoEffectOwner;
    mTargetOwner = LightOwnerNode(targetOwner);
    mTargetOwnerId = mTargetOwner ? mTargetOwner->mEffectOwnerId : kNoEffectOwner;
    SetRoom(KvWorldInterface::FindRoom(room));
    mLight->mWidth = width;
    mLight->mHeight = height;
    mLight->mNearDistance = nearDistance;
    mLight->mFarDistance = farDistance;
}

// The index is what a saved record carries in place of the pointer, so the two must change
// together; 0xFFFFFFFF stands for no room.
void ProjectedLightInstance::SetRoom(KvWorldRoom* room) {
    mRoom = room;
    mRoomIndex = room ? static_cast<uint32_t>(room->mIndex) : 0xFFFFFFFFu;
}

KvWorldRoom* ProjectedLightInstance::LiveRoom() const {
    return mRoom ? KvWorldInterface::FindRoom(mRoom) : nullptr;
}

void ProjectedLightInstance::SetFrames(EffectManager& manager, const EffectClassAnimation& animation) {
    FillEffectClassFrames(mFrames, manager, animation);
}

void ProjectedLightInstance::ComputePoints() {
    mPosition = mPositionOwner ? EffectOwnerToWorld(*mPositionOwner, mPositionOffset) : mFixedPosition;
    mTarget = mTargetOwner ? EffectOwnerToWorld(*mTargetOwner, mTargetOffset) : mFixedTarget;
}

// Expects `elapsed` with start time and delay already taken off. With a period of 1000 ms and 4
// frames each frame lasts 250 ms, so 250 picks frame 1 and 1250 wraps round to frame 1 again.
void ProjectedLightInstance::ApplyFrame(float elapsed, float framePeriod, uint32_t frameCount) {
    // A class whose texture did not load has no frame to pick.
    if (!mFrames.empty() && frameCount > 0 && framePeriod > 0.0f) {
        const uint32_t frame = EffectFlipBookFrame(elapsed, framePeriod, frameCount);
        // A frame beyond the loaded list, or a null entry in it, adds no texture layer; the blend
        // layer is still added below.
        if (frame < mFrames.size() && mFrames[frame]) {
            mMaterial->AddLayer(mFrames[frame]);
        }
    }
    if (gKvRenderer) {
        if (KvRenderLayer* blend = gKvRenderer->GetBlendLayer(0, mBlendSource, mBlendDest)) {
            mMaterial->AddLayer(blend);
        }
    }
    // The snapshot belongs between push and pop, while this material's layers are in force; the
    // pop then takes them off again before anything else is drawn.
    mMaterial->PushLayers();
    mMaterial->Snapshot();
    mMaterial->PopLayers();
    mOriented = 1;
}

// Works in two halves: the clip fills the arrays in memory, then the upload copies them to the
// device. All rooms append to the same arrays and running counts, so a single draw call shows the
// whole light.
void ProjectedLightInstance::BuildGeometry(KvDeviceBinding& binding,
                                           std::vector<ProjectedLightInstance*>& tracked) {
    // Without a room nothing is clipped, and nothing of an earlier use may show.
    mVertexCount = 0;
    mIndexCount = 0;
    // A world that went before its lights leaves them nothing to clip.
    mRoom = LiveRoom();
    // The index goes with the pointer, so a record written later does not name a room that has
    // left the world.
    if (!mRoom) {
        mRoomIndex = 0xFFFFFFFFu;
    }
    if (mRoom) {
        KvProjectionPlanes projection;
        // The clip works from the projector's current world transform, which is why Update calls
        // Orient before this method.
        projection.mProjector = mLight.get();
        if (mRoom->mGeometry) {
            projection.AppendVertices(*mRoom->mGeometry, mVertices, mVertexCount, mIndices, mIndexCount);
        }
        if (mIncludeAdjacentRooms) {
            // The reach is a sphere around the light, wider than the volume itself, so a portal
            // beside or behind the light also passes. The neighbour's triangles still go through
            // the clip.
            const float radius =
                mLight->mMode == KvProjectorLight::kRadial ? mLight->mRange : mLight->mFarDistance;
            for (KvWorldPortal* portal : mRoom->mPortals) {
                KvVector3 nearest;
                float distance = 0.0f;
                if (!portal || !portal->SphereTouches(mLight->mWorldPosition, radius, nearest, distance)) {
                    continue;
                }
                KvWorldRoom* other = portal->GetOtherRoom(mRoom);
                // A portal that leads back into the same room is skipped, or that room's triangles
                // would be appended and drawn a second time. Only direct neighbours are visited,
                // not the rooms behind them.
                if (other && other != mRoom && other->mGeometry) {
                    projection.AppendVertices(*other->mGeometry, mVertices, mVertexCount, mIndices,
                                              mIndexCount);
                }
            }
        }
    }
    // Cleared before the early returns and set again only after both uploads, so a frame that
    // clips nothing, or has no device, leaves nothing to draw.
    mHasGeometry = 0;
    IKvDrawDevice* device = binding.Get();
    if (mVertexCount == 0 || mIndexCount == 0 || !device) {
        return;
    }
    // Sized by the whole arrays and not by this frame's counts. The arrays do not shrink, so the
    // buffers soon reach a size that fits and are not made anew each frame.
    const auto vertexCapacity = static_cast<uint32_t>(mVertices.size() / KvProjectionPlanes::kVertexBytes);
    const auto indexCapacity = static_cast<uint32_t>(mIndices.size());
    if (mVertexCapacity < vertexCapacity || mVertexBuffer == 0) {
        if (mVertexBuffer) {
            device->ReleaseBuffer(mVertexBuffer);
        }
        mVertexCapacity = vertexCapacity;
        mVertexBuffer = device->CreateDynamicBuffer(false, mVertices.data(),
                                                    vertexCapacity * KvProjectionPlanes::kVertexBytes);
    }
    if (mIndexCapacity < indexCapacity || mIndexBuffer == 0) {
        if (mIndexBuffer) {
            device->ReleaseBuffer(mIndexBuffer);
        }
        mIndexCapacity = indexCapacity;
        // Indices are 16 bits wide, two bytes each: 300 of them need 600 bytes.
        mIndexBuffer = device->CreateDynamicBuffer(true, mIndices.data(), indexCapacity * 2);
    }
    if (mVertexBuffer == 0 || mIndexBuffer == 0) {
        if (!mBufferRefused) {
            mBufferRefused = 1;
            KvLog("LightInstance::BuildGeometry: no device buffer for ", mVertexCount, " vertices and ",
                  mIndexCount, " indices; the light shows nothing");
        }
        // One of the two may have been created; giving both back avoids half a pair, and the
        // zeroed capacities make the next frame try again.
        ReleaseBuffers(binding);
        return;
    }
    mBufferRefused = 0;
    // This runs every frame, so the search keeps the list free of duplicates.
    if (std::find(tracked.begin(), tracked.end(), this) == tracked.end()) {
        tracked.push_back(this);
    }
    // Needed for reused buffers too, as each clip gives new contents. Only the counted part is
    // sent; older data behind it lies outside the counts the draw passes.
    device->UpdateBuffer(mVertexBuffer, 0, mVertices.data(), mVertexCount * KvProjectionPlanes::kVertexBytes);
    device->UpdateBuffer(mIndexBuffer, 0, mIndices.data(), mIndexCount * 2);
    mHasGeometry = 1;
}

void ProjectedLightInstance::DrawGeometry(KvDeviceBinding& binding) {
    IKvDrawDevice* device = binding.Get();
    // The counts are tested besides the flag because ReadLeading takes mHasGeometry from the
    // record but sets the counts to zero.
    if (!mLight->mEnabled || !mOriented || !mHasGeometry || mVertexCount == 0 || mIndexCount == 0 ||
        mVertexBuffer == 0 || mIndexBuffer == 0 || !device || !gKvRenderer) {
        return;
    }
    const KvMatrix44 identity;
    gKvRenderer->SetWorldTransform(&identity);
    device->BindVertices(0, mVertexBuffer);
    device->BindIndices(mIndexBuffer);
    mMaterial->ApplyLayers();
    const KvColor zero(0.0f, 0.0f, 0.0f, 0.0f);
    gKvRenderer->PrepareDrawState(1, &zero, 0, 2);
    const uint32_t triangles = mIndexCount / 3;
    device->DrawIndexed(KvPrimitiveType::TriangleList, 0, mVertexCount, 0, triangles);
    gKvRenderer->Count(KvRenderer::kTrianglesDrawn, 2, triangles);
    gKvRenderer->Count(KvRenderer::kVerticesDrawn, 2, mVertexCount);
    gKvRenderer->Count(KvRenderer::kPrimitivesDrawn, 2, 1);
}

// The handles are zeroed even when there is no device to return them to. The arrays in memory
// stay, and the next BuildGeometry creates both buffers again.
void ProjectedLightInstance::ReleaseBuffers(KvDeviceBinding& binding) {
    if (IKvDrawDevice* device = binding.Get()) {
        if (mVertexBuffer) {
            device->ReleaseBuffer(mVertexBuffer);
        }
        if (mIndexBuffer) {
            device->ReleaseBuffer(mIndexBuffer);
        }
    }
    mVertexBuffer = mIndexBuffer = 0;
    mVertexCapacity = mIndexCapacity = 0;
    mHasGeometry = 0;
}

// Has to run while the node can still be read, because its last world place is taken from it. The
// two tests are separate since one node may own both points, and each id is cleared so that a
// later save names no departed owner.
void ProjectedLightInstance::FreezeOwner(KvNode* node) {
    if (!node) {
        return;
    }
    if (mPositionOwner == node) {
        mFixedPosition = EffectOwnerToWorld(*node, mPositionOffset);
        mPositionOwner = nullptr;
        mPositionOwnerKey = nullptr;
        mPositionOwnerId = kNoEffectOwner;
    }
    if (mTargetOwner == node) {
        mFixedTarget = EffectOwnerToWorld(*node, mTargetOffset);
        mTargetOwner = nullptr;
        mTargetOwnerId = kNoEffectOwner;
    }
}

void ProjectedLightInstance::RestoreLinks(EffectManager& manager) {
    mManager = &manager;
    // The index comes from a record, so it is checked against the present world: with two rooms,
    // an index of 2 gives no room.
    mRoom = mRoomIndex != 0xFFFFFFFFu && gKvWorldScene &&
                    mRoomIndex < static_cast<uint32_t>(gKvWorldScene->GetRoomCount())
                ? gKvWorldScene->GetRoom(static_cast<int32_t>(mRoomIndex))
                : nullptr;
    mPositionOwner = mPositionOwnerId != kNoEffectOwner ? manager.FindOwner(mPositionOwnerId) : nullptr;
    mPositionOwnerKey = mPositionOwner;
    mTargetOwner = mTargetOwnerId != kNoEffectOwner ? manager.FindOwner(mTargetOwnerId) : nullptr;
}

void ProjectedLightInstance::ClearShared() {
    mOriented = 0;
    mHasGeometry = 0;
    mMaterial->ClearLayers();
    mLight->mWidth = mLight->mHeight = 1.0f;
    mLight->mNearDistance = 1.0f;
    mLight->mFarDistance = 100.0f;
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mIncludeAdjacentRooms = 0;
    mPositionOwner = mTargetOwner = nullptr;
    mPositionOwnerKey = nullptr;
    mPositionOwnerId = mTargetOwnerId = kNoEffectOwner;
    mPosition = mTarget = mPositionOffset = mTargetOffset = mFixedPosition = mFixedTarget = KvVector3();
    mFrames.clear();
    mVertexCount = mIndexCount = 0;
}

// Order and widths must match ReadLeading. After the projector come 2 flag bytes, 6 vectors of 12,
// 3 words of 4 and 1 byte: 2 + 72 + 12 + 1 = 87, which is kSharedFieldBytes.
void ProjectedLightInstance::WriteLeading(KvBinaryWriter& out) const {
    mLight->Write(out);
    out.WriteU8(mOriented);
    out.WriteU8(mHasGeometry);
    for (const KvVector3* v :
         {&mPosition, &mTarget, &mPositionOffset, &mTargetOffset, &mFixedPosition, &mFixedTarget}) {
        WriteVector3(out, *v);
    }
    out.WriteU32(mPositionOwnerId);
    out.WriteU32(mTargetOwnerId);
    out.WriteU32(mRoomIndex);
    out.WriteU8(mIncludeAdjacentRooms);
}

void ProjectedLightInstance::ReadLeading(KvBinaryReader& in) {
    // Reading carries on after a failure; the caller learns of it from the stream's failed state,
    // as this method returns nothing.
    if (!mLight->Read(in)) {
        in.SetFailed();
    }
    mOriented = in.ReadU8();
    // The clipped triangles are not saved: until the next update clips again the light has
    // nothing to draw, whatever this says.
    mHasGeometry = in.ReadU8();
    mVertexCount = mIndexCount = 0;
    for (KvVector3* v :
         {&mPosition, &mTarget, &mPositionOffset, &mTargetOffset, &mFixedPosition, &mFixedTarget}) {
        *v = ReadVector3(in);
    }
    mPositionOwnerId = in.ReadU32();
    mTargetOwnerId = in.ReadU32();
    mRoomIndex = in.ReadU32();
    mIncludeAdjacentRooms = in.ReadU8();
}

void ProjectedLightInstance::WriteAxes(KvBinaryWriter& out) const {
    WriteVector3(out, mDirection);
    WriteVector3(out, mUp);
    WriteVector3(out, mSide);
    out.WriteU32(mBlendSource);
    out.WriteU32(mBlendDest);
}

void ProjectedLightInstance::ReadAxes(KvBinaryReader& in) {
    mDirection = ReadVector3(in);
    mUp = ReadVector3(in);
    mSide = ReadVector3(in);
    mBlendSource = in.ReadU32();
    mBlendDest = in.ReadU32();
}

// ---- the lights ----

void LightInstance::Begin(EffectManager& manager, const LightArgs& args) {
    ProjectedLightInstance::Begin(manager, args.mPosition, args.mAimPoint, args.mPositionOwner,
                                  args.mTargetOwner, args.mRoom, args.mWidth, args.mHeight,
                                  args.mNearDistance, args.mFarDistance);
    mDelay = args.mDelay;
    // A negative start means the clock has not begun. The first Update puts its own time here, so
    // the delay counts from that update and not from creation.
    mStartTime = -1.0f;
}

void LightInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation, bool spot) {
    SetFrames(manager, animation);
    RestoreLinks(manager);
    // Membership of the room's light list is not part of the record, so a spotlight is added again
    // here, after RestoreLinks has found the room.
    if (spot && mRoom) {
        mRoom->AddRendererLight(mLight.get());
        mRoom->mRelight = 1;
    }
}

void LightInstance::Orient(float timeMs) {
    ComputePoints();
    const KvVector3 aim = mTarget - mPosition;
    // An aim point on the light itself gives no direction: the light keeps its last one.
    if (aim.x != 0.0f || aim.y != 0.0f || aim.z != 0.0f) {
        mDirection = LightNormalized(aim);
        const float x = mDirection.x;
        const float y = mDirection.y;
        const float z = mDirection.z;
        // Both side formulas are at right angles to the aim, but (y, -x, 0) shrinks to nothing
        // along z, so (0, z, -y) serves when z is strictly largest. Straight down, (0, 0, -1),
        // gives (0, -1, 0); a tie such as (1, 0, 1) takes the other formula.
        const bool alongZ = std::fabs(z) > std::fabs(x) && std::fabs(z) > std::fabs(y);
        mSide = LightNormalized(alongZ ? KvVector3(0.0f, z, -y) : KvVector3(y, -x, 0.0f));
        mUp = LightNormalized(KvVector3::Cross(mSide, mDirection));
        // The values go in row by row, so direction, up and side become the columns.
        mLight->mLocalRotation = KvMatrix33(mDirection.x, mUp.x, mSide.x, mDirection.y, mUp.y, mSide.y,
                                            mDirection.z, mUp.z, mSide.z);
    }
    // Copied before UpdateTransform overwrites them, for the comparison below.
    const KvVector3 wasAt = mLight->mWorldPosition;
    const KvVector3 wasAiming = mLight->mWorldDirection;
    mLight->mLocalPosition = mPosition;
    mLight->UpdateTransform();
    // A room bakes its lights into what stands in it where they stood at its last relight: one
    // that has moved or turned since is baked again from where it shines now.
    if (mRoom && !(mLight->mWorldPosition == wasAt && mLight->mWorldDirection == wasAiming)) {
        // Only a light in the room's own list asks for a relight; one that was never added can
        // move without costing the room anything.
        for (KvLight* held : mRoom->mRendererLights) {
            if (held == mLight.get()) {
                mRoom->mRelight = 1;
                break;
            }
        }
    }
    ApplyFrame(timeMs - mStartTime - mDelay, mPeriod, mFrameCount);
}

void LightInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    mAge = timeMs - mStartTime;
    // The comparison is strict: at age 100 with a delay of 100 the light still waits, and with no
    // delay the first update, at age 0, places nothing. A disabled light returns here as well, so
    // it ages but is not released.
    if (!(mAge > mDelay) || !mLight->mEnabled) {
        return;
    }
    Orient(timeMs);
    BuildGeometry(sDeviceBinding, sDeviceBufferList);
    // Kept last, since the release hands this object back to the pool and nothing may use it
    // afterwards. With a delay of 100 and a period of 600 it happens at the first update past age
    // 700.
    if (!mLooping && mDelay + mPeriod < mAge && mManager) {
        mManager->GetPool<LightInstance>().Release(this);
    }
}

void LightInstance::Draw(KvCamera* camera) {
    (void)camera;
    DrawGeometry(sDeviceBinding);
}

void LightInstance::DetachObject(KvNode* node) {
    FreezeOwner(node);
    // Whoever goes, the light stays where it was last put and ends a second later.
    mLooping = 0;
    // Update compares the age with delay plus period. Detached at age 100 with no delay, the light
    // gets a period of 1100 and goes at the first update past that age.
    mPeriod = mAge + 1000.0f;
}

void LightInstance::SetRelatedObject(KvRenderRoom* room) {
    KvWorldRoom* next = KvWorldInterface::FindRoom(room);
    if (next != mRoom) {
        SetRoom(next);
    }
}

void LightInstance::WriteFields(KvBinaryWriter& out) const {
    WriteLeading(out);
    WriteAxes(out);
    out.WriteF32(mDelay);
    out.WriteU8(mLooping);
    out.WriteF32(mPeriod);
    out.WriteU32(mReserved[0]);
    out.WriteU32(mReserved[1]);
    out.WriteF32(mStartTime);
    out.WriteF32(mAge);
    out.WriteU32(mFrameCount);
}

// Restores plain values and ids only, in the order WriteFields put them; the pointers stay unbound
// until Restore.
void LightInstance::ReadFields(KvBinaryReader& in) {
    ReadLeading(in);
    ReadAxes(in);
    mDelay = in.ReadF32();
    mLooping = in.ReadU8();
    mPeriod = in.ReadF32();
    mReserved[0] = in.ReadU32();
    mReserved[1] = in.ReadU32();
    mStartTime = in.ReadF32();
    mAge = in.ReadF32();
    mFrameCount = in.ReadU32();
}

void LightInstance::Clear() {
    // Must come before ClearShared, which forgets the room; otherwise the room's list would keep
    // pointing at a projector that the pool hands out again.
    if (KvWorldRoom* room = LiveRoom()) {
        const int32_t before = room->mRendererLights.GetCount();
        room->RemoveRendererLight(mLight.get());
        // A drop in the count shows that the light was in the list. If it was not, a relight
        // already asked for stays as it was.
        room->mRelight = room->mRendererLights.GetCount() != before ? 1 : room->mRelight;
    }
    ClearShared();
    mDelay = 0.0f;
}

LightInstance::~LightInstance() {
    // The base destructor has no binding to return buffers through, so the derived one does it,
    // then leaves the list so that ReleaseDeviceBuffersAll does not reach a destroyed light.
    ReleaseBuffers(sDeviceBinding);
    sDeviceBufferList.erase(std::remove(sDeviceBufferList.begin(), sDeviceBufferList.end(), this),
                            sDeviceBufferList.end());
}

// The lights themselves live on: their zeroed handles make the next BuildGeometry create buffers
// and enter them in the list again.
void LightInstance::ReleaseDeviceBuffersAll() {
    for (ProjectedLightInstance* light : sDeviceBufferList) {
        light->ReleaseBuffers(sDeviceBinding);
    }
    sDeviceBufferList.clear();
}
