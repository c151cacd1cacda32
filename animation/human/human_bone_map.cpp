/*
 * Matches a character's node names against HumanBoneNames and keeps the result in two arrays, one
 * from node to bone and one from bone to node. Build fills both in one pass over the nodes, and
 * the lookups only read them until the next Build or Clear. In the node array 0 means no human
 * bone, while in the bone array -1 means no node.
 */
#include "animation/human/human_bone_map.h"

#include "animation/character/motion_manager_interface.h"

bool HumanBoneMap::Build(IMotionManager* character) {
    if (!character) {
        return false;
    }
    Clear();
    const int32_t count = character->GetBoneCount();
    if (count <= 0) {
        return false;
    }
    const auto n = static_cast<size_t>(count);
    mNodeNames = std::make_unique<KvString[]>(n);
    mBoneOfNode = std::make_unique<int32_t[]>(n);
    mNodeOfBone = std::make_unique<int32_t[]>(kHumanBoneIdCount);
    for (int32_t b = 0; b < kHumanBoneIdCount; ++b) {
        mNodeOfBone[static_cast<size_t>(b)] = -1;
    }
    mNodeCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const auto node = static_cast<size_t>(i);
        if (const KvString* name = character->GetBoneName(i)) {
            mNodeNames[node] = *name;
        }
        mBoneOfNode[node] = 0;
        for (int32_t b = 0; b < kHumanBoneIdCount; ++b) {
            if (mNodeNames[node] == HumanBoneNames[b]) {
                mBoneOfNode[node] = b;
                break;
            }
        }
        // A later node of the same name wins the bone.
        for (int32_t b = 1; b < kHumanBoneIdCount; ++b) {
            // The search leaves out bone 0, so its entry stays -1 whatever a node is called.
            if (mNodeNames[node] == HumanBoneNames[b]) {
                mNodeOfBone[static_cast<size_t>(b)] = i;
                break;
            }
        }
    }
    return true;
}

const KvString& HumanBoneMap::GetBoneNodeName(int32_t bone) const {
    if (bone <= 0 || bone >= kHumanBoneIdCount || !mNodeOfBone) {
        return HumanBoneNames[0];
    }
    const int32_t node = mNodeOfBone[static_cast<size_t>(bone)];
    if (node < 0 || node >= mNodeCount) {
        return HumanBoneNames[0];
    }
    // The reference points into the map's own array and is no longer valid after the next Build or
    // Clear.
    return mNodeNames[static_cast<size_t>(node)];
}

int32_t HumanBoneMap::GetBoneOfNode(int32_t node) const {
    if (node < 0 || node >= mNodeCount) {
        return 0;
    }
    return mBoneOfNode[static_cast<size_t>(node)];
}

void HumanBoneMap::Clear() {
    mNodeNames.reset();
    mBoneOfNode.reset();
    mNodeOfBone.reset();
    // With the count at 0, GetBoneOfNode turns every node away before it touches the released
    // array.
    mNodeCount = 0;
}
