#include "world/scene/chunk_header.h"

bool KvChunkHeader::Read(KvBinaryReader& in) {
    const size_t start = in.Position();
    mId = in.ReadU32();
    mSize = in.ReadU32();
    ReadKvString(in, mTag);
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
