#include "world/rooms/face_tree.h"

#include <cfloat>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <utility>
#include <vector>

#include "world/primitives/collision_face.h"
#include "world/rooms/partition_group.h"

namespace {

// The builder's binary tree, folded into four-wide nodes afterwards.
struct BinaryNode {
    float mLo[3];
    float mHi[3];
    // An inner node's first child (the second follows it), or a leaf's first prim.
    uint32_t mFirst;
    // 0 for an inner node.
    uint32_t mCount;
};

constexpr int32_t kLeafSize = 4;
constexpr int32_t kBins = 16;
constexpr int32_t kStackDepth = 64;
// Past this depth the builder halves its prims, so no walk of the tree needs a deeper stack.
constexpr int32_t kCostedDepth = 32;
// A triangle's box reaches this far past its corners, relative to the size of its coordinates,
// and this much more: the face test may take a point a little outside the face, or a t a little
// off the plane, and the box must not lose it.
constexpr float kBoxGrowth = 1e-3f;
constexpr float kBoxGrowthAbsolute = 1e-3f;
// A direction component this small is taken as none by the box test.
constexpr float kTinyComponent = 1e-30f;
constexpr float kHugeInverse = 1e30f;

uint32_t ListingHash(uint32_t pair) {
    return (pair * 0x9E3779B1u) >> 7;
}

struct Prim {
    float mLo[3];
    float mHi[3];
    float mCentre[3];
    uint32_t mIndex;
};

struct Box {
    float mLo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float mHi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void Extend(const float lo[3], const float hi[3]) {
        for (int a = 0; a < 3; ++a) {
            mLo[a] = lo[a] < mLo[a] ? lo[a] : mLo[a];
            mHi[a] = hi[a] > mHi[a] ? hi[a] : mHi[a];
        }
    }
    void ExtendPoint(const float p[3]) { Extend(p, p); }
    float HalfArea() const {
        const float x = mHi[0] - mLo[0];
        const float y = mHi[1] - mLo[1];
        const float z = mHi[2] - mLo[2];
        return x < 0.0f ? 0.0f : x * y + y * z + z * x;
    }
};

bool Finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

class TreeBuilder {
public:
    TreeBuilder(std::vector<Prim>& prims, std::vector<BinaryNode>& nodes) : mPrims(prims), mNodes(nodes) {}

    int32_t Run() {
        mNodes.assign(2 * mPrims.size() + 2, BinaryNode{});
        mNodeCount = 2;
        Split(0, 0, static_cast<int32_t>(mPrims.size()), 0);
        return mNodeCount;
    }

private:
    void Split(int32_t node, int32_t begin, int32_t end, int32_t depth) {
        Box box;
        Box centres;
        for (int32_t n = begin; n < end; ++n) {
            box.Extend(mPrims[static_cast<size_t>(n)].mLo, mPrims[static_cast<size_t>(n)].mHi);
            centres.ExtendPoint(mPrims[static_cast<size_t>(n)].mCentre);
        }
        BinaryNode& out = mNodes[static_cast<size_t>(node)];
        for (int a = 0; a < 3; ++a) {
            out.mLo[a] = box.mLo[a];
            out.mHi[a] = box.mHi[a];
        }
        const int32_t count = end - begin;
        int32_t middle = begin;
        if (count > kLeafSize) {
            middle = depth < kCostedDepth ? BestSplit(begin, end, box, centres) : begin + count / 2;
        }
        if (middle <= begin || middle >= end) {
            out.mFirst = static_cast<uint32_t>(begin);
            out.mCount = static_cast<uint32_t>(count);
            return;
        }
        const int32_t children = mNodeCount;
        mNodeCount += 2;
        out.mFirst = static_cast<uint32_t>(children);
        out.mCount = 0;
        Split(children, begin, middle, depth + 1);
        Split(children + 1, middle, end, depth + 1);
    }

    // Where the prims are parted, by the cheapest split of binned centres, or by halves when the
    // centres all sit together; `begin` for a leaf.
    int32_t BestSplit(int32_t begin, int32_t end, const Box& box, const Box& centres) {
        const int32_t count = end - begin;
        float bestCost = FLT_MAX;
        int bestAxis = -1;
        int32_t bestBin = 0;
        for (int a = 0; a < 3; ++a) {
            const float extent = centres.mHi[a] - centres.mLo[a];
            if (!(extent > 0.0f)) {
                continue;
            }
            Box bins[kBins];
            int32_t counts[kBins] = {};
            const float scale = static_cast<float>(kBins) / extent;
            for (int32_t n = begin; n < end; ++n) {
                const Prim& prim = mPrims[static_cast<size_t>(n)];
                const int32_t bin = BinOf(prim.mCentre[a], centres.mLo[a], scale);
                bins[bin].Extend(prim.mLo, prim.mHi);
                ++counts[bin];
            }
            float rightArea[kBins];
            int32_t rightCount[kBins];
            Box right;
            int32_t taken = 0;
            for (int32_t b = kBins - 1; b > 0; --b) {
                right.Extend(bins[b].mLo, bins[b].mHi);
                taken += counts[b];
                rightArea[b] = right.HalfArea();
                rightCount[b] = taken;
            }
            Box left;
            int32_t leftCount = 0;
            for (int32_t b = 1; b < kBins; ++b) {
                left.Extend(bins[b - 1].mLo, bins[b - 1].mHi);
                leftCount += counts[b - 1];
                if (leftCount == 0 || rightCount[b] == 0) {
                    continue;
                }
                const float cost = left.HalfArea() * static_cast<float>(leftCount) +
                                   rightArea[b] * static_cast<float>(rightCount[b]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = a;
                    bestBin = b;
                }
            }
        }
        if (bestAxis < 0) {
            // Every centre in one spot: halves keep the leaves small all the same.
            return begin + count / 2;
        }
        // A split costs a box test of each child, about a triangle test each.
        const float leafCost = box.HalfArea() * static_cast<float>(count);
        if (count <= 2 * kLeafSize && bestCost + 2.0f * box.HalfArea() >= leafCost) {
            return begin;
        }
        const float scale = static_cast<float>(kBins) / (centres.mHi[bestAxis] - centres.mLo[bestAxis]);
        int32_t i = begin;
        int32_t j = end - 1;
        while (i <= j) {
            if (BinOf(mPrims[static_cast<size_t>(i)].mCentre[bestAxis], centres.mLo[bestAxis], scale) <
                bestBin) {
                ++i;
            } else {
                std::swap(mPrims[static_cast<size_t>(i)], mPrims[static_cast<size_t>(j)]);
                --j;
            }
        }
        return i;
    }

    static int32_t BinOf(float value, float lo, float scale) {
        const float cell = (value - lo) * scale;
        if (!(cell >= 0.0f)) {
            return 0;
        }
        return cell >= static_cast<float>(kBins - 1) ? kBins - 1 : static_cast<int32_t>(cell);
    }

    std::vector<Prim>& mPrims;
    std::vector<BinaryNode>& mNodes;
    int32_t mNodeCount = 0;
};

} // namespace

namespace {

float HalfAreaOf(const BinaryNode& node) {
    const float x = node.mHi[0] - node.mLo[0];
    const float y = node.mHi[1] - node.mLo[1];
    const float z = node.mHi[2] - node.mLo[2];
    return x * y + y * z + z * x;
}

// Each wide node takes up to four of the binary tree's nodes below one, opening the largest inner
// one first; the wide nodes go breadth first, so the top of the tree sits together.
void FoldTree(const std::vector<BinaryNode>& binary, std::vector<KvRoomFaceTree::Node>& wide) {
    using Node = KvRoomFaceTree::Node;
    constexpr uint32_t kNoChild = KvRoomFaceTree::kNoChild;
    std::vector<uint32_t> queue{0};
    for (size_t head = 0; head < queue.size(); ++head) {
        uint32_t slots[4];
        int32_t count = 0;
        const BinaryNode& top = binary[queue[head]];
        if (top.mCount > 0) {
            slots[count++] = queue[head];
        } else {
            slots[count++] = top.mFirst;
            slots[count++] = top.mFirst + 1;
        }
        while (count < 4) {
            int32_t open = -1;
            float largest = -1.0f;
            for (int32_t n = 0; n < count; ++n) {
                const BinaryNode& node = binary[slots[n]];
                if (node.mCount == 0 && HalfAreaOf(node) > largest) {
                    largest = HalfAreaOf(node);
                    open = n;
                }
            }
            if (open < 0) {
                break;
            }
            const uint32_t first = binary[slots[open]].mFirst;
            slots[open] = first;
            slots[count++] = first + 1;
        }
        Node node{};
        for (int32_t n = 0; n < 4; ++n) {
            if (n >= count) {
                for (int a = 0; a < 3; ++a) {
                    node.mLo[a][n] = 0.0f;
                    node.mHi[a][n] = 0.0f;
                }
                node.mChild[n] = kNoChild;
                node.mCount[n] = 0;
                continue;
            }
            const BinaryNode& child = binary[slots[n]];
            for (int a = 0; a < 3; ++a) {
                node.mLo[a][n] = child.mLo[a];
                node.mHi[a][n] = child.mHi[a];
            }
            if (child.mCount > 0) {
                node.mChild[n] = child.mFirst;
                node.mCount[n] = child.mCount;
            } else {
                node.mChild[n] = static_cast<uint32_t>(queue.size());
                node.mCount[n] = 0;
                queue.push_back(slots[n]);
            }
        }
        wide.push_back(node);
    }
}

} // namespace

void KvRoomFaceTree::Clear() {
    mBlock.reset();
    mNodes = nullptr;
    mTriangles = nullptr;
    mListings = nullptr;
    mListingMask = 0;
    mNodeCount = 0;
    mBoxedCount = 0;
    mTriangleCount = 0;
}

bool KvRoomFaceTree::Build(const KvPartitionGroup& group) {
    Clear();
    const int32_t tableCount = group.GetTriangleCount();
    const KvVoxelTriangle* table = group.GetTriangles();
    if (tableCount <= 0 || !table) {
        return true;
    }
    // Only what the voxels list: a face taken out of them keeps its line in the table.
    std::vector<uint8_t> listed(static_cast<size_t>(tableCount), 0);
    std::vector<float> reach(static_cast<size_t>(tableCount), 0.0f);
    for (int32_t n = 0; n < tableCount; ++n) {
        const KvVoxelTriangle& triangle = table[n];
        const float b = triangle.mV0.z + triangle.mE1.z;
        const float c = triangle.mV0.z + triangle.mE2.z;
        reach[static_cast<size_t>(n)] = std::fmax(triangle.mV0.z, std::fmax(b, c));
    }
    const bool keyed = group.GetVoxelCount() <= 0xFFFF && tableCount < 0xFFFF;
    std::vector<uint32_t> pairs;
    for (int32_t n = 0; n < group.GetVoxelCount(); ++n) {
        const KvVoxel& voxel = group.GetVoxelInOrder(n);
        for (int32_t f = 0; f < voxel.mFaces.GetCount(); ++f) {
            const uint32_t index = voxel.mSlots[f] & kVoxelSlotIndexMask;
            if (index >= static_cast<uint32_t>(tableCount)) {
                continue;
            }
            listed[index] = 1;
            if (keyed && reach[index] <= voxel.mTop) {
                pairs.push_back(static_cast<uint32_t>(n) << 16 | index);
            }
        }
    }
    uint32_t places = 16;
    while (places < 2 * pairs.size()) {
        places *= 2;
    }
    std::vector<uint32_t> listings(pairs.empty() ? 0 : places, kNoListing);
    for (const uint32_t pair : pairs) {
        for (uint32_t at = ListingHash(pair) & (places - 1);; at = (at + 1) & (places - 1)) {
            if (listings[at] == pair) {
                break;
            }
            if (listings[at] == kNoListing) {
                listings[at] = pair;
                break;
            }
        }
    }
    std::vector<Prim> prims;
    std::vector<uint32_t> loose;
    for (int32_t n = 0; n < tableCount; ++n) {
        const KvVoxelTriangle& triangle = table[n];
        if (!listed[static_cast<size_t>(n)] || !triangle.mHasPlane) {
            continue;
        }
        const KvVector3 b = triangle.mV0 + triangle.mE1;
        const KvVector3 c = triangle.mV0 + triangle.mE2;
        const float corners[3][3] = {
            {triangle.mV0.x, triangle.mV0.y, triangle.mV0.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
        Box box;
        for (const auto& corner : corners) {
            box.ExtendPoint(corner);
        }
        Prim prim{};
        prim.mIndex = static_cast<uint32_t>(n);
        float size = 0.0f;
        for (int a = 0; a < 3; ++a) {
            size = std::fmax(size, std::fmax(std::fabs(box.mLo[a]), std::fabs(box.mHi[a])));
        }
        const float grow = size * kBoxGrowth + kBoxGrowthAbsolute;
        for (int a = 0; a < 3; ++a) {
            prim.mLo[a] = box.mLo[a] - grow;
            prim.mHi[a] = box.mHi[a] + grow;
            prim.mCentre[a] = box.mLo[a] * 0.5f + box.mHi[a] * 0.5f;
        }
        // A face with a corner past float range is tested by every ray: no box holds it.
        if (!Finite3(prim.mLo) || !Finite3(prim.mHi) || !Finite3(prim.mCentre)) {
            loose.push_back(prim.mIndex);
            continue;
        }
        prims.push_back(prim);
    }
    const size_t total = prims.size() + loose.size();
    if (total == 0) {
        return true;
    }
    std::vector<BinaryNode> binary;
    if (!prims.empty()) {
        TreeBuilder(prims, binary).Run();
    }
    std::vector<Node> wide;
    if (!prims.empty()) {
        FoldTree(binary, wide);
    }
    const size_t nodeBytes = wide.size() * sizeof(Node);
    const size_t triangleBytes = (total * sizeof(Triangle) + 63) / 64 * 64;
    const size_t bytes = nodeBytes + triangleBytes + listings.size() * sizeof(uint32_t);
    std::unique_ptr<void, BlockFree> block(::operator new (bytes, std::align_val_t{64}, std::nothrow));
    if (!block) {
        return false;
    }
    auto* base = static_cast<unsigned char*>(block.get());
    auto* nodes = reinterpret_cast<Node*>(base);
    auto* triangles = reinterpret_cast<Triangle*>(base + nodeBytes);
    auto* kept = reinterpret_cast<uint32_t*>(base + nodeBytes + triangleBytes);
    for (size_t n = 0; n < wide.size(); ++n) {
        new (&nodes[n]) Node(wide[n]);
    }
    for (size_t n = 0; n < listings.size(); ++n) {
        kept[n] = listings[n];
    }
    size_t next = 0;
    for (const Prim& prim : prims) {
        const KvVoxelTriangle& source = table[prim.mIndex];
        new (&triangles[next++])
            Triangle{source.mV0, source.mE1, source.mE2, prim.mIndex, reach[prim.mIndex]};
    }
    for (uint32_t index : loose) {
        const KvVoxelTriangle& source = table[index];
        new (&triangles[next++]) Triangle{source.mV0, source.mE1, source.mE2, index, reach[index]};
    }
    mBlock = std::move(block);
    mNodes = wide.empty() ? nullptr : nodes;
    mTriangles = triangles;
    mListings = listings.empty() ? nullptr : kept;
    mListingMask = listings.empty() ? 0 : places - 1;
    mNodeCount = static_cast<int32_t>(wide.size());
    mBoxedCount = static_cast<int32_t>(prims.size());
    mTriangleCount = static_cast<int32_t>(total);
    return true;
}

bool KvRoomFaceTree::SurelyListedAt(uint32_t voxel, uint32_t triangle) const {
    if (!mListings || voxel > 0xFFFF || triangle >= 0xFFFF) {
        return false;
    }
    const uint32_t pair = voxel << 16 | triangle;
    for (uint32_t at = ListingHash(pair) & mListingMask;; at = (at + 1) & mListingMask) {
        if (mListings[at] == pair) {
            return true;
        }
        if (mListings[at] == kNoListing) {
            return false;
        }
    }
}

void KvRoomFaceTree::PrefetchListing(uint32_t voxel, uint32_t triangle) const {
    if (mListings) {
        __builtin_prefetch(&mListings[ListingHash(voxel << 16 | triangle) & mListingMask]);
    }
}

void KvRoomFaceTree::BlockFree::operator()(void* block) const {
    ::operator delete (block, std::align_val_t{64});
}

size_t KvRoomFaceTree::GetByteCount() const {
    return sizeof(*this) + static_cast<size_t>(mNodeCount) * sizeof(Node) +
           (mListings ? static_cast<size_t>(mListingMask) + 1 : 0) * sizeof(uint32_t) +
           static_cast<size_t>(mTriangleCount) * sizeof(Triangle);
}

namespace {

struct TreeRay {
    KvVector3 mOrigin;
    KvVector3 mDirection;
    float mInverse[3];
    float mOrigins[3];
    bool mTwoSided;
    uint32_t mIgnoreMask;
    const KvVoxelTriangle* mTable;
    float mBest;
    int32_t mFound = -1;
    float mReach = 0.0f;
    bool mTied = false;

    // The voxel face test, step for step.
    void Test(const KvRoomFaceTree::Triangle& triangle) {
        const KvVector3& direction = mDirection;
        const KvVector3 p = KvVector3::Cross(direction, triangle.mE2);
        const float det = KvVector3::Dot(triangle.mE1, p);
        if (mTwoSided ? std::fabs(det) < 0.0001f : det > -0.0001f) {
            return;
        }
        const float inverse = 1.0f / det;
        const KvVector3 s = mOrigin - triangle.mV0;
        const float u = KvVector3::Dot(s, p) * inverse;
        if (u < 0.0f || u > 1.0f) {
            return;
        }
        const KvVector3 q = KvVector3::Cross(s, triangle.mE1);
        const float v = KvVector3::Dot(direction, q) * inverse;
        if (v < 0.0f || u + v > 1.0f) {
            return;
        }
        const float t = KvVector3::Dot(triangle.mE2, q) * inverse;
        if (!(t >= 0.0f) || t > mBest || (t == mBest && mFound < 0)) {
            return;
        }
        if (mIgnoreMask != 0 && (mTable[triangle.mIndex].mFace->mSurface & mIgnoreMask) != 0) {
            return;
        }
        if (t == mBest) {
            mTied = true;
            return;
        }
        mBest = t;
        mFound = static_cast<int32_t>(triangle.mIndex);
        mReach = triangle.mReach;
        mTied = false;
        // The hit is reported from the group's line of the face.
        __builtin_prefetch(&mTable[triangle.mIndex]);
    }

    // Which of the node's four boxes the ray enters at t >= 0 before the nearest hit so far, one
    // bit each, and where. The inverse is finite and so are the bounds: no NaN here.
    uint32_t Enters(const KvRoomFaceTree::Node& node, float entries[4]) const {
#if defined(__SSE2__)
        __m128 near = _mm_setzero_ps();
        __m128 far = _mm_set1_ps(mBest);
        for (int a = 0; a < 3; ++a) {
            const __m128 origin = _mm_set1_ps(mOrigins[a]);
            const __m128 inverse = _mm_set1_ps(mInverse[a]);
            const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.mLo[a]), origin), inverse);
            const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.mHi[a]), origin), inverse);
            near = _mm_max_ps(near, _mm_min_ps(t0, t1));
            far = _mm_min_ps(far, _mm_max_ps(t0, t1));
        }
        _mm_storeu_ps(entries, near);
        const __m128i none = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(node.mChild)),
                                             _mm_set1_epi32(-1));
        return static_cast<uint32_t>(
            _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(none), _mm_cmple_ps(near, far))));
#else
        float near[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float far[4] = {mBest, mBest, mBest, mBest};
        for (int a = 0; a < 3; ++a) {
            for (int n = 0; n < 4; ++n) {
                const float t0 = (node.mLo[a][n] - mOrigins[a]) * mInverse[a];
                const float t1 = (node.mHi[a][n] - mOrigins[a]) * mInverse[a];
                const float lo = t0 < t1 ? t0 : t1;
                const float hi = t0 < t1 ? t1 : t0;
                near[n] = lo > near[n] ? lo : near[n];
                far[n] = hi < far[n] ? hi : far[n];
            }
        }
        uint32_t mask = 0;
        for (int n = 0; n < 4; ++n) {
            entries[n] = near[n];
            mask |= (near[n] <= far[n] ? 1u : 0u) << n;
        }
        for (int n = 0; n < 4; ++n) {
            mask &= node.mChild[n] == KvRoomFaceTree::kNoChild ? ~(1u << n) : ~0u;
        }
        return mask;
#endif
    }
};

// A child waiting on the stack: a node, or a leaf's triangles.
struct Pending {
    uint32_t mChild;
    uint32_t mCount;
    float mEntry;
};

} // namespace

KvFaceTreeHit KvRoomFaceTree::Nearest(const KvVector3& origin, const KvVector3& direction, float maxLength,
                                      bool twoSided, uint32_t ignoreMask,
                                      const KvVoxelTriangle* triangles) const {
    KvFaceTreeHit result;
    if (mTriangleCount == 0 || !(maxLength > 0.0f)) {
        return result;
    }
    TreeRay ray{origin,   direction,  {},        {origin.x, origin.y, origin.z},
                twoSided, ignoreMask, triangles, maxLength};
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int a = 0; a < 3; ++a) {
        // No infinities: 0 times one would make the box test's bounds NaN.
        ray.mInverse[a] = std::fabs(d[a]) < kTinyComponent ? std::copysign(kHugeInverse, d[a]) : 1.0f / d[a];
    }
    for (int32_t n = mBoxedCount; n < mTriangleCount; ++n) {
        ray.Test(mTriangles[static_cast<size_t>(n)]);
    }
    // A node holds at most three children for later, and the tree is shallower than the
    // builder's depth limit.
    Pending stack[3 * kStackDepth + 4];
    int32_t depth = 0;
    if (mNodeCount > 0) {
        stack[depth++] = Pending{0, 0, 0.0f};
    }
    while (depth > 0) {
        const Pending next = stack[--depth];
        if (next.mEntry > ray.mBest) {
            continue;
        }
        if (next.mCount > 0) {
            for (uint32_t n = 0; n < next.mCount; ++n) {
                ray.Test(mTriangles[next.mChild + n]);
            }
            continue;
        }
        const Node& node = mNodes[next.mChild];
        float entries[4];
        uint32_t mask = ray.Enters(node, entries);
        // Farthest first onto the stack, so the nearest is taken next.
        int32_t order[4];
        int32_t hits = 0;
        for (int32_t n = 0; n < 4; ++n) {
            if ((mask >> n) & 1u) {
                int32_t at = hits++;
                while (at > 0 && entries[order[at - 1]] < entries[n]) {
                    order[at] = order[at - 1];
                    --at;
                }
                order[at] = n;
            }
        }
        for (int32_t h = 0; h < hits; ++h) {
            const int32_t n = order[h];
            const uint32_t child = node.mChild[n];
            const uint32_t count = node.mCount[n];
            if (count > 0) {
                __builtin_prefetch(&mTriangles[child]);
                __builtin_prefetch(&mTriangles[child + count - 1]);
            } else {
                __builtin_prefetch(&mNodes[child]);
                __builtin_prefetch(reinterpret_cast<const char*>(&mNodes[child]) + 64);
            }
            stack[depth++] = Pending{child, count, entries[n]};
        }
    }
    result.mDistance = ray.mBest;
    result.mTriangle = ray.mFound;
    result.mTied = ray.mTied;
    result.mReach = ray.mReach;
    return result;
}
