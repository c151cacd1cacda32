/*
 * Reads the geometry part of a model file whose model chunk carries extra bytes after the model
 * body. LoadGeometry steps through the two nested chunk headers and hands the inner chunk to
 * LoadModelChunk, which checks the sizes, has the base loader's LoadModelBody fill the geometry
 * and then deals with the extension. Those bytes go either to the one reader function that all
 * loaders share or into mChunk, not to both.
 */
#include "render/models/rob_loader.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"

namespace {

constexpr uint32_t kRobGeometryListChunk = 7;
constexpr uint32_t kROBModelChunk = 35;

ROBLoader::ExtensionReader sExtensionReader = nullptr;

} // namespace

void ROBLoader::SetExtensionReader(ExtensionReader reader) {
    sExtensionReader = reader;
}

ROBLoader::ExtensionReader ROBLoader::GetExtensionReader() {
    return sExtensionReader;
}

bool ROBLoader::LoadGeometry(KvBinaryReader& in, KvGeometryObject* geometry) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kRobGeometryListChunk || size == 0) {
        KvLog("ROBLoader: Error loading geometry chunk header");
        return false;
    }
    in.ReadU32();
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kROBModelChunk) {
        KvLog("ROBLoader: KvModel is not of type .ROB");
        return false;
    }
    if (size == 0) {
        KvLog("ROBLoader: KvModel is of size 0.");
        return false;
    }
    mModelTag = tag;
    return LoadModelChunk(in, geometry, size, version);
}

bool ROBLoader::LoadModelChunk(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t size,
                               uint32_t version) {
    if (!geometry) {
        return false;
    }
    // A fresh record drops the extension bytes of an earlier model when the loader is used again.
    mChunk = KvROBChunkParts();
    mChunk.mChunkVersion = version;
    mChunk.mChunkTag = mModelTag;
    const size_t start = in.Position();
    uint32_t bodySize = 0;
    if (!ReadChunkBodyHeader(in, bodySize, mChunk.mBodyId, mChunk.mBodyTag, mChunk.mBodyVersion)) {
        ReportDamage(in, "model chunk header cut short");
        return false;
    }
    const size_t bodyStart = in.Position();
    // With size 100, an inner header of 20 bytes and bodySize 60, the extension is 20 bytes.
    // Testing size against headerLength first, and bodySize against the bytes left, keeps the
    // unsigned subtractions here and below from wrapping.
    const size_t headerLength = bodyStart - start;
    // The body and the extension lie inside the chunk, and the chunk inside the file.
    if (size < headerLength || size - headerLength < bodySize || bodySize > in.Remaining()) {
        ReportDamage(in, "model body larger than its chunk");
        return false;
    }
    const size_t extensionSize = size - headerLength - bodySize;
    if (extensionSize > in.Remaining() - bodySize) {
        ReportDamage(in, "model extension past the bytes left");
        return false;
    }
    mModelVersion = mChunk.mBodyVersion;
    if (!LoadModelBody(in, geometry, mChunk.mBodyVersion)) {
        return false;
    }
    const size_t used = in.Position() - bodyStart;
    if (used > bodySize) {
        ReportDamage(in, "model body longer than its header says");
        return false;
    }
    // LoadModelBody may stop before the stated end of the body; the skip puts the stream on the
    // extension's first byte.
    in.Skip(bodySize - used);
    const uint8_t* extension = in.ReadView(extensionSize);
    if (!in.Ok()) {
        ReportDamage(in, "model extension cut short");
        return false;
    }
    // The reader is called even for an empty extension, and gets the outer chunk's version, not
    // the body's.
    if (sExtensionReader) {
        KvBinaryReader view(extension, extensionSize, in.Source());
        geometry->mExtensionHandle = sExtensionReader(view, geometry->mName, version, geometry);
    } else if (extensionSize > 0) {
        mChunk.mExtension.assign(extension, extension + extensionSize);
    }
    return true;
}
