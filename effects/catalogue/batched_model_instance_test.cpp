/*
 * Checks that saved type-12 models come back into shared batches, draw together, write back
 * unchanged and leave nothing behind when a load fails. The tests build squares, lay out a save by
 * hand from them and let an EffectManager read it. Most checks look at batch counts and recorded
 * device calls; the last test renders offscreen and looks at pixels. The batches are static and
 * outlast any one catalogue, so the first two tests also check that they end up empty.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/catalogue/effect_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/render_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/geometry_drawer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// A flat-coloured square facing the view's camera, placed `side` along world y, its material
// drawn from both sides (cull mode 0) or from the front only.
std::unique_ptr<KvGeometryObject> PlacedSquare(uint32_t argb, float side, uint32_t cullMode) {
    // The material layer comes from gKvRenderer, so a renderer has to be set before a square is
    // built.
    auto square = std::make_unique<KvGeometryObject>();
    square->mPositions = {{0.0f, -0.4f, -0.4f}, {0.0f, 0.4f, -0.4f}, {0.0f, -0.4f, 0.4f}, {0.0f, 0.4f, 0.4f}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
    }
    // Two triangles share the edge between corners 1 and 2 and cover the square with four
    // vertices.
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(1, 3, 2);
    mesh->SetPackedColorAll(argb);
    // The same colour again as floats, red from bits 16 to 23, green from 8 to 15 and blue from 0
    // to 7: 0xFFFF0000 gives (1, 0, 0). Alpha is fixed at 1 whatever argb holds.
    mesh->SetColorAll(KvColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(argb & 0xFF) / 255.0f, 1.0f));
    mesh->GetMaterial()->AddLayer(gKvRenderer->GetCullModeLayer(cullMode));
    square->mSubMeshes.push_back(std::move(mesh));
    // The mesh has been moved into the square by now, so it is reached through mSubMeshes.
    square->PointCorners(*square->mSubMeshes[0]);
    square->mLocalPosition = KvVector3(3.0f, side, 0.0f);
    square->UpdateBounds();
    square->UpdateTransform();
    return square;
}

// The saved instance set with one type-12 record per model (owner ids 4 and 5), every other
// section empty.
TsBytes SavedModels(const std::vector<const KvGeometryObject*>& models) {
    TsBytes bytes;
    // Three empty sections stand before the type's own and seven after it, each a 4-byte zero.
    bytes.Zeros(3 * 4);
    bytes.U32(static_cast<uint32_t>(models.size()));
    uint32_t serial = 70;
    for (const KvGeometryObject* model : models) {
        bytes.U32(BatchedModelInstance::kType).U32(0).U8(0).U8(1).U32(serial++);
        // From here a record follows WriteFields: 25 bytes up to the model's form, then the 30
        // written after it. A change of field order there has to be made here too.
        bytes.U8(1).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).U32(4).U32(5);
        KvBinaryWriter form;
        model->Write(form);
        for (uint8_t byte : form.Bytes()) {
            bytes.U8(byte);
        }
        bytes.U32(0).U8(0).F32(1000.0f).F32(0.0f).F32(0.0f).F32(-1.0f).U32(1).F32(1.0f).U8(0);
    }
    bytes.Zeros(7 * 4);
    return bytes;
}

std::vector<std::string> IndexedDraws(const std::vector<std::string>& calls) {
    std::vector<std::string> draws;
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (call.rfind("indexed", 0) == 0) {
            draws.push_back(call);
        }
    }
    return draws;
}

class BatchedModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        KvGeometryDrawer::Install();
        mCamera.UpdateTransform();
    }
    // The test body's locals, catalogue included, are already gone here. The renderer is a member
    // of the fixture, so the global must not keep pointing at it.
    void TearDown() override {
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // Walks the live list from its head and gives null when the index is past the end.
    const BatchedModelInstance* Live(const EffectManager& catalogue, int index) const {
        const EffectInstance* at =
            const_cast<EffectManager&>(catalogue).GetPool<BatchedModelInstance>().GetLive().Begin();
        for (int i = 0; i < index && at; ++i) {
            at = at->mNextLive;
        }
        return static_cast<const BatchedModelInstance*>(at);
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
};

TEST_F(BatchedModelTest, TwoSavedModelsOfOneMaterialAreOneBatchAndOneDraw) {
    auto left = PlacedSquare(0xFFFF0000u, 0.5f, 0);
    auto right = PlacedSquare(0xFF00FF00u, -0.5f, 0);
    const TsBytes saved = SavedModels({left.get(), right.get()});
    {
        // The inner block destroys the catalogue before the last check, which expects the
        // destruction to have emptied the batches.
        EffectManager catalogue;
        ASSERT_TRUE(catalogue.RegisterAll());
        KvBinaryReader in(saved.Bytes().data(), saved.Bytes().size(), "save");
        ASSERT_TRUE(catalogue.ReadInstances(in)) << mLog.Text();
        EXPECT_EQ(in.Remaining(), 0u);
        ASSERT_EQ(catalogue.GetPool<BatchedModelInstance>().GetLiveCount(), 2);
        EXPECT_EQ(Live(catalogue, 0)->mObjectA, nullptr) << "no restorer finds the followed objects";
        EXPECT_EQ(Live(catalogue, 0)->mObjectAId, 4u);
        const EffectModelBatches& batches = BatchedModelInstance::GetBatches();
        ASSERT_EQ(batches.GetCount(), 1u);
        EXPECT_EQ(batches.Get(0).mMembers.size(), 2u);
        EXPECT_EQ(batches.Get(0).mMergeMaxVertices, 300u);
        EXPECT_EQ(batches.Get(0).mMergeMaxPrimitives, 100u);

        // Drops the calls made so far, so that only those of DrawAll are counted.
        mRenderer.mDevice.mCalls.clear();
        catalogue.DrawAll(&mCamera);
        EXPECT_EQ(IndexedDraws(mRenderer.mDevice.mCalls).size(), 1u) << "both models in one draw";

        // Written again byte for byte, the models' own forms included.
        KvBinaryWriter again;
        catalogue.WriteInstances(again);
        // Equality also shows that owner ids 4 and 5 are written although the object pointers are
        // null.
        EXPECT_EQ(again.Bytes(), saved.Bytes());

        // One goes: the batch keeps the other, each still placed by its own matrix.
        catalogue.Release(const_cast<BatchedModelInstance*>(Live(catalogue, 0)));
        ASSERT_EQ(batches.GetCount(), 1u);
        ASSERT_EQ(batches.Get(0).mMembers.size(), 1u);
        // Element 13 is the translation along y. The first record stood at 0.5 and the second at
        // -0.5, so the survivor is the second and has kept its own place.
        EXPECT_FLOAT_EQ(batches.Get(0).mMatrices[0].m[13], -0.5f);
    }
    EXPECT_EQ(BatchedModelInstance::GetBatches().GetCount(), 0u) << "the last model took its batch";
}

TEST_F(BatchedModelTest, ModelsOfTwoMaterialsAreTwoBatchesAndADamagedModelFailsTheLoad) {
    auto front = PlacedSquare(0xFFFF0000u, 0.5f, 0);
    // The squares of the test above differ in colour and still share a batch; here the cull mode
    // differs too, and that parts them.
    auto back = PlacedSquare(0xFF00FF00u, -0.5f, 1);
    const TsBytes saved = SavedModels({front.get(), back.get()});
    {
        EffectManager catalogue;
        KvBinaryReader in(saved.Bytes().data(), saved.Bytes().size(), "save");
        ASSERT_TRUE(catalogue.ReadInstances(in)) << mLog.Text();
        EXPECT_EQ(BatchedModelInstance::GetBatches().GetCount(), 2u);
        catalogue.ReleaseAllInstances(true);
        EXPECT_EQ(catalogue.GetPool<BatchedModelInstance>().GetLiveCount(), 0) << "none is kept";
        EXPECT_EQ(BatchedModelInstance::GetBatches().GetCount(), 0u);
    }
    // Where the second model's position and sub-mesh counts stand: its form ends with them, the
    // positions and the one sub-mesh.
    const std::vector<uint8_t>& whole = saved.Bytes();
    KvBinaryWriter meshForm;
    back->mSubMeshes[0]->Write(meshForm);
    // Offsets are worked out backwards from the end, where the sizes are known: 28 bytes of empty
    // sections, the 30 bytes after the form, then the sub-mesh and its 4-byte count, then four
    // positions of 12 bytes and their count.
    const size_t formEnd = whole.size() - 7 * 4 - 30;
    const size_t meshCountAt = formEnd - meshForm.Size() - 4;
    const size_t positionCountAt = meshCountAt - 4 * 12 - 4;
    const struct {
        const char* name;
        // Zero means that no count is overwritten. It cannot clash with a real offset, as the save
        // opens with three empty sections.
        size_t at;
        uint32_t count;
        size_t size;
        const char* logged;
    } cases[] = {
        {"cut inside the form", 0, 0, formEnd - 60, "record 1 of instance type 12 in [damaged save]"},
        {"too many positions", positionCountAt, 0xFFFFFFFFu, whole.size(),
         "position count 4294967295 beyond the bytes left or the cap in damaged save"},
        {"too many sub-meshes", meshCountAt, 0x7FFFFFFFu, whole.size(),
         "sub-mesh count 2147483647 beyond the bytes left or the cap in damaged save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.at) {
            for (int k = 0; k < 4; ++k) {
                // Lowest byte first, as the stream stores a count: 0x7FFFFFFF goes in as FF FF FF
                // 7F.
                bytes[c.at + static_cast<size_t>(k)] = static_cast<uint8_t>(c.count >> (8 * k));
            }
        }
        EffectManager catalogue;
        KvBinaryReader in(bytes.data(), bytes.size(), "damaged save");
        // Otherwise a message logged by an earlier case could satisfy the search below.
        mLog.Clear();
        EXPECT_FALSE(catalogue.ReadInstances(in));
        // The first record is intact in every case, so a count of 0 shows that a later failure
        // takes back models already read.
        EXPECT_EQ(catalogue.GetPool<BatchedModelInstance>().GetLiveCount(), 0)
            << "nothing of the section stays";
        EXPECT_EQ(BatchedModelInstance::GetBatches().GetCount(), 0u);
        EXPECT_NE(mLog.Text().find(c.logged), std::string::npos) << mLog.Text();
    }
}

constexpr uint32_t kModelSide = 64;

class BatchedModelDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenView(kModelSide, 0xFF000000u, &error)) << error << mLog.Text();
        KvGeometryDrawer::Install();
    }
    void TearDown() override { CloseView(); }

    TsLogCapture mLog;
};

TEST_F(BatchedModelDrawTest, BothSavedModelsShowWhereTheyWereSaved) {
    auto left = PlacedSquare(0xFFFF0000u, 0.5f, 0);
    auto right = PlacedSquare(0xFF00FF00u, -0.5f, 0);
    const TsBytes saved = SavedModels({left.get(), right.get()});
    EffectManager catalogue;
    KvBinaryReader in(saved.Bytes().data(), saved.Bytes().size(), "save");
    ASSERT_TRUE(catalogue.ReadInstances(in)) << mLog.Text();
    ASSERT_EQ(BatchedModelInstance::GetBatches().GetCount(), 1u);

    ASSERT_TRUE(mRenderer->BeginFrame());
    ASSERT_TRUE(mRenderer->Clear(0));
    mCamera->ApplyToRenderer();
    catalogue.DrawAll(mCamera.get());
    const std::vector<uint32_t> pixels = ReadFrame("batched_models");
    // Pixels lie row by row from the top: at(16, 32) is entry 32 * 64 + 16 = 2064.
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kModelSide + x]; };
    // World +y is screen left.
    EXPECT_EQ(at(kModelSide / 4, kModelSide / 2), 0xFFFF0000u);
    EXPECT_EQ(at(3 * kModelSide / 4, kModelSide / 2), 0xFF00FF00u);
    // The squares reach 0.4 either side of y = 0.5 and y = -0.5, which leaves a gap from -0.1 to
    // 0.1 at the middle of the view.
    EXPECT_EQ(at(kModelSide / 2, kModelSide / 2), 0xFF000000u) << "nothing between them";
    // The red square's column again, but two rows below the top edge, so the square is bounded in
    // height as well.
    EXPECT_EQ(at(kModelSide / 4, 2), 0xFF000000u);
}

} // namespace
