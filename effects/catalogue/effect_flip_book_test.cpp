/*
 * Plays one effect of each of three families against a clock the test sets and checks which
 * flip-book frame it shows. The fixture puts fake textures, a model and a one-room scene in place,
 * then registers and loads the catalogue on top of them. For each row of a table the test creates
 * an effect, updates the catalogue once or twice, and asks the effect's pool whether it is still
 * live. Only for a live effect does it compare the drawn material with the effect's own frame
 * list. The rows share one catalogue, so the live effects are released after each.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "effects/catalogue/billboard_instance.h"
#include "effects/catalogue/decal_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/light_effects_test.h"
#include "effects/catalogue/projectile_effect_instance.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/billboard_node.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Picks the create call, the pool and the instance type in the helpers below; the static casts
// there rely on it matching the instance.
enum class FlipBookFamily { kBillboard, kDecal, kTracer };

// Billboard class 7, decal class 8 and the tracer's class 0 each show a flip-book of four frames
// over 400 ms; billboard class 0 has one frame. The decals fall on a blended pond, the tracer
// runs 100 units at 250 a second, so it too lives 400 ms.
class EffectFlipBookTest : public ::testing::Test {
protected:
    // Class indices count from 0 while the texture names in SetUp count from 1: class 7 goes with
    // billboard_effect8, 8 with decal_effect9 and 0 with projectile_effect1.
    static constexpr uint32_t kBillboardFlipBook = 7;
    static constexpr uint32_t kBillboardOneFrame = 0;
    static constexpr uint32_t kDecalFlipBook = 8;
    static constexpr uint32_t kTracerFlipBook = 0;

    // The order matters: the class loaders run inside LoadSharedResources, so the renderer, its
    // fake textures and the sphere model have to be in place before it. A failed ASSERT here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        // ShownFrame recognises a frame only in a KvLayeredMaterial, so scene materials are made
        // as that type.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mWater.mImages.resize(1);
        mWater.mImages[0].mProperties.mAlphaBlend = 1;
        mRenderer.Create(nullptr, 0);
        TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
        for (const char* name : {"billboard_effect8.kvb", "decal_effect9.kvb", "projectile_effect1.kvb"}) {
            KvTextureProperties flipBook;
            flipBook.mFlipBook = 1;
            // Seconds for the whole cycle, not for one frame: 0.4 is the 400 ms of the table, 100
            // ms for each of the four frames.
            flipBook.mFrameTime = 0.4f;
            // Drops the four characters of ".kvb", so "decal_effect9.kvb" gives the frames
            // "decal_effect9_a.kvb" to "decal_effect9_d.kvb".
            const std::string stem(name, std::string(name).size() - 4);
            for (const char* frame : {"_a.kvb", "_b.kvb", "_c.kvb", "_d.kvb"}) {
                flipBook.mFrameNames.emplace_back((stem + frame).c_str());
            }
            flipBook.mSrcBlend = 5;
            flipBook.mDestBlend = 2;
            textures->mProperties[name] = flipBook;
        }
        gKvRenderer = &mRenderer;
        KvGeometryObject* sphere = mRenderer.GetModelCache()->CreateGeometry();
        sphere->mName = "sphere_billboard.qob";
        sphere->BuildBox(0.5f, 0.5f, 0.01f);
        ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(sphere));
        mScene = std::make_unique<KvWorldScene>();
        mPond = mScene->CreateRoom();
        mPond->mGeometry = TsInsideBox(KvVector3(), 5.0f, 5.0f, 2.0f, &mWater);
        mCatalogue = std::make_unique<EffectManager>();
        // Registration comes first, since loading runs the loaders of the registered classes.
        ASSERT_TRUE(mCatalogue->RegisterAll());
        mCatalogue->LoadSharedResources();
    }

    void TearDown() override {
        // The catalogue goes first, while the scene and the renderer still exist, because its
        // pools release their live instances as they are destroyed. The globals are cleared last,
        // so that none points at this fixture's renderer afterwards.
        mCatalogue.reset();
        mScene.reset();
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    // Fills only the arguments the test depends on; the others, such as the tracer's start, keep
    // their defaults.
    EffectInstance* Create(FlipBookFamily family, uint32_t classIndex, float delay) {
        switch (family) {
        case FlipBookFamily::kBillboard: {
            BillboardArgs args;
            args.mDelay = delay;
            args.mScale = 0.5f;
            return mCatalogue->CreateBillboard(classIndex, args);
        }
        case FlipBookFamily::kDecal: {
            DecalArgs args;
            args.mRoom = mPond;
            args.mPosition = KvVector3(1.0f, 1.0f, 0.0f);
            args.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
            args.mWidth = args.mHeight = 2.0f;
            args.mNearDistance = 0.1f;
            args.mFarDistance = 4.0f;
            args.mDelay = delay;
            return mCatalogue->CreateDecal(classIndex, args);
        }
        case FlipBookFamily::kTracer: {
            ProjectileEffectArgs args;
            args.mEnd = KvVector3(100.0f, 0.0f, 0.0f);
            args.mSpeed = 250.0f;
            args.mDelay = delay;
            return mCatalogue->CreateProjectileEffect(classIndex, args);
        }
        }
        return nullptr;
    }

    // Works for an effect that has already ended: the pool looks for the address in its live list
    // and does not read the instance.
    bool IsLive(FlipBookFamily family, EffectInstance* instance) const {
        switch (family) {
        case FlipBookFamily::kBillboard:
            return mCatalogue->GetPool<BillboardInstance>().IsLive(static_cast<BillboardInstance*>(instance));
        case FlipBookFamily::kDecal:
            return mCatalogue->GetPool<DecalInstance>().IsLive(static_cast<DecalInstance*>(instance));
        case FlipBookFamily::kTracer:
            return mCatalogue->GetPool<ProjectileEffectInstance>().IsLive(
                static_cast<ProjectileEffectInstance*>(instance));
        }
        return false;
    }

    // The frame the material of what the effect draws shows: -1 for none of its frames, -2 when
    // it draws nothing yet.
    static int ShownFrame(FlipBookFamily family, EffectInstance* instance) {
        const KvSceneObject* drawn = nullptr;
        const std::vector<KvRenderLayer*>* frames = nullptr;
        switch (family) {
        case FlipBookFamily::kBillboard: {
            auto* billboard = static_cast<BillboardInstance*>(instance);
            drawn = billboard->mNode;
            frames = &billboard->mFrames;
            break;
        }
        case FlipBookFamily::kDecal: {
            auto* decal = static_cast<DecalInstance*>(instance);
            drawn = decal->mDecalMesh.get();
            frames = &decal->mFrames;
            break;
        }
        case FlipBookFamily::kTracer: {
            auto* tracer = static_cast<ProjectileEffectInstance*>(instance);
            // The mesh counts as drawn only once the tracer has started, so a delayed tracer
            // reports -2 and not -1.
            drawn = tracer->mStarted ? tracer->mQuadMesh : nullptr;
            frames = &tracer->mFrames;
            break;
        }
        }
        if (!drawn) {
            return -2;
        }
        // Null when there is no material or one of another type; the loop then does not run and
        // the result is -1.
        const auto* material = dynamic_cast<const KvLayeredMaterial*>(drawn->GetMaterial());
        for (size_t k = 0; material && k < frames->size(); ++k) {
            const KvRenderLayer* frame = (*frames)[k];
            // The material is asked for its layer of the frame's type, and only the very same
            // object counts. Null entries, frames that did not load, are passed over but still
            // take up an index.
            if (frame && material->FindLayer(frame->mType) == frame) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // The room's geometry is given this surface's address, so it has to outlive the scene; members
    // are destroyed in reverse order of declaration.
    KvSurface mWater;
    TsRecordingRenderer mRenderer;
    std::unique_ptr<KvWorldScene> mScene;
    KvWorldRoom* mPond = nullptr;
    std::unique_ptr<EffectManager> mCatalogue;
};

// Each family shows frame k of n for e - delay in [k d / n, (k + 1) d / n) once e is past the
// delay; at e = delay + d it is back at frame 0 and just after it is gone; a class of one frame
// always shows frame 0. The first update only notes the time, so a delay of 0 shows on the
// second (a decal without delay has projected inside its create call already).
TEST_F(EffectFlipBookTest, EveryFamilyShowsEachFrameForItsShareOfTheDurationAfterTheDelay) {
    // Both markers are negative, so they cannot be mistaken for a frame index. kWaiting equals
    // ShownFrame's -2, while kReleased is checked through IsLive and is not a value ShownFrame
    // returns.
    constexpr int kWaiting = -2;
    constexpr int kReleased = -3;
    using F = FlipBookFamily;
    // Times are in milliseconds, mElapsed counted from the first update. With a delay of 100 and
    // 350 elapsed, 250 ms of the 400 have been shown; at 100 ms a frame that is 2.5, so frame 2.
    // The rows sit on the edges, where an error of one comparison would show: 99 and 100, 399 and
    // 400, then just past the end.
    const struct {
        F mFamily;
        uint32_t mClass;
        float mDelay;
        float mElapsed;
        int mShown;
    } cases[] = {
        {F::kBillboard, kBillboardFlipBook, 0.0f, 0.0f, kWaiting},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 1.0f, 0},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 99.0f, 0},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 100.0f, 1},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 250.0f, 2},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 399.0f, 3},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 400.0f, 0},
        {F::kBillboard, kBillboardFlipBook, 0.0f, 400.5f, kReleased},
        {F::kBillboard, kBillboardFlipBook, 100.0f, 100.0f, kWaiting},
        {F::kBillboard, kBillboardFlipBook, 100.0f, 200.0f, 1},
        {F::kBillboard, kBillboardFlipBook, 100.0f, 500.0f, 0},
        {F::kBillboard, kBillboardFlipBook, 100.0f, 501.0f, kReleased},
        {F::kBillboard, kBillboardOneFrame, 0.0f, 1.0f, 0},
        {F::kBillboard, kBillboardOneFrame, 0.0f, 999.0f, 0},
        {F::kBillboard, kBillboardOneFrame, 0.0f, 1001.0f, kReleased},
        {F::kDecal, kDecalFlipBook, 0.0f, 0.0f, 0},
        {F::kDecal, kDecalFlipBook, 0.0f, 1.0f, 0},
        {F::kDecal, kDecalFlipBook, 0.0f, 100.0f, 1},
        {F::kDecal, kDecalFlipBook, 0.0f, 250.0f, 2},
        {F::kDecal, kDecalFlipBook, 0.0f, 399.0f, 3},
        {F::kDecal, kDecalFlipBook, 0.0f, 400.0f, 0},
        {F::kDecal, kDecalFlipBook, 0.0f, 400.5f, kReleased},
        {F::kDecal, kDecalFlipBook, 100.0f, 100.0f, kWaiting},
        {F::kDecal, kDecalFlipBook, 100.0f, 101.0f, 0},
        {F::kDecal, kDecalFlipBook, 100.0f, 350.0f, 2},
        {F::kDecal, kDecalFlipBook, 100.0f, 500.0f, 0},
        {F::kDecal, kDecalFlipBook, 100.0f, 501.0f, kReleased},
        {F::kTracer, kTracerFlipBook, 0.0f, 0.0f, kWaiting},
        {F::kTracer, kTracerFlipBook, 0.0f, 1.0f, 0},
        {F::kTracer, kTracerFlipBook, 0.0f, 100.0f, 1},
        {F::kTracer, kTracerFlipBook, 0.0f, 250.0f, 2},
        {F::kTracer, kTracerFlipBook, 0.0f, 399.0f, 3},
        {F::kTracer, kTracerFlipBook, 0.0f, 400.0f, 0},
        {F::kTracer, kTracerFlipBook, 0.0f, 400.5f, kReleased},
        {F::kTracer, kTracerFlipBook, 100.0f, 100.0f, kWaiting},
        {F::kTracer, kTracerFlipBook, 100.0f, 200.0f, 1},
        {F::kTracer, kTracerFlipBook, 100.0f, 500.0f, 0},
        {F::kTracer, kTracerFlipBook, 100.0f, 501.0f, kReleased},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(c.mFamily) << " class " << c.mClass
                                        << " delay " << c.mDelay << " e " << c.mElapsed);
        EffectInstance* effect = Create(c.mFamily, c.mClass, c.mDelay);
        ASSERT_NE(effect, nullptr);
        // A clock that does not begin at 0 shows that effects measure from their first update and
        // not from the absolute time.
        const float start = 5000.0f;
        mCatalogue->Update(start, nullptr);
        // Rows with 0 elapsed get a single update, so they see the effect as its first update
        // leaves it.
        if (c.mElapsed > 0.0f) {
            mCatalogue->Update(start + c.mElapsed, nullptr);
        }
        if (c.mShown == kReleased) {
            EXPECT_FALSE(IsLive(c.mFamily, effect));
        } else {
            // Has to come before ShownFrame, which reads the instance's mesh and frames; a
            // released instance has been cleared.
            ASSERT_TRUE(IsLive(c.mFamily, effect));
            EXPECT_EQ(ShownFrame(c.mFamily, effect), c.mShown);
        }
        // Leaves nothing live for the next row, whose updates would otherwise also run this
        // effect.
        mCatalogue->ReleaseAllInstances(false);
    }
}

} // namespace
