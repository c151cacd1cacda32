#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/platform/shared_gl_context.h"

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
    void CloseView() {
        mCamera.reset();
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }

    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvCamera> mCamera;
};
