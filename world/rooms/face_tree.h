#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"

class KvPartitionGroup;
struct KvVoxelTriangle;

// The nearest face a ray strikes among a room's faces.
struct KvFaceTreeHit {
    float mDistance = 0.0f;
    // The face's triangle in its group (KvPartitionGroup::GetTriangles); -1 for none.
    int32_t mTriangle = -1;
    // Another face is struck at exactly that distance: which of them a walk over the voxels takes
    // depends on the order the voxels list them in.
    bool mTied = false;
    // The height of the face's highest corner.
    float mReach = 0.0f;
};

// A bounding volume tree over the faces a room's voxels list, its leaves' triangles one after the
// other, made from the group in memory only. A ray reads a few lines of it instead of a line per
// face of every voxel it crosses. The triangle test is the voxel face test's own, operation for
// operation, so both find the same distance to the bit.
class KvRoomFaceTree {
public:
    // Every face with a plane that some voxel of the group lists. False when memory ran out; the
    // tree is empty then.
    bool Build(const KvPartitionGroup& group);
    void Clear();
    // The nearest face at 0 <= t < maxLength that the ray strikes (from the front unless two-sided)
    // and whose surface has none of `ignoreMask`; `triangles` are the group's.
    KvFaceTreeHit Nearest(const KvVector3& origin, const KvVector3& direction, float maxLength, bool twoSided,
                          uint32_t ignoreMask, const KvVoxelTriangle* triangles) const;
    // True when the group's voxel `voxel` (its place in GetVoxelInOrder) lists the triangle and
    // reaches as high as the triangle's corners, so a ray at or below the hit's mReach there tests
    // it; false says nothing either way.
    bool SurelyListedAt(uint32_t voxel, uint32_t triangle) const;
    // Asks for the line SurelyListedAt reads.
    void PrefetchListing(uint32_t voxel, uint32_t triangle) const;
    int32_t GetTriangleCount() const { return mTriangleCount; }
    size_t GetByteCount() const;

    // Four children's boxes, each axis's bounds of the four side by side, so a ray tests them
    // together; two cache lines.
    struct alignas(64) Node {
        float mLo[3][4];
        float mHi[3][4];
        // An inner child's node, a leaf's first triangle, or kNoChild.
        uint32_t mChild[4];
        // 0 for an inner child.
        uint32_t mCount[4];
    };
    static constexpr uint32_t kNoChild = 0xFFFFFFFFu;
    static constexpr uint32_t kNoListing = 0xFFFFFFFFu;
    struct Triangle {
        KvVector3 mV0;
        KvVector3 mE1;
        KvVector3 mE2;
        uint32_t mIndex;
        float mReach;
    };

    KvRoomFaceTree() = default;
    KvRoomFaceTree(const KvRoomFaceTree&) = delete;
    KvRoomFaceTree& operator=(const KvRoomFaceTree&) = delete;
    // Asks for the top of the tree, for a ray that has other work to do before it.
    void PrefetchTop() const {
        if (mNodes) {
            __builtin_prefetch(mNodes);
            __builtin_prefetch(reinterpret_cast<const char*>(mNodes) + 64);
        }
    }

private:
    struct BlockFree {
        void operator()(void* block) const;
    };

    // Nodes, triangles and listings in one block, so a ray's lines lie near one another.
    std::unique_ptr<void, BlockFree> mBlock;
    const Node* mNodes = nullptr;
    const Triangle* mTriangles = nullptr;
    // (voxel << 16 | triangle) of each voxel that lists a triangle and reaches its corners, hashed
    // with open addressing; kNoListing marks a free place. Empty when a room has too many voxels
    // or triangles for the key.
    const uint32_t* mListings = nullptr;
    uint32_t mListingMask = 0;
    int32_t mNodeCount = 0;
    // Triangles from this one on have no box and are tested by every ray.
    int32_t mBoxedCount = 0;
    int32_t mTriangleCount = 0;
};
