#pragma once

#include <cstdint>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// A soldier's foot shadows for this frame.
struct SimpleShadowRequest {
    IKvNode* mNode = nullptr;
    KvVector3 mGroundPoint;
    KvVector3 mGroundNormal;
    KvVector3 mLeftFoot;
    KvVector3 mRightFoot;
};

// A vehicle's shadow projected on the ground for this frame.
struct ProjectedShadowRequest {
    KvVector3 mCentre;
    KvQuaternion mRotation;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    KvRenderRoom* mRoom = nullptr;
};

// Draws the frame's shadow requests. Until the shadows are built it draws nothing.
class SimpleShadowRenderer {
public:
    void DrawSimple(const SimpleShadowRequest* requests, int32_t count) { (void)requests, (void)count; }
    void DrawProjected(const ProjectedShadowRequest* requests, int32_t count) { (void)requests, (void)count; }
};
