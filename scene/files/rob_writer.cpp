/*
 * Wraps a QOB model body in an inner chunk with its own id, tag and version, adds the extension
 * bytes, and frames the result with the same markers and shader list as a QOB file.
 */
#include "scene/files/rob_writer.h"

#include "foundation/streams/binary_writer.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"
#include "scene/files/qob_writer.h"

void KvROBWriter::WriteModelChunkContent(KvBinaryWriter& out, const KvQOBParts& parts,
                                         const KvROBChunkParts& chunk, const KvGeometryObject& geometry) {
    // WriteModelBody takes its version from the parts, so a copy carries the body version and the
    // caller's parts stay unchanged.
    KvQOBParts body = parts;
    body.mModelVersion = chunk.mBodyVersion;
    KvChunkWriter inner(out, chunk.mBodyId, chunk.mBodyTag, chunk.mBodyVersion > 0, chunk.mBodyVersion);
    KvQOBWriter::WriteModelBody(out, body, geometry);
    inner.End();
    // The extension comes after the inner chunk has ended, yet Write still has its model chunk
    // open around it.
    if (!chunk.mExtension.empty()) {
        out.WriteBytes(chunk.mExtension.data(), chunk.mExtension.size());
    }
}

void KvROBWriter::Write(KvBinaryWriter& out, const KvQOBParts& parts, const KvROBChunkParts& chunk,
                        const KvGeometryObject& geometry) {
    WriteMarker(out, "BeginModel");
    KvQOBWriter::WriteShaderList(out, parts);
    KvChunkWriter list(out, 7, KvString(""), false, 0);
    out.WriteU32(1);
    KvChunkWriter model(out, 35, chunk.mChunkTag, chunk.mChunkVersion > 0, chunk.mChunkVersion);
    WriteModelChunkContent(out, parts, chunk, geometry);
    model.End();
    list.End();
    WriteMarker(out, "EndModel");
}
