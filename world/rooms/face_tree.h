#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"

class KvCollisionFace;
class KvPartitionGroup;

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
    // What a hit on the face reports, as the group's triangle has it.
    KvVector3 mNormal;
    KvCollisionFace* mFace = nullptr;
};

// A bounding volume tree over the faces a room's voxels list, its leaves' triangles four abreast,
// made from the group in memory only. A ray reads a few lines of it instead of a line per face
// of every voxel it crosses. The triangle test is the voxel face test's own, operation for
// operation, so both find the same distance to the bit.
class KvRoomFaceTree {
public:
    // Every face with a plane that some voxel of the group lists. False when memory ran out; the
    // tree is empty then.
    bool Build(const KvPartitionGroup& group);
    void Clear();
    // The nearest face at 0 <= t < maxLength that the ray strikes (from the front unless two-sided)
    // and whose surface has none of `ignoreMask`; `inverse` is the direction's BoxInverse.
    KvFaceTreeHit Nearest(const KvVector3& origin, const KvVector3& direction, const float inverse[3],
                          float maxLength, bool twoSided, uint32_t ignoreMask) const;
    // The direction's inverse as box tests take it: a huge value of the component's sign where the
    // component is tiny or none, so that no bound is NaN.
    static void BoxInverse(const KvVector3& direction, float inverse[3]);
    int32_t GetTriangleCount() const { return mTriangleCount; }
    size_t GetByteCount() const;

    // Four children's boxes in the tree's frame, where a coordinate counts 16-bit steps across the
    // faces' extent: each axis's four lower bounds, then its four upper ones, rounded outwards so
    // that a box holds its faces. One cache line.
    struct alignas(64) Node {
        uint16_t mBounds[3][8];
        // An inner child's node, or a leaf's first Leaf with its triangle count above
        // kCountShift; kNoChild for none.
        uint32_t mChild[4];
    };
    static constexpr uint32_t kNoChild = 0xFFFFFFFFu;
    static constexpr uint32_t kCountShift = 28;
    static constexpr uint32_t kIndexMask = (1u << kCountShift) - 1u;
    // Four of a leaf's triangles, each coordinate of the four side by side, so a ray tests them
    // together; a leaf takes as many as its triangles need, the last padded with triangles no
    // ray strikes. Packed end to end: a ray reads nothing else of them.
    struct alignas(16) Leaf {
        float mV0[3][4];
        float mE1[3][4];
        float mE2[3][4];
    };
    // What a hit on one of a leaf's triangles reports, apart so that tests do not read it.
    struct Face {
        KvVector3 mNormal;
        // The height of the face's highest corner.
        float mReach = 0.0f;
        KvCollisionFace* mFace = nullptr;
        // The triangle in the group (KvPartitionGroup::GetTriangles).
        uint32_t mIndex = 0;
    };

    KvRoomFaceTree() = default;
    KvRoomFaceTree(const KvRoomFaceTree&) = delete;
    KvRoomFaceTree& operator=(const KvRoomFaceTree&) = delete;
    // Asks for the root and the nodes below it, which lie first, so that a ray waits for the
    // top two levels once.
    void PrefetchTop() const {
        const int32_t count = mNodeCount < 5 ? mNodeCount : 5;
        for (int32_t n = 0; n < count; ++n) {
            __builtin_prefetch(&mNodes[n]);
        }
    }

private:
    struct BlockFree {
        void operator()(void* block) const;
    };

    // Nodes, leaves and faces in one block, so a ray's lines lie near one another.
    std::unique_ptr<void, BlockFree> mBlock;
    const Node* mNodes = nullptr;
    const Leaf* mLeaves = nullptr;
    // By leaf and lane: leaf n's lane l is face 4n + l.
    const Face* mFaces = nullptr;
    int32_t mNodeCount = 0;
    int32_t mLeafCount = 0;
    // Triangles with no box, tested by every ray: this many from this leaf on.
    uint32_t mLooseLeaf = 0;
    uint32_t mLooseCount = 0;
    int32_t mTriangleCount = 0;
    // World to frame: (x - origin) * scale.
    float mFrameOrigin[3] = {0.0f, 0.0f, 0.0f};
    float mFrameScale[3] = {1.0f, 1.0f, 1.0f};
};
