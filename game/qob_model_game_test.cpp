/*
 * Starts the game on an off-screen GL context in a folder holding the sample data, then asks its
 * model cache for two models. The first is checked for geometry, bounds, material layers and
 * sharing between requests, the second for a named mount point. The context has to be handed over
 * before the game starts, and the cache is taken from the renderer after one update.
 */
#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "render/surfaces/surface.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

// The real game manager started in a folder holding a copy of the sample data.
class QobModelGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
};

// Returns the first layer of the given type. A missing material, or one that is not layered, makes
// the cast null and gives the same null result as a material without such a layer.
const KvRenderLayer* LayerOfType(const KvSubMesh& mesh, uint32_t type) {
    const auto* material = dynamic_cast<const KvLayeredMaterial*>(mesh.GetMaterial());
    for (auto* node = material ? material->GetLayers().Begin() : nullptr; node; node = node->mNext) {
        if (node->mValue->mType == type) {
            return node->mValue;
        }
    }
    return nullptr;
}

// The game's model cache reads the sample models by bare name through the data sources: the box's
// texture is on the device behind the layer that binds it, and a second request shares the model.
TEST_F(QobModelGameTest, TheModelCacheReadsTheSampleModelsByBareName) {
    std::string error;
    PlatGLContext* context = TsSharedGLContext(&error);
    ASSERT_NE(context, nullptr) << error;
    OruDisplayMgr::UseOffscreenContext(context);
    ASSERT_EQ(StartGame(""), 0);
    ASSERT_NE(dynamic_cast<KvGLRenderer*>(gKvRenderer), nullptr) << mLog.Text();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    KvModelCache* cache = gKvRenderer->GetModelCache();

    KvGeometryObject* box = cache->AcquireModel("box.qob", 0);
    ASSERT_NE(box, nullptr) << mLog.Text();
    ASSERT_EQ(box->GetSubMeshCount(), 1u);
    const KvSubMesh& mesh = *box->mSubMeshes[0];
    // A box of six faces: 6 x 2 = 12 triangles and 6 x 4 = 24 corners, so neighbouring faces do
    // not share corners.
    EXPECT_EQ(mesh.mTriangleCount, 12u);
    EXPECT_EQ(mesh.GetCornerCount(), 24u);
    // Half the diagonal of a cube of side 1 is sqrt(3) / 2, about 0.866; a smaller sphere would
    // leave its corners outside.
    EXPECT_GE(box->mLocalSphere.mRadius, 0.866f) << "the bounds hold the corners";
    // The type was matched in the lookup, which is what this unchecked cast relies on; a null
    // passes through it and stops at the next line.
    const auto* pass = static_cast<const KvTextureCLayer*>(LayerOfType(mesh, KvRenderLayer::kTextureC));
    ASSERT_NE(pass, nullptr);
    ASSERT_NE(pass->mValues.mSurface, nullptr);
    EXPECT_TRUE(pass->mValues.mSurface->mName.Contains("crate")) << pass->mValues.mSurface->mName.Chars();
    EXPECT_GE(pass->mValues.mSurface->mReferenceCount, 1u) << "the layer holds the texture";
    EXPECT_NE(LayerOfType(mesh, KvRenderLayer::kMaterial), nullptr);
    // The folder, the backslashes and the capitals make no difference: the same object comes back,
    // and this counts as a second acquisition.
    EXPECT_EQ(cache->AcquireModel("data\\models\\BOX.qob", 0), box);

    KvGeometryObject* mounted = cache->AcquireModel("mounts.qob", 0);
    ASSERT_NE(mounted, nullptr) << mLog.Text();
    uint32_t index = 0;
    EXPECT_TRUE(mounted->FindMountPoint(KvString("hand"), index));
    EXPECT_FALSE(mLog.Contains("Couldn't load texture")) << mLog.Text();
    // Released twice because it was acquired twice.
    cache->ReleaseModel(box);
    cache->ReleaseModel(box);
    cache->ReleaseModel(mounted);
}

} // namespace
