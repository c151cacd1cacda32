/*
 * Checks the batches against a renderer that records device calls as text, so a test can compare
 * both the bytes a batch holds and the calls it makes. The sub-meshes are built with positions and
 * indices simple enough to work out the expected values by hand. Most tests follow the order a
 * user would: add members, clear the marks, mark the visible ones, then draw or update. Meshes and
 * owners that join a batch are declared before it, because the batch's destructor still writes to
 * its members.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/batches/render_batch.h"
#include "render/batches/triangle_batch.h"
#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// A kind-0 sub-mesh of `vertices` corners at heights 0, 1, 2, ... and `triangles` triangles over
// its first three vertices, its indices counted from `base`.
struct TsBatchMesh {
    // Vertex k stands at (k, 0, k), so x tells which vertex was copied and z serves as its height.
    // Triangle t uses corners t, t + 1 and t + 2, wrapped at the vertex count: two triangles over
    // five vertices give 0, 1, 2 and 1, 2, 3.
    TsBatchMesh(uint32_t vertices, uint32_t triangles, uint32_t base = 0, uint32_t kind = 0) {
        // All positions are in place before any corner points at one: a later emplace_back could
        // reallocate the vector and leave the corners pointing at freed memory.
        for (uint32_t k = 0; k < vertices; ++k) {
            mPositions.emplace_back(static_cast<float>(k), 0.0f, static_cast<float>(k));
        }
        // AddMesh refuses a mesh with this flag set.
        mMesh.mSceneFlag0 = 0;
        mMesh.mVertexKind = kind;
        mMesh.SetCornerCount(vertices);
        mMesh.mTriangleCount = triangles;
        mMesh.mBaseVertex = base;
        mMesh.mVertexData.assign(size_t{vertices} * 24, 0);
        for (uint32_t k = 0; k < vertices; ++k) {
            mMesh.SetVertexIndex(k, k);
            mMesh.mCorners[k].mPosition = &mPositions[k];
        }
        for (uint32_t t = 0; t < triangles; ++t) {
            for (uint32_t n = 0; n < 3; ++n) {
                mMesh.mIndices.push_back(static_cast<uint16_t>(base + (t + n) % vertices));
            }
        }
    }
    std::vector<KvVector3> mPositions;
    KvSubMesh mMesh;
};

// Reads the whole index array at the batch's current width, so the same expectations serve 16-bit
// and 32-bit buffers.
std::vector<uint32_t> Indices(const KvRenderBatch& batch) {
    std::vector<uint32_t> indices;
    const std::vector<uint8_t>& bytes = batch.GetIndexData();
    for (size_t at = 0; at + batch.GetIndexBytes() <= bytes.size(); at += batch.GetIndexBytes()) {
        // Starts at zero because a two-byte copy fills only half of it; on a little-endian machine
        // that is the low half, and the rest must be clear.
        uint32_t index = 0;
        std::memcpy(&index, &bytes[at], batch.GetIndexBytes());
        indices.push_back(index);
    }
    return indices;
}

// The fixed 24 bytes are the stride of kind 0, so this reads other strides wrongly; the lighting
// test has its own reader.
KvVector3 VertexPosition(const KvRenderBatch& batch, uint32_t vertex) {
    float xyz[3];
    std::memcpy(xyz, batch.GetVertexData().data() + size_t{vertex} * 24, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

std::vector<std::string> DrawCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> draws;
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Binds and other calls drop out.
        if (call.rfind("indexed", 0) == 0) {
            draws.push_back(call);
        }
    }
    return draws;
}

class KvRenderBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global is set for each test because Draw takes its renderer from there and returns
        // at once without one. Batches local to a test body are destroyed before TearDown clears
        // it.
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
    }
    void TearDown() override { gKvRenderer = nullptr; }

    TsRecordingRenderer mRenderer;
};

TEST_F(KvRenderBatchTest, BatchIdsRunThroughTheSwayPeriod) {
    KvRenderBatch first;
    KvRenderBatch second;
    KvRenderBatch third;
    // Compared with the first id and not with fixed numbers: the counter runs on through the whole
    // process, so the starting id depends on how many batches were made earlier.
    EXPECT_EQ(second.mBatchId, (first.mBatchId + 1) % KvRenderBatch::kSwayPeriod);
    EXPECT_EQ(third.mBatchId, (first.mBatchId + 2) % KvRenderBatch::kSwayPeriod);
}

TEST_F(KvRenderBatchTest, MembersGetConsecutiveRangesAndRaisedIndices) {
    TsBatchMesh ten(10, 4);
    // Its indices start at 100, 101, 102. Less the base and raised by the 10 vertices before it,
    // they come out as 10, 11, 12.
    TsBatchMesh five(5, 2, 100);
    KvRenderBatch batch;
    batch.AddMesh(&ten.mMesh, nullptr);
    EXPECT_EQ(batch.mVertexCount, 10u);
    EXPECT_EQ(batch.mIndexCount, 12u);
    batch.AddMesh(&five.mMesh, nullptr);
    EXPECT_EQ(batch.mFirstVertex, (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(batch.mLastVertex, (std::vector<int32_t>{9, 14}));
    EXPECT_EQ(batch.mFirstIndex, (std::vector<int32_t>{0, 12}));
    EXPECT_EQ(batch.mLastIndex, (std::vector<int32_t>{11, 17}));
    const std::vector<uint32_t> indices = Indices(batch);
    ASSERT_EQ(indices.size(), 18u);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 12, indices.end()),
              (std::vector<uint32_t>{10, 11, 12, 11, 12, 13}))
        << "raised by 10, less the base vertex";
    EXPECT_EQ(five.mMesh.mBatch, &batch);
    EXPECT_EQ(five.mMesh.mBatchIndex, 1u);
    EXPECT_EQ(batch.GetIndexBytes(), 2u);
}

TEST_F(KvRenderBatchTest, MeshesKeptOutOrWithoutVerticesAreNotAdded) {
    TsBatchMesh kept(4, 2);
    kept.mMesh.mSceneFlag0 = 1;
    TsBatchMesh empty(0, 0);
    KvRenderBatch batch;
    batch.AddMesh(&kept.mMesh, nullptr);
    batch.AddMesh(&empty.mMesh, nullptr);
    EXPECT_EQ(batch.mMemberCount, 0u);
    EXPECT_EQ(kept.mMesh.mBatched, 0);
}

TEST_F(KvRenderBatchTest, RunsOfMarkedMembersAreOneCallAndSmallGapsMerge) {
    // Held by pointer, so growing the vector does not move a mesh whose address the batch keeps or
    // whose corners point into its own positions.
    std::vector<std::unique_ptr<TsBatchMesh>> meshes;
    KvRenderBatch batch;
    for (int i = 0; i < 4; ++i) {
        meshes.push_back(std::make_unique<TsBatchMesh>(4, 2));
        batch.AddMesh(&meshes.back()->mMesh, nullptr);
    }
    struct Case {
        const char* mName;
        uint32_t mMaxVertices;
        uint32_t mMaxPrimitives;
        std::vector<std::string> mDraws;
    };
    // Member 2 is the hidden gap, with 4 vertices and 2 triangles. Limits of 300 and 100 let it be
    // drawn along, giving one call of 16 vertices; a vertex limit of 3 is one too few, so the runs
    // stay apart. The second run starts at vertex 3 * 4 = 12 and index 3 * 6 = 18.
    const Case cases[] = {
        {"no merging", 0, 0, {"indexed tri 0 8 0 4", "indexed tri 12 4 18 2"}},
        {"the room limits", 300, 100, {"indexed tri 0 16 0 8"}},
        {"a gap too large", 3, 100, {"indexed tri 0 8 0 4", "indexed tri 12 4 18 2"}},
    };
    for (const Case& c : cases) {
        batch.mMergeMaxVertices = c.mMaxVertices;
        batch.mMergeMaxPrimitives = c.mMaxPrimitives;
        // Draw leaves the marks of a merged gap set. Without clearing, member 2 would still be
        // marked in the third case and all four would go out as one call.
        batch.ClearMarks();
        for (uint32_t member : {0u, 1u, 3u}) {
            batch.Mark(member);
        }
        mRenderer.mDevice.mCalls.clear();
        mRenderer.ZeroFrameCounters();
        batch.Draw(1);
        EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls), c.mDraws) << c.mName;
        // This counter goes up by one per draw call, not per triangle, so it has to equal the
        // number of recorded calls.
        EXPECT_EQ(mRenderer.mFrameCategoryCounters[KvRenderer::kPrimitivesDrawn][1], c.mDraws.size())
            << c.mName;
    }
    batch.ClearMarks();
    mRenderer.mDevice.mCalls.clear();
    batch.Draw(1);
    // Not even a buffer bind may be recorded, so Draw has to leave before it touches the device.
    EXPECT_TRUE(mRenderer.mDevice.mCalls.empty()) << "nothing marked, nothing drawn";
}

TEST_F(KvRenderBatchTest, RemovingAMemberReindexesTheLaterOnesAndTheirOwners) {
    TsBatchMesh a(3, 1);
    TsBatchMesh b(3, 1);
    TsBatchMesh c(3, 1);
    KvGeometryObject ownerA;
    KvGeometryObject ownerC;
    KvRenderBatch batch;
    batch.AddMesh(&a.mMesh, &ownerA);
    batch.AddMesh(&b.mMesh, nullptr);
    batch.AddMesh(&c.mMesh, &ownerC);
    // Removing the middle member shows whether the owners shift with the meshes: a missed erase
    // would pair the last mesh with the null owner.
    batch.RemoveMesh(&b.mMesh);
    EXPECT_EQ(batch.mMembers, (std::vector<KvSubMesh*>{&a.mMesh, &c.mMesh}));
    EXPECT_EQ(batch.mOwners, (std::vector<KvGeometryObject*>{&ownerA, &ownerC}));
    EXPECT_EQ(c.mMesh.mBatchIndex, 1u);
    EXPECT_EQ(batch.mFirstVertex[1], 3);
    EXPECT_EQ(b.mMesh.mBatch, nullptr);
    EXPECT_EQ(batch.mVertexCount, 6u);
    TsBatchMesh stranger(3, 1);
    // A mesh that was never added must leave the totals alone, although its own counts are not
    // zero.
    batch.RemoveMesh(&stranger.mMesh);
    EXPECT_EQ(batch.mMemberCount, 2u);
}

TEST_F(KvRenderBatchTest, AKindWithoutALayoutMakesNoBufferAndDrawsNothing) {
    // Kind 2 has stride 0. The mesh still becomes a member, but no buffer is created, so marking
    // and drawing it records nothing.
    TsBatchMesh mesh(4, 2, 0, 2);
    KvRenderBatch batch;
    batch.AddMesh(&mesh.mMesh, nullptr);
    batch.ClearMarks();
    batch.Mark(0);
    batch.Draw(0);
    EXPECT_EQ(batch.mVertexBuffer, 0u);
    EXPECT_TRUE(mRenderer.mDevice.mCalls.empty());
}

// Heights 0 to 8: the quarter height is 2 and the range 8.
TEST_F(KvRenderBatchTest, SwayMovesOnlyWhatIsAboveTheQuarterHeight) {
    TsBatchMesh mesh(9, 1);
    KvGeometryObject owner;
    owner.mWindGroup = 7;
    // The owner's copy stands on the same positions, so it has the same heights.
    owner.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    // With an owner, the heights are taken from the owner's sub-meshes and not from the member
    // itself. An owner without any would give a flat range from 0 to 0, and the quarter height
    // expected below would not come out.
    owner.mSubMeshes[0]->CopyFrom(mesh.mMesh);
    KvRenderBatch batch;
    batch.AddMesh(&mesh.mMesh, &owner);
    EXPECT_FLOAT_EQ(batch.mQuarterHeights[0], 2.0f);
    KvFoliageWind wind[kKvFoliageWindGroups];
    wind[7] = {{1.0f, 0.5f, 0.0f}, 3.0f};
    // Moves the member by 100 along x. The sway applies this matrix although mWorldTransform is
    // off.
    batch.mMatrices[0].m[12] = 100.0f;
    batch.ClearMarks();
    batch.Mark(0);
    batch.UpdateSway(wind, false, 0);
    // Strength 3 times the sway scale of the height range 8, about 0.8. Height 8 is the top, where
    // t is 1, so it takes the full push: x ends near 108.8 and y moves by half as much.
    const float top = 3.0f * (8.0f * 0.033333335f);
    const KvVector3 high = VertexPosition(batch, 8);
    EXPECT_FLOAT_EQ(high.x, 108.0f + top);
    EXPECT_FLOAT_EQ(high.y, 0.5f * top);
    EXPECT_FLOAT_EQ(high.z, 8.0f);
    const KvVector3 quarter = VertexPosition(batch, 2);
    EXPECT_FLOAT_EQ(quarter.x, 102.0f) << "at the quarter height: moved by the matrix only";
    EXPECT_FLOAT_EQ(quarter.y, 0.0f);
    // Height 5 lies halfway between 2 and 8, so t is 0.5 and its square 0.25.
    const KvVector3 middle = VertexPosition(batch, 5);
    EXPECT_FLOAT_EQ(middle.x, 105.0f + 0.25f * top) << "half way up the swaying part: a quarter of it";
    // Without mWorldTransform a fill copies the plain vertices, so the move by 100 goes away
    // together with the bend.
    batch.FillBuffers(true);
    EXPECT_FLOAT_EQ(VertexPosition(batch, 8).x, 8.0f) << "a fill puts the still positions back";
}

// A member seen this frame takes its relit colours and its matrix's placement, normals turned by
// the rotation alone; one not seen keeps what it had. Every kind is placed, not only the first.
TEST_F(KvRenderBatchTest, VertexLightingRelightsAndPlacesTheSeenMembersOnly) {
    struct Case {
        const char* name;
        uint32_t lightingMode;
        uint32_t kind;
        uint32_t stride;
    };
    const Case cases[] = {{"without normals", 0, 0, 24}, {"with normals", 3, 4, 36}};
    for (const Case& c : cases) {
        TsBatchMesh seen(3, 1, 0, c.kind);
        TsBatchMesh unseen(3, 1, 0, c.kind);
        for (TsBatchMesh* mesh : {&seen, &unseen}) {
            mesh->mMesh.mLightingMode = c.lightingMode;
            for (KvMeshCorner& corner : mesh->mMesh.mCorners) {
                corner.mNormal = KvVector3(1.0f, 0.0f, 0.0f);
            }
        }
        KvRenderBatch batch;
        batch.AddMesh(&seen.mMesh, nullptr);
        batch.AddMesh(&unseen.mMesh, nullptr);
        // A quarter turn about z, then 10 along x.
        KvMatrix44 turn;
        turn.m[0] = 0.0f;
        turn.m[1] = 1.0f;
        turn.m[4] = -1.0f;
        turn.m[5] = 0.0f;
        turn.m[12] = 10.0f;
        // Set only after both members were added, so the first fill copied them unplaced. That is
        // what the unseen member must still show at the end.
        batch.mMatrices = {turn, turn};
        batch.mWorldTransform = 1;
        for (TsBatchMesh* mesh : {&seen, &unseen}) {
            // Recoloured after the fill, so the new colour can reach the batch only through
            // another copy of the member.
            mesh->mMesh.SetPackedColorAll(0xFFFF0000u);
        }
        batch.ClearMarks();
        batch.Mark(0);
        batch.UpdateVertexLighting();

        const uint8_t* bytes = batch.GetVertexData().data();
        auto floats = [&](uint32_t vertex, size_t at) {
            float xyz[3];
            std::memcpy(xyz, bytes + vertex * c.stride + at, sizeof xyz);
            return KvVector3(xyz[0], xyz[1], xyz[2]);
        };
        auto color = [&](uint32_t vertex) {
            uint32_t packed = 0;
            // The colour follows the position at byte 12, or the position and the normal at byte
            // 24.
            std::memcpy(&packed, bytes + vertex * c.stride + (c.stride == 36 ? 24 : 12), 4);
            return packed;
        };
        // Corner 2 stands at (2, 0, 2): turned to (0, 2, 2), then moved to (10, 2, 2).
        const KvVector3 placed = floats(2, 0);
        EXPECT_FLOAT_EQ(placed.x, 10.0f) << c.name;
        EXPECT_FLOAT_EQ(placed.y, 2.0f) << c.name;
        EXPECT_FLOAT_EQ(placed.z, 2.0f) << c.name;
        EXPECT_EQ(color(2), 0xFFFF0000u) << c.name;
        if (c.stride == 36) {
            const KvVector3 normal = floats(2, 12);
            EXPECT_FLOAT_EQ(normal.x, 0.0f) << "the normal turns but does not move";
            EXPECT_FLOAT_EQ(normal.y, 1.0f);
            EXPECT_FLOAT_EQ(normal.z, 0.0f);
        }
        // The unseen member's corner 2 is vertex 5: as the first fill placed it, still in the old colour.
        EXPECT_NE(color(5), 0xFFFF0000u) << c.name;
        EXPECT_FLOAT_EQ(floats(5, 0).y, 0.0f)
            << c.name << ": placed when the batch was built without matrices";
    }
}

TEST_F(KvRenderBatchTest, WithTheThrottleABatchSwaysOnOneFrameInThree) {
    TsBatchMesh mesh(9, 1);
    KvRenderBatch batch;
    batch.AddMesh(&mesh.mMesh, nullptr);
    KvFoliageWind wind[kKvFoliageWindGroups];
    wind[0] = {{1.0f, 0.0f, 0.0f}, 1.0f};
    batch.ClearMarks();
    batch.Mark(0);
    // This frame is not the batch's turn, yet it sways: mSwayRefreshNeeded starts set and is
    // cleared by this call.
    batch.UpdateSway(wind, true, batch.mBatchId + 1);
    EXPECT_NE(VertexPosition(batch, 8).x, 8.0f) << "the first refresh is never throttled";
    std::vector<uint32_t> swayed;
    for (uint32_t frame = 0; frame < 6; ++frame) {
        // Puts the still positions back before each frame; otherwise a bend from an earlier frame
        // would remain and count as movement. The exact comparison with 8.0 works because the fill
        // copies that value unchanged.
        batch.FillBuffers(true);
        batch.UpdateSway(wind, true, frame);
        if (VertexPosition(batch, 8).x != 8.0f) {
            swayed.push_back(frame);
        }
    }
    // Six frames hold two turns of a period of three, starting at the batch's own id.
    EXPECT_EQ(swayed, (std::vector<uint32_t>{batch.mBatchId, batch.mBatchId + 3}));
    batch.FillBuffers(true);
    batch.UpdateSway(wind, false, batch.mBatchId + 1);
    EXPECT_NE(VertexPosition(batch, 8).x, 8.0f) << "without the throttle every frame";
}

// 16-bit indices cannot reach past vertex 65,535.
TEST_F(KvRenderBatchTest, PastSixtyFiveThousandVerticesTheIndicesAreWide) {
    // One short index still reaches all 65530 vertices. The 10 of the second mesh bring the total
    // to 65540, past the limit of 65536, so that add reallocates with four-byte indices.
    TsBatchMesh big(65530, 1);
    TsBatchMesh tail(10, 2);
    KvRenderBatch batch;
    batch.AddMesh(&big.mMesh, nullptr);
    EXPECT_EQ(batch.GetIndexBytes(), 2u);
    batch.AddMesh(&tail.mMesh, nullptr);
    ASSERT_EQ(batch.GetIndexBytes(), 4u);
    const std::vector<uint32_t> indices = Indices(batch);
    ASSERT_EQ(indices.size(), 9u);
    // The first three entries belong to the big mesh. The tail starts at vertex 65530, and its
    // last index, 65533, is still below the 16-bit limit: the buffer's size sets the width, not
    // the largest index used.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 3, indices.end()),
              (std::vector<uint32_t>{65530, 65531, 65532, 65531, 65532, 65533}));
    batch.ClearMarks();
    batch.Mark(1);
    mRenderer.mDevice.mCalls.clear();
    batch.Draw(0);
    // Call 0 binds the vertices, call 1 the indices.
    EXPECT_EQ(mRenderer.mDevice.mCalls.at(1), "indices32 " + std::to_string(batch.mIndexBuffer));
}

TEST_F(KvRenderBatchTest, AnIndexOutsideItsMemberGoesToTheMembersFirstVertex) {
    TsBatchMesh first(3, 1);
    TsBatchMesh bad(3, 1);
    bad.mMesh.mIndices = {0, 7, 2};
    // Leaves the indices 0 and 7 where one triangle asks for three. The member starts at vertex 3:
    // 0 becomes 3, while 7 lies outside its three vertices and the third is missing, so both fall
    // back to 3.
    bad.mMesh.mIndices.resize(2);
    KvRenderBatch batch;
    batch.AddMesh(&first.mMesh, nullptr);
    batch.AddMesh(&bad.mMesh, nullptr);
    EXPECT_EQ(Indices(batch), (std::vector<uint32_t>{0, 1, 2, 3, 3, 3}));
}

TEST_F(KvRenderBatchTest, DynamicBuffersAreReleasedAndRemadeAcrossAReset) {
    TsBatchMesh mesh(4, 2);
    KvRenderBatch batch;
    // Set before the first add, because a batch is registered and its buffers are made dynamic
    // only while RebuildBuffers allocates.
    batch.mDynamic = 1;
    batch.AddMesh(&mesh.mMesh, nullptr);
    // 4 vertices of 24 bytes.
    EXPECT_EQ(mRenderer.mDevice.mCalls.at(0), "dynamic vertices 96");
    const uint32_t before = batch.mVertexBuffer;
    ReleaseDynamicBatchBuffers();
    EXPECT_EQ(batch.mVertexBuffer, 0u);
    EXPECT_EQ(batch.mAllocatedVertexCount, 0u);
    // The vertex buffer is released first, then the index buffer, whose handle is the next number
    // because it was created right after.
    EXPECT_EQ(mRenderer.mDevice.mReleased, (std::vector<uint32_t>{before, before + 1}));
    RestoreDynamicBatchBuffers();
    EXPECT_NE(batch.mVertexBuffer, 0u);
    // The release set this count to 0, and the rebuild brings it back to the member's 4 vertices.
    EXPECT_EQ(batch.mAllocatedVertexCount, 4u);
}

} // namespace

namespace {

TEST_F(KvRenderBatchTest, TriangleBatchesDrawRunsOfEffectMeshesInTheEffectsCategory) {
    KvEffectMesh meshes[3];
    for (KvEffectMesh& mesh : meshes) {
        mesh.SetVertexCount(6);
        mesh.SetTriangleCount(2);
    }
    KvEffectMesh cornerless;
    KvTriangleBatch batch;
    for (KvEffectMesh& mesh : meshes) {
        batch.AddMesh(&mesh);
    }
    // A mesh without vertices is turned away here too, so the count stays at 3.
    batch.AddMesh(&cornerless);
    EXPECT_EQ(batch.mMemberCount, 3u);
    EXPECT_EQ(batch.mFirstVertex, (std::vector<int32_t>{0, 6, 12}));
    EXPECT_EQ(batch.mVertexKind, 0u);
    EXPECT_EQ(meshes[2].mBatch, &batch);
    batch.ClearMarks();
    batch.Mark(0);
    batch.Mark(2);
    mRenderer.mDevice.mCalls.clear();
    batch.Draw();
    // These batches draw without indices, so the calls are recorded under another name and the
    // usual filter finds none.
    EXPECT_EQ(DrawCalls(mRenderer.mDevice.mCalls).size(), 0u);
    std::vector<std::string> draws;
    for (const std::string& call : mRenderer.mDevice.mCalls) {
        if (call.rfind("draw", 0) == 0) {
            draws.push_back(call);
        }
    }
    // Members 0 and 2 are separate runs, since the hidden one between them is not drawn. Each has
    // 2 triangles, starting at vertices 0 and 12, which makes the 4 counted in category 2.
    EXPECT_EQ(draws, (std::vector<std::string>{"draw tri 0 2", "draw tri 12 2"}));
    EXPECT_EQ(mRenderer.mFrameCategoryCounters[KvRenderer::kTrianglesDrawn][2], 4u);
    batch.RemoveMesh(&meshes[1]);
    // The last mesh closes the gap: its index drops from 2 to 1, and its first vertex from 12 to
    // 6.
    EXPECT_EQ(meshes[2].mBatchIndex, 1u);
    EXPECT_EQ(batch.mFirstVertex, (std::vector<int32_t>{0, 6}));
}

} // namespace
