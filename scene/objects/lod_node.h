#pragma once

#include <cstdint>
#include <vector>

#include "scene/objects/node.h"

// A node with one child per level of detail: it draws only the child whose band of projected
// size holds the node's current size on screen, and is hit-tested by level 0 alone.
class KvLodNode : public KvNode {
public:
    static constexpr uint32_t kLodTypeCode = 9;
    static constexpr uint32_t kMaxLevels = 256;

    KvLodNode();

    // The node's stream, then the level count and its lower and upper bounds.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) override;
    bool WritePlacement(KvBinaryWriter& out) const override;
    uint32_t GetModelRecordId() const override { return 49; }
    uint32_t GetNodeKind() const override { return kLodTypeCode; }
    void Draw(KvCamera* camera, uint32_t category) override;
    void RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) override;

    // The highest-numbered level whose band holds the size; 0 when none does.
    uint32_t SelectLevel(float size) const;

    uint32_t mLevelCount = 0;
    uint32_t mSelectedLevel = 0;
    std::vector<float> mLowerBounds;
    std::vector<float> mUpperBounds;

private:
    bool ReadLevels(KvBinaryReader& in);
    void WriteLevels(KvBinaryWriter& out) const;
};
