#include "effects/manager/simple_shadows.h"

#include "effects/manager/oru_effects_mgr.h"

// Between the final reset and the next resource load nothing would draw a request, so none is
// kept; nor is one the queue has no room for.
void OruEffectsMgr::QueueSimpleShadow(IKvNode* object, const KvVector3& point, const KvVector3& normal,
                                      const KvVector3& leftFoot, const KvVector3& rightFoot) {
    const int32_t count = mShadowQueue.GetCount();
    if (!mShadowRenderer || !mShadowQueue.SetSize(count + 1)) {
        return;
    }
    SimpleShadowRequest& request = mShadowQueue[count];
    request.mNode = object;
    request.mGroundPoint = point;
    request.mGroundNormal = normal;
    request.mLeftFoot = leftFoot;
    request.mRightFoot = rightFoot;
}

void OruEffectsMgr::QueueProjectedShadow(const KvVector3& centre, const KvQuaternion* rotation, float width,
                                         float height, KvRenderRoom* room) {
    const int32_t count = mProjectedShadowQueue.GetCount();
    if (!mShadowRenderer || !mShadowProjector || !mProjectedShadowQueue.SetSize(count + 1)) {
        return;
    }
    ProjectedShadowRequest& request = mProjectedShadowQueue[count];
    request.mCentre = centre;
    request.mRotation = rotation ? *rotation : KvQuaternion();
    request.mWidth = width;
    request.mHeight = height;
    request.mRoom = room;
}
