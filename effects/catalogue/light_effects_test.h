#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

// A box seen from inside, as a room's geometry, its faces of the texture `surface`: its floor
// lies at z = -halfZ, facing up.
inline KvGeometryObject* TsInsideBox(const KvVector3& centre, float halfX, float halfY, float halfZ,
                                     KvSurface* surface) {
    auto* box = new KvGeometryObject();
    box->BuildBox(halfX, halfY, halfZ);
    for (const auto& mesh : box->mSubMeshes) {
        KvTextureStageValues values;
        values.mSurface = surface;
        if (mesh->GetMaterial()) {
            mesh->GetMaterial()->AddLayer(new KvTextureCLayer(values));
        }
        for (KvMeshTriangle& triangle : mesh->mTriangles) {
            std::swap(triangle.mCorners[1], triangle.mCorners[2]);
        }
        for (uint32_t k = 0; k < mesh->GetCornerCount(); ++k) {
            mesh->mCorners[k].mNormal = KvVector3::Scale(-1.0f, mesh->mCorners[k].mNormal);
        }
        KvSubMesh::RecomputeTrianglePlanes(*mesh);
    }
    box->mLocalPosition = centre;
    box->UpdateTransform();
    box->UpdateBounds();
    return box;
}

// The catalogue on the recording device, with two rooms: room 0, a box 10 by 10 by 4 round the
// origin (floor at z = -2), and room 1, whose floor is a plate under x = 3, joined to room 0 by
// a portal across x = 5. "spotlight.kvb" is a flip-book of four frames over one second.
class TsLightEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mSurface.mImages.resize(1);
        mRenderer.Create(nullptr, 0);
        TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
        KvTextureProperties flipBook;
        flipBook.mFlipBook = 1;
        flipBook.mFrameTime = 1.0f;
        flipBook.mFrameNames = {KvString("spot_a.kvb"), KvString("spot_b.kvb"), KvString("spot_c.kvb"),
                                KvString("spot_d.kvb")};
        flipBook.mSrcBlend = 5;
        flipBook.mDestBlend = 2;
        textures->mProperties["spotlight.kvb"] = flipBook;
        gKvRenderer = &mRenderer;
        mScene = std::make_unique<KvWorldScene>();
        mRoom = mScene->CreateRoom();
        mRoom->mGeometry = TsInsideBox(KvVector3(), 5.0f, 5.0f, 2.0f, &mSurface);
        mNeighbour = mScene->CreateRoom();
        mNeighbour->mGeometry = TsInsideBox(KvVector3(3.0f, 0.0f, -1.0f), 0.5f, 0.5f, 0.5f, &mSurface);
        mPortal = mScene->CreatePortal();
        const KvVector3 corners[4] = {KvVector3(5.0f, -1.0f, -2.0f), KvVector3(5.0f, 1.0f, -2.0f),
                                      KvVector3(5.0f, 1.0f, 0.0f), KvVector3(5.0f, -1.0f, 0.0f)};
        mPortal->SetCorners(corners);
        mPortal->mRoomA = mRoom;
        mPortal->mRoomB = mNeighbour;
        mPortal->ComputeBoundingSphere();
        mRoom->AddPortal(mPortal);
        mNeighbour->AddPortal(mPortal);
        mCatalogue = std::make_unique<EffectManager>();
        ASSERT_TRUE(mCatalogue->RegisterAll());
        mCatalogue->LoadSharedResources();
    }

    void TearDown() override {
        mCatalogue.reset();
        mScene.reset();
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    // How many indexed draws the device saw since the last call.
    int TakeDraws() {
        const auto draws =
            std::count_if(mRenderer.mDevice.mCalls.begin(), mRenderer.mDevice.mCalls.end(),
                          [](const std::string& call) { return call.rfind("indexed", 0) == 0; });
        mRenderer.mDevice.mCalls.clear();
        return static_cast<int>(draws);
    }

    KvSurface mSurface;
    TsRecordingRenderer mRenderer;
    std::unique_ptr<KvWorldScene> mScene;
    KvWorldRoom* mRoom = nullptr;
    KvWorldRoom* mNeighbour = nullptr;
    KvWorldPortal* mPortal = nullptr;
    std::unique_ptr<EffectManager> mCatalogue;
};
