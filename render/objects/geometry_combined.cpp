/*
 * Packs the corners and triangles of an object's sub-meshes into one vertex array and one 16-bit
 * index array. A first pass finds the largest texture set count, the need for normals and the
 * totals, which choose one vertex kind for the whole object. After the size checks a second pass
 * writes the data and records in each sub-mesh where its part begins. Both passes must limit their
 * counts alike, or the second would write past arrays sized by the first.
 */
#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "render/objects/geometry_object.h"

namespace {

// The corners a u16 index can name.
constexpr size_t kMaxCombinedCorners = 65536;

bool HasNormals(uint32_t kind) {
    return kind == kKvVertexKind_NormalColorTex1 || kind == kKvVertexKind_NormalColorTex2;
}

bool HasTwoSets(uint32_t kind) {
    return kind == kKvVertexKind_ColorTex2 || kind == kKvVertexKind_NormalColorTex2;
}

} // namespace

bool KvGeometryObject::BuildCombinedVertexData() {
    uint32_t sets = 0;
    bool needsNormals = false;
    size_t corners = 0;
    size_t triangles = 0;
    for (const auto& mesh : mSubMeshes) {
        sets = std::max(sets, mesh->mTexCoordSetCount);
        // One such sub-mesh is enough to give all vertices normals, as the object has a single
        // vertex kind.
        needsNormals = needsNormals || mesh->mLightingMode == 3 || mesh->mLightingMode == 4 ||
                       mesh->NeedsNormalsByTexture();
        corners += std::min<size_t>(mesh->GetCornerCount(), mesh->mCorners.size());
        triangles += std::min<size_t>(mesh->mTriangleCount, mesh->mTriangles.size());
    }
    // Zero sets take the one-set kind too, so a sphere from BuildSphere still packs mTexCoords[0].
    if (sets <= 1) {
        mVertexKind = needsNormals ? kKvVertexKind_NormalColorTex1 : kKvVertexKind_ColorTex1;
    } else if (sets == 2) {
        mVertexKind = needsNormals ? kKvVertexKind_NormalColorTex2 : kKvVertexKind_ColorTex2;
    }
    const uint32_t stride = KvSubMesh::VertexBytes(mVertexKind);
    if (stride == 0) {
        KvLog("KvGeometryObject::BuildCombinedVertexData: ", sets, " texture sets and no vertex kind in ",
              (mName.Chars() ? mName.Chars() : ""), ", nothing packed");
        return false;
    }
    // Indices run over the whole object, so the sum counts; exactly 65536 corners still pass, with
    // 65535 as the highest index. A refusal leaves the packed arrays as they were.
    if (corners > kMaxCombinedCorners) {
        KvLog("KvGeometryObject::BuildCombinedVertexData: ", corners, " corners in ",
              (mName.Chars() ? mName.Chars() : ""), " are more than 16-bit indices count, nothing packed");
        return false;
    }
    mVertexFormat = KvVertexKindFormat(mVertexKind);
    // Reused between calls; remade once the geometry (or the kind's stride) outgrows it.
    if (mCombinedVertexData.size() < corners * stride) {
        mCombinedVertexData.assign(corners * stride, 0);
    }
    if (mCombinedIndexData.size() < triangles * 3) {
        mCombinedIndexData.assign(triangles * 3, 0);
    }
    const bool normals = HasNormals(mVertexKind);
    const bool twoSets = HasTwoSets(mVertexKind);
    // The colour follows the 12 bytes of position and, if present, 12 of normal; set 0 starts 4
    // bytes after it and set 1 another 8 on. ColorTex2 thus takes 12 + 4 + 8 + 8 = 32 bytes.
    const size_t colorAt = normals ? 24 : 12;
    uint32_t baseVertex = 0;
    uint32_t firstIndex = 0;
    for (const auto& mesh : mSubMeshes) {
        const uint32_t meshCorners =
            static_cast<uint32_t>(std::min<size_t>(mesh->GetCornerCount(), mesh->mCorners.size()));
        mesh->mBaseVertex = baseVertex;
        uint8_t* out = mCombinedVertexData.data() + size_t{baseVertex} * stride;
        for (uint32_t k = 0; k < meshCorners; ++k, out += stride) {
            const KvMeshCorner& c = mesh->mCorners[k];
            const KvVector3 p = c.mPosition ? *c.mPosition : KvVector3{0.0f, 0.0f, 0.0f};
            const float position[3] = {p.x, p.y, p.z};
            std::memcpy(out, position, sizeof position);
            if (normals) {
                const float n[3] = {c.mNormal.x, c.mNormal.y, c.mNormal.z};
                std::memcpy(out + 12, n, sizeof n);
            }
            std::memcpy(out + colorAt, &c.mPackedColor, 4);
            std::memcpy(out + colorAt + 4, c.mTexCoords[0], 8);
            if (twoSets) {
                std::memcpy(out + colorAt + 12, c.mTexCoords[1], 8);
            }
        }
        mesh->mStartIndex = firstIndex;
        const uint32_t meshTriangles =
            static_cast<uint32_t>(std::min<size_t>(mesh->mTriangleCount, mesh->mTriangles.size()));
        for (uint32_t t = 0; t < meshTriangles; ++t) {
            const KvMeshTriangle& triangle = mesh->mTriangles[t];
            // The corners go in 0, 2, 1 order: the device's winding is the other way round.
            for (const int at : {0, 2, 1}) {
                const KvMeshCorner* c = triangle.mCorners[at];
                // In a sub-mesh with corners, a null corner becomes its first one and an index
                // past the end its last, so no triangle reaches into a neighbour's vertices.
                const uint32_t index = c && meshCorners > 0 ? std::min(c->mCornerIndex, meshCorners - 1) : 0;
                // The stored index already contains the base: corner 2 of a sub-mesh at base 3 is
                // stored as 5.
                mCombinedIndexData[firstIndex++] = static_cast<uint16_t>(baseVertex + index);
            }
        }
        baseVertex += meshCorners;
        mesh->mVertexFormat = mVertexFormat;
        mesh->mVertexKind = mVertexKind;
    }
    return true;
}
