#pragma once

#include "render/models/rob_loader.h"

class KvBinaryWriter;
class KvGeometryObject;

// Writes ROB model files in the form the ROB reader reads: the shader list, then one model chunk
// whose inner header counts the model body at the chunk parts' body version, followed by the
// extension bytes.
class KvROBWriter {
public:
    static void Write(KvBinaryWriter& out, const KvQOBParts& parts, const KvROBChunkParts& chunk,
                      const KvGeometryObject& geometry);
    // The content of a model chunk (inner header, body, extension), which POB files also carry.
    static void WriteModelChunkContent(KvBinaryWriter& out, const KvQOBParts& parts,
                                       const KvROBChunkParts& chunk, const KvGeometryObject& geometry);
};
