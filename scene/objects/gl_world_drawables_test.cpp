#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/maths.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/geometry_object.h"
#include "render/objects/point_list.h"
#include "render/surfaces/surface.h"
#include "scene/objects/projection_planes.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/offscreen_view.h"

namespace {

constexpr uint32_t kWorldSide = 64;
constexpr uint32_t kWorldBlack = 0xFF000000u;

// A 64 x 64 off-screen frame seen from the origin along +x with z up; the world-space drawables
// stand some way ahead of the camera.
class KvGLWorldDrawablesTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenView(kWorldSide, kWorldBlack, &error)) << error << mLog.Text();
    }
    void TearDown() override { CloseView(); }
    void BeginFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
    }
    // Where the camera shows a world point, in whole pixels.
    std::array<uint32_t, 2> PixelOf(const KvVector3& point) const {
        float out[4];
        mCamera->ProjectToScreen(point, out);
        return {static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1])};
    }
    uint32_t PixelAt(const KvVector3& point) const {
        const auto at = PixelOf(point);
        return mRenderer->ReadPixel(at[0], at[1]);
    }

    TsLogCapture mLog;
};

// An effect mesh of loose triangles over the given corners, all in one colour, drawn from both
// sides so that the tests need not mind their winding.
std::unique_ptr<KvEffectMesh> WorldLooseTriangles(const std::vector<std::array<KvVector3, 3>>& triangles,
                                                  uint32_t argb) {
    auto mesh = std::make_unique<KvEffectMesh>();
    mesh->GetMaterial()->AddLayer(gKvRenderer->GetCullModeLayer(0));
    mesh->mDynamic = 1;
    mesh->mCulling = 0;
    mesh->SetVertexCount(static_cast<uint32_t>(triangles.size() * 3));
    mesh->SetTriangleCount(static_cast<uint32_t>(triangles.size()));
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            mesh->mVertices[3 * t + k].mPosition = triangles[t][k];
        }
        mesh->SetTriangle(t, 3 * t, 3 * t + 1, 3 * t + 2);
    }
    mesh->SetPackedColorAll(argb);
    mesh->SetLiveCount(static_cast<uint32_t>(triangles.size()));
    mesh->RefreshMaterialState();
    return mesh;
}

TEST_F(KvGLWorldDrawablesTest, PointsAndLooseTrianglesDrawTheSamePixelsAfterAReset) {
    // A raindrop ahead and a shard placed by its triangle's position, turned a quarter about x.
    KvPointList rain;
    rain.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
    rain.mCulling = 0;
    rain.SetPointCount(1);
    rain.mPoints[0].mVertex.mPosition = KvVector3(10.0f, -1.5f, 0.0f);
    rain.mPoints[0].mSize = 0.4f;
    rain.SetPackedColor(0, 0xFF20C040u);
    rain.SetLiveCount(1);
    rain.RefreshMaterialState();
    auto shard = WorldLooseTriangles(
        {{KvVector3(0.0f, 0.0f, -1.0f), KvVector3(0.0f, 0.0f, 1.0f), KvVector3(0.0f, 2.0f, 0.0f)}},
        0xFFC04020u);
    shard->mTriangles[0].mPosition = KvVector3(10.0f, 1.0f, 0.0f);
    shard->mTriangles[0].mOrientation = KvMatrix33(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);

    struct Probe {
        const char* mName;
        KvVector3 mAt;
        uint32_t mColor;
    };
    // The shard's corners end at (10, 1 + 1, 0), (10, 1 - 1, 0) and (10, 1, 2).
    const Probe probes[] = {
        {"the drop's middle", KvVector3(10.0f, -1.5f, 0.0f), 0xFF20C040u},
        {"inside the shard", KvVector3(10.0f, 1.0f, 0.5f), 0xFFC04020u},
        {"beside the drop", KvVector3(10.0f, -3.0f, 2.5f), kWorldBlack},
        {"below the shard", KvVector3(10.0f, 1.0f, -1.0f), kWorldBlack},
    };
    for (int pass = 0; pass < 2; ++pass) {
        BeginFrame();
        rain.Draw(mCamera.get(), 2);
        shard->Draw(mCamera.get(), 2);
        for (const Probe& p : probes) {
            EXPECT_EQ(PixelAt(p.mAt), p.mColor) << p.mName << (pass ? " after the reset" : "");
        }
        EXPECT_NE(rain.mVertexBuffer, 0u);
        EXPECT_NE(shard->mVertexBuffer, 0u);
        // What the display does before a reset: every buffer of both classes goes.
        KvPointList::ReleaseAllDynamicBuffers();
        KvEffectMesh::ReleaseAllDynamicBuffers();
        EXPECT_EQ(rain.mVertexBuffer, 0u);
        EXPECT_EQ(shard->mVertexBuffer, 0u);
        ASSERT_TRUE(mRenderer->Reset());
    }
    EXPECT_EQ(mRenderer->GetCategoryCount(2), 0u) << "released buffers are not counted";
}

TEST_F(KvGLWorldDrawablesTest, AProjectedDecalLandsOnTheFloorWhereTheProjectorPoints) {
    // A floor at z = -2 of small triangles facing up, from x = 4 to 12 and y = -4 to 4.
    KvSurface floorTexture;
    floorTexture.mImages.resize(1);
    KvGeometryObject floor;
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    std::vector<std::array<KvVector3, 3>> floorTriangles;
    const float step = 0.25f;
    for (float x = 4.0f; x < 12.0f; x += step) {
        for (float y = -4.0f; y < 4.0f; y += step) {
            floorTriangles.push_back({KvVector3(x, y, -2.0f), KvVector3(x + step, y, -2.0f),
                                      KvVector3(x + step, y + step, -2.0f)});
            floorTriangles.push_back({KvVector3(x, y, -2.0f), KvVector3(x + step, y + step, -2.0f),
                                      KvVector3(x, y + step, -2.0f)});
        }
    }
    mesh->SetCornerCount(static_cast<uint32_t>(floorTriangles.size() * 3));
    for (uint32_t t = 0; t < floorTriangles.size(); ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            floor.mPositions.push_back(floorTriangles[t][k]);
            mesh->SetVertexIndex(3 * t + k, 3 * t + k);
        }
        mesh->AddTriangle(3 * t, 3 * t + 1, 3 * t + 2);
        mesh->mTriangles[t].mPlane = KvPlane(0.0f, 0.0f, 1.0f, 2.0f);
    }
    KvTextureStageValues values;
    values.mSurface = &floorTexture;
    mesh->GetMaterial()->AddLayer(new KvTextureCLayer(values));
    floor.mSubMeshes.push_back(std::move(mesh));
    floor.PointCorners(*floor.mSubMeshes[0]);
    floor.UpdateBounds();
    floor.UpdateTransform();

    // A 2 x 2 box projector above (8, 0), looking straight down.
    KvProjectorLight projector;
    projector.mMode = KvProjectorLight::kParallel;
    projector.mCullBackFaces = 1;
    projector.mLimitDistance = 1;
    projector.mWidth = 2.0f;
    projector.mHeight = 2.0f;
    projector.mLocalPosition = KvVector3(8.0f, 0.0f, 3.0f);
    projector.mLocalRotation = KvMatrix33(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    projector.UpdateTransform();
    KvProjectionPlanes planes;
    planes.mProjector = &projector;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    planes.AppendVertices(floor, vertices, vertexCount, indices, indexCount);
    ASSERT_GT(vertexCount, 0u);
    ASSERT_LT(vertexCount, floorTriangles.size() * 3) << "only the triangles under the projector";

    // The floor in grey, the decal over it coloured by its projected coordinates (u red, v green),
    // a hair above so that it wins the depth test.
    auto ground = WorldLooseTriangles(floorTriangles, 0xFF404040u);
    std::vector<std::array<KvVector3, 3>> decalTriangles;
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        std::array<KvVector3, 3> triangle;
        for (uint32_t k = 0; k < 3; ++k) {
            float xyz[3];
            std::memcpy(xyz, &vertices[size_t{indices[i + k]} * 24], 12);
            triangle[k] = KvVector3(xyz[0], xyz[1], xyz[2] + 0.01f);
        }
        decalTriangles.push_back(triangle);
    }
    auto decal = WorldLooseTriangles(decalTriangles, 0);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float uv[2];
        std::memcpy(uv, &vertices[size_t{v} * 24 + 16], 8);
        const uint32_t r = static_cast<uint32_t>(RoundFloatToInt(uv[0] * 255.0f)) & 0xFF;
        const uint32_t g = static_cast<uint32_t>(RoundFloatToInt(uv[1] * 255.0f)) & 0xFF;
        decal->SetPackedColor(v, 0xFF000000u | r << 16 | g << 8);
    }
    BeginFrame();
    ground->Draw(mCamera.get(), 2);
    decal->Draw(mCamera.get(), 2);

    const uint32_t centre = PixelAt(KvVector3(8.0f, 0.0f, -2.0f));
    EXPECT_NEAR(static_cast<int>((centre >> 16) & 0xFF), 128, 24) << std::hex << centre;
    EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF), 128, 24) << std::hex << centre;
    EXPECT_EQ(centre & 0xFF, 0u) << std::hex << centre;
    EXPECT_EQ(PixelAt(KvVector3(6.0f, 1.5f, -2.0f)), 0xFF404040u) << "the floor away from the projector";
    EXPECT_EQ(PixelAt(KvVector3(10.5f, -2.5f, -2.0f)), 0xFF404040u);
    EXPECT_EQ(PixelAt(KvVector3(10.0f, 0.0f, 3.0f)), kWorldBlack) << "above the floor";
    // Across the decal u runs with the projector's z axis and v against its y axis: the corners
    // of the footprint differ as the projection says.
    const uint32_t nearSide = PixelAt(KvVector3(7.3f, 0.0f, -2.0f));
    const uint32_t farSide = PixelAt(KvVector3(8.7f, 0.0f, -2.0f));
    EXPECT_NE(nearSide, farSide);
    EXPECT_NE(nearSide, 0xFF404040u);
    EXPECT_NE(farSide, 0xFF404040u);
}

} // namespace
