/*
 * Reads and writes the properties of a texture as a flat run of fields with no tags or offsets, so
 * the order of calls is the format. Read takes the version from its caller and skips the fields
 * that version lacks; Write puts out every field and no version number, in the layout Read expects
 * for version 8 and up. A field added or moved in one must be matched in the other, under a new
 * version test in Read.
 */
#include "render/images/texture_properties.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Far above anything a texture tool writes; the bytes left bound every count first anyway.
constexpr uint64_t kMaxStoredCount = 1u << 20;

} // namespace

// Fields that the version lacks keep the values they had. After a false return the object may be
// partly filled, so its contents should not be used.
bool KvTextureProperties::Read(KvBinaryReader& in, uint32_t version) {
    mBlob.clear();
    if (version >= 6) {
        const uint32_t groupCount = in.ReadU32();
        if (groupCount > 0) {
            // A group takes at least its name's length and its item count.
            if (!in.CheckCount(groupCount, 8, kMaxStoredCount)) {
                return false;
            }
            const uint32_t blobSize = in.ReadU32();
            // Sizes are checked before memory is set aside, so a damaged count fails here instead
            // of causing a huge allocation.
            if (!in.CheckCount(blobSize, 1, UINT32_MAX)) {
                return false;
            }
            mBlob.resize(blobSize);
            if (blobSize > 0) {
                in.ReadBytes(mBlob.data(), blobSize);
            }
            mGroups.assign(groupCount, KvTextureGroup{});
            for (KvTextureGroup& group : mGroups) {
                ReadKvString(in, group.mName);
                const uint32_t itemCount = in.ReadU32();
                // An item is four 32-bit words, hence 16 bytes each; 3 items make 12 entries in
                // mItems.
                if (!in.CheckCount(itemCount, 16, kMaxStoredCount)) {
                    return false;
                }
                group.mItems.resize(static_cast<size_t>(itemCount) * 4);
                for (uint32_t& word : group.mItems) {
                    word = in.ReadU32();
                }
            }
        }
    }
    if (version >= 2) {
        mAlphaBlend = in.ReadU8();
        mAlphaTest = in.ReadU8();
        mMipMapped = in.ReadU8();
        mFlipBook = in.ReadU8();
        mUvAnimation = in.ReadU8();
        // These version tests sit in the middle of the run: reading a byte that an older file
        // lacks would shift every field after it.
        if (version >= 4) {
            mWrap = in.ReadU8();
            mCompress = in.ReadU8();
        }
        if (version >= 8) {
            mExtraFlag3 = in.ReadU8();
        }
        mWorldValue = in.ReadU32();
        if (version >= 5) {
            mSrcBlend = in.ReadU32();
            mDestBlend = in.ReadU32();
        }
        mAlphaFunc = in.ReadU32();
        mAlphaRef = in.ReadU8();
        // Stored before the frame time, as the file has always had it.
        mUvAnimationMode = in.ReadU32();
        mUvPeriods[0] = in.ReadF32();
        mUvPeriods[1] = in.ReadF32();
        mWord5 = in.ReadU32();
        mFrameTime = in.ReadF32();
        const uint32_t nameCount = in.ReadU32();
        // Four bytes is the least a name can take, that of its length.
        if (!in.CheckCount(nameCount, 4, kMaxStoredCount)) {
            return false;
        }
        mFrameNames.assign(nameCount, KvString());
        for (KvString& name : mFrameNames) {
            ReadKvString(in, name);
        }
        mMipCount = in.ReadU32();
        mDetailClass = in.ReadU32();
    }
    if (version >= 3) {
        mHasLinkedName = in.ReadU8();
        // The name is present only when the flag is non-zero, and Write follows the same rule.
        if (mHasLinkedName != 0) {
            ReadKvString(in, mLinkedName);
        }
        mSurfaceSound = in.ReadI32();
    }
    // The single reads above are not checked one by one; a failure in them is reported here.
    return in.Ok();
}

void KvTextureProperties::Write(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mGroups.size()));
    // With no groups the blob is left out as well, even if mBlob holds bytes, because Read looks
    // for it only after a non-zero group count.
    if (!mGroups.empty()) {
        out.WriteU32(static_cast<uint32_t>(mBlob.size()));
        out.WriteBytes(mBlob.data(), mBlob.size());
        for (const KvTextureGroup& group : mGroups) {
            WriteKvString(out, group.mName);
            out.WriteU32(static_cast<uint32_t>(group.mItems.size() / 4));
            // Rounds down to whole items, to agree with the count just written: 10 words give a
            // count of 2 and 8 words. Writing the other two would put the reader out of step.
            for (size_t i = 0; i < group.mItems.size() / 4 * 4; ++i) {
                out.WriteU32(group.mItems[i]);
            }
        }
    }
    out.WriteU8(mAlphaBlend);
    out.WriteU8(mAlphaTest);
    out.WriteU8(mMipMapped);
    out.WriteU8(mFlipBook);
    out.WriteU8(mUvAnimation);
    out.WriteU8(mWrap);
    out.WriteU8(mCompress);
    out.WriteU8(mExtraFlag3);
    out.WriteU32(mWorldValue);
    out.WriteU32(mSrcBlend);
    out.WriteU32(mDestBlend);
    out.WriteU32(mAlphaFunc);
    out.WriteU8(mAlphaRef);
    out.WriteU32(mUvAnimationMode);
    out.WriteF32(mUvPeriods[0]);
    out.WriteF32(mUvPeriods[1]);
    out.WriteU32(mWord5);
    out.WriteF32(mFrameTime);
    out.WriteU32(static_cast<uint32_t>(mFrameNames.size()));
    for (const KvString& name : mFrameNames) {
        WriteKvString(out, name);
    }
    out.WriteU32(mMipCount);
    out.WriteU32(mDetailClass);
    out.WriteU8(mHasLinkedName);
    if (mHasLinkedName != 0) {
        WriteKvString(out, mLinkedName);
    }
    out.WriteI32(mSurfaceSound);
}
