/*
 * Records bones in a list and later turns the list into a linked tree with a name table. Build
 * walks the list in order and finds each parent through the table that earlier bones have filled,
 * so the order of the Bone calls matters. Human fills such a list, and the shared skeleton is that
 * list built once on the first call.
 */
#include "testsupport/animation/skeleton_builder.h"

#include <stdexcept>

#include "animation/human/human_bone_names.h"

TsSkeletonBuilder& TsSkeletonBuilder::Bone(const char* name, const char* parentName,
                                           const KvVector3& localPosition,
                                           const KvQuaternion& localRotation) {
    // A null parent is stored as an empty string, which Build takes as the mark of a top-level
    // bone.
    mBones.push_back({name, parentName ? parentName : "", localPosition, localRotation});
    return *this;
}

TsSkeletonBuilder TsSkeletonBuilder::Human() {
    auto name = [](int32_t id) { return HumanBoneNames[id].Chars(); };
    TsSkeletonBuilder b;
    b.Bone("Body", nullptr, {0, 0, 0});
    // Positions are offsets from the parent, so heights add up: bone 4 stands at 0.95 + 0.1 + 0.15
    // + 0.15 = 1.35, and bone 17 comes down to 0.
    b.Bone(name(1), "Body", {0, 0, 0.95f});
    b.Bone(name(2), name(1), {0, 0, 0.1f});
    b.Bone(name(3), name(2), {0, 0, 0.15f});
    b.Bone(name(4), name(3), {0, 0, 0.15f});
    b.Bone(name(5), name(4), {0, 0, 0.1f});
    b.Bone(name(6), name(5), {0, 0, 0.05f});
    b.Bone(name(7), name(6), {0, 0, 0.1f});
    b.Bone(name(8), name(4), {0, -0.2f, 0.05f});
    b.Bone(name(9), name(8), {0, 0, -0.3f});
    b.Bone(name(10), name(9), {0, 0, -0.25f});
    b.Bone(name(11), name(4), {0, 0.2f, 0.05f});
    b.Bone(name(12), name(11), {0, 0, -0.3f});
    b.Bone(name(13), name(12), {0, 0, -0.25f});
    b.Bone(name(14), name(1), {0, -0.1f, -0.05f});
    b.Bone(name(15), name(14), {0, 0, -0.45f});
    b.Bone(name(16), name(15), {0, 0, -0.4f});
    b.Bone(name(17), name(16), {0.15f, 0, -0.05f});
    b.Bone(name(18), name(1), {0, 0.1f, -0.05f});
    b.Bone(name(19), name(18), {0, 0, -0.45f});
    b.Bone(name(20), name(19), {0, 0, -0.4f});
    b.Bone(name(21), name(20), {0.15f, 0, -0.05f});
    return b;
}

void TsSkeletonBuilder::Build(TsSkeleton& out, int32_t slots) const {
    out.root.reset();
    out.boneCount = 0;
    for (const Spec& spec : mBones) {
        auto bone = std::make_unique<SkeletonBone>();
        bone->name = spec.name.c_str();
        bone->index = out.boneCount++;
        bone->localPosition = spec.localPosition;
        bone->localRotation = spec.localRotation;
        // The link takes ownership below, and the table still needs the pointer after that.
        SkeletonBone* raw = bone.get();
        std::unique_ptr<SkeletonBone>* link = nullptr;
        SkeletonBone* parent = nullptr;
        if (spec.parent.empty()) {
            link = &out.root;
        } else {
            parent = out.Find(spec.parent.c_str());
            if (!parent) {
                throw std::logic_error("bone " + spec.name + " names its parent " + spec.parent +
                                       " before it");
            }
            link = &parent->firstChild;
        }
        // Going to the end of the sibling chain keeps siblings in the order they were named.
        while (*link) {
            link = &(*link)->nextSibling;
        }
        bone->parent = parent;
        *link = std::move(bone);
        out.table.Add(raw->name, raw);
    }
    // Runs after the loop, when the whole tree hangs from the root; an empty builder has no root.
    if (out.root) {
        out.root->AllocateBindings(slots);
    }
}

const TsSkeleton& TsSharedHumanSkeleton() {
    // Never destroyed: fuzz targets and benchmarks may still read it while statics go.
    static const TsSkeleton* human = [] {
        auto* skeleton = new TsSkeleton;
        TsSkeletonBuilder::Human().Build(*skeleton);
        return skeleton;
    }();
    return *human;
}
