#pragma once

#include <cstdint>
#include <memory>

#include "animation/human/human_bone_names.h"
#include "foundation/strings/string.h"

class IMotionManager;

// Joins one character's skeleton nodes to the fixed human bone ids, both ways.
class HumanBoneMap {
public:
    HumanBoneMap() = default;
    ~HumanBoneMap() { Clear(); }
    HumanBoneMap(const HumanBoneMap&) = delete;
    HumanBoneMap& operator=(const HumanBoneMap&) = delete;

    // Replaces what the map held; false (and the map empty) for a null character or one
    // without bones, the map untouched for a null one.
    bool Build(IMotionManager* character);
    // The empty name for bone 0, an id out of range or a bone the skeleton lacks.
    const KvString& GetBoneNodeName(int32_t bone) const;
    // 0 for a node out of range or one that carries no human bone.
    int32_t GetBoneOfNode(int32_t node) const;
    void Clear();
    int32_t GetNodeCount() const { return mNodeCount; }

private:
    int32_t mNodeCount = 0;
    std::unique_ptr<KvString[]> mNodeNames;
    std::unique_ptr<int32_t[]> mBoneOfNode;
    std::unique_ptr<int32_t[]> mNodeOfBone;
};
