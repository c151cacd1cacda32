#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "animation/motion/motion_clip.h"
#include "animation/skeleton/skeleton_bone.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class MotionTable;

// Bakes one motion into a clip of the shared motion table, from whichever source there is: the
// binary motion file (BMF) found through the data sources, the motion cache (DAM) in the motion
// folder unless its text file is newer, or the motion text file (NOT, or MOT in the other text
// form), after which the cache can be written. One reader serves one registration.
class MotionReader {
public:
    static constexpr float kBinaryVersion = 2.0f;
    // Stored as the bytes 52 B8 AE 3F.
    static constexpr float kCacheVersion = 1.365f;
    // What one motion may hold: frames, frames times bones, and keys of one track. A motion is
    // baked into a key for every frame whatever its file holds, so a few bytes that claim a long
    // motion cost time and memory by the frame; the longest cut scene is some minutes at 30 frames
    // a second.
    static constexpr int32_t kMaxFrames = 1 << 13;
    static constexpr int64_t kMaxRotations = int64_t{1} << 22;
    static constexpr uint32_t kMaxKeys = 1u << 20;
    static constexpr size_t kMaxTextBytes = size_t{64} << 20;

    // What one registration asks for, as the character passes it on.
    struct Request {
        MotionTable* motions = nullptr;
        const SkeletonBoneTable* bones = nullptr;
        // The alias when it has text, else the name: the clip's table key and cache name.
        KvString key;
        // 1 keeps the file's frame order; anything else reverses it.
        uint32_t readerOption = 1;
        uint32_t clipTag = 0;
        int32_t keyStep = 1;
        // 1 reads the MOT form of the text file.
        uint32_t textOption = 0;
        uint8_t keyOption = 0;
    };

    MotionReader(uint32_t axisConvention, int32_t boneCount);

    bool Load(const KvString& directory, const KvString& name, MotionTable* motions,
              const SkeletonBoneTable* bones, uint32_t readerOption, const KvString& alias, uint32_t clipTag,
              bool writeCache, int32_t keyStep, uint32_t textOption, uint8_t keyOption);

    // The readers of one source each, on bytes already read, registering the clip under the
    // request's key. A text read that fails takes its clip out of the table again.
    bool ReadBinary(KvBinaryReader& in, const Request& request);
    bool ReadCache(KvBinaryReader& in, const Request& request);
    bool ReadText(std::istream& text, const Request& request);

    KvVector3 scale{1.0f, 1.0f, 1.0f};
    // Per axis: take the root's drift out of its track; and re-base it on its first position
    // plus motionOffset.
    uint8_t switchesA[3] = {0, 0, 0};
    uint8_t switchesB[3] = {1, 1, 1};
    KvVector3 motionOffset;

private:
    struct PositionKey {
        int64_t frame;
        KvVector3 position;
    };
    struct RotationKey {
        int64_t frame;
        KvQuaternion rotation;
    };
    class TextReader;

    std::unique_ptr<MotionClip> NewClip(const Request& request) const;
    bool SetFrameCount(int64_t frames);
    bool BakePositions(MotionClip& clip, const std::vector<PositionKey>& keys, bool text,
                       const Request& request) const;
    bool BakeRotations(MotionClip& clip, int32_t boneIndex, const std::vector<RotationKey>& keys, bool text,
                       const Request& request) const;

    uint32_t mAxisConvention;
    int32_t mBoneCount;
    int32_t mFrameCount = 0;
};
