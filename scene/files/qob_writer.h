#pragma once

#include "scene/files/qob_loader.h"

class KvBinaryWriter;
class KvGeometryObject;

// Writes a model file in the form the QOB reader reads: the parts at their versions and the
// geometry's positions, sub-meshes (triangle planes made from the positions) and mount points.
// A sub-mesh without a header in the parts gets one with no indices.
class KvQOBWriter {
public:
    static void Write(KvBinaryWriter& out, const KvQOBParts& parts, const KvGeometryObject& geometry);
    // False when the file cannot be written.
    static bool WriteFile(const KvString& path, const KvQOBParts& parts, const KvGeometryObject& geometry);
};
