#include "world/rooms/face_tree.h"

#include <cfloat>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <utility>
#include <vector>

#include "foundation/maths/intersection.h"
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
// off the plane, and the box must not lose it. Rays that graze a face at its edge stray far less;
// a wider box only opens more of the tree to every ray.
constexpr float kBoxGrowth = 1e-5f;
constexpr float kBoxGrowthAbsolute = 1e-4f;
// A direction component this small is taken as none by the box test.
constexpr float kTinyComponent = 1e-30f;
constexpr float kHugeInverse = 1e30f;
// The frame's extent on an axis is at least this, so that its steps stay finite.
constexpr float kSmallestExtent = 1e-3f;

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

// A wide node as the builder makes it, in world units.
struct WideNode {
    float mLo[3][4];
    float mHi[3][4];
    uint32_t mChild[4];
    uint32_t mCount[4];
};

// Each wide node takes up to four of the binary tree's nodes below one, opening the largest inner
// one first; the wide nodes go breadth first, so the top of the tree sits together.
void FoldTree(const std::vector<BinaryNode>& binary, std::vector<WideNode>& wide) {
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
        WideNode node{};
        for (int32_t n = 0; n < 4; ++n) {
            if (n >= count) {
                node.mChild[n] = kNoChild;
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
                queue.push_back(slots[n]);
            }
        }
        wide.push_back(node);
    }
}

// A bound in the frame's steps, rounded outwards by a step more than it needs.
uint16_t FrameStep(float value, float origin, float scale, bool upper) {
    const double steps = (static_cast<double>(value) - origin) * scale;
    const double rounded = upper ? std::ceil(steps) + 1.0 : std::floor(steps) - 1.0;
    return static_cast<uint16_t>(rounded < 0.0 ? 0.0 : rounded > 65535.0 ? 65535.0 : rounded);
}

} // namespace

void KvRoomFaceTree::Clear() {
    mBlock.reset();
    mNodes = nullptr;
    mLeaves = nullptr;
    mFaces = nullptr;
    mNodeCount = 0;
    mLeafCount = 0;
    mLooseLeaf = 0;
    mLooseCount = 0;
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
    for (int32_t n = 0; n < group.GetVoxelCount(); ++n) {
        const KvVoxel& voxel = group.GetVoxelInOrder(n);
        for (int32_t f = 0; f < voxel.mFaces.GetCount(); ++f) {
            const uint32_t index = voxel.mSlots[f] & kVoxelSlotIndexMask;
            if (index < static_cast<uint32_t>(tableCount)) {
                listed[index] = 1;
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
    std::vector<WideNode> wide;
    if (!prims.empty()) {
        FoldTree(binary, wide);
    }
    // Each leaf's triangles in Leafs of four, in the order the tree left them.
    std::vector<Leaf> leaves;
    std::vector<Face> faces;
    auto pack = [&](const uint32_t* indices, size_t count) {
        const uint32_t first = static_cast<uint32_t>(leaves.size());
        for (size_t at = 0; at < count; at += 4) {
            Leaf leaf{};
            for (size_t lane = 0; lane < 4; ++lane) {
                Face face;
                if (at + lane < count) {
                    const uint32_t index = indices[at + lane];
                    const KvVoxelTriangle& source = table[index];
                    const KvVector3* corners[3] = {&source.mV0, &source.mE1, &source.mE2};
                    float(*into[3])[4] = {leaf.mV0, leaf.mE1, leaf.mE2};
                    for (int c = 0; c < 3; ++c) {
                        into[c][0][lane] = corners[c]->x;
                        into[c][1][lane] = corners[c]->y;
                        into[c][2][lane] = corners[c]->z;
                    }
                    face.mNormal = source.mNormal;
                    face.mReach = reach[index];
                    face.mFace = source.mFace;
                    face.mIndex = index;
                }
                faces.push_back(face);
            }
            leaves.push_back(leaf);
        }
        return first;
    };
    // The frame spans every box; an extent too small to step through is widened.
    float frameOrigin[3] = {0.0f, 0.0f, 0.0f};
    float frameScale[3] = {1.0f, 1.0f, 1.0f};
    if (!binary.empty()) {
        for (int a = 0; a < 3; ++a) {
            // Steps to spare on both sides, so that no bound rounded outwards meets the ends.
            const float extent = std::fmax(binary[0].mHi[a] - binary[0].mLo[a], kSmallestExtent);
            frameScale[a] = 65000.0f / extent;
            frameOrigin[a] = binary[0].mLo[a] - 256.0f / frameScale[a];
            if (!std::isfinite(frameScale[a]) || !(frameScale[a] > 0.0f)) {
                return false;
            }
        }
    }
    std::vector<Node> packed(wide.size());
    std::vector<uint32_t> order;
    for (size_t w = 0; w < wide.size(); ++w) {
        const WideNode& node = wide[w];
        Node& out = packed[w];
        for (int n = 0; n < 4; ++n) {
            out.mChild[n] = node.mChild[n];
            if (node.mChild[n] == kNoChild) {
                continue;
            }
            for (int a = 0; a < 3; ++a) {
                out.mBounds[a][n] = FrameStep(node.mLo[a][n], frameOrigin[a], frameScale[a], false);
                out.mBounds[a][4 + n] = FrameStep(node.mHi[a][n], frameOrigin[a], frameScale[a], true);
            }
            if (node.mCount[n] == 0) {
                continue;
            }
            if (node.mCount[n] >> (32 - kCountShift) != 0) {
                return false;
            }
            order.clear();
            for (uint32_t p = 0; p < node.mCount[n]; ++p) {
                order.push_back(prims[node.mChild[n] + p].mIndex);
            }
            out.mChild[n] = pack(order.data(), order.size()) | node.mCount[n] << kCountShift;
        }
    }
    const uint32_t looseLeaf = pack(loose.data(), loose.size());
    if (leaves.size() > kIndexMask) {
        return false;
    }
    const size_t nodeBytes = packed.size() * sizeof(Node);
    const size_t leafBytes = leaves.size() * sizeof(Leaf);
    const size_t bytes = nodeBytes + leafBytes + faces.size() * sizeof(Face);
    std::unique_ptr<void, BlockFree> block(::operator new (bytes, std::align_val_t{64}, std::nothrow));
    if (!block) {
        return false;
    }
    auto* base = static_cast<unsigned char*>(block.get());
    auto* nodes = reinterpret_cast<Node*>(base);
    auto* leafBlock = reinterpret_cast<Leaf*>(base + nodeBytes);
    auto* faceBlock = reinterpret_cast<Face*>(base + nodeBytes + leafBytes);
    for (size_t n = 0; n < packed.size(); ++n) {
        new (&nodes[n]) Node(packed[n]);
    }
    for (size_t n = 0; n < leaves.size(); ++n) {
        new (&leafBlock[n]) Leaf(leaves[n]);
    }
    for (size_t n = 0; n < faces.size(); ++n) {
        new (&faceBlock[n]) Face(faces[n]);
    }
    mBlock = std::move(block);
    mNodes = packed.empty() ? nullptr : nodes;
    mLeaves = leafBlock;
    mFaces = faceBlock;
    mNodeCount = static_cast<int32_t>(packed.size());
    for (int a = 0; a < 3; ++a) {
        mFrameOrigin[a] = frameOrigin[a];
        mFrameScale[a] = frameScale[a];
    }
    mLeafCount = static_cast<int32_t>(leaves.size());
    mLooseLeaf = looseLeaf;
    mLooseCount = static_cast<uint32_t>(loose.size());
    mTriangleCount = static_cast<int32_t>(total);
    return true;
}

void KvRoomFaceTree::BlockFree::operator()(void* block) const {
    ::operator delete (block, std::align_val_t{64});
}

size_t KvRoomFaceTree::GetByteCount() const {
    return sizeof(*this) + static_cast<size_t>(mNodeCount) * sizeof(Node) +
           static_cast<size_t>(mLeafCount) * (sizeof(Leaf) + 4 * sizeof(Face));
}

namespace {

#if defined(__SSE2__)
// Four floats side by side, as the box and triangle tests take them.
using Lanes = __m128;
inline Lanes Splat(float value) {
    return _mm_set1_ps(value);
}
#endif

struct TreeRay {
    KvVector3 mOrigin;
    KvVector3 mDirection;
    float mFrameOrigin[3];
    float mFrameInverse[3];
    bool mTwoSided;
    uint32_t mIgnoreMask;
    float mBest;
    const KvRoomFaceTree::Face* mFaces;
    // The face of the hit, by leaf and lane; -1 for none.
    int32_t mFound = -1;
    bool mTied = false;
#if defined(__SSE2__)
    // The origin and direction, and both in the frame, each component four times over, made once
    // a ray.
    Lanes mO[3];
    Lanes mD[3];
    Lanes mFrameO[3];
    Lanes mFrameInv[3];
#endif

    TreeRay(const KvVector3& origin, const KvVector3& direction, const float inverse[3], bool twoSided,
            uint32_t ignoreMask, float maxLength, const KvRoomFaceTree::Face* faces,
            const float frameOrigin[3], const float frameScale[3])
        : mOrigin(origin), mDirection(direction), mTwoSided(twoSided), mIgnoreMask(ignoreMask),
          mBest(maxLength), mFaces(faces) {
        const float o[3] = {origin.x, origin.y, origin.z};
        for (int a = 0; a < 3; ++a) {
            // The ray in the frame's steps: the same t reaches the same point. Clamped, so that a
            // bound the ray starts on gives 0 and never NaN.
            mFrameOrigin[a] = (o[a] - frameOrigin[a]) * frameScale[a];
            const float stepInverse = inverse[a] / frameScale[a];
            mFrameInverse[a] = stepInverse > FLT_MAX    ? FLT_MAX
                               : stepInverse < -FLT_MAX ? -FLT_MAX
                                                        : stepInverse;
        }
#if defined(__SSE2__)
        const float d[3] = {direction.x, direction.y, direction.z};
        for (int a = 0; a < 3; ++a) {
            mO[a] = Splat(o[a]);
            mD[a] = Splat(d[a]);
            mFrameO[a] = Splat(mFrameOrigin[a]);
            mFrameInv[a] = Splat(mFrameInverse[a]);
        }
#endif
    }

    // A triangle whose voxel face test gave t, no farther than the nearest so far: the nearest
    // replaces the hit, one as near makes a tie.
    void Take(uint32_t face, float t) {
        if (t == mBest && mFound < 0) {
            return;
        }
        if (mIgnoreMask != 0 && (mFaces[face].mFace->mSurface & mIgnoreMask) != 0) {
            return;
        }
        if (t == mBest) {
            mTied = true;
            return;
        }
        mBest = t;
        mFound = static_cast<int32_t>(face);
        mTied = false;
        __builtin_prefetch(&mFaces[face]);
    }

    // The voxel face test on the leaf's first `lanes` triangles, operation for operation, so it
    // finds the same t to the bit; `first` is the leaf's first face.
    void Test(const KvRoomFaceTree::Leaf& leaf, uint32_t first, uint32_t lanes) {
#if defined(__SSE2__)
        const Lanes e1x = _mm_load_ps(leaf.mE1[0]);
        const Lanes e1y = _mm_load_ps(leaf.mE1[1]);
        const Lanes e1z = _mm_load_ps(leaf.mE1[2]);
        const Lanes e2x = _mm_load_ps(leaf.mE2[0]);
        const Lanes e2y = _mm_load_ps(leaf.mE2[1]);
        const Lanes e2z = _mm_load_ps(leaf.mE2[2]);
        // p = d x e2, det = e1 . p
        const Lanes px = _mm_sub_ps(_mm_mul_ps(mD[1], e2z), _mm_mul_ps(mD[2], e2y));
        const Lanes py = _mm_sub_ps(_mm_mul_ps(mD[2], e2x), _mm_mul_ps(mD[0], e2z));
        const Lanes pz = _mm_sub_ps(_mm_mul_ps(mD[0], e2y), _mm_mul_ps(mD[1], e2x));
        const Lanes det =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
        Lanes out = mTwoSided ? _mm_cmplt_ps(_mm_andnot_ps(Splat(-0.0f), det), Splat(0.0001f))
                              : _mm_cmpgt_ps(det, Splat(-0.0001f));
        const Lanes inverse = _mm_div_ps(Splat(1.0f), det);
        // s = origin - v0, u = (s . p) / det
        const Lanes sx = _mm_sub_ps(mO[0], _mm_load_ps(leaf.mV0[0]));
        const Lanes sy = _mm_sub_ps(mO[1], _mm_load_ps(leaf.mV0[1]));
        const Lanes sz = _mm_sub_ps(mO[2], _mm_load_ps(leaf.mV0[2]));
        const Lanes u = _mm_mul_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), inverse);
        const Lanes zero = _mm_setzero_ps();
        const Lanes one = Splat(1.0f);
        out = _mm_or_ps(out, _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(u, one)));
        // q = s x e1, v = (d . q) / det, t = (e2 . q) / det
        const Lanes qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
        const Lanes qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
        const Lanes qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
        const Lanes v = _mm_mul_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(mD[0], qx), _mm_mul_ps(mD[1], qy)), _mm_mul_ps(mD[2], qz)),
            inverse);
        out = _mm_or_ps(out, _mm_or_ps(_mm_cmplt_ps(v, zero), _mm_cmpgt_ps(_mm_add_ps(u, v), one)));
        const Lanes t = _mm_mul_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), inverse);
        const Lanes near = _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, Splat(mBest)));
        uint32_t live =
            static_cast<uint32_t>(_mm_movemask_ps(_mm_andnot_ps(out, near))) & ((1u << lanes) - 1u);
        if (live == 0) {
            return;
        }
        alignas(16) float ts[4];
        _mm_store_ps(ts, t);
        for (; live != 0; live &= live - 1) {
            const uint32_t lane = static_cast<uint32_t>(__builtin_ctz(live));
            // An earlier lane may have come nearer.
            if (ts[lane] <= mBest) {
                Take(first + lane, ts[lane]);
            }
        }
#else
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            const KvVector3 v0(leaf.mV0[0][lane], leaf.mV0[1][lane], leaf.mV0[2][lane]);
            const KvVector3 e1(leaf.mE1[0][lane], leaf.mE1[1][lane], leaf.mE1[2][lane]);
            const KvVector3 e2(leaf.mE2[0][lane], leaf.mE2[1][lane], leaf.mE2[2][lane]);
            float t = 0.0f;
            if (IntersectRayTriangleEdges(mOrigin, mDirection, v0, e1, e2, mTwoSided, t) && t >= 0.0f &&
                t <= mBest) {
                Take(first + lane, t);
            }
        }
#endif
    }

    // A leaf of `count` triangles from Leaf `first` on.
    void TestLeaves(const KvRoomFaceTree::Leaf* leaves, uint32_t first, uint32_t count) {
        for (uint32_t at = 0; at < count; at += 4) {
            const uint32_t leaf = first + at / 4;
            Test(leaves[leaf], leaf * 4, count - at < 4 ? count - at : 4);
        }
    }

    // Which of the node's four boxes the ray enters at t >= 0 before the nearest hit so far, one
    // bit each, and where. The bounds are finite and the inverse is never 0: no NaN here.
    uint32_t Enters(const KvRoomFaceTree::Node& node, float entries[4]) const {
#if defined(__SSE2__)
        Lanes near = _mm_setzero_ps();
        Lanes far = Splat(mBest);
        const __m128i zero = _mm_setzero_si128();
        for (int a = 0; a < 3; ++a) {
            const __m128i bounds = _mm_load_si128(reinterpret_cast<const __m128i*>(node.mBounds[a]));
            const Lanes lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bounds, zero));
            const Lanes hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(bounds, zero));
            const Lanes t0 = _mm_mul_ps(_mm_sub_ps(lo, mFrameO[a]), mFrameInv[a]);
            const Lanes t1 = _mm_mul_ps(_mm_sub_ps(hi, mFrameO[a]), mFrameInv[a]);
            near = _mm_max_ps(near, _mm_min_ps(t0, t1));
            far = _mm_min_ps(far, _mm_max_ps(t0, t1));
        }
        _mm_store_ps(entries, near);
        const __m128i none = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(node.mChild)),
                                             _mm_set1_epi32(-1));
        return static_cast<uint32_t>(
            _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(none), _mm_cmple_ps(near, far))));
#else
        float near[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float far[4] = {mBest, mBest, mBest, mBest};
        for (int a = 0; a < 3; ++a) {
            for (int n = 0; n < 4; ++n) {
                const float t0 =
                    (static_cast<float>(node.mBounds[a][n]) - mFrameOrigin[a]) * mFrameInverse[a];
                const float t1 =
                    (static_cast<float>(node.mBounds[a][4 + n]) - mFrameOrigin[a]) * mFrameInverse[a];
                const float lo = t0 < t1 ? t0 : t1;
                const float hi = t0 < t1 ? t1 : t0;
                near[n] = lo > near[n] ? lo : near[n];
                far[n] = hi < far[n] ? hi : far[n];
            }
        }
        uint32_t mask = 0;
        for (int n = 0; n < 4; ++n) {
            entries[n] = near[n];
            mask |= (near[n] <= far[n] && node.mChild[n] != KvRoomFaceTree::kNoChild ? 1u : 0u) << n;
        }
        return mask;
#endif
    }
};

// A child waiting on the stack: a node, or a leaf's triangles, as its node names it.
struct Pending {
    uint32_t mChild;
    float mEntry;
};

} // namespace

void KvRoomFaceTree::BoxInverse(const KvVector3& direction, float inverse[3]) {
    // No infinities: 0 times one would make the box test's bounds NaN.
#if defined(__SSE2__)
    const __m128 d = _mm_set_ps(1.0f, direction.z, direction.y, direction.x);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(sign, d), _mm_set1_ps(kTinyComponent));
    const __m128 huge = _mm_or_ps(_mm_and_ps(sign, d), _mm_set1_ps(kHugeInverse));
    alignas(16) float out[4];
    _mm_store_ps(out,
                 _mm_or_ps(_mm_and_ps(tiny, huge), _mm_andnot_ps(tiny, _mm_div_ps(_mm_set1_ps(1.0f), d))));
    for (int a = 0; a < 3; ++a) {
        inverse[a] = out[a];
    }
#else
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int a = 0; a < 3; ++a) {
        inverse[a] = std::fabs(d[a]) < kTinyComponent ? std::copysign(kHugeInverse, d[a]) : 1.0f / d[a];
    }
#endif
}

KvFaceTreeHit KvRoomFaceTree::Nearest(const KvVector3& origin, const KvVector3& direction,
                                      const float inverse[3], float maxLength, bool twoSided,
                                      uint32_t ignoreMask) const {
    KvFaceTreeHit result;
    if (mTriangleCount == 0 || !(maxLength > 0.0f)) {
        return result;
    }
    TreeRay ray(origin, direction, inverse, twoSided, ignoreMask, maxLength, mFaces, mFrameOrigin,
                mFrameScale);
    ray.TestLeaves(mLeaves, mLooseLeaf, mLooseCount);
    // A node leaves at most three children for later, and the tree is shallower than the
    // builder's depth limit.
    Pending stack[3 * kStackDepth + 4];
    int32_t depth = 0;
    uint32_t current = 0;
    bool visit = mNodeCount > 0;
    for (;;) {
        if (visit) {
            const Node& node = mNodes[current];
            alignas(16) float entries[4];
            const uint32_t mask = ray.Enters(node, entries);
            // The children the ray enters, nearest first.
            uint32_t order[4];
            uint32_t hits = 0;
            for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
                const uint32_t n = static_cast<uint32_t>(__builtin_ctz(bits));
                const uint32_t child = node.mChild[n];
                if (child >> kCountShift != 0) {
                    // A leaf's first four triangles.
                    const char* lines = reinterpret_cast<const char*>(&mLeaves[child & kIndexMask]);
                    __builtin_prefetch(lines);
                    __builtin_prefetch(lines + 64);
                    __builtin_prefetch(lines + 128);
                } else {
                    __builtin_prefetch(&mNodes[child]);
                }
                uint32_t at = hits++;
                while (at > 0 && entries[order[at - 1]] > entries[n]) {
                    order[at] = order[at - 1];
                    --at;
                }
                order[at] = n;
            }
            // Farthest first onto the stack, so the nearest is taken next; the nearest is taken now.
            for (uint32_t h = hits; h-- > 1;) {
                const uint32_t n = order[h];
                stack[depth++] = Pending{node.mChild[n], entries[n]};
            }
            if (hits > 0) {
                const uint32_t child = node.mChild[order[0]];
                if (child >> kCountShift == 0) {
                    current = child;
                    continue;
                }
                ray.TestLeaves(mLeaves, child & kIndexMask, child >> kCountShift);
            }
        }
        // The next child on the stack that is still nearer than the nearest hit.
        visit = false;
        while (depth > 0) {
            const Pending next = stack[--depth];
            if (next.mEntry > ray.mBest) {
                continue;
            }
            if (next.mChild >> kCountShift != 0) {
                ray.TestLeaves(mLeaves, next.mChild & kIndexMask, next.mChild >> kCountShift);
                continue;
            }
            current = next.mChild;
            visit = true;
            break;
        }
        if (!visit) {
            break;
        }
    }
    result.mDistance = ray.mBest;
    result.mTied = ray.mTied;
    if (ray.mFound >= 0) {
        const Face& face = mFaces[ray.mFound];
        result.mTriangle = static_cast<int32_t>(face.mIndex);
        result.mReach = face.mReach;
        result.mNormal = face.mNormal;
        result.mFace = face.mFace;
    }
    return result;
}
