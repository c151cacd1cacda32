/*
 * Makes motion clips from rotations and root positions set in code, and keeps a table that owns
 * finished clips by name. The setters overwrite arrays sized once in the constructor, and Build
 * copies those arrays into a new MotionClip, so one builder can be changed and built again.
 * BindPose fills a builder from a skeleton before a test alters it.
 */
#include "testsupport/animation/clip_builder.h"

#include "testsupport/animation/skeleton_builder.h"

// The sizes are fixed here for the builder's life, so neither count may be negative: the cast
// would turn it into a huge size.
TsClipBuilder::TsClipBuilder(int32_t frames, int32_t boneCount)
    : mFrames(frames), mBones(boneCount), mRotations(static_cast<size_t>(frames * boneCount)),
      mRoots(static_cast<size_t>(frames)) {}

TsClipBuilder& TsClipBuilder::Rotation(int32_t bone, const KvQuaternion& q) {
    for (int32_t frame = 0; frame < mFrames; ++frame) {
        Rotation(frame, bone, q);
    }
    return *this;
}

TsClipBuilder& TsClipBuilder::Rotation(int32_t frame, int32_t bone, const KvQuaternion& q) {
    // Rotations lie frame by frame: with 22 bones, frame 2 and bone 3 land at 2 * 22 + 3 = 47.
    // Keep bone below mBones, because at() checks the index against the whole array and not
    // against one frame's row.
    mRotations.at(static_cast<size_t>(frame * mBones + bone)) = q;
    return *this;
}

TsClipBuilder& TsClipBuilder::RootPosition(const KvVector3& p) {
    for (KvVector3& root : mRoots) {
        root = p;
    }
    return *this;
}

TsClipBuilder& TsClipBuilder::RootPosition(int32_t frame, const KvVector3& p) {
    mRoots.at(static_cast<size_t>(frame)) = p;
    return *this;
}

TsClipBuilder& TsClipBuilder::Displacement(const KvVector3& perFrame) {
    mDisplacement = perFrame;
    return *this;
}

TsClipBuilder TsClipBuilder::BindPose(const TsSkeleton& skeleton, int32_t frames) {
    TsClipBuilder clip(frames, skeleton.boneCount);
    for (int32_t i = 0; i < skeleton.boneCount; ++i) {
        const SkeletonBone* bone = nullptr;
        // The table is searched slot by slot for the bone with this index. An index no bone has
        // keeps the rotation the constructor gave it.
        for (int32_t slot = 0; slot < skeleton.table.GetSize() && !bone; ++slot) {
            const SkeletonBone* candidate = skeleton.table.Get(skeleton.table.GetKeyAt(slot));
            if (candidate && candidate->index == i) {
                bone = candidate;
            }
        }
        if (bone) {
            clip.Rotation(i, bone->localRotation);
        }
    }
    if (skeleton.root) {
        clip.RootPosition(skeleton.root->localPosition);
    }
    return clip;
}

std::unique_ptr<MotionClip> TsClipBuilder::Build(const char* name) const {
    auto clip = std::make_unique<MotionClip>(0, 1, 0);
    clip->AllocateKeys(mFrames, mBones);
    clip->name = name;
    clip->displacement = mDisplacement;
    for (int32_t frame = 0; frame < mFrames; ++frame) {
        clip->SetKeyPosition(frame, mRoots[static_cast<size_t>(frame)]);
        for (int32_t bone = 0; bone < mBones; ++bone) {
            clip->SetKeyRotation(frame, bone, mRotations[static_cast<size_t>(frame * mBones + bone)]);
        }
    }
    return clip;
}

MotionClip* TsMotionTable::Add(const char* name, std::unique_ptr<MotionClip> clip) {
    mClips.emplace_back(name, std::move(clip));
    // The clip is held through its own pointer, so this address stays good when the vector grows;
    // the table still owns it.
    return mClips.back().second.get();
}

MotionClip* TsMotionTable::FindMotion(const KvString& name) const {
    for (const auto& entry : mClips) {
        // Entries are tried in the order they were added, so the first of two clips with the same
        // name is the one found.
        if (name.Length() == entry.first.size() && name.EqualsChars(entry.first.c_str())) {
            return entry.second.get();
        }
    }
    return nullptr;
}
