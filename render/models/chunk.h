#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/strings/string.h"
#include "world/scene/chunk_header.h"

class KvBinaryReader;
class KvBinaryWriter;

// The chunk header of the model, animation and map files. Both sides of a map read the same
// chunks, so every reader and writer goes through KvChunkHeader and its rule for the shader
// list's size. False when the header runs past the bytes; version is 0 for an unversioned one.
bool ReadChunkHeader(KvBinaryReader& in, uint32_t& size, uint32_t& id, KvString& tag, uint32_t& version);
// As ReadChunkHeader, but `bodySize` is the length of what follows the header, the id-8 rule
// applied; false also when the size is too small for the header it counts.
bool ReadChunkBodyHeader(KvBinaryReader& in, uint32_t& bodySize, uint32_t& id, KvString& tag,
                         uint32_t& version);

// Writes a chunk header whose size is filled in by End once the content is written.
class KvChunkWriter {
public:
    // An unversioned header when `versioned` is false.
    KvChunkWriter(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool versioned, uint32_t version);
    KvChunkWriter(const KvChunkWriter&) = delete;
    KvChunkWriter& operator=(const KvChunkWriter&) = delete;
    void End();

private:
    KvBinaryWriter& mOut;
    uint32_t mId;
    size_t mSizeField;
    size_t mContent;
};

// The bare marker strings that open and close a model ("BeginModel", "EndModel").
void WriteMarker(KvBinaryWriter& out, const char* text);
