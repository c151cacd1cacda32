#include "render/device/gl_draw_queue.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "render/device/gl_draw_device.h"
#include "render/surfaces/surface.h"

KvGLDrawQueue::KvGLDrawQueue(KvGLDrawDevice* device) : mDevice(device) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const uint32_t stages = std::min<uint32_t>(units > 0 ? static_cast<uint32_t>(units) : 0, kMaxStages);
    mMaxBlendStages = stages;
    mMaxSimultaneousTextures = stages;
    GLuint samplers[kMaxStages] = {};
    glGenSamplers(kMaxStages, samplers);
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        mSamplers[stage] = samplers[stage];
        // What a stage does before anything selects: wrapped, point-filtered, no mip maps.
        glSamplerParameteri(samplers[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(samplers[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindSampler(stage, samplers[stage]);
        glBindSampler(KvGLDrawDevice::kCubeUnit0 + stage, samplers[stage]);
    }
}

KvGLDrawQueue::~KvGLDrawQueue() {
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        glBindSampler(stage, 0);
        glBindSampler(KvGLDrawDevice::kCubeUnit0 + stage, 0);
    }
    const GLuint samplers[kMaxStages] = {mSamplers[0], mSamplers[1]};
    glDeleteSamplers(kMaxStages, samplers);
}

void KvGLDrawQueue::SetStageTexture(uint32_t stage, KvSurface* surface) {
    if (stage >= kMaxStages) {
        return;
    }
    const GLuint texture = surface ? surface->mDeviceTexture : 0;
    const bool cube = texture != 0 && surface->mCubeMap;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, cube ? 0 : texture);
    glActiveTexture(GL_TEXTURE0 + KvGLDrawDevice::kCubeUnit0 + stage);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube ? texture : 0);
    glActiveTexture(GL_TEXTURE0);
    mTextured[stage] =
        texture == 0 ? KvStageTexture::None : (cube ? KvStageTexture::Cube : KvStageTexture::Flat);
}

void KvGLDrawQueue::CommitStages(uint32_t stagesUsed) {
    mDevice->SetStages(stagesUsed, mTextured, mTexCoordSets);
}

void KvGLDrawQueue::SetStageTexcoordIndex(uint32_t stage, int32_t index) {
    if (stage < kMaxStages) {
        mTexCoordSets[stage] = index;
    }
}

void KvGLDrawQueue::SetStageFilter(uint32_t stage, uint32_t value) {
    struct Filter {
        GLint mMag;
        GLint mMin;
    };
    static const Filter kFilters[] = {
        {GL_NEAREST, GL_NEAREST},
        {GL_LINEAR, GL_LINEAR},
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    if (stage >= kMaxStages || value > 5) {
        return;
    }
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_MAG_FILTER, kFilters[value].mMag);
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_MIN_FILTER, kFilters[value].mMin);
}

void KvGLDrawQueue::SetStageAddressMode(uint32_t stage, uint32_t value) {
    if (stage >= kMaxStages || value > 3) {
        return;
    }
    const GLint u = value >= 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLint v = value == 1 || value == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_WRAP_S, u);
    glSamplerParameteri(mSamplers[stage], GL_TEXTURE_WRAP_T, v);
}

void KvGLDrawQueue::SetDeviceLighting(bool on) {
    mDevice->SetLighting(on);
}
