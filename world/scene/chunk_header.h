#pragma once

#include <cstdint>

#include "foundation/streams/binary_reader.h"
#include "foundation/strings/string.h"

class KvBinaryWriter;

// The header in front of every chunk of a map file: u32 id, u32 size and a tag, where the tag
// "Version" is followed by a u32 version and the real tag.
struct KvChunkHeader {
    // The chunk whose size counts from the byte after its id instead of after its header.
    static constexpr uint32_t kSizeFromIdChunk = 8;

    // False when the header runs past the end of the bytes.
    bool Read(KvBinaryReader& in);
    // The header of a body of that many bytes, its size counted the way BodySize takes it back.
    static void Write(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool hasVersion,
                      uint32_t version, uint32_t bodySize);
    // The body's length, from the header's own length; false when the size is too small to
    // hold the header it counts.
    bool BodySize(uint64_t& size) const;

    uint32_t mId = 0;
    uint32_t mSize = 0;
    KvString mTag;
    uint32_t mVersion = 0;
    bool mHasVersion = false;
    // Bytes the header took.
    uint64_t mLength = 0;
};

// A text as map files store it: u32 length + 1, the characters and their terminator.
void KvWriteStoredText(KvBinaryWriter& out, const KvString& text);
