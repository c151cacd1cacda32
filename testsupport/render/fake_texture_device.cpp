/*
 * Installs itself as the global texture device and puts the previous one back when destroyed, so
 * nested fakes must end in reverse order.
 */
#include "testsupport/render/fake_texture_device.h"

TsFakeTextureDevice::TsFakeTextureDevice(std::initializer_list<KvDeviceFormat> formats, uint32_t maxSide)
    : mFormats(formats), mMaxSide(maxSide), mPrevious(gIKvTextureDevice) {
    gIKvTextureDevice = this;
}

TsFakeTextureDevice::~TsFakeTextureDevice() {
    gIKvTextureDevice = mPrevious;
}
