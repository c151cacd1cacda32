#include "display/display_mgr.h"

#include <algorithm>

#include "animation/character/motion_manager.h"
#include "effects/catalogue/foliage_wind.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix44.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/options/options.h"
#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_texture_mgr.h"
#include "render/device/headless_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "state/game_state_mgr.h"
#include "state/state_mgr.h"
#include "world/render/world_interface.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;
uint8_t OruDisplayMgr::sSwayThrottle = 0;

namespace {

PlatGLContext* gOffscreenContext = nullptr;

} // namespace

OruDisplayMgr::OruDisplayMgr(int32_t creationArgument) : mCreationArgument(creationArgument) {}

IMotionManager* OruDisplayMgr::CreateCharacter() {
    auto* character = new MotionManager(2, KvVector3(0.01f, 0.01f, 0.01f));
    character->SetMotionTable(mMotionTable);
    return character;
}

OruDisplayMgr::~OruDisplayMgr() {
    DestroyRenderer();
}

void OruDisplayMgr::UseOffscreenContext(PlatGLContext* context) {
    gOffscreenContext = context;
}

OruInventoryModel* OruDisplayMgr::CreateInventoryModel(const KvString& fileName, uint8_t flag,
                                                       uint8_t option) {
    // Nothing is drawn yet, so the flag and the option choose nothing.
    (void)flag;
    (void)option;
    return mInventoryModels.Acquire(fileName);
}

int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    if (!mWindow) {
        mWindow = std::make_unique<PlatWindow>(title);
    }
    if (!mRenderer) {
        CreateRenderer();
    }
    if (!mMainCamera) {
        CreateMainCamera();
    }
    return KvManager::Initialize();
}

void OruDisplayMgr::BeginFrame() {
    if (!mRenderer) {
        return;
    }
    // Outside a mission there is no frame rate to show, and the statistics take their other
    // layout.
    const bool playing = KvIsInMission();
    const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
    mRenderer->mShowFrameRate = playing && options && options->mShowFrameRate;
    mRenderer->mAltStatsLayout = playing ? 0 : 1;
    mRenderer->BeginFrame();
    mRenderer->Clear(0);
}

void OruDisplayMgr::EndFrame() {
    if (mRenderer) {
        mRenderer->EndFrame(nullptr, true);
    }
}

void OruDisplayMgr::Update() {
    if (mMainCamera) {
        mMainCamera->UpdateTransform();
        mMainCamera->ResetSortedQueue();
    }
    if (mRenderer && !mSceneBatches.empty()) {
        gKvRenderStateDefaults.Apply();
        const KvMatrix44 identity;
        mRenderer->SetWorldTransform(&identity);
        for (KvRenderBatch* batch : mSceneBatches) {
            batch->UpdateSway(gKvFoliageWindTable, IsSwayThrottled(), mRenderer->mFrameCounter);
            batch->Draw(0);
        }
    }
    if (mMainCamera) {
        mMainCamera->FlushSortedQueue();
    }
    KvManager::Update();
}

void OruDisplayMgr::AddSceneBatch(KvRenderBatch* batch) {
    if (batch && std::find(mSceneBatches.begin(), mSceneBatches.end(), batch) == mSceneBatches.end()) {
        mSceneBatches.push_back(batch);
    }
}

void OruDisplayMgr::RemoveSceneBatch(KvRenderBatch* batch) {
    mSceneBatches.erase(std::remove(mSceneBatches.begin(), mSceneBatches.end(), batch), mSceneBatches.end());
}

void OruDisplayMgr::CreateRenderer() {
    // The state manager has read the command line by now.
    if (!gKvGameStateMgr || !gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        std::unique_ptr<KvGLRenderer> renderer;
        uint32_t flags = 0;
        if (gOffscreenContext) {
            renderer = std::make_unique<KvGLRenderer>(640, 480, gOffscreenContext);
            flags = KvGLRenderer::kOffscreen;
        } else {
            renderer = std::make_unique<KvGLRenderer>();
            if (!PlatGLContext::ProcessHasDisplay()) {
                KvLog("OruDisplayMgr::Initialize: no display to open a window on, drawing off-screen");
                flags = KvGLRenderer::kOffscreen;
            }
        }
        if (renderer->Create(mWindow.get(), flags)) {
            const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
            if (auto* textures = dynamic_cast<KvGLTextureMgr*>(renderer->GetTextureMgr());
                textures && options) {
                textures->mForceMipMaps = options->mDefaultMipMapping != 0;
            }
            if (options) {
                renderer->GetMaterialState()->SetMipLodBias(options->mMipMapLODBias);
            }
            mRenderer = std::move(renderer);
            gKvRenderer = mRenderer.get();
            return;
        }
        // A game that cannot draw still runs: it loads and simulates as a server does.
        KvLog("OruDisplayMgr::Initialize: no OpenGL renderer could be made, nothing will be drawn");
    }
    mRenderer = std::make_unique<KvHeadlessRenderer>();
    mRenderer->Create(mWindow.get(), 0);
    gKvRenderer = mRenderer.get();
}

void OruDisplayMgr::CreateMainCamera() {
    mMainCamera = std::make_unique<KvCamera>();
    mMainCamera->mName = "main camera";
    mMainCamera->mNearClip = 1.0f;
    mMainCamera->mFarClip = 1000.0f;
    mMainCamera->mFieldOfView = 0.7853982f;
    if (mRenderer && mRenderer->GetWidth() > 0 && mRenderer->GetHeight() > 0) {
        const auto width = static_cast<float>(mRenderer->GetWidth());
        const auto height = static_cast<float>(mRenderer->GetHeight());
        mMainCamera->mViewport = KvRect(0.0f, width, 0.0f, height);
        mMainCamera->mAspect = width / height;
    }
    mMainCamera->UpdateTransform();
}

void OruDisplayMgr::DestroyRenderer() {
    // The camera's lights are the renderer's light manager's: it goes first.
    mMainCamera.reset();
    if (!mRenderer) {
        return;
    }
    if (gKvRenderer == mRenderer.get()) {
        gKvRenderer = nullptr;
    }
    mRenderer->Destroy();
    mRenderer.reset();
}

void OruDisplayMgr::VisitChildNodes(void* model, IKvNode* node, PrepareNodeCallback callback) {
    if (!node || !callback) {
        return;
    }
    KvArray<IKvNode*> children;
    GetWorldInterface().GetNodeChildren(node, children);
    for (IKvNode* child : children) {
        callback(model, child);
    }
}

void OruDisplayMgr::VisitChildNodesWithParent(void* model, IKvNode* node, bool mapFlag, void* parent,
                                              CreateNodeCallback callback) {
    if (!node || !callback) {
        return;
    }
    KvArray<IKvNode*> children;
    GetWorldInterface().GetNodeChildren(node, children);
    for (IKvNode* child : children) {
        callback(model, child, mapFlag, parent);
    }
}

void OruDisplayMgr::CreateMapObjects() {
    KvArray<IKvWorldInterface::MapModelNode> nodes;
    GetWorldInterface().GetMapModelNodes(nodes);
    for (const IKvWorldInterface::MapModelNode& entry : nodes) {
        if (mPrepareNode) {
            mPrepareNode(entry.mRoomObject, entry.mNode);
        }
        if (mCreateNode) {
            mCreateNode(entry.mRoomObject, entry.mNode, true, nullptr);
        }
    }
}
