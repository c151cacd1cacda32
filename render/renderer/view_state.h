#pragma once

#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"
#include "render/renderer/draw_device.h"

// A rectangle of four floats: left, right, top, bottom.
class KvRect {
public:
    KvRect() = default;
    KvRect(float left, float right, float top, float bottom)
        : mLeft(left), mRight(right), mTop(top), mBottom(bottom) {}
    virtual ~KvRect() = default;
    KvRect(const KvRect&) = default;
    KvRect& operator=(const KvRect&) = default;

    float mLeft = 0.0f;
    float mRight = 0.0f;
    float mTop = 0.0f;
    float mBottom = 0.0f;
};

// What the current camera handed to the renderer: its frame (pointers into the camera), its view
// volume and its viewport. Drawables that face the camera read it back.
class KvViewState {
public:
    // The device viewport of a viewport: each value truncated towards zero, depth 0 to 1.
    static KvDeviceViewport DeviceViewport(const KvRect& viewport);

    const KvVector3* mPosition = nullptr;
    const KvVector3* mAhead = nullptr;
    const KvVector3* mDirection = nullptr;
    const KvVector3* mUp = nullptr;
    float mLeft = 0.0f;
    float mRight = 0.0f;
    float mTop = 0.0f;
    float mBottom = 0.0f;
    float mNearClip = 0.0f;
    float mFarClip = 0.0f;
    KvRect mViewport;
    KvDeviceViewport mDeviceViewport;
    KvMatrix44 mCameraMatrix;
};
