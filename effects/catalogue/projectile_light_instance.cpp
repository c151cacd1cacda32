/*
 * Carries a projector light from its start to its end point and rebuilds the geometry it lights on
 * the way. Begin takes the arguments, SetTravelFromDistance turns distance and speed into a
 * period, and Update then places the light, builds its geometry and returns it to the pool when
 * the period is over. The device binding and the buffer list are static, shared by all these
 * lights.
 */
#include "effects/catalogue/projectile_light_instance.h"

#include <algorithm>
#include <cmath>

#include "effects/catalogue/effect_manager.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/device_binding.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"

// Ties the header's literal 133 to the sizes the base streams declare, so a change in either stops
// the build instead of shifting the records.
static_assert(ProjectileLightInstance::kFieldBytes ==
              4 + KvLight::kStreamBytesAfterName + KvProjectorLight::kStreamBytesAfterLight +
                  ProjectileLightInstance::kRecordBytesAfterProjector);

KvDeviceBinding ProjectileLightInstance::sDeviceBinding("ProjectileLightInstance");
std::vector<ProjectedLightInstance*> ProjectileLightInstance::sDeviceBufferList;

ProjectileLightInstance::ProjectileLightInstance(ProjectileLightInstance&&) = default;
ProjectileLightInstance& ProjectileLightInstance::operator=(ProjectileLightInstance&&) = default;

// The shared list holds plain pointers, so a light must leave it before it dies or
// ReleaseDeviceBuffersAll would follow a dangling one.
ProjectileLightInstance::~ProjectileLightInstance() {
    ReleaseBuffers(sDeviceBinding);
    sDeviceBufferList.erase(std::remove(sDeviceBufferList.begin(), sDeviceBufferList.end(), this),
                            sDeviceBufferList.end());
}

void ProjectileLightInstance::Begin(EffectManager& manager, const ProjectileLightArgs& args) {
    const float* v = args.mValues;
    ProjectedLightInstance::Begin(manager, args.mStart, args.mEnd, args.mStartOwner, args.mEndOwner,
                                  args.mRoom, v[3], v[4], v[5], v[6]);
    mDelay = v[7];
    mSpeed = v[8];
    // Negative means not started: the first Update replaces it with its own time.
    mStartTime = -1.0f;
    mStarted = 0;
}

// Gives 1000 / speed * distance in milliseconds: 50 units at 100 a second take 500. Coinciding
// points get a full second, since a zero period would end the light almost at once.
void ProjectileLightInstance::SetTravelFromDistance() {
    ComputePoints();
    const float distance = FastSqrt(DistanceSquaredVector3(mTarget, mPosition));
    if (distance == 0.0f) {
        mTravelPeriod = 1000.0f;
    } else if (mSpeed > 0.0f) {
        mTravelPeriod = 1000.0f / mSpeed * distance;
    } else {
        // No speed to travel at: the light stays on its start point for the usual second.
        mTravelPeriod = 1000.0f;
        // Place calls ComputePoints again at each step, so everything the target is derived from
        // is copied, not just the point.
        mTarget = mPosition;
        mFixedTarget = mFixedPosition;
        mTargetOffset = mPositionOffset;
        mTargetOwner = mPositionOwner;
        mTargetOwnerId = mPositionOwnerId;
    }
}

void ProjectileLightInstance::Restore(EffectManager& manager, const EffectClassAnimation& animation) {
    SetFrames(manager, animation);
    RestoreLinks(manager);
}

void ProjectileLightInstance::Place(float timeMs) {
    ComputePoints();
    const float elapsed = timeMs - mStartTime - mDelay;
    // The trip repeats: with a period of 500, 750 ms after the delay gives 250 / 500 = 0.5. At
    // exactly 500 it is 0, back at the start.
    const float f = mTravelPeriod > 0.0f ? std::fmod(elapsed, mTravelPeriod) / mTravelPeriod : 0.0f;
    mLight->mLocalPosition = mPosition + (mTarget - mPosition) * f;
    mLight->UpdateTransform();
    ApplyFrame(elapsed, mFramePeriod, mFrameCount);
}

void ProjectileLightInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    mAge = timeMs - mStartTime;
    // Unlike a light's, its projector's enabled flag only stops the draw.
    if (!(mAge > mDelay)) {
        return;
    }
    Place(timeMs);
    BuildGeometry(sDeviceBinding, sDeviceBufferList);
    // Strictly later than delay plus period: 5 and 250 keep the light through 255. This comes last
    // because Release gives the instance back to the pool.
    if (!mLooping && mDelay + mTravelPeriod < mAge && mManager) {
        mManager->GetPool<ProjectileLightInstance>().Release(this);
    }
}

void ProjectileLightInstance::Draw(KvCamera* camera) {
    (void)camera;
    DrawGeometry(sDeviceBinding);
}

// Freezes the end tied to the node and lets the light run out: detached at age 200, its period
// becomes 1200. Looping is cleared because Update would otherwise never release it.
void ProjectileLightInstance::DetachObject(KvNode* node) {
    FreezeOwner(node);
    mLooping = 0;
    mTravelPeriod = mAge + 1000.0f;
}

void ProjectileLightInstance::SetRelatedObject(KvRenderRoom* room) {
    KvWorldRoom* next = KvWorldInterface::FindRoom(room);
    if (next != mRoom) {
        SetRoom(next);
    }
}

// ReadFields must read the same fields in the same order.
void ProjectileLightInstance::WriteFields(KvBinaryWriter& out) const {
    WriteLeading(out);
    out.WriteF32(mTravelPeriod);
    out.WriteU32(mReservedA[0]);
    out.WriteU32(mReservedA[1]);
    WriteAxes(out);
    out.WriteF32(mDelay);
    out.WriteU8(mLooping);
    out.WriteF32(mFramePeriod);
    out.WriteU32(mReservedB[0]);
    out.WriteU32(mReservedB[1]);
    out.WriteF32(mStartTime);
    out.WriteF32(mAge);
    out.WriteU32(mFrameCount);
    out.WriteF32(mSpeed);
}

void ProjectileLightInstance::ReadFields(KvBinaryReader& in) {
    ReadLeading(in);
    mTravelPeriod = in.ReadF32();
    mReservedA[0] = in.ReadU32();
    mReservedA[1] = in.ReadU32();
    ReadAxes(in);
    mDelay = in.ReadF32();
    mLooping = in.ReadU8();
    mFramePeriod = in.ReadF32();
    mReservedB[0] = in.ReadU32();
    mReservedB[1] = in.ReadU32();
    mStartTime = in.ReadF32();
    mAge = in.ReadF32();
    mFrameCount = in.ReadU32();
    mSpeed = in.ReadF32();
}

void ProjectileLightInstance::Clear() {
    ClearShared();
    mSpeed = 1.0f;
    mDelay = 0.0f;
    mStarted = 0;
}

void ProjectileLightInstance::ReleaseDeviceBuffersAll() {
    // The lights themselves live on; only their device buffers go.
    for (ProjectedLightInstance* light : sDeviceBufferList) {
        light->ReleaseBuffers(sDeviceBinding);
    }
    sDeviceBufferList.clear();
}
