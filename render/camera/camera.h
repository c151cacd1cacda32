#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/scene_object.h"
#include "render/renderer/view_state.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvLight;
class KvSortedDrawable;
class KvSortedDrawQueue;

// An extra volume the camera culls by (a portal's, a room's), beside its own six planes.
class KvCullVolume {
public:
    virtual ~KvCullVolume() = default;
    virtual bool IsSphereOutside(const KvSphere& sphere) const = 0;
    virtual bool AreCornersOutside(const KvVector3 corners[8]) const = 0;
};

// The scene object through which the world is seen. Every world-transform update derives its
// viewing frame, the device's view and projection, the screen matrix, the viewport scale and six
// clip planes whose normals point into the view volume. Culling down the scene tree retires the
// planes a node lies wholly inside, so its subtree is not tested against them again.
class KvCamera : public KvTransformObject {
public:
    static constexpr uint32_t kPerspective = 0;
    static constexpr uint32_t kMaxPlanes = 16;
    static constexpr uint32_t kCullVolumeSlots = 200;
    // The distances the main camera draws between; a camera whose creator sets none keeps them.
    static constexpr float kDefaultNearClip = 1.0f;
    static constexpr float kDefaultFarClip = 1000.0f;
    // The stream form after the placement: flag, mode, two vectors, four clip values, the
    // viewport and the user value.
    static constexpr size_t kStreamBytesAfterPlacement = 1 + 4 + 24 + 16 + 16 + 4;

    KvCamera();
    ~KvCamera() override = default;
    KvCamera(const KvCamera&) = delete;
    KvCamera& operator=(const KvCamera&) = delete;

    // A short stream is logged and fails. Clip values that would divide by zero (far equal to
    // near or to 1, a field of view or an aspect of 0) keep the camera's previous ones, logged.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The placement, then the frame, matrices and planes. A viewing direction or up vector of
    // zero length keeps the previous frame.
    void UpdateWorld() override;

    // The view and projection to the device, the frame and view volume to the renderer's view
    // state, then the render state defaults through the camera's material.
    void ApplyToRenderer();

    // True when the sphere lies outside; planes it lies wholly inside are retired (their flags
    // set in `retired`) until RestoreClipPlanes with the same flags, after the subtree.
    bool CullSphereRetiring(const KvSphere& sphere, uint8_t retired[kMaxPlanes]);
    void RestoreClipPlanes(uint8_t retired[kMaxPlanes]);
    bool IsSphereCulled(const KvSphere& sphere) const;
    // A corner on a plane counts as inside.
    bool IsBoxCulled(const KvVector3 corners[8]) const;
    // Screen x, y (pixels), depth clamped to 0 to 1, and 1.
    void ProjectToScreen(const KvVector3& point, float out[4]) const;

    void ResetSortedQueue();
    void FlushSortedQueue();
    // The queue's answer; 0 without a queue, for a null drawable or one of another kind.
    uint32_t QueueSorted(uint32_t unused, KvSortedDrawable* drawable, uint32_t drawMode);

    // Switched on in the renderer's light manager while the subtree is drawn; pairs nest.
    void PushLight(KvLight* light);
    // Null when none is pushed.
    KvLight* PopLight();

    KvSortedDrawQueue* mSortedQueue;
    uint32_t mProjectionMode = kPerspective;
    KvVector3 mLocalUp{0.0f, 1.0f, 0.0f};
    KvVector3 mWorldUp{0.0f, 1.0f, 0.0f};
    KvVector3 mLocalForward{1.0f, 0.0f, 0.0f};
    KvVector3 mLookPoint;
    KvVector3 mAheadPoint;
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mUp{0.0f, 1.0f, 0.0f};
    KvVector3 mRightAxis{0.0f, 0.0f, 1.0f};
    float mFieldOfView = 0.7853982f;
    float mAspect = 1.3333334f;
    float mZoom = 1.0f;
    float mLeftExtent = 0.0f;
    float mRightExtent = 0.0f;
    float mTopExtent = 0.0f;
    float mBottomExtent = 0.0f;
    float mNearClip = kDefaultNearClip;
    float mFarClip = kDefaultFarClip;
    KvRect mViewport{0.0f, 640.0f, 0.0f, 480.0f};
    float mProjectionDistance = 1.0f;
    KvMatrix44 mViewMatrix;
    KvMatrix44 mProjectionMatrix;
    KvMatrix44 mCameraMatrix;
    KvMatrix44 mScreenMatrix;
    float mHalfWidth = 0.0f;
    float mHalfHeight = 0.0f;
    float mCenterX = 0.0f;
    float mCenterY = 0.0f;
    int32_t mPlaneCount = 6;
    KvPlane mPlanes[kMaxPlanes];
    int32_t mActivePlaneCount = 6;
    uint8_t mPlaneActive[kMaxPlanes];
    KvRenderStateDefaults mRenderState;
    std::vector<KvCullVolume*> mCullVolumes;
    int32_t mCullVolumeCount = 0;
    uint32_t mUserValue = 0;
    std::vector<KvLight*> mActiveLights;

private:
    bool mDegenerateLogged = false;
};
