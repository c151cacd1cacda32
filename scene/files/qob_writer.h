#pragma once

#include "render/models/qob_loader.h"

class KvBinaryWriter;
class KvGeometryObject;

// Writes a model file in the form the QOB reader reads: the parts at their versions and the
// geometry's positions, sub-meshes (triangle planes made from the positions) and mount points.
// A sub-mesh without a header in the parts gets one with no indices.
class KvQOBWriter {
public:
    static void Write(KvBinaryWriter& out, const KvQOBParts& parts, const KvGeometryObject& geometry);
    // The pieces the other model files are made of: the shader list chunk, and a model body at
    // the parts' model version (its flags, positions, sub-meshes and mount points, no header).
    static void WriteShaderList(KvBinaryWriter& out, const KvQOBParts& parts);
    static void WriteModelBody(KvBinaryWriter& out, const KvQOBParts& parts,
                               const KvGeometryObject& geometry);
    // The bytes to a file; false when it cannot be written.
    static bool WriteBytes(const KvString& path, const KvBinaryWriter& bytes);
    // False when the file cannot be written.
    static bool WriteFile(const KvString& path, const KvQOBParts& parts, const KvGeometryObject& geometry);
};
