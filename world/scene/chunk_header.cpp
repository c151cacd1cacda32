/*
 * Reads and writes the header of a map file chunk and converts between the stored size and the
 * body's length. BodySize relies on the mLength that Read measures, so Read has to succeed first.
 */
#include "world/scene/chunk_header.h"

#include "foundation/streams/binary_writer.h"

bool KvChunkHeader::Read(KvBinaryReader& in) {
    const size_t start = in.Position();
    mId = in.ReadU32();
    mSize = in.ReadU32();
    ReadKvString(in, mTag);
    // mVersion is set only in this branch; a reused header keeps its old value, so mHasVersion
    // decides.
    mHasVersion = in.Ok() && mTag.EqualsChars("Version");
    if (mHasVersion) {
        mVersion = in.ReadU32();
        ReadKvString(in, mTag);
    }
    mLength = in.Position() - start;
    return in.Ok();
}

bool KvChunkHeader::BodySize(uint64_t& size) const {
    if (mId != kSizeFromIdChunk) {
        size = mSize;
        return true;
    }
    // This size starts after the id, so the rest of the header is part of it.
    if (static_cast<uint64_t>(mSize) + 4 < mLength) {
        return false;
    }
    size = static_cast<uint64_t>(mSize) + 4 - mLength;
    return true;
}

void KvChunkHeader::Write(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool hasVersion,
                          uint32_t version, uint32_t bodySize) {
    // Buffered because the size field precedes these bytes but may count them. For chunk 8, tag
    // "Mesh" without a version and a body of 100, it stores 4 + 9 + 100 = 113; BodySize returns
    // 113 + 4 - 17 = 100.
    KvBinaryWriter header;
    if (hasVersion) {
        KvWriteStoredText(header, KvString("Version"));
        header.WriteU32(version);
    }
    KvWriteStoredText(header, tag);
    out.WriteU32(id);
    out.WriteU32(id == kSizeFromIdChunk ? static_cast<uint32_t>(4 + header.Size()) + bodySize : bodySize);
    out.WriteBytes(header.Data(), header.Size());
}

void KvWriteStoredText(KvBinaryWriter& out, const KvString& text) {
    out.WriteU32(text.Length() + 1);
    out.WriteBytes(text.Chars() ? text.Chars() : "", text.Length());
    out.WriteU8(0);
}
