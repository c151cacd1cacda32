/*
 * Checks how a collision model is read from section bytes, built from a record, copied, renumbered
 * and cleared. The fixture puts one render model into a test world and installs a lookup that logs
 * its calls, so a test can see both the finished faces and the questions asked while reading.
 * Tests usually change the sample section or the render model, read it through the fixture and
 * compare face pointers with the model's own storage. The call log and the installed lookup are
 * global, so the fixture empties the one and takes out the other.
 */
#include "simulation/controllers/collision_model.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/collision_section.h"
#include "testsupport/world/model_world.h"

namespace {

constexpr uint32_t kCmtHandle = 7;

struct CmtLookupCall {
    uint32_t mModel;
    int32_t mMaterial;
    int32_t mWorldMesh;
};
// Global because the lookup is a plain function pointer and has nowhere to carry state.
std::vector<CmtLookupCall> gCmtLookupCalls;

// Finds a record for every material index but 99; the surface word is the index times 0x100.
bool CmtLookup(uint32_t model, int32_t materialIndex, int32_t worldMesh, KvMaterialRecord& record,
               uint32_t& surface) {
    // Logged before a miss is decided, so a lookup that finds nothing still counts as a call.
    gCmtLookupCalls.push_back({model, materialIndex, worldMesh});
    if (materialIndex == 99) {
        return false;
    }
    // The id tells which mesh asked: mesh 0 gets 40 and mesh 1 gets 41.
    record.mMaterialId = 40 + static_cast<uint32_t>(worldMesh);
    // Index 4 gives 0x400 and index 7 gives 0x700, both different from the render mesh's own 0x20,
    // so a face's surface shows where it came from.
    surface = static_cast<uint32_t>(materialIndex) * 0x100u;
    return true;
}

// A render model of one wall mesh (two triangles at x = 2) with surface word 0x20.
class CollisionModelTest : public ::testing::Test {
protected:
    CollisionModelTest() {
        TsRenderModel model;
        model.mVertices = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
        TsRenderMesh mesh;
        mesh.mSurface = 0x20;
        mesh.mTriangles = {{0, 1, 2}, {0, 2, 3}};
        // The second plane has d 2.5 although its triangle lies at x = 2; the different value lets
        // a test tell plane 1 from plane 0.
        mesh.mPlanes = {KvPlane(-1, 0, 0, 2), KvPlane(-1, 0, 0, 2.5f)};
        model.mMeshes.push_back(mesh);
        mWorld.mModels[kCmtHandle] = model;
        gCmtLookupCalls.clear();
        SetCollisionMaterialLookup(CmtLookup);
    }
    // Without this, later tests would still go through this lookup.
    ~CollisionModelTest() override { SetCollisionMaterialLookup(nullptr); }

    // Reads a section under the fixture's handle. The end check runs only on success, since a
    // refused section may stop anywhere.
    std::unique_ptr<KvCollisionModel> Read(const TsBytes& bytes, uint32_t version, bool wholeRead = true) {
        KvBinaryReader in(bytes.Data(), bytes.Size(), "crate.mdl");
        auto model = KvCollisionModel::Read(in, "crate", version, kCmtHandle);
        if (model && wholeRead) {
            EXPECT_TRUE(in.AtEnd()) << "the section is read to its last byte";
        }
        return model;
    }

    TsModelWorld mWorld;
};

TEST_F(CollisionModelTest, VersionEightReadsEveryFieldAndPointsFacesAtTheirGeometry) {
    const KvCollisionSection section = TsQuadCollisionSection();
    auto model = Read(TsCollisionSectionBytes(section, 8), 8);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->mName, "crate");
    EXPECT_EQ(model->mModelHandle, kCmtHandle);
    ASSERT_EQ(model->mVertices.size(), 4u);
    EXPECT_EQ(model->mVertices[2], KvVector3(1, 1, 0));
    ASSERT_EQ(model->mPlanes.size(), 2u);
    EXPECT_EQ(model->mPlanes[1].c, 1.0f);
    ASSERT_EQ(model->GetMeshCount(), 2);

    const KvCollisionMesh& hull = model->mMeshes[0];
    EXPECT_EQ(hull.mName, "hull");
    EXPECT_EQ(hull.mFlags, 0x1u);
    EXPECT_EQ(model->GetWorldMeshIndex(0), 0);
    ASSERT_EQ(hull.mFaces.size(), 2u);
    ASSERT_EQ(gCmtLookupCalls.size(), 2u) << "the render mesh's, then the stream mesh's";
    EXPECT_EQ(gCmtLookupCalls[0].mModel, kCmtHandle);
    EXPECT_EQ(gCmtLookupCalls[0].mMaterial, 4);
    EXPECT_EQ(gCmtLookupCalls[0].mWorldMesh, 0);
    ASSERT_TRUE(hull.mHasMaterial);
    EXPECT_EQ(hull.mMaterial.mMaterialId, 40u);
    // This is the second render triangle, {0, 2, 3}: corner B is index 2 and the third corner is
    // render vertex 3, at (2, 0, 1).
    const KvCollisionFace& borrowed = hull.mFaces[1];
    EXPECT_EQ(borrowed.mSurface, 0x400u) << "the lookup's surface word for a material index";
    EXPECT_EQ(borrowed.mIndexB, 2);
    EXPECT_EQ(borrowed.mPlaneIndex, 1);
    EXPECT_EQ(borrowed.mMeshIndex, 0);
    // Compared by value, because borrowed corners live in the model's private copy and not in
    // mVertices.
    EXPECT_EQ(*borrowed.mVertices[2], KvVector3(2, 0, 1));
    EXPECT_EQ(borrowed.mPlane->d, 2.5f);
    EXPECT_EQ(borrowed.GetMaterial(), &hull.mMaterial);

    const KvCollisionMesh& floor = model->mMeshes[1];
    EXPECT_EQ(floor.mName, "floor");
    EXPECT_EQ(model->GetWorldMeshIndex(1), KvCollisionModel::kStreamMesh);
    EXPECT_EQ(gCmtLookupCalls[1].mMaterial, 7) << "a stream mesh states its surface";
    // The lookup gets the mesh's position in the model, 1, although GetWorldMeshIndex gives
    // kStreamMesh for it; the id below is therefore 40 + 1.
    EXPECT_EQ(gCmtLookupCalls[1].mWorldMesh, 1);
    ASSERT_TRUE(floor.mHasMaterial);
    EXPECT_EQ(floor.mMaterial.mMaterialId, 41u);
    ASSERT_EQ(floor.mFaces.size(), 2u);
    const KvCollisionFace& own = floor.mFaces[1];
    EXPECT_EQ(own.mIndexA, 0);
    EXPECT_EQ(own.mIndexB, 3);
    EXPECT_EQ(own.mIndexC, 2);
    EXPECT_EQ(own.mPlaneIndex, 1);
    EXPECT_EQ(own.mMeshIndex, 1);
    EXPECT_EQ(own.mOwner, model.get());
    // Compared by address: a stream face must point into the model's own array, here at entry 3
    // for its index B.
    EXPECT_EQ(own.mVertices[1], &model->mVertices[3]);
    EXPECT_EQ(own.mPlane, &model->mPlanes[1]);
    EXPECT_EQ(own.mSurface, 0x700u) << "the lookup's face code";
    EXPECT_EQ(own.GetMesh(), &floor);
}

TEST_F(CollisionModelTest, VersionSevenReadsNoMaterialIndicesAndTakesTheRenderSurface) {
    auto model = Read(TsCollisionSectionBytes(TsQuadCollisionSection(), 7), 7);
    ASSERT_TRUE(model);
    // Only the world mesh asks in version 7; the stream mesh makes no lookup.
    ASSERT_EQ(gCmtLookupCalls.size(), 1u);
    EXPECT_EQ(gCmtLookupCalls[0].mMaterial, -1);
    ASSERT_TRUE(model->mMeshes[0].mHasMaterial);
    // For index -1 the lookup writes 0xFFFFFF00, yet the face has the render mesh's 0x20: without
    // a material index only the record is taken from the lookup.
    EXPECT_EQ(model->mMeshes[0].mFaces[0].mSurface, 0x20u);
    EXPECT_EQ(model->mMeshes[1].mFaces.size(), 2u);
}

TEST_F(CollisionModelTest, WithoutAMaterialRecordTheWorldMeshKeepsSurfaceZero) {
    KvCollisionSection section = TsQuadCollisionSection();
    // 99 is the one index the lookup refuses.
    section.mWorldMeshes[0].mMaterial = 99;
    auto found = Read(TsCollisionSectionBytes(section, 8), 8);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->mMeshes[0].mHasMaterial);
    // The render mesh's 0x20 is not used as a fallback when a stated index finds no record.
    EXPECT_EQ(found->mMeshes[0].mFaces[0].mSurface, 0u);

    SetCollisionMaterialLookup(nullptr);
    auto none = Read(TsCollisionSectionBytes(TsQuadCollisionSection(), 8), 8);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->mMeshes[0].mHasMaterial);
}

TEST_F(CollisionModelTest, OnlyWorldMeshesStillCarryTheUnusedWordAndEmptyStreamMeshesStay) {
    KvCollisionSection onlyWorld = TsQuadCollisionSection();
    onlyWorld.mStreamMeshes.clear();
    // The helper's end check is what shows that the word is consumed: leaving it unread would
    // leave bytes over.
    auto world = Read(TsCollisionSectionBytes(onlyWorld, 8), 8);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetMeshCount(), 1);

    KvCollisionSection empty = TsQuadCollisionSection();
    // A mesh with no faces must still take its slot, so that mesh indices stay in step with the
    // section.
    empty.mStreamMeshes.push_back({"marker", 0x8, -1, {}});
    auto withEmpty = Read(TsCollisionSectionBytes(empty, 8), 8);
    ASSERT_TRUE(withEmpty);
    ASSERT_EQ(withEmpty->GetMeshCount(), 3);
    EXPECT_EQ(withEmpty->mMeshes[2].mName, "marker");
    EXPECT_TRUE(withEmpty->mMeshes[2].mFaces.empty());
}

TEST_F(CollisionModelTest, ABadSectionFailsWithOneLogLine) {
    struct Case {
        const char* what;
        TsBytes bytes;
        const char* reason;
    };
    auto with = [](auto change) {
        KvCollisionSection s = TsQuadCollisionSection();
        change(s);
        return TsCollisionSectionBytes(s, 8);
    };
    TsBytes truncated = TsCollisionSectionBytes(TsQuadCollisionSection(), 8);
    std::vector<uint8_t> cut(truncated.Bytes().begin(), truncated.Bytes().end() - 3);
    // Holds the count alone. The expected reason shows that the count is refused before a vertex
    // is read; otherwise the section would be reported as short.
    TsBytes tooManyVertices = TsBytes().U32(65536);
    // The third and fourth words say one mesh but two world meshes.
    TsBytes moreWorldThanMeshes = TsBytes().U32(0).U32(0).U32(1).U32(2);
    // A face's four numbers are three corners and a plane. With four vertices and two planes,
    // corner 4 and plane 2 are each the first index out of range.
    const Case cases[] = {
        {"corner beyond the vertices",
         with([](KvCollisionSection& s) { s.mStreamMeshes[0].mFaces[1][2] = 4; }),
         "a face names a vertex or plane"},
        {"plane beyond the planes", with([](KvCollisionSection& s) { s.mStreamMeshes[0].mFaces[0][3] = 2; }),
         "a face names a vertex or plane"},
        {"render triangle beyond the render vertices", with([](KvCollisionSection&) {}),
         "a render triangle names"},
        {"more than 65535 vertices", tooManyVertices, "more than 65535 vertices"},
        {"more world meshes than meshes", moreWorldThanMeshes, "more world meshes than meshes"},
        {"short section", TsBytes(), "short section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This case's bytes are good and the render model is broken instead. It is picked out by
        // the word in its name, so no other case name may contain "render".
        const bool brokenRender = std::string(c.what).find("render") != std::string::npos;
        if (brokenRender) {
            mWorld.mModels[kCmtHandle].mMeshes[0].mTriangles[1][2] = 4;
        }
        // A fresh capture for each case, so the single line counted belongs to this case alone.
        TsLogCapture log;
        auto model = Read(c.bytes, 8);
        EXPECT_FALSE(model);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("collision section of crate"), std::string::npos) << log.Text();
        EXPECT_NE(log.Messages()[0].find(c.reason), std::string::npos) << log.Text();
        EXPECT_NE(log.Messages()[0].find("crate.mdl"), std::string::npos) << log.Text();
        if (brokenRender) {
            // Put back so that the cases after this one read against a whole render model.
            mWorld.mModels[kCmtHandle].mMeshes[0].mTriangles[1][2] = 3;
        }
    }
    TsLogCapture log;
    // Three bytes short of a good section, so the data runs out near the end and not at the first
    // word.
    KvBinaryReader in(cut.data(), cut.size(), "crate.mdl");
    EXPECT_FALSE(KvCollisionModel::Read(in, "crate", 8, kCmtHandle));
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(CollisionModelTest, ACopyKeepsItsOwnGeometryAfterTheSourceIsGone) {
    auto source = Read(TsCollisionSectionBytes(TsQuadCollisionSection(), 8), 8);
    ASSERT_TRUE(source);
    std::unique_ptr<KvCollisionModel> clone = source->Clone(9);
    KvCollisionModel assigned;
    // Set before Assign, so that the check at the end can show the source's 7 did not replace it.
    assigned.mModelHandle = 11;
    assigned.Assign(*source);
    // Once the source is destroyed, a pointer still into its storage would dangle in the checks
    // below.
    source.reset();
    // Whatever the render world later does with the source's model, the copies stand alone.
    mWorld.mModels.clear();

    for (KvCollisionModel* copy : {clone.get(), &assigned}) {
        EXPECT_EQ(copy->mName, "crate");
        ASSERT_EQ(copy->GetMeshCount(), 2);
        EXPECT_EQ(copy->GetWorldMeshIndex(0), 0);
        for (const KvCollisionMesh& mesh : copy->mMeshes) {
            for (const KvCollisionFace& face : mesh.mFaces) {
                EXPECT_EQ(face.mOwner, copy);
                EXPECT_EQ(face.GetMesh(), &mesh);
            }
        }
        const KvCollisionFace& borrowed = copy->mMeshes[0].mFaces[1];
        EXPECT_EQ(*borrowed.mVertices[2], KvVector3(2, 0, 1));
        EXPECT_EQ(borrowed.mPlane->d, 2.5f);
        EXPECT_EQ(borrowed.mSurface, 0x400u);
        ASSERT_NE(borrowed.GetMaterial(), nullptr);
        EXPECT_EQ(borrowed.GetMaterial()->mMaterialId, 40u);
        const KvCollisionFace& own = copy->mMeshes[1].mFaces[0];
        // The first stream face's index B is 2, so its second corner must be the copy's own vertex
        // 2.
        EXPECT_EQ(own.mVertices[1], &copy->mVertices[2]);
        EXPECT_EQ(own.mPlane, &copy->mPlanes[0]);
    }
    EXPECT_EQ(clone->mModelHandle, 9u);
    EXPECT_EQ(assigned.mModelHandle, 11u) << "assignment keeps the destination's handle";
}

// A collision record's meshes, each with corners and planes of its own, become one model whose
// faces name the gathered corners: two triangles of two meshes, the second's indices moved on.
TEST_F(CollisionModelTest, ARecordsMeshesBecomeOneModelOfStreamMeshes) {
    KvCollisionGeometry record;
    for (const float x : {0.0f, 5.0f}) {
        KvCollisionMesh mesh;
        mesh.mName = x == 0.0f ? "front" : "back";
        mesh.mFlags = 3;
        mesh.mVertices = {{x, 0, 0}, {x, 1, 0}, {x, 1, 1}};
        mesh.mPlanes = {KvPlane(1, 0, 0, -x)};
        KvCollisionFace face;
        face.mIndexA = 0;
        // B and C are swapped against the vertex order, so a corner filled by position and not by
        // index would show.
        face.mIndexB = 2;
        face.mIndexC = 1;
        face.mSurface = 0x300;
        mesh.mFaces = {face};
        record.mMeshes.push_back(mesh);
    }
    // Linked only once both meshes are in the record, because push_back stores a copy and may move
    // the earlier mesh.
    ASSERT_TRUE(record.LinkFaces());
    std::unique_ptr<KvCollisionModel> model = KvCollisionModel::FromGeometry(record, "pane");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mName, "pane");
    EXPECT_EQ(model->mVertices.size(), 6u);
    EXPECT_EQ(model->mPlanes.size(), 2u);
    ASSERT_EQ(model->GetMeshCount(), 2);
    for (int32_t m = 0; m < 2; ++m) {
        const KvCollisionMesh& mesh = model->mMeshes[static_cast<size_t>(m)];
        EXPECT_EQ(model->GetWorldMeshIndex(m), KvCollisionModel::kStreamMesh);
        EXPECT_EQ(mesh.mFlags, 3u);
        ASSERT_EQ(mesh.mFaces.size(), 1u);
        const KvCollisionFace& face = mesh.mFaces[0];
        EXPECT_EQ(face.mOwner, model.get());
        EXPECT_EQ(face.GetMesh(), &mesh);
        EXPECT_EQ(face.mSurface, 0x300u);
        // Each mesh brings three corners, so mesh m's index 2 becomes 3m + 2: entry 2 for the
        // first mesh and 5 for the second.
        EXPECT_EQ(face.mVertices[1], &model->mVertices[static_cast<size_t>(3 * m + 2)]);
        EXPECT_EQ(*face.mVertices[1], KvVector3(5.0f * static_cast<float>(m), 1, 1));
        EXPECT_EQ(face.mPlane, &model->mPlanes[static_cast<size_t>(m)]);
    }
    record.mMeshes.clear();
    EXPECT_EQ(*model->mMeshes[1].mFaces[0].mVertices[0], KvVector3(5, 0, 0)) << "the model stands alone";

    // More corners than a face's 16-bit index can name: no model, one line.
    KvCollisionGeometry huge;
    // Either mesh alone fits the 16-bit range; only the sum, 80000, is over it.
    huge.mMeshes.resize(2);
    huge.mMeshes[0].mVertices.resize(40000);
    huge.mMeshes[1].mVertices.resize(40000);
    TsLogCapture log;
    EXPECT_EQ(KvCollisionModel::FromGeometry(huge, "cliff"), nullptr);
    EXPECT_EQ(log.Text(),
              "KvCollisionModel::FromGeometry: the meshes of [cliff] are more than 65535 entries\n");
}

TEST_F(CollisionModelTest, RenumberingMovesOnlyTheLaterWorldMeshes) {
    TsRenderModel& render = mWorld.mModels[kCmtHandle];
    KvCollisionSection section = TsQuadCollisionSection();
    // Four more copies on both sides make five world meshes that borrow render meshes 0 to 4, with
    // the stream mesh after them.
    for (int i = 1; i < 5; ++i) {
        render.mMeshes.push_back(render.mMeshes[0]);
        section.mWorldMeshes.push_back({"part", 0, 4});
    }
    auto model = Read(TsCollisionSectionBytes(section, 8), 8);
    ASSERT_TRUE(model);
    model->RenumberMeshes(2);
    // Indices 0 to 2 stay, 3 becomes 2 and 4 becomes 3, and the stream mesh's -1 is untouched. The
    // mesh that borrowed the removed one keeps index 2.
    const int32_t expected[] = {0, 1, 2, 2, 3, KvCollisionModel::kStreamMesh};
    for (int32_t m = 0; m < 6; ++m) {
        EXPECT_EQ(model->GetWorldMeshIndex(m), expected[m]) << "mesh " << m;
    }
}

TEST_F(CollisionModelTest, FaceIndexAndClear) {
    auto model = Read(TsCollisionSectionBytes(TsQuadCollisionSection(), 8), 8);
    ASSERT_TRUE(model);
    const KvCollisionMesh& floor = model->mMeshes[1];
    EXPECT_EQ(KvCollisionModel::FaceIndex(floor, &floor.mFaces[1]), 1);
    // A face of another mesh gives 0, the same answer as the first face, so 0 alone does not show
    // that the face was found.
    EXPECT_EQ(KvCollisionModel::FaceIndex(floor, &model->mMeshes[0].mFaces[1]), 0);
    model->Clear();
    EXPECT_EQ(model->GetMeshCount(), 0);
    EXPECT_TRUE(model->mVertices.empty());
    EXPECT_TRUE(model->mPlanes.empty());
}

} // namespace
