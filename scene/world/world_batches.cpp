/*
 * Sorts a geometry's sub-meshes into shared batches by material and vertex kind, and later hands
 * the geometry its own drawing back. A batch holds a plain pointer to each member and the sub-mesh
 * one to its batch, so neither may go while the other still uses it.
 */
#include "scene/world/world_batches.h"

#include "render/batches/render_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"

bool KvBatchOwnedGeometry(std::vector<std::unique_ptr<KvRenderBatch>>& batches, KvGeometryObject& geometry,
                          const KvMatrix44& matrix) {
    if (geometry.mDrawnByOwner) {
        return false;
    }
    // Batches the geometry made for its own draws would mark the same sub-meshes.
    if (!geometry.mBatches.empty()) {
        geometry.ReleaseDeviceBuffers();
    }
    // For 8 positions and one sub-mesh of 12 triangles and 24 vertices this adds 96 + 336 + 1440 =
    // 1872 bytes; sub-meshes skipped below count too.
    uint32_t bytes = 12 * static_cast<uint32_t>(geometry.mPositions.size());
    for (const auto& mesh : geometry.mSubMeshes) {
        bytes += 28 * mesh->mTriangleCount + 60 * mesh->mVertexCount;
    }
    geometry.mSizeTotal += bytes;
    geometry.mDrawnByOwner = 1;
    geometry.mBatched = 0;
    for (const auto& part : geometry.mSubMeshes) {
        KvSubMesh& mesh = *part;
        mesh.BuildVertexBuffer();
        if (mesh.mSorted || mesh.mVertexCount == 0 || mesh.mTriangleCount == 0) {
            continue;
        }
        if (!mesh.mMaterial) {
            // Null for a material of another type.
            mesh.mMaterial = dynamic_cast<KvLayeredMaterial*>(mesh.GetMaterial());
        }
        KvRenderBatch* batch = nullptr;
        for (const auto& candidate : batches) {
            if (candidate->mVertexKind != mesh.mVertexKind) {
                continue;
            }
            // A batch begun without a layered material takes that of the next sub-mesh of its
            // kind, so the IsEqual call below never meets a null one.
            if (!candidate->mMaterial) {
                candidate->mMaterial = mesh.mMaterial;
            }
            if (candidate->mMaterial == mesh.mMaterial ||
                (mesh.mMaterial && candidate->mMaterial->IsEqual(*mesh.mMaterial))) {
                batch = candidate.get();
                break;
            }
        }
        if (!batch) {
            batches.push_back(std::make_unique<KvRenderBatch>());
            batch = batches.back().get();
            batch->mMaterial = mesh.mMaterial;
            batch->mVertexKind = mesh.mVertexKind;
            // Each member stands where its matrix puts it.
            batch->mWorldTransform = 1;
        }
        // Members, owners, matrices and marks run in parallel: one entry each per sub-mesh, at the
        // same index.
        batch->mMembers.push_back(&mesh);
        batch->mOwners.push_back(&geometry);
        batch->mVertexFormat = mesh.mVertexFormat;
        batch->mMatrices.resize(batch->mMembers.size());
        batch->mMatrices.back() = matrix;
        batch->mMarks.push_back(0);
        batch->mVertexCount += mesh.mVertexCount;
        batch->mIndexCount += 3 * mesh.mTriangleCount;
        ++batch->mMemberCount;
        mesh.mBatched = 1;
        mesh.mBatch = batch;
    }
    return true;
}

void KvUnbatchOwnedGeometry(KvGeometryObject& geometry) {
    geometry.ReleaseDeviceBuffers();
    geometry.mDrawnByOwner = 0;
    geometry.mBatched = 1;
}
