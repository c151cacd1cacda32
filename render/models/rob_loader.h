#pragma once

#include <cstdint>
#include <vector>

#include "render/models/qob_loader.h"

// What a model chunk of the ROB form holds beside the model body: its own version and tag, the
// inner header's, and the extension bytes (kept when no extension reader took them).
struct KvROBChunkParts {
    uint32_t mChunkVersion = 0;
    KvString mChunkTag;
    uint32_t mBodyId = 3;
    uint32_t mBodyVersion = 7;
    KvString mBodyTag;
    std::vector<uint8_t> mExtension;
};

// The reader of ROB model files: QOB models whose model chunk carries, after the model body,
// extension data that the simulation side reads through the one extension reader.
class ROBLoader : public KvQOBLoader {
public:
    // Reads the extension of the geometry's model chunk and gives its handle. It sees exactly the
    // extension bytes; the stream goes on after them whatever it took.
    using ExtensionReader = uint32_t (*)(KvBinaryReader& in, const KvString& name, uint32_t version,
                                         KvGeometryObject* geometry);
    static void SetExtensionReader(ExtensionReader reader);
    static ExtensionReader GetExtensionReader();

    bool LoadGeometry(KvBinaryReader& in, KvGeometryObject* geometry) override;
    // A model chunk's content of `size` bytes at `version`: the inner header, the model body and
    // the extension.
    bool LoadModelChunk(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t size, uint32_t version);

    // The last model chunk read.
    KvROBChunkParts mChunk;

protected:
    const char* GetLogName() const override { return "ROBLoader"; }
};
