#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/png_file.h"

// A fixture drawing into a square off-screen frame on the shared OpenGL context, through a camera
// at the origin that looks along world x with world z up (so screen right is world -y). While the
// view is open its renderer is the game's one and scene materials are empty ones.
class TsOffscreenViewTest : public ::testing::Test {
protected:
    // False, with the reason, when no context or renderer can be made.
    bool OpenView(uint32_t side, uint32_t clearColor, std::string* error) {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        PlatGLContext* context = TsSharedGLContext(error);
        if (!context) {
            *error = "no off-screen OpenGL context: " + *error;
            return false;
        }
        mSide = side;
        mRenderer = std::make_unique<KvGLRenderer>(side, side, context);
        if (!mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) {
            *error = "the off-screen renderer was not made: ";
            return false;
        }
        gKvRenderer = mRenderer.get();
        mRenderer->mClearColor = clearColor;
        mCamera = std::make_unique<KvCamera>();
        const float extent = static_cast<float>(side);
        mCamera->mViewport = KvRect(0.0f, extent, 0.0f, extent);
        mCamera->mAspect = 1.0f;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
        return true;
    }
    // The frame drawn so far, its top row first; also written as <TESS_FRAME_DUMP><tag>.png when
    // that prefix is set, for looking at it.
    std::vector<uint32_t> ReadFrame(const char* tag) const {
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < mSide; ++y) {
            for (uint32_t x = 0; x < mSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", mSide, mSide, pixels);
        }
        return pixels;
    }
    void CloseView() {
        mCamera.reset();
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }

    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvCamera> mCamera;
    uint32_t mSide = 0;
};
