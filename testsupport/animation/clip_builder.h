#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_records.h"

class TsSkeleton;

// A clip made in code: `frames` frames with a key frame on each, every rotation the identity
// and every root position zero until set.
class TsClipBuilder {
public:
    TsClipBuilder(int32_t frames, int32_t boneCount);

    // The bone's rotation on every frame, or on one.
    TsClipBuilder& Rotation(int32_t bone, const KvQuaternion& q);
    TsClipBuilder& Rotation(int32_t frame, int32_t bone, const KvQuaternion& q);
    // The root position on every frame, or on one.
    TsClipBuilder& RootPosition(const KvVector3& p);
    TsClipBuilder& RootPosition(int32_t frame, const KvVector3& p);
    TsClipBuilder& Displacement(const KvVector3& perFrame);

    // Every bone's bind rotation and the root's bind position on every frame.
    static TsClipBuilder BindPose(const TsSkeleton& skeleton, int32_t frames);

    std::unique_ptr<MotionClip> Build(const char* name) const;

private:
    int32_t mFrames;
    int32_t mBones;
    std::vector<KvQuaternion> mRotations;
    std::vector<KvVector3> mRoots;
    KvVector3 mDisplacement;
};

// A motion table whose clips are registered under any name.
class TsMotionTable : public IMotionTable {
public:
    MotionClip* Add(const char* name, std::unique_ptr<MotionClip> clip);
    MotionClip* FindMotion(const KvString& name) const override;

private:
    std::vector<std::pair<std::string, std::unique_ptr<MotionClip>>> mClips;
};
