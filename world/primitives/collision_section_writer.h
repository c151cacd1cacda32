#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

class KvBinaryWriter;

// The collision section a model's or a map geometry's body carries after it, for the writer: the
// vertices and planes that the stream meshes' faces name, the render meshes without faces, and
// the stream meshes.
struct KvCollisionSection {
    struct WorldMesh {
        KvString mName;
        uint32_t mFlags = 0;
        int32_t mMaterial = -1;
    };
    struct StreamMesh {
        KvString mName;
        uint32_t mFlags = 0;
        int32_t mMaterial = -1;
        // Corner a, b, c and plane index.
        std::vector<std::array<uint16_t, 4>> mFaces;
    };

    std::vector<std::array<float, 3>> mVertices;
    std::vector<std::array<float, 4>> mPlanes;
    std::vector<WorldMesh> mWorldMeshes;
    uint32_t mUnused = 0;
    std::vector<StreamMesh> mStreamMeshes;
};

// Writes the section in the form the collision model reads. Names go as a length and the bytes,
// without a terminator; versions 8 and later carry a material index after each mesh's flags.
class KvCollisionSectionWriter {
public:
    static void Write(KvBinaryWriter& out, const KvCollisionSection& section, uint32_t version);
};
