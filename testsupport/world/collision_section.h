#pragma once

// Header-only: a model file's collision section as bytes, for the collision model's tests and
// the fuzz seeds.

#include <cstdint>

#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "world/primitives/collision_section_writer.h"

// The section's bytes, as its writer makes them.
inline TsBytes TsCollisionSectionBytes(const KvCollisionSection& section, uint32_t version) {
    KvBinaryWriter out;
    KvCollisionSectionWriter::Write(out, section, version);
    TsBytes bytes;
    for (const uint8_t byte : out.Bytes()) {
        bytes.U8(byte);
    }
    return bytes;
}

// A unit quad at z = 0 facing up, as two stream faces over four vertices and two planes, and one
// render mesh before it.
inline KvCollisionSection TsQuadCollisionSection() {
    KvCollisionSection section;
    section.mVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    section.mPlanes = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    section.mWorldMeshes = {{"hull", 0x1, 4}};
    section.mUnused = 0xDEADBEEF;
    // Clockwise seen from above, as model files wind their faces.
    section.mStreamMeshes = {{"floor", 0x0, 7, {{0, 2, 1, 0}, {0, 3, 2, 1}}}};
    return section;
}
