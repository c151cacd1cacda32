/*
 * Checks both texture animation types, from the bare frame calculation up to whole models. The
 * coordinate tests put an instance on a mesh without a texture and set its animation fields by
 * hand; the flip-book tests let Begin fill them from a fake texture manager. StepAt sets the
 * shared time and then updates what the mesh's two slots hold. Meshes are destroyed before their
 * catalogue, because a dying sub-mesh hands its animation back to the pool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/texture_set_anim_instance.h"
#include "foundation/files/file_name.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/world_interface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// 1600 ms wraps to 600 and gives frame 2 again. At 0 a backwards cycle stands on its last frame,
// 3, and -400 ms reads as phase 0.4, frame 1.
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
    // Corner 1 lies level with the middle of the texture, half a unit to its right, so a quarter
    // turn has a simple result.
    UvMesh() {
        mesh.mTexCoordSetCount = 1;
        mesh.SetCornerCount(2);
        mesh.SetTexCoord(0, 0.25f, 0.5f, 0);
        mesh.SetTexCoord(1, 1.0f, 0.5f, 0);
    }
    KvSubMesh mesh;
};

// Types 0 and 1 move coordinates alike; type 1 always moves the first set.
SubMeshTextureAnim* Uv(EffectManager& catalogue, KvSubMesh& mesh, uint32_t type, uint32_t mode, float uPeriod,
                       float vPeriod) {
    SubMeshTextureAnim* anim =
        type == TextureSetAnimInstance::kType
            ? static_cast<SubMeshTextureAnim*>(catalogue.CreateTextureSetAnim(&mesh, 0.0f))
            : catalogue.CreateTextureAnim(&mesh, 0.0f);
    anim->mUvAnim = 1;
    anim->mUvMode = mode;
    anim->mUPeriod = anim->mRotationPeriod = uPeriod;
    anim->mVPeriod = vPeriod;
    // With a last time of 0 the first step is measured from 0. Left negative, type 1 would start
    // its clock at that step and move by nothing.
    anim->mStartTime = anim->mLastTime = 0.0f;
    return anim;
}

void StepAt(KvSubMesh& mesh, float timeMs) {
    SubMeshTextureAnim::BeginUpdate(timeMs);
    for (KvSceneAnimSlot* slot : {&mesh.mTextureAnim, &mesh.mTextureSetAnim}) {
        if (KvSceneAnimInstance* anim = slot->Get()) {
            anim->Update();
        }
    }
}

constexpr uint32_t kBothTypes[] = {TextureAnimInstance::kType, TextureSetAnimInstance::kType};

// The first step adds 1000 / 1000 = 1, which is kept, so 0.25 reads 1.25. The next adds 0.25, and
// 1.25 wraps to 0.25: corner 0 becomes 0.25 + 0.25 = 0.5 and corner 1 becomes 1 + 0.25 = 1.25.
// Building on the moved values instead would give larger results.
TEST(TextureAnimTest, AScrollOfExactlyOneIsKeptAndOnePastItWrapsOnce) {
    for (uint32_t type : kBothTypes) {
        EffectManager catalogue;
        UvMesh square;
        SubMeshTextureAnim* anim =
            Uv(catalogue, square.mesh, type, TextureAnimInstance::kUvScroll, 1000.0f, 0.0f);
        StepAt(square.mesh, 1000.0f);
        EXPECT_EQ(anim->mUOffset, 1.0f) << type;
        EXPECT_EQ(anim->mVOffset, 0.0f) << "no period, no scroll";
        EXPECT_EQ(square.mesh.GetTexCoord(0, 0)[0], 1.25f) << type;
        StepAt(square.mesh, 1250.0f);
        EXPECT_EQ(anim->mUOffset, 0.25f) << type;
        EXPECT_EQ(square.mesh.GetTexCoord(0, 0)[0], 0.5f) << type;
        EXPECT_EQ(square.mesh.GetTexCoord(1, 0)[0], 1.25f) << "from the untouched coordinates";
        EXPECT_EQ(square.mesh.GetTexCoord(1, 0)[1], 0.5f) << type;
        EXPECT_EQ(square.mesh.mDirty, 1) << "the drawn vertices must take the new coordinates";
    }
}

TEST(TextureAnimTest, ARotationPeriodOfFourSecondsTurnsAQuarterInOne) {
    for (uint32_t type : kBothTypes) {
        EffectManager catalogue;
        UvMesh square;
        // The first period passed fills both the U and the rotation period, and the mode decides
        // which counts. Here 1000 of 4000 ms is a quarter turn.
        Uv(catalogue, square.mesh, type, TextureAnimInstance::kUvRotate, 4000.0f, 0.0f);
        StepAt(square.mesh, 1000.0f);
        // (1, 0.5) turns about the middle to (0.5, 1).
        EXPECT_NEAR(square.mesh.GetTexCoord(1, 0)[0], 0.5f, 1e-6f) << type;
        EXPECT_NEAR(square.mesh.GetTexCoord(1, 0)[1], 1.0f, 1e-6f) << type;
    }
}

// 10000 steps of 0.1 ms add up to the single step of 1000 ms, a third of the 3000 ms period. As
// coordinates come from the untouched copy, what differs is the rounding in the summed offset or
// angle, and 1e-3 allows for it.
TEST(TextureAnimTest, TenThousandSmallStepsEndWhereOneStepToTheSameTimeDoes) {
    for (uint32_t type : kBothTypes) {
        for (uint32_t mode : {TextureAnimInstance::kUvScroll, TextureAnimInstance::kUvRotate}) {
            EffectManager catalogue;
            UvMesh once;
            UvMesh many;
            Uv(catalogue, once.mesh, type, mode, 3000.0f, 7000.0f);
            Uv(catalogue, many.mesh, type, mode, 3000.0f, 7000.0f);
            StepAt(once.mesh, 1000.0f);
            // The meshes share the module time but their instances keep their own last time, so
            // the second can start from 0.1 ms after the first has gone to 1000.
            for (int step = 1; step <= 10000; ++step) {
                StepAt(many.mesh, 0.1f * static_cast<float>(step));
            }
            for (uint32_t k = 0; k < 2; ++k) {
                EXPECT_NEAR(many.mesh.GetTexCoord(k, 0)[0], once.mesh.GetTexCoord(k, 0)[0], 1e-3f)
                    << type << mode;
                EXPECT_NEAR(many.mesh.GetTexCoord(k, 0)[1], once.mesh.GetTexCoord(k, 0)[1], 1e-3f)
                    << type << mode;
            }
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
        // Refusing this name makes the fourth frame the missing one, so its slot has neither
        // surface nor layer.
        textures->mRefuse = {"lamp_d.kvb"};
        gKvRenderer = &mRenderer;
        mMesh = std::make_unique<KvSubMesh>();
        mLamp = textures->AcquireSurface(KvFileName("lamp.kvb"), 1, 1);
        // Three different stage values, so a test can tell that the frames' layers took them from
        // this one.
        mMesh->GetMaterial()->AddLayer(mRenderer.GetTextureCLayer(mLamp, 1, 2, 3));
        mCatalogue = std::make_unique<EffectManager>();
    }
    void TearDown() override {
        // The sub-mesh goes while the pool that takes back its animation is alive, and the
        // renderer is cleared last, since an instance gives its surfaces back through it.
        mMesh.reset();
        mCatalogue.reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // The frame the material shows; -1 for none of the animation's.
    int Shown(const SubMeshTextureAnim& anim, uint32_t layerType = KvRenderLayer::kTextureC) const {
        const KvRenderLayer* layer = mMesh->GetMaterial()->FindLayer(layerType);
        for (size_t k = 0; k < anim.mFrameLayers.size(); ++k) {
            // The missing frame's slot is null, so without the check on layer a material with no
            // such layer would match it.
            if (layer && anim.mFrameLayers[k] == layer) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvSurface* mLamp = nullptr;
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

    // The first step starts the clock, so 5000 is the cycle's 0 and 5600 is phase 0.6, frame 2. At
    // 5800 the phase is 0.8 and the missing frame 3 is due.
    StepAt(*mMesh, 5000.0f);
    EXPECT_EQ(Shown(*anim), 0);
    StepAt(*mMesh, 5600.0f);
    EXPECT_EQ(Shown(*anim), 2);
    StepAt(*mMesh, 5800.0f);
    EXPECT_EQ(Shown(*anim), 2) << "a missing frame leaves the frame before it";
    // Tracks slowing to a stop: the same frame now, then the slower cycle goes on from it.
    StepAt(*mMesh, 5600.0f);
    // Moves the start to 5600 - 0.6 * 4000 = 3200. At 6200 the phase is then 3000 / 4000 = 0.75,
    // again frame 3; at 7300 the cycle has wrapped to 100 ms, frame 0.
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
    // The phase of 0.025 has become 0.975 backwards, still frame 0. At 7600 it is 0.275, which is
    // step 1 and, mirrored, frame 2.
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
    // A release called with true spares an instance marked this way. Called with false it does
    // not, and clearing the instance empties the sub-mesh's slot.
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
    // The fixture's mesh moves into the model, so mMesh is null from here on and the test reaches
    // it through lamp.
    geometry->mSubMeshes.push_back(std::move(mMesh));
    geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& lamp = *geometry->mSubMeshes[0];
    KvSubMesh& plain = *geometry->mSubMeshes[1];
    auto inner = std::make_unique<KvNode>();
    inner->AddChild(std::move(geometry));
    model.AddChild(std::move(inner));

    // The geometry hangs below an inner node, so the lamp is found only if the walk goes down the
    // tree. The plain part has no animated texture and gets no instance.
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
    // At this period a minute moves the phase by only about 0.00006, so it stays near 0.3, frame
    // 1. Once the period is 1000 again, 250 ms more bring it to about 0.55, frame 2.
    world.SetNodeAnimationPeriod(&model, 1e9f);
    for (float t : {1300.0f, 2000.0f, 60000.0f}) {
        StepAt(lamp, t);
        EXPECT_EQ(anim->mShownFrame, 1) << t;
    }
    world.SetNodeAnimationPeriod(&model, 1000.0f);
    StepAt(lamp, 60000.0f + 250.0f);
    EXPECT_EQ(anim->mShownFrame, 2);
}

// The same flip-book as the first texture of a texture list: its frames are one-entry lists, and its
// cycle starts at its first step.
TEST_F(TextureAnimFlipBookTest, ATextureListFlipBookTurnsFromItsFirstStep) {
    KvSubMesh& mesh = *mMesh;
    // Joins the pass-C layer already on the mesh, so its material could drive either type; only
    // the list's type is created here.
    mesh.GetMaterial()->AddLayer(
        mRenderer.GetTextureListLayer(std::vector<KvSurface*>{mLamp}, {4}, {3}, {1}, {0xFFFFFFFFu}));
    auto* anim = mCatalogue->CreateTextureSetAnim(&mesh, 250.0f);
    EXPECT_EQ(mesh.mTextureSetAnim.Get(), anim);
    EXPECT_EQ(mesh.mTextureAnim.Get(), nullptr) << "a type of its own, in a slot of its own";
    ASSERT_EQ(anim->mFrameCount, 4u);
    auto* frame1 = static_cast<const KvTextureListLayer*>(anim->mFrameLayers[1]);
    ASSERT_NE(frame1, nullptr);
    EXPECT_EQ(frame1->mType, KvRenderLayer::kTextureList);
    ASSERT_EQ(frame1->mValues.mSurfaces.size(), 1u);
    EXPECT_NE(frame1->mValues.mSurfaces[0], mLamp);
    EXPECT_EQ(frame1->mValues.mKinds, std::vector<uint32_t>{4});
    EXPECT_EQ(frame1->mValues.mValue3, std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(anim->mFrameLayers[3], nullptr) << "a frame not found leaves its slot empty";

    // The cycle counts from the first step plus the delay; the delay runs as the cycle's end does.
    const struct {
        float at;
        int frame;
    } steps[] = {{7000.0f, 1}, {7250.0f, 0}, {7250.0f + 600.0f, 2}, {7250.0f + 1000.0f, 0}};
    // 7000 is the first step, so the elapsed time is -250, read as phase 0.25, frame 1. At 7250 it
    // is 0, at 7850 it is 600 for frame 2, and at 8250 a full cycle brings frame 0 back.
    for (const auto& step : steps) {
        StepAt(mesh, step.at);
        EXPECT_EQ(Shown(*anim, KvRenderLayer::kTextureList), step.frame) << step.at;
    }
    // Even a full release passes over this type, while type 0 is cleared and unlinked by it.
    mCatalogue->ReleaseAllInstances(false);
    EXPECT_EQ(mesh.mTextureSetAnim.Get(), anim) << "only its sub-mesh ends it";
    mMesh.reset();
    EXPECT_EQ(mCatalogue->GetPool<TextureSetAnimInstance>().GetLiveCount(), 0);
}

TEST_F(TextureAnimFlipBookTest, AModelAnimatesTheTextureListItsPartsWear) {
    KvNode model;
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& listed = *geometry->mSubMeshes[0];
    listed.GetMaterial()->AddLayer(
        mRenderer.GetTextureListLayer(std::vector<KvSurface*>{mLamp}, {4}, {3}, {1}, {0xFFFFFFFFu}));
    model.AddChild(std::move(geometry));
    mCatalogue->StartModelAnimations(model);
    // This part wears a texture list and no pass-C texture, so the walk fills one slot and leaves
    // the other empty.
    EXPECT_EQ(listed.mTextureAnim.Get(), nullptr);
    auto* anim = dynamic_cast<TextureSetAnimInstance*>(listed.mTextureSetAnim.Get());
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->mKeep, 1);
    EXPECT_EQ(anim->mFrameCount, 4u);
}

} // namespace
