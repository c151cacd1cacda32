#pragma once

// Header-only: the byte image of a model file's collision section, for the collision model's
// tests and the fuzz seeds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/foundation/byte_builder.h"

struct TsCollisionWorldMesh {
    std::string mName;
    uint32_t mFlags = 0;
    int32_t mMaterial = -1;
};

struct TsCollisionStreamMesh {
    std::string mName;
    uint32_t mFlags = 0;
    int32_t mMaterial = -1;
    // Corner a, b, c and plane index.
    std::vector<std::array<uint16_t, 4>> mFaces;
};

struct TsCollisionSection {
    std::vector<std::array<float, 3>> mVertices;
    std::vector<std::array<float, 4>> mPlanes;
    std::vector<TsCollisionWorldMesh> mWorldMeshes;
    uint32_t mUnused = 0;
    std::vector<TsCollisionStreamMesh> mStreamMeshes;
};

// Names go as a length and the bytes, without a terminator. Versions 8 and later carry a
// material index after each mesh's flags.
inline TsBytes TsCollisionSectionBytes(const TsCollisionSection& section, uint32_t version) {
    TsBytes out;
    out.U32(static_cast<uint32_t>(section.mVertices.size()));
    for (const auto& v : section.mVertices) {
        out.F32(v[0]).F32(v[1]).F32(v[2]);
    }
    out.U32(static_cast<uint32_t>(section.mPlanes.size()));
    for (const auto& p : section.mPlanes) {
        out.F32(p[0]).F32(p[1]).F32(p[2]).F32(p[3]);
    }
    out.U32(static_cast<uint32_t>(section.mWorldMeshes.size() + section.mStreamMeshes.size()));
    out.U32(static_cast<uint32_t>(section.mWorldMeshes.size()));
    for (const TsCollisionWorldMesh& mesh : section.mWorldMeshes) {
        out.U32(static_cast<uint32_t>(mesh.mName.size())).Str(mesh.mName).U32(mesh.mFlags);
        if (version >= 8) {
            out.I32(mesh.mMaterial);
        }
    }
    out.U32(section.mUnused);
    for (const TsCollisionStreamMesh& mesh : section.mStreamMeshes) {
        out.U32(static_cast<uint32_t>(mesh.mName.size())).Str(mesh.mName).U32(mesh.mFlags);
        if (version >= 8) {
            out.I32(mesh.mMaterial);
        }
        out.U32(static_cast<uint32_t>(mesh.mFaces.size()));
        for (const auto& f : mesh.mFaces) {
            out.U16(f[0]).U16(f[1]).U16(f[2]).U16(f[3]);
        }
    }
    return out;
}

// A unit quad at z = 0 facing up, as two stream faces over four vertices and two planes, and one
// render mesh before it.
inline TsCollisionSection TsQuadCollisionSection() {
    TsCollisionSection section;
    section.mVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    section.mPlanes = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    section.mWorldMeshes = {{"hull", 0x1, 4}};
    section.mUnused = 0xDEADBEEF;
    // Clockwise seen from above, as model files wind their faces.
    section.mStreamMeshes = {{"floor", 0x0, 7, {{0, 2, 1, 0}, {0, 3, 2, 1}}}};
    return section;
}
