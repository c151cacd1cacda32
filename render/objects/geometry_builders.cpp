/*
 * Fills a geometry object with a box or a sphere held in one sub-mesh, and reworks the triangle
 * planes and corner colours of the sub-meshes an object already has. Both builders size the
 * positions first, then write the corners, tie them to the positions with PointCorners, add
 * triangles and finish with planes and bounds. The order matters because corners hold addresses
 * inside mPositions: growing that vector afterwards would leave them pointing at freed memory.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "render/objects/geometry_object.h"

namespace {

// Replaces the object's geometry by one fresh sub-mesh. The sub-meshes held before are released
// here, so a builder run twice leaks nothing.
KvSubMesh& ResetToOneSubMesh(KvGeometryObject& object, size_t positions) {
    // A batch still listing the old sub-meshes would write into them when it goes.
    object.ReleaseDeviceBuffers();
    // This may reallocate mPositions and so leave the old corners' pointers stale; the old
    // sub-meshes are dropped right after, before they are read.
    object.mPositions.assign(positions, KvVector3{0.0f, 0.0f, 0.0f});
    object.mSubMeshes.clear();
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    return *object.mSubMeshes.front();
}

void FinishBuild(KvGeometryObject& object, KvSubMesh& mesh) {
    KvSubMesh::RecomputeTrianglePlanes(mesh);
    object.UpdateBounds();
    object.UpdateTransform();
}

struct KvBoxFace {
    uint32_t vertices[4];
    KvVector3 normal;
    float uv[4][2];
};

// The six faces of the box, four corners each; corner numbers follow the face order.
constexpr KvBoxFace kBoxFaces[6] = {
    {{0, 1, 2, 3}, {0, 0, 1}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {{4, 5, 6, 7}, {0, 0, -1}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {{0, 4, 6, 2}, {1, 0, 0}, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
    {{0, 5, 4, 1}, {0, 1, 0}, {{0, 1}, {1, 0}, {0, 0}, {1, 1}}},
    {{1, 5, 7, 3}, {-1, 0, 0}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
    {{3, 7, 6, 2}, {0, -1, 0}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
};

// The numbers are corners, not positions: face f owns corners 4f to 4f + 3. Triangle {12, 15, 13}
// lies on face 3, where those corners stand on positions 0, 1 and 5.
constexpr uint32_t kBoxTriangles[12][3] = {
    {0, 2, 1},    {1, 2, 3},    {4, 5, 6},    {5, 7, 6},    {8, 9, 10},   {8, 10, 11},
    {12, 13, 14}, {12, 15, 13}, {16, 18, 17}, {16, 19, 18}, {20, 22, 21}, {20, 23, 22},
};

} // namespace

void KvGeometryObject::BuildBox(float a, float b, float c) {
    KvSubMesh& mesh = ResetToOneSubMesh(*this, 8);
    for (uint32_t k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k pick the signs of x, y and z, so k = 5 gives (a, -b, c). The
        // arguments are half sizes, and kBoxFaces relies on this numbering.
        mPositions[k] = {(k & 1) ? a : -a, (k & 2) ? b : -b, (k & 4) ? c : -c};
    }
    mesh.mTexCoordSetCount = 1;
    // Eight positions need 24 corners, as each face has its own normal and texture coordinates.
    mesh.SetCornerCount(24);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t corner = face * 4 + k;
            mesh.SetVertexIndex(corner, kBoxFaces[face].vertices[k]);
            mesh.SetNormal(corner, kBoxFaces[face].normal);
            mesh.SetTexCoord(corner, kBoxFaces[face].uv[k][0], kBoxFaces[face].uv[k][1], 0);
        }
    }
    PointCorners(mesh);
    for (const auto& t : kBoxTriangles) {
        mesh.AddTriangle(t[0], t[1], t[2]);
    }
    FinishBuild(*this, mesh);
}

// Stacks n + 1 rings of n corners at equal steps of height: 4 segments and radius 1 put them at y
// = -1, -0.5, 0, 0.5 and 1. A refused count returns false before the object is touched.
bool KvGeometryObject::BuildSphere(uint32_t segments, float radius) {
    // The corners are counted in 16 bits by the index data; beyond that the sphere cannot draw.
    constexpr uint32_t kMaxSegments = 255;
    if (segments == 0 || segments > kMaxSegments) {
        KvLog("KvGeometryObject::BuildSphere: refused ", segments, " segments (1 to ", kMaxSegments,
              "), geometry left as it was");
        return false;
    }
    const uint32_t n = segments;
    // At 255 segments this is 256 * 255 = 65280, which 16 bits can number; 256 segments would give
    // 65792.
    const uint32_t count = (n + 1) * n;
    KvSubMesh& mesh = ResetToOneSubMesh(*this, count);
    mesh.mTexCoordSetCount = 0;
    mesh.SetCornerCount(count);
    constexpr float kStoredPi = 3.1415927f;
    const float step = 2.0f * kStoredPi / static_cast<float>(n);
    for (uint32_t k = 0; k <= n; ++k) {
        const float y = 2.0f * (static_cast<float>(k) / static_cast<float>(n)) * radius - radius;
        // Rounding can push the difference just below zero near the poles, and its square root
        // would be NaN.
        const float q = std::sqrt(std::max(0.0f, radius * radius - y * y));
        float angle = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = k * n + i;
            const KvVector3 p{std::cos(angle) * q, y, std::sin(angle) * q};
            mPositions[at] = p;
            mesh.SetVertexIndex(at, at);
            mesh.SetNormal(at, p * FastInvSqrt(p.x * p.x + p.z * p.z + p.y * p.y));
            angle += step;
        }
    }
    PointCorners(mesh);
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = k * n + i;
            // The modulo closes the ring: with n = 4, corner 3 pairs with corner 0.
            const uint32_t b = k * n + (i + 1) % n;
            const uint32_t c = (k + 1) * n + i;
            const uint32_t d = (k + 1) * n + (i + 1) % n;
            // Both sides of every quad.
            mesh.AddTriangle(a, b, c);
            mesh.AddTriangle(d, c, b);
            mesh.AddTriangle(b, a, c);
            mesh.AddTriangle(c, d, b);
        }
    }
    FinishBuild(*this, mesh);
    return true;
}

void KvGeometryObject::RecomputeTrianglePlanes() {
    for (const auto& mesh : mSubMeshes) {
        KvSubMesh::RecomputeTrianglePlanes(*mesh);
    }
}

// Brings colours into 0 to 1, scaling down too bright ones so their channels keep their ratio: (2,
// 1, 0.5, 0.3) becomes (1, 0.5, 0.25, 1). Corners without a colour are skipped.
void KvGeometryObject::NormalizeCornerColors() {
    for (const auto& mesh : mSubMeshes) {
        for (uint32_t corner = 0; corner < mesh->GetCornerCount(); ++corner) {
            const KvColor* held = mesh->GetColor(corner);
            if (!held) {
                continue;
            }
            KvColor color = *held;
            color.r = std::max(color.r, 0.0f);
            color.g = std::max(color.g, 0.0f);
            color.b = std::max(color.b, 0.0f);
            if (color.r <= 1.0f && color.g <= 1.0f && color.b <= 1.0f) {
                color.a = std::clamp(color.a, 0.0f, 1.0f);
            } else {
                // At least one channel is above 1 here, so the divisor cannot be zero.
                float largest = color.g;
                if (color.r >= color.b && color.r >= color.g) {
                    largest = color.r;
                } else if (color.b >= color.g) {
                    largest = color.b;
                }
                color.r /= largest;
                color.g /= largest;
                color.b /= largest;
                color.a = 1.0f;
            }
            mesh->SetColor(corner, color);
        }
    }
}
