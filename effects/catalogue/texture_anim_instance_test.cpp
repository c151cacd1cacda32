#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/catalogue/effect_manager.h"
#include "foundation/files/file_name.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/renderer/renderer.h"
#include "scene/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/objects/sub_mesh.h"
#include "scene/world/world_interface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

TEST(TextureAnimTest, TheFlipBookFrameFollowsThePhaseOfItsPeriodEitherWay) {
    const struct {
        float elapsed;
        float period;
        uint32_t frames;
        uint32_t shown;
    } cases[] = {
        {600.0f, 1000.0f, 4, 2},
        {600.0f, -1000.0f, 4, 1},
        {0.0f, 1000.0f, 4, 0},
        {999.0f, 1000.0f, 4, 3},
        {1600.0f, 1000.0f, 4, 2},
        {0.0f, -1000.0f, 4, 3},
        {-400.0f, 1000.0f, 4, 1},
        // Nothing to divide by: the first frame, never a fault.
        {600.0f, 0.0f, 4, 0},
        {600.0f, 1000.0f, 0, 0},
        {NAN, 1000.0f, 4, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextureAnimInstance::FrameAt(c.elapsed, c.period, c.frames), c.shown)
            << c.elapsed << " of " << c.period << " over " << c.frames;
    }
}

// A sub-mesh of two corners, alone: its coordinates are what the animation moves.
struct UvMesh {
    UvMesh() {
        mesh.mTexCoordSetCount = 1;
        mesh.SetCornerCount(2);
        mesh.SetTexCoord(0, 0.25f, 0.5f, 0);
        mesh.SetTexCoord(1, 1.0f, 0.5f, 0);
    }
    KvSubMesh mesh;
};

TextureAnimInstance* Uv(EffectManager& catalogue, KvSubMesh& mesh, uint32_t mode, float uPeriod,
                        float vPeriod) {
    TextureAnimInstance* anim = catalogue.CreateTextureAnim(&mesh, 0.0f);
    anim->mUvAnim = 1;
    anim->mUvMode = mode;
    anim->mUPeriod = anim->mRotationPeriod = uPeriod;
    anim->mVPeriod = vPeriod;
    anim->mLastTime = 0.0f;
    return anim;
}

void StepAt(KvSubMesh& mesh, float timeMs) {
    TextureAnimInstance::BeginUpdate(timeMs);
    mesh.mTextureAnim.Get()->Update();
}

TEST(TextureAnimTest, AScrollOfExactlyOneIsKeptAndOnePastItWrapsOnce) {
    EffectManager catalogue;
    UvMesh square;
    TextureAnimInstance* anim = Uv(catalogue, square.mesh, TextureAnimInstance::kUvScroll, 1000.0f, 0.0f);
    StepAt(square.mesh, 1000.0f);
    EXPECT_EQ(anim->mUOffset, 1.0f);
    EXPECT_EQ(anim->mVOffset, 0.0f) << "no period, no scroll";
    EXPECT_EQ(square.mesh.GetTexCoord(0, 0)[0], 1.25f);
    StepAt(square.mesh, 1250.0f);
    EXPECT_EQ(anim->mUOffset, 0.25f);
    EXPECT_EQ(square.mesh.GetTexCoord(0, 0)[0], 0.5f);
    EXPECT_EQ(square.mesh.GetTexCoord(1, 0)[0], 1.25f) << "from the untouched coordinates";
    EXPECT_EQ(square.mesh.GetTexCoord(1, 0)[1], 0.5f);
}

TEST(TextureAnimTest, ARotationPeriodOfFourSecondsTurnsAQuarterInOne) {
    EffectManager catalogue;
    UvMesh square;
    Uv(catalogue, square.mesh, TextureAnimInstance::kUvRotate, 4000.0f, 0.0f);
    StepAt(square.mesh, 1000.0f);
    // (1, 0.5) turns about the middle to (0.5, 1).
    EXPECT_NEAR(square.mesh.GetTexCoord(1, 0)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(square.mesh.GetTexCoord(1, 0)[1], 1.0f, 1e-6f);
}

TEST(TextureAnimTest, TenThousandSmallStepsEndWhereOneStepToTheSameTimeDoes) {
    for (uint32_t mode : {TextureAnimInstance::kUvScroll, TextureAnimInstance::kUvRotate}) {
        EffectManager catalogue;
        UvMesh once;
        UvMesh many;
        Uv(catalogue, once.mesh, mode, 3000.0f, 7000.0f);
        Uv(catalogue, many.mesh, mode, 3000.0f, 7000.0f);
        StepAt(once.mesh, 1000.0f);
        for (int step = 1; step <= 10000; ++step) {
            StepAt(many.mesh, 0.1f * static_cast<float>(step));
        }
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(many.mesh.GetTexCoord(k, 0)[0], once.mesh.GetTexCoord(k, 0)[0], 1e-3f) << mode;
            EXPECT_NEAR(many.mesh.GetTexCoord(k, 0)[1], once.mesh.GetTexCoord(k, 0)[1], 1e-3f) << mode;
        }
    }
}

// A sub-mesh whose pass-C texture is a flip-book of four frames over a second, one frame missing.
class TextureAnimFlipBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
        KvTextureProperties flipBook;
        flipBook.mFlipBook = 1;
        flipBook.mFrameTime = 1.0f;
        flipBook.mFrameNames = {KvString("lamp_a.kvb"), KvString("lamp_b.kvb"), KvString("lamp_c.kvb"),
                                KvString("lamp_d.kvb")};
        textures->mProperties["lamp.kvb"] = flipBook;
        textures->mRefuse = {"lamp_d.kvb"};
        gKvRenderer = &mRenderer;
        mMesh = std::make_unique<KvSubMesh>();
        KvSurface* lamp = textures->AcquireSurface(KvFileName("lamp.kvb"), 1, 1);
        mMesh->GetMaterial()->AddLayer(mRenderer.GetTextureCLayer(lamp, 1, 2, 3));
        mCatalogue = std::make_unique<EffectManager>();
    }
    void TearDown() override {
        mMesh.reset();
        mCatalogue.reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // The frame the material shows; -1 for none of the animation's.
    int Shown(const TextureAnimInstance& anim) const {
        const KvRenderLayer* layer = mMesh->GetMaterial()->FindLayer(KvRenderLayer::kTextureC);
        for (size_t k = 0; k < anim.mFrameLayers.size(); ++k) {
            if (layer && anim.mFrameLayers[k] == layer) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    std::unique_ptr<EffectManager> mCatalogue;
    std::unique_ptr<KvSubMesh> mMesh;
};

TEST_F(TextureAnimFlipBookTest, TheFramesTakeTurnsAndAPeriodChangeKeepsTheShownFrame) {
    TextureAnimInstance* anim = mCatalogue->CreateTextureAnim(mMesh.get(), 0.0f);
    ASSERT_EQ(anim->mFlipBook, 1);
    EXPECT_EQ(anim->mFramePeriod, 1000.0f);
    ASSERT_EQ(anim->mFrameCount, 4u);
    EXPECT_NE(anim->mFrameLayers[2], nullptr);
    EXPECT_EQ(anim->mFrameLayers[3], nullptr) << "a frame not found leaves its slot empty";
    auto* frame2 = static_cast<KvTextureCLayer*>(anim->mFrameLayers[2]);
    EXPECT_EQ(frame2->mValues.mValue0, 1u) << "the frames keep the driving layer's stage values";
    EXPECT_EQ(frame2->mValues.mValue2, 3u);

    StepAt(*mMesh, 5000.0f);
    EXPECT_EQ(Shown(*anim), 0);
    StepAt(*mMesh, 5600.0f);
    EXPECT_EQ(Shown(*anim), 2);
    StepAt(*mMesh, 5800.0f);
    EXPECT_EQ(Shown(*anim), 2) << "a missing frame leaves the frame before it";
    // Tracks slowing to a stop: the same frame now, then the slower cycle goes on from it.
    StepAt(*mMesh, 5600.0f);
    anim->SetFramePeriod(4000.0f);
    StepAt(*mMesh, 5600.0f);
    EXPECT_EQ(Shown(*anim), 2);
    StepAt(*mMesh, 5600.0f + 600.0f);
    EXPECT_EQ(Shown(*anim), 2);
    StepAt(*mMesh, 5600.0f + 1100.0f);
    EXPECT_EQ(Shown(*anim), 2) << "frame 3 is missing: frame 2 stays until the cycle wraps";
    StepAt(*mMesh, 5600.0f + 1700.0f);
    EXPECT_EQ(Shown(*anim), 0);
    // Played backwards from the same frame.
    anim->SetFramePeriod(-1000.0f);
    StepAt(*mMesh, 5600.0f + 1700.0f);
    EXPECT_EQ(Shown(*anim), 0);
    StepAt(*mMesh, 5600.0f + 2000.0f);
    EXPECT_EQ(Shown(*anim), 2);

    // The sub-mesh goes and takes the animation with it; the pool gets it back.
    mMesh.reset();
    EXPECT_EQ(mCatalogue->GetPool<TextureAnimInstance>().GetLiveCount(), 0);
}

TEST_F(TextureAnimFlipBookTest, AFullReleaseUnlinksTheSubMeshAndAPartialOneKeepsTheKept) {
    TextureAnimInstance* anim = mCatalogue->CreateTextureAnim(mMesh.get(), 0.0f);
    anim->mKeep = 1;
    mCatalogue->ReleaseAllInstances(true);
    EXPECT_EQ(mMesh->mTextureAnim.Get(), anim);
    mCatalogue->ReleaseAllInstances(false);
    EXPECT_EQ(mMesh->mTextureAnim.Get(), nullptr);
    EXPECT_EQ(mCatalogue->CreateTextureAnim(nullptr, 0.0f), nullptr);
    // A texture with no animation makes an instance that does nothing.
    KvSubMesh plain;
    TextureAnimInstance* still = mCatalogue->CreateTextureAnim(&plain, 0.0f);
    EXPECT_EQ(still->mFlipBook, 0);
    StepAt(plain, 100.0f);
}

TEST_F(TextureAnimFlipBookTest, AModelAnimatesItsFlipBookPartsAndATrackPeriodKeepsTheShownFrame) {
    KvNode model;
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mSubMeshes.push_back(std::move(mMesh));
    geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& lamp = *geometry->mSubMeshes[0];
    KvSubMesh& plain = *geometry->mSubMeshes[1];
    auto inner = std::make_unique<KvNode>();
    inner->AddChild(std::move(geometry));
    model.AddChild(std::move(inner));

    mCatalogue->StartModelAnimations(model);
    ASSERT_EQ(mCatalogue->GetPool<TextureAnimInstance>().GetLiveCount(), 1);
    EXPECT_EQ(plain.mTextureAnim.Get(), nullptr);
    auto* anim = dynamic_cast<TextureAnimInstance*>(lamp.mTextureAnim.Get());
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->mKeep, 1);
    mCatalogue->ReleaseAllInstances(true);
    EXPECT_EQ(lamp.mTextureAnim.Get(), anim) << "a quick reset keeps the model's animation";

    StepAt(lamp, 1000.0f);
    StepAt(lamp, 1300.0f);
    EXPECT_EQ(anim->mShownFrame, 1);
    // The tracks stop: the frame shown stays however long the wait.
    KvWorldInterface world;
    world.SetNodeAnimationPeriod(&model, 1e9f);
    for (float t : {1300.0f, 2000.0f, 60000.0f}) {
        StepAt(lamp, t);
        EXPECT_EQ(anim->mShownFrame, 1) << t;
    }
    world.SetNodeAnimationPeriod(&model, 1000.0f);
    StepAt(lamp, 60000.0f + 250.0f);
    EXPECT_EQ(anim->mShownFrame, 2);
}

} // namespace
