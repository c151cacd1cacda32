#pragma once

#include <cstdint>

#include "foundation/streams/binary_reader.h"
#include "foundation/strings/string.h"

// The header in front of every chunk of a map file: u32 id, u32 size and a tag, where the tag
// "Version" is followed by a u32 version and the real tag.
struct KvChunkHeader {
    // The chunk whose size counts from the byte after its id instead of after its header.
    static constexpr uint32_t kSizeFromIdChunk = 8;

    // False when the header runs past the end of the bytes.
    bool Read(KvBinaryReader& in);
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
