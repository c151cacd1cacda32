/*
 * The tests build small geometries in memory and compare bounds, ray hits, placement, settings,
 * mount points and cloning with numbers worked out by hand. Most start from one fixture, two
 * sub-meshes placed off the origin at scale 2, so that mixing up object and world space changes
 * the result. The cloning test installs callbacks in the process-wide extension table and has to
 * empty it again before it ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"

namespace {

// Adds a sub-mesh whose corner k stands on vertex `vertices[k]`, with triangles by corner.
KvSubMesh& AddGeometryPart(KvGeometryObject& object, const std::vector<uint32_t>& vertices,
                           const std::vector<std::array<uint32_t, 3>>& triangles) {
    // The steps depend on each other: corners need a count before indices, indices before
    // PointCorners, and the planes need both positions and triangles. The object's positions must
    // be filled in beforehand. The returned reference survives later additions, because each
    // sub-mesh is its own heap object.
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *object.mSubMeshes.back();
    mesh.SetCornerCount(static_cast<uint32_t>(vertices.size()));
    for (uint32_t k = 0; k < vertices.size(); ++k) {
        mesh.SetVertexIndex(k, vertices[k]);
    }
    object.PointCorners(mesh);
    for (const auto& t : triangles) {
        mesh.AddTriangle(t[0], t[1], t[2]);
    }
    KvSubMesh::RecomputeTrianglePlanes(mesh);
    return mesh;
}

// Two facing-up unit triangles over (0, 0) to (1, 1): the first sub-mesh's second triangle at
// z = 0, the second sub-mesh's at z = 0.5; placed at (10, 0, 0) and scaled by 2.
struct PlacedGeometry {
    PlacedGeometry() {
        // Vertices 0 to 2 form a triangle away from the test ray, so a correct hit on the first
        // sub-mesh has to report triangle 1 and not 0.
        object.mPositions = {{5, 5, 0}, {6, 5, 0},    {5, 6, 0},    {0, 0, 0},   {1, 0, 0},
                             {0, 1, 0}, {0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}};
        KvSubMesh& low = AddGeometryPart(object, {0, 1, 2, 3, 4, 5}, {{0, 1, 2}, {3, 4, 5}});
        low.SetTexCoord(4, 1, 0, 0);
        low.SetTexCoord(5, 0, 1, 0);
        low.SetNormal(3, {0, 0, 1});
        // The three normals have lengths 1, 2 and 3, so a blended normal shows the weight of each
        // corner.
        low.SetNormal(4, {0, 0, 2});
        low.SetNormal(5, {0, 0, 3});
        AddGeometryPart(object, {6, 7, 8}, {{0, 1, 2}});
        object.mLocalPosition = KvVector3(10, 0, 0);
        object.mLocalScale = 2.0f;
        // The local spheres must be current before UpdateTransform, as the world spheres are
        // derived from them.
        object.UpdateBounds();
        object.UpdateTransform();
    }
    KvGeometryObject object;
};

TEST(KvGeometryObject, BoundsOfKnownPointSets) {
    struct Row {
        const char* what;
        std::vector<KvVector3> points;
        KvVector3 center;
        float radius;
    } rows[] = {
        {"none", {}, {0, 0, 0}, 0.0f},
        {"ten on a line along y",
         {{0, 3, 0},
          {0, 0, 0},
          {0, 9, 0},
          {0, 1, 0},
          {0, 2, 0},
          {0, 4, 0},
          {0, 5, 0},
          {0, 6, 0},
          {0, 7, 0},
          {0, 8, 0}},
         {0, 4.5f, 0},
         4.5f},
        // Equal x and y spans: the x pair starts, and the far y point grows the sphere.
        {"equal spans", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0.7236068f, 0.5527864f, 0}, 1.618034f},
    };
    // The last row, traced: the x pair gives centre (1, 0, 0) and radius 1. Point (0, 2, 0) lies
    // 2.236 away, so the radius grows to (1 + 2.236) / 2 = 1.618 and the centre moves 0.618
    // towards it, to (0.7236, 0.5528, 0). The result encloses the points but is not the smallest
    // such sphere.
    for (const Row& row : rows) {
        KvGeometryObject object;
        object.mPositions = row.points;
        object.UpdateBounds();
        EXPECT_NEAR(object.mLocalSphere.mCenter.x, row.center.x, 1e-4f) << row.what;
        EXPECT_NEAR(object.mLocalSphere.mCenter.y, row.center.y, 1e-4f) << row.what;
        EXPECT_NEAR(object.mLocalSphere.mCenter.z, row.center.z, 1e-4f) << row.what;
        EXPECT_NEAR(object.mLocalSphere.mRadius, row.radius, 1e-4f) << row.what;
        KvBoundingBox box;
        object.GetBoundingBox(box);
        EXPECT_EQ(box.IsEmpty(), row.points.empty()) << row.what;
    }
    KvGeometryObject boxed;
    // Neither point is a corner of the box by itself, so each axis has to be handled separately.
    boxed.mPositions = {{1, 2, 3}, {-1, 5, 0}};
    KvBoundingBox box;
    boxed.GetBoundingBox(box);
    EXPECT_EQ(box.mMin, KvVector3(-1, 2, 0));
    EXPECT_EQ(box.mMax, KvVector3(1, 5, 3));
}

TEST(KvGeometryObject, RayQueriesThroughThePlacedObject) {
    PlacedGeometry g;
    EXPECT_NEAR(g.object.mWorldSphere.mRadius, 2.0f * g.object.mLocalSphere.mRadius, 1e-5f);
    // In object space this is (0.25, 0.25, 5), looking down into both triangles at z = 0.5 and z =
    // 0. In the world they lie at z = 1 and z = 0, so the distances are 9 and 10.
    const KvVector3 origin(10.5f, 0.5f, 10.0f);
    const KvVector3 down(0, 0, -1);
    KvSubMesh* low = g.object.mSubMeshes[0].get();
    KvSubMesh* high = g.object.mSubMeshes[1].get();

    struct Row {
        const char* what;
        uint32_t closestOnly;
        uint32_t firstHit;
        uint32_t drawablesOnly;
        std::vector<KvSceneObject*> hits;
    } rows[] = {
        {"every triangle, nearest first", 0, 0, 1, {high, low}},
        {"closest only", 1, 0, 1, {high}},
        {"the first found", 1, 1, 1, {low}},
        {"whole objects, closest only", 1, 0, 0, {&g.object}},
        {"whole objects", 0, 0, 0, {&g.object, low, high}},
    };
    // Stopping at the first hit gives the low sub-mesh, although the high one is nearer, because
    // sub-meshes are tested in list order. In the rows that allow whole objects, the object is
    // recorded from its bounds before any triangle; closest-only ends there, otherwise both
    // sub-meshes follow in list order.
    for (const Row& row : rows) {
        KvRayQuery query;
        query.mRoot = &g.object;
        query.mClosestOnly = row.closestOnly;
        query.mFirstHit = row.firstHit;
        query.mDrawablesOnly = row.drawablesOnly;
        EXPECT_TRUE(query.Run(origin, down, 0)) << row.what;
        std::vector<KvSceneObject*> hits;
        for (uint32_t i = 0; i < query.mHitCount; ++i) {
            hits.push_back(query.mHits[i]->mObject);
        }
        EXPECT_EQ(hits, row.hits) << row.what;
    }

    KvRayQuery query;
    query.mRoot = &g.object;
    query.mWantTexCoords = 1;
    query.mWantNormal = 1;
    ASSERT_TRUE(query.Run(origin, down, 0));
    ASSERT_EQ(query.mHitCount, 2u);
    // Hits are expected nearest first, so the second one is on the low sub-mesh.
    const KvRayHit& far = *query.mHits[1];
    EXPECT_EQ(far.mObject, low);
    EXPECT_EQ(far.mSerial, low->mSerial);
    EXPECT_EQ(far.mTriangle, 1u);
    EXPECT_EQ(far.mPoint, KvVector3(10.5f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(far.mDistance, 10.0f) << "in world units";
    // The local point (0.25, 0.25) weighs corners 3, 4 and 5 by 0.5, 0.25 and 0.25. Corner 4 alone
    // carries the first coordinate and corner 5 alone the second, so each comes out as 0.25.
    EXPECT_FLOAT_EQ(far.mTexCoord[0], 0.25f);
    EXPECT_FLOAT_EQ(far.mTexCoord[1], 0.25f);
    // The same weights give 0.5 x 1 + 0.25 x 2 + 0.25 x 3 = 1.75.
    EXPECT_FLOAT_EQ(far.mNormal.z, 1.75f) << "weighted, not made unit";
    EXPECT_FLOAT_EQ(query.mHits[0]->mDistance, 9.0f);

    KvRayQuery miss;
    miss.mRoot = &g.object;
    // The ray passes well outside the object's world sphere, so it is turned away before any
    // sub-mesh is asked.
    EXPECT_FALSE(miss.Run({40, 40, 10}, down, 0));
}

TEST(KvGeometryObject, PlacementMovesTheSpheresAndResetBakesItIn) {
    PlacedGeometry g;
    const KvSphere local = g.object.mSubMeshes[1]->mLocalSphere;
    // The fixture has no rotation, so only scale and position act on the centre.
    EXPECT_EQ(g.object.mSubMeshes[1]->mWorldSphere.mCenter,
              KvVector3::Add(KvVector3::Scale(2.0f, local.mCenter), KvVector3(10, 0, 0)));
    g.object.ResetTransform();
    // Vertex 7 was (1, 0, 0.5); doubled and moved by 10 along x it is (12, 0, 1).
    EXPECT_EQ(g.object.mPositions[7], KvVector3(12, 0, 1));
    EXPECT_EQ(g.object.mWorldScale, 1.0f);
    const KvPlane& plane = g.object.mSubMeshes[1]->mTriangles[0].mPlane;
    EXPECT_FLOAT_EQ(plane.c, 1.0f);
    // The triangle now lies at z = 1 facing up, so z - 1 = 0 is its plane.
    EXPECT_FLOAT_EQ(plane.d, -1.0f);
    KvRayQuery query;
    query.mRoot = &g.object;
    // Brings the world placement and spheres in line with the baked positions before the ray is
    // tested against them.
    g.object.UpdateTransform();
    ASSERT_TRUE(query.Run({10.5f, 0.5f, 10.0f}, {0, 0, -1}, 0));
    EXPECT_FLOAT_EQ(query.mHits[0]->mDistance, 9.0f) << "the same hit from baked positions";
}

TEST(KvGeometryObject, SettingsReachTheSubMeshes) {
    PlacedGeometry g;
    g.object.mDrawDistance = 300;
    g.object.SetDrawDistance(55);
    // Lighting is set without propagation and sorting with it, so one test covers both branches.
    g.object.SetLightingMode(3, 0);
    g.object.SetSorted(1, 1);
    EXPECT_EQ(g.object.mDrawDistance, 300u) << "its own stays";
    for (const auto& mesh : g.object.mSubMeshes) {
        EXPECT_EQ(mesh->mDrawDistance, 55u);
        EXPECT_EQ(mesh->mLightingMode, 0u) << "not propagated";
        EXPECT_EQ(mesh->mSorted, 1u);
    }
    EXPECT_TRUE(g.object.HasSubMeshSerial(g.object.mSubMeshes[1]->mSerial));
    // The lookup compares sub-mesh serials only; the object's own serial finds nothing.
    EXPECT_EQ(g.object.FindBySubMeshSerial(g.object.mSerial), nullptr);
}

TEST(KvGeometryObject, MountPointsByExactNameOrBySubstring) {
    KvGeometryObject object;
    uint32_t index = 99;
    EXPECT_FALSE(object.FindMountPoint(KvString("gun"), index));
    EXPECT_FALSE(object.FindMountPointContaining(KvString("gun"), index));
    // The order matters: "gun_muzzle" stands before "gun", so the substring search for "gun" stops
    // at index 1 while the exact search goes on to index 2.
    for (const char* name : {"hat", "gun_muzzle", "gun"}) {
        object.mMountPoints.push_back(KvMountPoint{KvString(name), {}, {}, &object});
    }
    struct Row {
        const char* text;
        bool exact;
        bool found;
        uint32_t index;
    } rows[] = {
        {"gun", true, true, 2},     {"gun", false, true, 1}, {"muzzle", true, false, 0},
        {"muzzle", false, true, 1}, {"Hat", true, false, 0}, {"boot", false, false, 0},
    };
    for (const Row& row : rows) {
        // A failed search leaves the index alone, so the rows that find nothing expect this 0
        // back.
        index = 0;
        const bool found = row.exact ? object.FindMountPoint(KvString(row.text), index)
                                     : object.FindMountPointContaining(KvString(row.text), index);
        EXPECT_EQ(found, row.found) << row.text << (row.exact ? " exact" : " inside");
        EXPECT_EQ(index, row.index) << row.text;
    }
}

// What the simulation side saw of its handles.
struct ExtensionLog {
    std::vector<uint32_t> cloned;
    std::vector<uint32_t> released;
    KvGeometryObject* copy = nullptr;
};
// Has to be a global: the callbacks are plain function pointers, and a lambda converts to one only
// if it captures nothing.
ExtensionLog gExtensionLog;

TEST(KvGeometryObject, ACloneOwnsItsGeometryAndOutlivesItsSource) {
    gExtensionLog = {};
    KvGeometryExtension callbacks;
    callbacks.mClone = [](uint32_t handle, KvGeometryObject* copy) {
        gExtensionLog.cloned.push_back(handle);
        gExtensionLog.copy = copy;
        // The offset keeps the two handles apart: source 7 gives copy 107, so the release log
        // shows which object let go.
        return handle + 100;
    };
    callbacks.mRelease = [](uint32_t handle) { gExtensionLog.released.push_back(handle); };
    KvGeometryObject::SetExtension(callbacks);

    // Held on the heap so that it can be destroyed while the copy lives on.
    auto source = std::make_unique<PlacedGeometry>();
    KvGeometryObject& from = source->object;
    from.mMountPoints.push_back(KvMountPoint{KvString("gun_muzzle"), {1, 2, 3}, {0, 0, 1, 0}, &from});
    from.mModelFlags[0] = 1;
    from.mModelFlags[1] = 2;
    from.mVertexKind = 4;
    from.mVertexFormat = 0x152;
    from.mSubMeshes[0]->mLoaderFlags[2] = 1;

    auto plain = KvGeometryObject::Clone(from);
    EXPECT_TRUE(gExtensionLog.cloned.empty()) << "no handle, no call";
    EXPECT_EQ(plain->mExtensionHandle, 0u);

    from.mExtensionHandle = 7;
    auto copy = KvGeometryObject::Clone(from);
    EXPECT_EQ(gExtensionLog.cloned, std::vector<uint32_t>{7});
    EXPECT_EQ(gExtensionLog.copy, copy.get());
    EXPECT_EQ(copy->mExtensionHandle, 107u);
    EXPECT_EQ(copy->mVertexKind, 4u);
    EXPECT_EQ(copy->mVertexFormat, 0x152u);
    EXPECT_EQ(copy->mModelFlags[1], 2u);
    EXPECT_EQ(copy->mSubMeshes[0]->mLoaderFlags[2], 1u);
    ASSERT_EQ(copy->mMountPoints.size(), 1u);
    EXPECT_EQ(copy->mMountPoints[0].mOwner, copy.get());
    EXPECT_EQ(copy->mMountPoints[0].mRotation.z, 1.0f);
    ASSERT_EQ(copy->GetSubMeshCount(), 2u);
    for (const auto& mesh : copy->mSubMeshes) {
        for (const KvMeshCorner& corner : mesh->mCorners) {
            // Compares addresses, not values: a corner still pointing into the source would hold
            // equal coordinates and go unnoticed.
            EXPECT_EQ(corner.mPosition, &copy->mPositions[corner.mVertexIndex]);
        }
        ASSERT_EQ(mesh->mTriangles.size(), 1u + (mesh == copy->mSubMeshes[0] ? 1u : 0u));
        // In both sub-meshes the last triangle uses the last three corners, so its first corner is
        // third from the end: index 3 of 6, and index 0 of 3. The pointer must lead into the
        // copy's own corner array.
        EXPECT_EQ(mesh->mTriangles.back().mCorners[0], &mesh->mCorners[mesh->mCorners.size() - 3]);
    }
    EXPECT_NE(copy->mSubMeshes[0]->mSerial, from.mSubMeshes[0]->mSerial);
    // Moves the vertex in the source only; the copy must still read (0, 0, 0) through its corner.
    from.mPositions[3] = KvVector3(50, 50, 50);
    EXPECT_EQ(*copy->mSubMeshes[0]->GetPosition(3), KvVector3(0, 0, 0));

    // The source's handle goes with it; the copy still answers rays.
    source.reset();
    // Only the source's handle appears: the plain clone has handle 0, and the second copy still
    // holds 107.
    EXPECT_EQ(gExtensionLog.released, std::vector<uint32_t>{7});
    KvRayQuery query;
    query.mRoot = copy.get();
    ASSERT_TRUE(query.Run({10.5f, 0.5f, 10.0f}, {0, 0, -1}, 0));
    EXPECT_EQ(query.mHitCount, 2u);
    copy->CopyFrom(*copy);
    EXPECT_EQ(copy->mMountPoints.size(), 1u) << "a copy onto itself keeps its mount points";
    copy.reset();
    EXPECT_EQ(gExtensionLog.released, (std::vector<uint32_t>{7, 107}));

    // The table outlives the test, so it is emptied here, after both logged handles have been
    // released. The object with handle 9 then shows that a handle without a callback is simply
    // dropped.
    KvGeometryObject::SetExtension({});
    auto unheard = std::make_unique<KvGeometryObject>();
    unheard->mExtensionHandle = 9;
    unheard.reset();
    EXPECT_EQ(gExtensionLog.released.size(), 2u) << "nothing runs that is not installed";
}

} // namespace
