#include "render/renderer/view_state.h"

namespace {

// A viewport is never left of or above the frame, nor inside out.
uint32_t Truncate(float value) {
    return value > 0.0f ? static_cast<uint32_t>(value) : 0u;
}

} // namespace

KvDeviceViewport KvViewState::DeviceViewport(const KvRect& viewport) {
    KvDeviceViewport device;
    device.mX = Truncate(viewport.mLeft);
    device.mY = Truncate(viewport.mTop);
    device.mWidth = Truncate(viewport.mRight - viewport.mLeft);
    device.mHeight = Truncate(viewport.mBottom - viewport.mTop);
    device.mMinZ = 0.0f;
    device.mMaxZ = 1.0f;
    return device;
}
