#pragma once

#include <cstdint>

#include "testsupport/render/recording_renderer.h"

// The renderer of the test's frame size, installed as the renderer while it lives; it draws
// nothing.
class HudSizedRenderer final : public TsRecordingRenderer {
public:
    HudSizedRenderer(uint32_t width, uint32_t height)
        : mWidth(width), mHeight(height), mPrevious(gKvRenderer) {
        gKvRenderer = this;
    }
    ~HudSizedRenderer() override { gKvRenderer = mPrevious; }
    HudSizedRenderer(const HudSizedRenderer&) = delete;
    HudSizedRenderer& operator=(const HudSizedRenderer&) = delete;
    uint32_t GetWidth() const override { return mWidth; }
    uint32_t GetHeight() const override { return mHeight; }

private:
    uint32_t mWidth;
    uint32_t mHeight;
    KvRenderer* mPrevious;
};
