/*
 * Reads and writes the header in front of a chunk: id, size, an optional version and a tag. The
 * readers pass the work to one header type and differ in the size they report. The writer cannot
 * know the size in advance, so its constructor leaves a zero there and End, called once the
 * content is out, patches it.
 */
#include "render/models/chunk.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

bool ReadChunkHeader(KvBinaryReader& in, uint32_t& size, uint32_t& id, KvString& tag, uint32_t& version) {
    KvChunkHeader header;
    const bool ok = header.Read(in);
    size = header.mSize;
    id = header.mId;
    tag = header.mTag;
    version = header.mHasVersion ? header.mVersion : 0;
    return ok;
}

bool ReadChunkBodyHeader(KvBinaryReader& in, uint32_t& bodySize, uint32_t& id, KvString& tag,
                         uint32_t& version) {
    KvChunkHeader header;
    const bool ok = header.Read(in);
    id = header.mId;
    tag = header.mTag;
    version = header.mHasVersion ? header.mVersion : 0;
    uint64_t body = 0;
    if (!ok || !header.BodySize(body)) {
        bodySize = 0;
        return false;
    }
    bodySize = static_cast<uint32_t>(body);
    return true;
}

KvChunkWriter::KvChunkWriter(KvBinaryWriter& out, uint32_t id, const KvString& tag, bool versioned,
                             uint32_t version)
    : mOut(out), mId(id) {
    mOut.WriteU32(id);
    mSizeField = mOut.Size();
    mOut.WriteU32(0);
    if (versioned) {
        WriteKvString(mOut, KvString("Version"));
        mOut.WriteU32(version);
    }
    WriteKvString(mOut, KvString(tag.Chars() ? tag.Chars() : ""));
    mContent = mOut.Size();
}

// With the tag "a" (4 bytes of length, 2 of text), no version and 10 bytes of content, the size is
// 10, or 4 + 6 + 10 = 20 for the shader list.
void KvChunkWriter::End() {
    // The shader list counts from the byte after its id, the size field and the tags included.
    const size_t from = mId == KvChunkHeader::kSizeFromIdChunk ? mSizeField : mContent;
    mOut.PatchU32(mSizeField, static_cast<uint32_t>(mOut.Size() - from));
}

void WriteMarker(KvBinaryWriter& out, const char* text) {
    WriteKvString(out, KvString(text));
}
