#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/skeleton/skeleton_bone.h"

// A skeleton made in code, with its bone table.
class TsSkeleton {
public:
    TsSkeleton() : table(KvString(""), nullptr, kSkeletonBoneTableSize) {}
    TsSkeleton(const TsSkeleton&) = delete;
    TsSkeleton& operator=(const TsSkeleton&) = delete;

    // Null for a name the skeleton lacks.
    SkeletonBone* Find(const char* name) const { return table.Get(KvString(name)); }

    std::unique_ptr<SkeletonBone> root;
    SkeletonBoneTable table;
    int32_t boneCount = 0;
};

// Named bones with bind poses, each parent named before its children. The first bone is the
// root; a later bone without a parent follows it as a sibling. Bones take their indices in the
// order they are named.
class TsSkeletonBuilder {
public:
    TsSkeletonBuilder& Bone(const char* name, const char* parentName, const KvVector3& localPosition,
                            const KvQuaternion& localRotation = KvQuaternion());

    // The 22 bones of a human character standing up the z axis, 1.8 tall: a root "Body" at the
    // feet, then the human bone names from "SpineRoot01" at the hips.
    static TsSkeletonBuilder Human();

    // Every bone in the table, with `slots` empty bindings.
    void Build(TsSkeleton& out, int32_t slots = 1) const;

private:
    struct Spec {
        std::string name;
        std::string parent;
        KvVector3 localPosition;
        KvQuaternion localRotation;
    };
    std::vector<Spec> mBones;
};

// One human skeleton built for the whole process, for callers that only look its bones up.
const TsSkeleton& TsSharedHumanSkeleton();
