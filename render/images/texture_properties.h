#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;

// A named list of four-word records the texture tools store; carried, not interpreted.
struct KvTextureGroup {
    KvString mName;
    std::vector<uint32_t> mItems; // four words a record
};

// How the engine uses a texture: blending, mip maps, animation, detail class and the rest.
// Part of every image and of its file.
class KvTextureProperties {
public:
    uint8_t mAlphaBlend = 0;
    uint8_t mAlphaTest = 0;
    uint8_t mMipMapped = 0;
    uint8_t mFlipBook = 0;
    uint8_t mUvAnimation = 0;
    // The filtered half-size filters wrap around the edges (a tiling texture).
    uint8_t mWrap = 1;
    uint8_t mCompress = 0;
    uint8_t mExtraFlag3 = 0;
    uint32_t mWorldValue = 0;
    uint32_t mSrcBlend = 2;
    uint32_t mDestBlend = 3;
    uint32_t mAlphaFunc = 0;
    uint8_t mAlphaRef = 0;
    std::vector<KvString> mFrameNames;
    uint32_t mWord5 = 0;
    float mFrameTime = 0.0f;
    uint32_t mUvAnimationMode = 0;
    float mUvPeriods[2] = {0.0f, 0.0f};
    uint32_t mDetailClass = 0;
    // Mip levels below the base level.
    uint32_t mMipCount = 0;
    uint8_t mHasLinkedName = 0;
    KvString mLinkedName;
    int32_t mSurfaceSound = -1;
    std::vector<KvTextureGroup> mGroups;
    std::vector<uint8_t> mBlob;

    // The block as a file of `version` stores it; fields the version lacks keep their values.
    // Every count is checked against the bytes left; false when the reader failed.
    bool Read(KvBinaryReader& in, uint32_t version);
    // Always the newest form.
    void Write(KvBinaryWriter& out) const;
};
