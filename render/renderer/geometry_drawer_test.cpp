/*
 * Checks the geometry drawer against a recording renderer: frame statistics, lights, byte counts,
 * batching, the sorted queue, refills, texture swaps and animations. The fixture installs the
 * render hooks and a camera at the origin looking along +x, so an object at x = 50 is seen and one
 * at x = -50 is not. Tests build small quad objects with DrawerQuads, call Draw, and compare the
 * recorded device calls, the renderer's counters and the links left in the object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file_name.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/renderer.h"
#include "render/renderer/sorted_draw_queue.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// A geometry object at `at` with one unit quad sub-mesh per entry, each of that many texture
// sets (1 gives vertex kind 0, 2 kind 1).
std::unique_ptr<KvGeometryObject> DrawerQuads(std::initializer_list<uint32_t> sets, const KvVector3& at) {
    // The quads lie on top of each other in the plane x = 0 and share the object's four positions,
    // while each sub-mesh has four corners and two triangles of its own. Nothing is built for the
    // device yet; the first Draw does that.
    auto object = std::make_unique<KvGeometryObject>();
    object->mPositions = {{0.0f, -0.5f, -0.5f}, {0.0f, 0.5f, -0.5f}, {0.0f, 0.5f, 0.5f}, {0.0f, -0.5f, 0.5f}};
    for (uint32_t count : sets) {
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = count;
        mesh->SetCornerCount(4);
        for (uint32_t k = 0; k < 4; ++k) {
            mesh->SetVertexIndex(k, k);
        }
        // After the corner indices are set, since they say which position each corner points at.
        object->PointCorners(*mesh);
        mesh->AddTriangle(0, 2, 1);
        mesh->AddTriangle(0, 3, 2);
        object->mSubMeshes.push_back(std::move(mesh));
    }
    // Placed before the bounds and transform are brought up to date, so the culling tests meet the
    // object at its new place.
    object->mLocalPosition = at;
    object->UpdateBounds();
    object->UpdateTransform();
    return object;
}

// Counts the recorded calls that begin with "indexed"; rfind with position 0 matches only at the
// start of the string.
size_t DrawCalls(const std::vector<std::string>& calls) {
    return static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("indexed", 0) == 0; }));
}

class KvGeometryDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any sub-mesh exists, so their materials are layered ones, the type the
        // batches group by.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        // The drawer reads this global, so counts and device calls land in the recording renderer.
        gKvRenderer = &mRenderer;
        KvGeometryDrawer::Install();
        // At the origin, looking along world x with world z up.
        mCamera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera.UpdateTransform();
        mCamera.ResetSortedQueue();
    }
    // A test's objects are gone before this runs, so they are released while the hooks and
    // renderer are still in place. The globals are then cleared so that no later test draws
    // through a renderer that no longer exists.
    void TearDown() override {
        mCamera.ResetSortedQueue();
        KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    uint32_t Total(KvRenderer::Counter counter) const { return mRenderer.mFrameTotals[counter]; }
    uint32_t InCategory(KvRenderer::Counter counter, uint32_t category) const {
        return mRenderer.mFrameCategoryCounters[counter][category];
    }
    // True when the six clip planes are active again, which shows that each plane retired during a
    // draw was restored.
    bool PlanesAsBefore() const {
        return mCamera.mActivePlaneCount == 6 && std::all_of(mCamera.mPlaneActive, mCamera.mPlaneActive + 6,
                                                             [](uint8_t on) { return on == 1; });
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
};

TEST_F(KvGeometryDrawerTest, TheStatisticsFollowTheChecksInTheirOrder) {
    const KvVector3 ahead(50.0f, 0.0f, 0.0f);
    const KvVector3 behind(-50.0f, 0.0f, 0.0f);
    // Across the near plane (x = 1): the object is not wholly inside, so its parts are tested.
    const KvVector3 onNear(1.2f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        KvVector3 at;
        bool hidden;
        bool sorted;
        uint8_t culling;
        // The first sub-mesh's sphere is put behind the camera, which only a test of it sees.
        bool firstBehind;
        uint32_t modelsDrawn, meshesDrawn, modelsCulled, meshesCulled, queued, draws;
    };
    // The six numbers follow the order of the counters above. Two quads with equal materials share
    // a batch and lie side by side, so both together take one draw call. At x = 1.2 a quad's
    // corners are about 0.71 from its centre, so a sphere through them spans roughly x = 0.49 to
    // 1.91 and crosses the near plane; the first part is then culled and only the second is drawn.
    const Case cases[] = {
        {"hidden", ahead, true, false, 1, false, 0, 0, 0, 0, 0, 0},
        {"outside the frustum", behind, false, false, 1, false, 0, 0, 1, 0, 0, 0},
        {"wholly inside: parts untested", ahead, false, false, 1, true, 1, 2, 0, 0, 0, 1},
        {"across a plane: parts tested", onNear, false, false, 1, true, 1, 1, 0, 1, 0, 1},
        {"no culling", behind, false, false, 0, false, 1, 2, 0, 0, 0, 1},
        {"sorted with culling", ahead, false, true, 1, false, 1, 2, 0, 0, 2, 0},
        {"sorted without culling", ahead, false, true, 0, false, 1, 2, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // The renderer and camera are shared by the cases, so counters, calls and queue start
        // empty for each.
        mRenderer.ZeroFrameCounters();
        mRenderer.mDevice.mCalls.clear();
        mCamera.ResetSortedQueue();
        auto object = DrawerQuads({1, 1}, c.at);
        object->mHidden = c.hidden ? 1 : 0;
        object->mCulling = c.culling;
        // Camera and object must both be sorted for the object to be queued.
        mCamera.mSorted = c.sorted ? 1 : 0;
        object->SetSorted(c.sorted ? 1 : 0, 1);
        if (c.firstBehind) {
            object->mSubMeshes[0]->mWorldSphere = KvSphere(KvVector3(-50.0f, 0.0f, 0.0f), 1.0f);
        }
        // Through the object and its installed hook, in category 2.
        object->Draw(&mCamera, 2);

        // The 5 only stands for the total over the frame, so the same expectations are checked
        // once for category 2 and once for the sum.
        for (uint32_t category : {2u, 5u}) {
            auto in = [&](KvRenderer::Counter counter) {
                return category == 2 ? InCategory(counter, 2) : Total(counter);
            };
            EXPECT_EQ(in(KvRenderer::kModelsDrawn), c.modelsDrawn) << c.name;
            EXPECT_EQ(in(KvRenderer::kMeshesDrawn), c.meshesDrawn) << c.name;
            EXPECT_EQ(in(KvRenderer::kModelsCulled), c.modelsCulled) << c.name;
            EXPECT_EQ(in(KvRenderer::kMeshesCulled), c.meshesCulled) << c.name;
        }
        // Queued parts count as drawn although no device call is made until the queue is flushed.
        EXPECT_EQ(mCamera.mSortedQueue->GetCount(), c.queued) << c.name;
        EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), c.draws) << c.name;
        EXPECT_TRUE(PlanesAsBefore()) << c.name;
        if (c.hidden) {
            EXPECT_TRUE(mRenderer.mDevice.mCalls.empty()) << "a hidden object reaches no device";
            // The hidden check comes before the category is taken, so the object's bytes are
            // charged to none.
            EXPECT_EQ(object->mCategory, KvSceneObject::kNoCategory);
        }
    }
}

// The object's lights are on for its own draw only: the device sees each switched on and off, and
// the camera holds none afterwards. A sub-mesh outside the batches brings its own as well.
TEST_F(KvGeometryDrawerTest, TheLightListsAreSwitchedOnForTheDrawOnly) {
    // The object's lamp takes slot 0 for the whole draw. The second part's light takes slot 1 only
    // around that part's direct draw, so each slot is switched on once and off once.
    auto object = DrawerQuads({1, 1}, KvVector3(50.0f, 0.0f, 0.0f));
    KvLight lamp;
    lamp.mKind = KvLight::kPoint;
    lamp.UpdateTransform();
    KvLight spot;
    spot.mKind = KvLight::kPoint;
    spot.UpdateTransform();
    object->mLights.push_back(&lamp);
    object->mSubMeshes[1]->mLights.push_back(&spot);
    // Sorted keeps this part out of the batch, and with the camera unsorted it is drawn at once; a
    // batched part would not push its own light.
    object->mSubMeshes[1]->SetSorted(1, 0);
    object->Draw(&mCamera, 0);
    const std::vector<std::string>& calls = mRenderer.mDevice.mLightCalls;
    const auto count = [&](const char* call) { return std::count(calls.begin(), calls.end(), call); };
    EXPECT_EQ(count("enable 0 1"), 1);
    EXPECT_EQ(count("enable 1 1"), 1) << "the sub-mesh's own light";
    EXPECT_EQ(count("enable 0 0"), 1);
    EXPECT_EQ(count("enable 1 0"), 1);
    // An entry left here would light whatever the camera draws next.
    EXPECT_TRUE(mCamera.mActiveLights.empty());
}

// The bytes are charged to category 2 at the first draw, stay there when the object is next drawn
// under category 1, and come off when its buffers are released.
TEST_F(KvGeometryDrawerTest, TheSizeTotalGoesToTheCategoryOfTheFirstDrawOnly) {
    auto object = DrawerQuads({1, 2}, KvVector3(50.0f, 0.0f, 0.0f));
    object->Draw(&mCamera, 2);
    // Two quads: 4 positions, 8 corners, 4 triangles.
    const uint32_t size = 4 * 12 + 8 * 60 + 4 * 28;
    EXPECT_EQ(object->mSizeTotal, size);
    EXPECT_EQ(object->mCategory, 2u);
    EXPECT_EQ(mRenderer.GetCategoryCount(2), size);
    object->Draw(&mCamera, 1);
    EXPECT_EQ(mRenderer.GetCategoryCount(2), size);
    EXPECT_EQ(mRenderer.GetCategoryCount(1), 0u);

    object->ReleaseDeviceBuffers();
    EXPECT_EQ(mRenderer.GetCategoryCount(2), 0u);
    EXPECT_EQ(object->mCategory, KvSceneObject::kNoCategory);
}

// One and two texture sets give two vertex kinds, so the three parts form two batches: the first
// two parts together and the third alone.
TEST_F(KvGeometryDrawerTest, SubMeshesShareABatchByMaterialAndKindAndReleaseLeavesNoLinkBehind) {
    auto object = DrawerQuads({1, 1, 2}, KvVector3(50.0f, 0.0f, 0.0f));
    const auto meshes = [&](size_t i) { return object->mSubMeshes[i].get(); };
    // The second round draws the same object after a release, which works only if the batches,
    // flags and links were all cleared.
    for (int round = 0; round < 2; ++round) {
        mRenderer.ZeroFrameCounters();
        mRenderer.mDevice.mCalls.clear();
        object->Draw(&mCamera, 0);
        ASSERT_EQ(object->mBatches.size(), 2u) << "round " << round;
        EXPECT_EQ(meshes(0)->mBatch, object->mBatches[0]);
        EXPECT_EQ(meshes(1)->mBatch, object->mBatches[0]);
        EXPECT_EQ(meshes(2)->mBatch, object->mBatches[1]);
        EXPECT_EQ(object->mBatches[0]->mVertexKind, 0u);
        EXPECT_EQ(object->mBatches[1]->mVertexKind, 1u);
        EXPECT_EQ(object->mBatches[0]->mMemberCount, 2u);
        // Two quads of two triangles with three indices each.
        EXPECT_EQ(object->mBatches[0]->mIndexCount, 12u);
        // One draw call per batch: the two members lie side by side.
        EXPECT_EQ(Total(KvRenderer::kPrimitivesDrawn), 2u) << "round " << round;
        EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), 2u);

        mRenderer.mDevice.mReleased.clear();
        object->ReleaseDeviceBuffers();
        EXPECT_TRUE(object->mBatches.empty());
        // Two batches with a vertex and an index buffer each; no part was drawn directly, so there
        // are no others.
        EXPECT_EQ(mRenderer.mDevice.mReleased.size(), 4u) << "two buffers per batch";
        for (const auto& mesh : object->mSubMeshes) {
            EXPECT_EQ(mesh->mBatch, nullptr);
            EXPECT_EQ(mesh->mBatched, 0u);
        }
    }
}

TEST_F(KvGeometryDrawerTest, ADifferentMaterialOrASortedPartStaysOutOfTheBatch) {
    auto object = DrawerQuads({1, 1, 1}, KvVector3(50.0f, 0.0f, 0.0f));
    // The extra layer makes this material unequal to the first part's, so the two parts get
    // separate batches although their vertex kind is the same.
    object->mSubMeshes[1]->GetMaterial()->AddLayer(mRenderer.GetBlendLayer(1, 5, 6));
    object->mSubMeshes[2]->SetSorted(1, 0);
    // The materials compare by what they would put on the device, taken here.
    object->UpdateTransform();
    object->Draw(&mCamera, 0);
    ASSERT_EQ(object->mBatches.size(), 2u);
    EXPECT_NE(object->mSubMeshes[0]->mBatch, object->mSubMeshes[1]->mBatch);
    EXPECT_EQ(object->mSubMeshes[2]->mBatch, nullptr);
    EXPECT_NE(object->mSubMeshes[2]->mVertexBuffer, 0u) << "drawn with buffers of its own";
    // One for each of the two batches and one for the sorted part drawn directly.
    EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), 3u);

    // Its own buffers go with the object's.
    mRenderer.mDevice.mReleased.clear();
    object->ReleaseDeviceBuffers();
    // Four buffers from the two batches and two from the sorted part.
    EXPECT_EQ(mRenderer.mDevice.mReleased.size(), 6u);
    EXPECT_EQ(object->mSubMeshes[2]->mVertexBuffer, 0u);
}

// Draw alone only fills the queue. The flush then draws each part with a call of its own, where a
// shared batch would have taken one, and leaves the queue empty.
TEST_F(KvGeometryDrawerTest, ASortedObjectDrawsItsPartsWhenTheQueueIsFlushed) {
    auto object = DrawerQuads({1, 1}, KvVector3(50.0f, 0.0f, 0.0f));
    mCamera.mSorted = 1;
    object->SetSorted(1, 1);
    object->Draw(&mCamera, 0);
    EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), 0u);
    mCamera.FlushSortedQueue();
    EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), 2u);
    EXPECT_EQ(mCamera.mSortedQueue->GetCount(), 0u);
}

// The first draw builds the batch. The colour is changed afterwards and the flag raised by hand,
// so only a refill in the second draw can bring the new colour into the batch's vertices.
TEST_F(KvGeometryDrawerTest, GrowingGeometryIsRefilledAndADirtyObjectRefillsOnItsNextDraw) {
    auto object = DrawerQuads({1}, KvVector3(50.0f, 0.0f, 0.0f));
    object->Draw(&mCamera, 0);
    ASSERT_EQ(object->mBatches.size(), 1u);
    object->mSubMeshes[0]->SetPackedColorAll(0xFF00FF00u);
    object->mGeometryDirty = 1;
    object->Draw(&mCamera, 0);
    // Cleared by the draw, so the next one does not refill again.
    EXPECT_EQ(object->mGeometryDirty, 0u);
    const std::vector<uint8_t>& bytes = object->mBatches[0]->GetVertexData();
    // A vertex of kind 0 takes 24 bytes, and its colour follows the three position floats, at byte
    // 12.
    ASSERT_GE(bytes.size(), 24u);
    uint32_t color = 0;
    std::memcpy(&color, bytes.data() + 12, 4);
    EXPECT_EQ(color, 0xFF00FF00u) << "the batch carries the new colour";
}

TEST_F(KvGeometryDrawerTest, TheSuffixSwapAcquiresTheNamedTextureAndReplacesTheLayer) {
    TsFakeTextureMgr* textures = mRenderer.UseFakeTextures();
    // Makes the last case's texture impossible to get, to see what a failed swap leaves behind.
    textures->mRefuse = {"stoneb02.kvb"};
    struct Case {
        const char* surface;
        bool passC;
        const char* acquired;
        bool swapped;
    };
    // With suffix "b02" the last three letters are replaced, so "doorb01" asks for "doorb02.kvb".
    // "b1" is shorter than the suffix and loses its whole name.
    const Case cases[] = {
        {"wallb01", false, "wallb02.kvb", true},
        {"doorb01", true, "doorb02.kvb", true},
        {"b1", false, "b02.kvb", true},
        {"stoneb01", false, "stoneb02.kvb", false},
    };
    for (const Case& c : cases) {
        auto object = DrawerQuads({1}, KvVector3(50.0f, 0.0f, 0.0f));
        KvSubMesh& mesh = *object->mSubMeshes[0];
        // The flag that makes the swap look for the C layer instead of the A layer.
        mesh.mLoaderFlags[2] = c.passC ? 1 : 0;
        KvSurface* old = textures->AcquireSurface(KvFileName(c.surface), 1, 0);
        ASSERT_NE(old, nullptr);
        KvMaterial& material = *mesh.GetMaterial();
        const uint32_t type = c.passC ? KvRenderLayer::kTextureC : KvRenderLayer::kTextureA;
        if (c.passC) {
            // Three different values, so the checks below can tell that they were carried into the
            // new layer in the right places.
            material.AddLayer(mRenderer.GetTextureCLayer(old, 1, 2, 3));
        } else {
            material.AddLayer(mRenderer.GetTextureALayer(old, 1, 2, 0xFFFFFFFFu));
        }
        // Drawn once so that the part is in a batch, which a successful swap must take it out of.
        object->Draw(&mCamera, 0);
        ASSERT_TRUE(mesh.mBatched) << c.surface;
        // Forgets the calls so far, so the first one recorded below comes from the swap.
        textures->mCalls.clear();

        object->SwapTextureSuffix(KvString("b02"));
        ASSERT_FALSE(textures->mCalls.empty()) << c.surface;
        // The 1 is the performance type the old surface was acquired with, passed on for the new
        // one.
        EXPECT_EQ(textures->mCalls[0], std::string("file ") + c.acquired + " 1 0") << c.surface;
        const KvRenderLayer* layer = material.FindLayer(type);
        ASSERT_NE(layer, nullptr);
        const KvSurface* now = c.passC ? static_cast<const KvTextureCLayer*>(layer)->mValues.mSurface
                                       : static_cast<const KvTextureALayer*>(layer)->mValues.mSurface;
        if (c.swapped) {
            EXPECT_EQ(now, textures->FindSurface(KvFileName(c.acquired))) << c.surface;
            EXPECT_FALSE(mesh.mBatched) << "out of its batch, drawn with its own buffers";
            if (c.passC) {
                const KvTextureStageValues& values = static_cast<const KvTextureCLayer*>(layer)->mValues;
                EXPECT_EQ(values.mValue0, 1u);
                EXPECT_EQ(values.mValue2, 3u);
            }
        } else {
            EXPECT_EQ(now, old) << "a texture that cannot be had leaves the old one";
            // The failure is reported with both names, the texture sought and the one kept.
            EXPECT_TRUE(mLog.Contains("KvGeometryObject::SwapTextureSuffix: no texture stoneb02.kvb, "
                                      "stoneb01 kept"));
        }
        material.ClearLayers();
    }
}

// Records each update under the name of its slot, into a list shared by the three slots.
struct TsDrawnAnimInstance : KvSceneAnimInstance {
    TsDrawnAnimInstance(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    void Update() override { mLog.push_back(mName); }
    // The instances belong to the test's own list, so there is no pool to go back to.
    void ReturnToPool() override {}
    std::vector<std::string>& mLog;
    std::string mName;
};

// Each part that is seen advances its three animations once, in their order, whether it is
// batched, drawn with its own buffers or queued; a part or object that is not seen, or a hidden
// object, advances none.
TEST_F(KvGeometryDrawerTest, TheAnimationsOfASeenPartAdvanceOnceInTheirOrder) {
    // The parts are walked in order and each runs its three animations before the next part
    // starts.
    const std::vector<std::string> all = {"texture 0", "texture set 0", "vertex colour 0",
                                          "texture 1", "texture set 1", "vertex colour 1"};
    // The first part is culled before its animations are reached, so only the second part's names
    // are logged.
    const std::vector<std::string> secondOnly = {"texture 1", "texture set 1", "vertex colour 1"};
    struct Case {
        const char* name;
        KvVector3 at;
        bool hidden;
        bool sorted;
        bool firstOwnBuffers;
        bool firstBehind;
        std::vector<std::string> updates;
    };
    const Case cases[] = {
        {"batched", KvVector3(50.0f, 0.0f, 0.0f), false, false, false, false, all},
        {"own buffers", KvVector3(50.0f, 0.0f, 0.0f), false, false, true, false, all},
        {"queued", KvVector3(50.0f, 0.0f, 0.0f), false, true, false, false, all},
        {"a culled part", KvVector3(1.2f, 0.0f, 0.0f), false, false, false, true, secondOnly},
        {"a culled object", KvVector3(-50.0f, 0.0f, 0.0f), false, false, false, false, {}},
        {"hidden", KvVector3(50.0f, 0.0f, 0.0f), true, false, false, false, {}},
    };
    for (const Case& c : cases) {
        mCamera.ResetSortedQueue();
        std::vector<std::string> log;
        // Declared before the object, so the instances outlive the slots that point at them. Held
        // by pointer, so their addresses stay the same while the list grows.
        std::vector<std::unique_ptr<TsDrawnAnimInstance>> instances;
        auto object = DrawerQuads({1, 1}, c.at);
        object->mHidden = c.hidden ? 1 : 0;
        mCamera.mSorted = c.sorted ? 1 : 0;
        object->SetSorted(c.sorted ? 1 : 0, 1);
        // Sorted under an unsorted camera, this part is left out of the batches and drawn
        // directly.
        if (c.firstOwnBuffers) {
            object->mSubMeshes[0]->GetMaterial()->AddLayer(mRenderer.GetBlendLayer(1, 5, 6));
            object->mSubMeshes[0]->SetSorted(1, 0);
        }
        // The object at x = 1.2 crosses the near plane, so its parts are tested singly and this
        // one fails.
        if (c.firstBehind) {
            object->mSubMeshes[0]->mWorldSphere = KvSphere(KvVector3(-50.0f, 0.0f, 0.0f), 1.0f);
        }
        for (size_t i = 0; i < 2; ++i) {
            KvSubMesh& mesh = *object->mSubMeshes[i];
            const std::string n = " " + std::to_string(i);
            // Three slots for each part, with the part's number in the name, so the log shows both
            // the slot and the part an update came from.
            for (auto [slot, name] :
                 {std::pair{&mesh.mTextureAnim, "texture"}, std::pair{&mesh.mTextureSetAnim, "texture set"},
                  std::pair{&mesh.mVertexColorAnim, "vertex colour"}}) {
                instances.push_back(std::make_unique<TsDrawnAnimInstance>(log, (name + n).c_str()));
                slot->Set(instances.back().get());
            }
        }
        object->Draw(&mCamera, 0);
        // Compares the whole list, so a missing, repeated or misplaced update fails.
        EXPECT_EQ(log, c.updates) << c.name;
        // The queue was given pointers to this case's sub-meshes, so it is emptied before the
        // object goes.
        mCamera.ResetSortedQueue();
        object.reset();
        mCamera.mSorted = 0;
    }
}

} // namespace
