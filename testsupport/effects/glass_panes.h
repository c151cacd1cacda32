#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"

// The geometry of a pane of glass as the map holds one: its first sub-mesh lists the front face's
// triangles over `points` and then the back face's. Pane points are (y, z) in the plane x = 0, the
// front facing +x; a corner's texture coordinates are its (y, z) scaled by `uvScale`.
inline std::unique_ptr<KvGeometryObject>
TsGlassPaneGeometry(const std::vector<std::array<float, 2>>& points,
                    const std::vector<std::array<uint32_t, 3>>& front, float uvScale = 0.5f) {
    auto pane = std::make_unique<KvGeometryObject>();
    pane->mName = "pane";
    for (const auto& p : points) {
        pane->mPositions.emplace_back(0.0f, p[0], p[1]);
    }
    pane->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *pane->mSubMeshes.front();
    mesh.mTexCoordSetCount = 1;
    mesh.SetCornerCount(static_cast<uint32_t>(6 * front.size()));
    std::vector<std::array<uint32_t, 3>> triangles;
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
            triangles.push_back({first, first + 1, first + 2});
        }
    }
    pane->PointCorners(mesh);
    for (const auto& t : triangles) {
        mesh.AddTriangle(t[0], t[1], t[2]);
    }
    KvSubMesh::RecomputeTrianglePlanes(mesh);
    pane->UpdateBounds();
    return pane;
}

// A width x height rectangle's corners round (y0, z0), in fan order.
inline std::vector<std::array<float, 2>> TsGlassRectangle(float width, float height, float y0 = 0.0f,
                                                          float z0 = 0.0f) {
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    return {{y0 - w, z0 - h}, {y0 + w, z0 - h}, {y0 + w, z0 + h}, {y0 - w, z0 + h}};
}

// A convex outline as a fan of triangles from its first point.
inline std::vector<std::array<uint32_t, 3>> TsGlassFan(size_t corners) {
    std::vector<std::array<uint32_t, 3>> front;
    for (uint32_t i = 1; i + 1 < corners; ++i) {
        front.push_back({0, i, i + 1});
    }
    return front;
}

// A pane hanging from a node of its own, which effects know as owner 7.
struct TsGlassPane {
    TsGlassPane(const std::vector<std::array<float, 2>>& points,
                const std::vector<std::array<uint32_t, 3>>& front) {
        auto geometry = TsGlassPaneGeometry(points, front);
        mPane = geometry.get();
        mNode.AddChild(std::move(geometry));
        mNode.mEffectOwnerId = 7;
        mNode.UpdateTransform();
    }

    static std::unique_ptr<TsGlassPane> Fan(const std::vector<std::array<float, 2>>& points) {
        return std::make_unique<TsGlassPane>(points, TsGlassFan(points.size()));
    }
    // A width x height rectangle centred on the origin, as two triangles a face.
    static std::unique_ptr<TsGlassPane> Rectangle(float width, float height) {
        return Fan(TsGlassRectangle(width, height));
    }
    // A regular polygon of `corners` corners of the radius round the origin.
    static std::unique_ptr<TsGlassPane> Regular(uint32_t corners, float radius) {
        std::vector<std::array<float, 2>> points;
        for (uint32_t i = 0; i < corners; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
            points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        return Fan(points);
    }

    KvNode mNode;
    KvGeometryObject* mPane = nullptr;
};
