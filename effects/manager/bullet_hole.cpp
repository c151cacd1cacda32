#include "effects/manager/bullet_hole.h"

#include "scene/objects/geometry_object.h"
#include "scene/objects/sub_mesh.h"

BulletHole::BulletHole() = default;
BulletHole::~BulletHole() = default;
BulletHole::BulletHole(BulletHole&& other) noexcept = default;
BulletHole& BulletHole::operator=(BulletHole&& other) noexcept = default;

BulletHole BulletHole::CopyOf(const BulletHole& source) {
    BulletHole copy;
    copy.mMaterial = source.mMaterial;
    copy.mUOffset = source.mUOffset;
    copy.mVOffset = source.mVOffset;
    copy.mGeometry = source.mGeometry ? KvGeometryObject::Clone(*source.mGeometry) : nullptr;
    return copy;
}

std::unique_ptr<KvGeometryObject> BuildBulletHoleMesh() {
    constexpr float kHalf = 0.04f;
    constexpr uint32_t kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    constexpr float kTexCoords[4][2] = {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}};
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mName = "bullethole";
    geometry->mPositions = {
        {-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}, {kHalf, kHalf, 0.0f}};
    // The world's up axis.
    const KvVector3 up(0.0f, 0.0f, 1.0f);
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->SetNormal(k, up);
        mesh->SetTexCoord(k, kTexCoords[k][0], kTexCoords[k][1], 0);
        mesh->mCorners[k].mPosition = &geometry->mPositions[k];
    }
    for (const auto& t : kTriangles) {
        mesh->AddTriangle(t[0], t[1], t[2]);
    }
    KvSubMesh::RecomputeTrianglePlanes(*mesh);
    geometry->mSubMeshes.push_back(std::move(mesh));
    geometry->UpdateBounds();
    geometry->UpdateTransform();
    return geometry;
}
