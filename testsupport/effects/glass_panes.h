#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "scene/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/objects/sub_mesh.h"

// A pane of glass as the map holds one: a node carrying a geometry object whose first sub-mesh
// lists the front face's triangles and then the back face's. Pane points are (y, z) in the plane
// x = 0, the front facing +x; a corner's texture coordinates are its (y, z) scaled by `uvScale`.
struct TsGlassPane {
    // Triangles over `points` by index, front face only: the back face is added reversed.
    TsGlassPane(const std::vector<std::array<float, 2>>& points,
                const std::vector<std::array<uint32_t, 3>>& front, float uvScale = 0.5f) {
        auto geometry = std::make_unique<KvGeometryObject>();
        mPane = geometry.get();
        mPane->mName = "pane";
        for (const auto& p : points) {
            mPane->mPositions.emplace_back(0.0f, p[0], p[1]);
        }
        mPane->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *mPane->mSubMeshes.front();
        mesh.mTexCoordSetCount = 1;
        mesh.SetCornerCount(static_cast<uint32_t>(6 * front.size()));
        uint32_t corner = 0;
        for (int face = 0; face < 2; ++face) {
            for (const auto& t : front) {
                const uint32_t first = corner;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t vertex = face == 0 ? t[k] : t[2 - k];
                    mesh.SetVertexIndex(corner, vertex);
                    mesh.SetCornerIndex(corner, corner);
                    mesh.SetTexCoord(corner, points[vertex][0] * uvScale, points[vertex][1] * uvScale, 0);
                    ++corner;
                }
                mFrontTriangles.push_back({first, first + 1, first + 2});
            }
        }
        mPane->PointCorners(mesh);
        for (const auto& t : mFrontTriangles) {
            mesh.AddTriangle(t[0], t[1], t[2]);
        }
        KvSubMesh::RecomputeTrianglePlanes(mesh);
        mPane->UpdateBounds();
        mNode.AddChild(std::move(geometry));
        mNode.mEffectOwnerId = 7;
        mNode.UpdateTransform();
    }

    // A convex outline as a fan of triangles from its first point.
    static std::unique_ptr<TsGlassPane> Fan(const std::vector<std::array<float, 2>>& points) {
        std::vector<std::array<uint32_t, 3>> front;
        for (uint32_t i = 1; i + 1 < points.size(); ++i) {
            front.push_back({0, i, i + 1});
        }
        return std::make_unique<TsGlassPane>(points, front);
    }
    // A width x height rectangle centred on the origin, as two triangles a face.
    static std::unique_ptr<TsGlassPane> Rectangle(float width, float height) {
        const float w = width * 0.5f;
        const float h = height * 0.5f;
        return Fan({{-w, -h}, {w, -h}, {w, h}, {-w, h}});
    }
    // A regular polygon of `corners` corners of the radius round the origin.
    static std::unique_ptr<TsGlassPane> Regular(uint32_t corners, float radius);

    KvNode mNode;
    KvGeometryObject* mPane = nullptr;
    std::vector<std::array<uint32_t, 3>> mFrontTriangles;
};

inline std::unique_ptr<TsGlassPane> TsGlassPane::Regular(uint32_t corners, float radius) {
    std::vector<std::array<float, 2>> points;
    for (uint32_t i = 0; i < corners; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return Fan(points);
}
