#pragma once

#include <cassert>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/containers/array.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/ray.h"
#include "world/rooms/face_tree.h"
#include "world/rooms/voxel_occupant.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCollisionFace;
class KvCollisionGeometry;
class KvMapRoomGeometry;
class KvPartitionGroup;
class KvSimPortal;
class KvSimRoom;

// A face as rays read it: the last query that tested it, its corner and edges, and what a hit
// on it reports, as the face had them when listed. The group keeps one line for each face its
// voxels list, however many list it, so a ray tells a face it has tested, tests the others and
// reports a hit without visiting the face or its plane.
struct alignas(64) KvVoxelTriangle {
    uint32_t mStamp = 0;
    KvVector3 mV0;
    KvVector3 mE1;
    KvVector3 mE2;
    KvVector3 mNormal;
    // 0 for a face without a plane, which no ray strikes.
    uint32_t mHasPlane = 0;
    KvCollisionFace* mFace = nullptr;

    static KvVoxelTriangle Of(KvCollisionFace& face, const KvVector3& a, const KvVector3& b,
                              const KvVector3& c);
    // The facing code of the triangle's voxel slots (kVoxelSlotFacingShift), 0 for none.
    uint32_t FacingCode() const;
};
static_assert(sizeof(KvVoxelTriangle) == 64);

// A voxel's slot holds its triangle's index in the low bits. A face lying in a plane of constant
// x, y or z also keeps, in the top bits, the axis and which way the face looks along it
// (1 + 2 * axis, plus 1 when it looks down the axis), so a one-sided ray passes a face it meets
// from behind without reading the triangle's line. A face whose sign the ray test's rounding
// could change keeps 0 and is always tested.
inline constexpr uint32_t kVoxelSlotFacingShift = 28;
inline constexpr uint32_t kVoxelSlotIndexMask = (1u << kVoxelSlotFacingShift) - 1u;
// Edges and ray directions with a component beyond this could overflow the ray test's products:
// such faces keep no code and such rays pass over none.
inline constexpr float kVoxelFacingLimit = 0x1p40f;

// A short list of a voxel: after a cache read a slice lent from its group's block, otherwise
// storage of its own that grows by doubling. Counts stay within 16 bits, as the cache stores them.
template <typename T> class KvVoxelList {
public:
    static constexpr int32_t kMaxCount = 65535;

    KvVoxelList() = default;
    KvVoxelList(const KvVoxelList&) = delete;
    KvVoxelList& operator=(const KvVoxelList&) = delete;
    ~KvVoxelList() {
        if (mCapacity > 0) {
            delete[] mData;
        }
    }

    int32_t GetCount() const { return mCount; }
    T& operator[](int32_t index) const {
        assert(index >= 0 && index < mCount);
        return mData[index];
    }
    T* begin() const { return mData; }
    T* end() const { return mData + mCount; }

    // False when the list is full or its storage could not grow; nothing is stored then.
    bool Add(const T& value) {
        if (mCount >= mCapacity && !Grow<T>(nullptr)) {
            return false;
        }
        mData[mCount++] = value;
        return true;
    }

private:
    friend class KvVoxel;
    friend class KvPartitionGroup;

    // Moves the list, and `partner` kept in step with it, to storage twice as large. A lent
    // partner is left to its lender like the list's own.
    template <typename U> bool Grow(U** partner) {
        if (mCount >= kMaxCount) {
            return false;
        }
        const int32_t capacity = mCount < 2 ? 4 : (mCount * 2 < kMaxCount ? mCount * 2 : kMaxCount);
        T* data = new (std::nothrow) T[static_cast<size_t>(capacity)];
        U* other = partner ? new (std::nothrow) U[static_cast<size_t>(capacity)] : nullptr;
        if (!data || (partner && !other)) {
            delete[] data;
            delete[] other;
            return false;
        }
        for (int32_t n = 0; n < mCount; ++n) {
            data[n] = mData[n];
            if (partner) {
                other[n] = (*partner)[n];
            }
        }
        if (partner) {
            U* const old = *partner;
            *partner = other;
            if (mCapacity > 0) {
                delete[] old;
            }
        }
        if (mCapacity > 0) {
            delete[] mData;
        }
        mData = data;
        mCapacity = static_cast<uint16_t>(capacity);
        return true;
    }

    void Lend(T* data, uint16_t count) {
        mData = data;
        mCount = count;
    }

    T* mData = nullptr;
    uint16_t mCount = 0;
    // 0 while the storage is lent or there is none.
    uint16_t mCapacity = 0;
};

// One cell of a room's partition and what lies in it. Its box follows from its indices and its
// group: KvPartitionGroup::GetVoxelBox. One cache line each, so a ray reads a voxel with one miss.
class alignas(64) KvVoxel {
public:
    KvVoxel() = default;
    KvVoxel(const KvVoxel&) = delete;
    KvVoxel& operator=(const KvVoxel&) = delete;
    ~KvVoxel();

    // `slot` is the face's triangle in its group.
    void AddFace(KvCollisionFace* face, uint32_t slot);
    // The last face moves into its place.
    void RemoveFaceAt(int32_t index);

    KvVoxelList<KvCollisionFace*> mFaces;
    // Each face's triangle in the group (KvPartitionGroup::GetTriangles), in step with mFaces,
    // whose count it shares and whose storage it follows.
    uint32_t* mSlots = nullptr;
    // Indices into the room's portal list.
    KvVoxelList<uint16_t> mPortals;
    KvVoxelLinkList mControllers;
    // The highest z of anything listed, so rays passing above skip the face tests.
    float mTop = -FLT_MAX;
    int32_t mTag = -1;
};

// A group keeps, for each voxel, the number of occupant links in it, so a ray tells the voxels with
// no occupant without reading their lines. A count that reached its top stays there.
inline constexpr uint16_t kVoxelLinksFull = 0xFFFF;

// A walk over voxels: read Current() until it is null, calling Advance() between.
class KvVoxelIterator {
public:
    enum class Kind : uint8_t { kEmpty, kBox3D, kBox2D, kSegment3D, kSegment2D, kAll };

    KvVoxel* Current() const { return mVoxel; }
    void Advance();

    // Where a segment walk entered and will leave the current voxel.
    const KvVector3& CurrentPoint() const { return mPoint; }
    const KvVector3& NextPoint() const { return mNextPoint; }
    // How far a segment walk has come where it leaves the current voxel, in units of its
    // direction.
    float Travelled() const { return mTravelled; }
    int32_t mI = 0;
    int32_t mJ = 0;
    int32_t mK = 0;

private:
    friend class KvPartitionGroup;
    friend class KvIndoorPartitionGroup;
    friend class KvOutdoorPartitionGroup;

    void PrepareSegmentStep();

    Kind mKind = Kind::kEmpty;
    const KvPartitionGroup* mGroup = nullptr;
    KvVoxel* mVoxel = nullptr;
    int32_t mLo[3] = {0, 0, 0};
    int32_t mHi[3] = {0, 0, 0};
    int32_t mStep[3] = {1, 1, 1};
    float mInverse[3] = {0.0f, 0.0f, 0.0f};
    KvVector3 mDirection;
    KvVector3 mPoint;
    KvVector3 mNextPoint;
    int32_t mNext[3] = {0, 0, 0};
    float mTravelled = 0.0f;
    float mLimit = 0.0f;
    int32_t mCount = 0;
    int32_t mTotal = 0;
};

// The side new voxels are laid with, indoors and outdoors; the voxel test tries others.
inline constexpr float kKvDefaultIndoorVoxelSize = 2.0f;
inline constexpr float kKvDefaultOutdoorVoxelSize = 4.0f;
extern float gKvIndoorVoxelSize;
extern float gKvOutdoorVoxelSize;

// The voxels of a room: a regular grid over its bounds whose cells list the room's faces and
// portals and the occupants inside them.
class KvPartitionGroup {
public:
    KvPartitionGroup() = default;
    virtual ~KvPartitionGroup();
    KvPartitionGroup(const KvPartitionGroup&) = delete;
    KvPartitionGroup& operator=(const KvPartitionGroup&) = delete;

    // Counts from the extent, voxels over [min, max] grown by 0.05. 0 when the corners are not
    // finite or the box is empty: the group stays without voxels.
    virtual int32_t Setup(const KvVector3& min, const KvVector3& max) = 0;
    virtual void Reset();
    // The number of voxels that list the face.
    virtual int32_t AddTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c,
                                KvCollisionFace* face) = 0;
    void RemoveTriangle(KvCollisionFace* face);
    // Clamped to the grid; null for a point that is not finite or a group without voxels.
    KvVoxel* VoxelAt(const KvVector3& point) const;
    virtual KvVoxel* VoxelIndicesAt(const KvVector3& point, int32_t& i, int32_t& j, int32_t& k) const = 0;
    virtual bool ContainsPoint(const KvVector3& point) const = 0;
    virtual bool ContainsSphere(const KvVector3& centre, float radius) const = 0;
    virtual KvVoxelIterator IterateBox(const KvVector3& min, const KvVector3& max) const = 0;
    KvVoxelIterator IterateCylinder(const KvVector3& base, float height, float radius) const;
    // From the ray's origin along its direction; `start` only sets how far it has come, and the
    // walk ends past `limit` (in units of the direction's length).
    virtual KvVoxelIterator IterateSegment(const KvRay& ray, const KvVector3& start, float limit) const = 0;
    KvVoxelIterator IterateSphere(const KvVector3& centre, float radius) const;
    KvVoxelIterator IterateAll() const;
    virtual bool IsOutdoor() const = 0;

    // Every face of every mesh without the 0x08 flag; false at the first face no voxel takes.
    bool AddMapGeometry(KvMapRoomGeometry& mapRoom);
    bool AddPortal(KvSimPortal* portal, uint16_t index, const KvSimRoom* room);
    void ClearControllerLinks();

    // `voxel` is one of the group's.
    KvVoxelControllerLink* LinkControllerToVoxel(KvVoxel& voxel, KvVoxelOccupant* controller);
    static void UnlinkFromVoxel(KvVoxelControllerLink* link);
    static void UnlinkAllOfController(KvVoxelLinkList& list);
    static void UnlinkAllOfVoxel(KvVoxel& voxel);

    // The counts, the bounds, every voxel's faces (by face and mesh index in `geometry`),
    // portals and foliage, and whether the group is built.
    void Write(KvBinaryWriter& out, const KvCollisionGeometry* geometry) const;
    // The counts must be those the bounds give; faces must name faces of `geometry` and portals
    // one of `portalCount`. On failure the group is left empty.
    bool Read(KvBinaryReader& in, const KvCollisionGeometry* geometry, int32_t portalCount);

    bool IsBuilt() const { return mBuilt; }
    // The bounds Setup was given; empty for a group without voxels.
    KvBoundingBox GetSetupBounds() const;
    int32_t GetVoxelCount() const { return mCount[0] * mCount[1] * mCount[2]; }
    KvVoxel& GetVoxel(int32_t i, int32_t j, int32_t k) const {
        return mVoxels[static_cast<size_t>((i * mCount[1] + j) * mCount[2] + k)];
    }
    KvVoxel& GetVoxelInOrder(int32_t n) const { return mVoxels[static_cast<size_t>(n)]; }
    // The occupant links in all the voxels.
    uint32_t GetLinkTotal() const { return mLinkTotal; }
    // The voxel's occupant links, up to kVoxelLinksFull.
    uint16_t GetLinkCount(int32_t i, int32_t j, int32_t k) const {
        return mLinkCounts[static_cast<size_t>((i * mCount[1] + j) * mCount[2] + k)];
    }
    // The voxel's cell of the bounds; an outdoor column's is flat (min z FLT_MAX, max z -FLT_MAX).
    KvBoundingBox GetVoxelBox(int32_t i, int32_t j, int32_t k) const;
    // The triangles of the faces the voxels list, by the slots the voxels give.
    KvVoxelTriangle* GetTriangles() const { return mTriangles.get(); }
    int32_t GetTriangleCount() const { return mTriangleCount; }
    const KvVoxelTriangle& GetVoxelTriangle(const KvVoxel& voxel, int32_t n) const {
        return mTriangles[voxel.mSlots[n] & kVoxelSlotIndexMask];
    }
    // A triangle for a face not listed yet, and its slot with the facing code; false when none
    // could be had.
    bool AddTriangleSlot(const KvVoxelTriangle& triangle, uint32_t& slot);
    // The tree over the faces the voxels list, made again when they have changed since; null
    // when the group has no voxels or the tree could not be made.
    const KvRoomFaceTree* GetFaceTree();
    // Made when the group is built or read, so the first ray does not wait for it.
    void BuildFaceTree();
    // The voxels' face lists changed: the tree is made again when next asked for.
    void FacesChanged() { mFaceTreeStale = true; }
    // The top of the face tree and the link counts, for a ray about to enter the group.
    void PrefetchForRay() const {
        mFaceTree.PrefetchTop();
        __builtin_prefetch(&mRayGrid);
        if (mLinkTotal > 0) {
            const char* counts = reinterpret_cast<const char*>(mLinkCounts.get());
            const int32_t bytes = GetVoxelCount() * static_cast<int32_t>(sizeof(uint16_t));
            for (int32_t at = 0; at < bytes; at += 64) {
                __builtin_prefetch(counts + at);
            }
        }
    }

    // The grid as rays read it, four wide: its corner, the voxels' size and its inverse, and the
    // counts. The fourth lane holds one unit voxel.
    struct alignas(16) RayGrid {
        float mLo[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float mSize[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float mInverse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float mCount[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    };
    const RayGrid& GetRayGrid() const { return mRayGrid; }

    int32_t mCount[3] = {0, 0, 0};
    KvVector3 mVoxelSize;
    KvBoundingBox mBounds;

protected:
    // The per-axis index of a coordinate, clamped to [0, count - 1]; the caller has checked it
    // is finite.
    int32_t IndexOnAxis(float value, int axis) const;
    // Lays voxels of the side over valid bounds, at most the caps across and up; 0 for bounds
    // that are not.
    int32_t SetupGrid(const KvVector3& min, const KvVector3& max, float side, int32_t maxColumns,
                      int32_t maxLayers);
    void AllocateVoxels();
    // Voxel sizes from the bounds as they stand, and the rays' grid from them.
    void SizeVoxels();
    void SetupSegment(KvVoxelIterator& it, const KvRay& ray, const KvVector3& start, float limit,
                      bool flat) const;
    void SetupBox(KvVoxelIterator& it, KvVector3 lo, KvVector3 hi, bool flat) const;

    // The voxels' lists as read from the cache, lent to them in one block each; declared
    // first so that the voxels go before them.
    std::unique_ptr<KvCollisionFace*[]> mFaceBlock;
    std::unique_ptr<uint32_t[]> mSlotBlock;
    std::unique_ptr<uint16_t[]> mPortalBlock;
    std::unique_ptr<KvVoxel[]> mVoxels;
    std::unique_ptr<uint16_t[]> mLinkCounts;
    uint32_t mLinkTotal = 0;
    std::unique_ptr<KvVoxelTriangle[]> mTriangles;
    int32_t mTriangleCount = 0;
    int32_t mTriangleCapacity = 0;
    KvRoomFaceTree mFaceTree;
    RayGrid mRayGrid;
    bool mFaceTreeReady = false;
    bool mFaceTreeStale = true;
    bool mBuilt = false;
    KvBoundingBox mSetupBounds;

private:
    void ReleaseBlocks();
};

// A 3D grid of cells about 2.0 on a side, at most 12 x 12 x 6.
class KvIndoorPartitionGroup final : public KvPartitionGroup {
public:
    int32_t Setup(const KvVector3& min, const KvVector3& max) override;
    int32_t AddTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c,
                        KvCollisionFace* face) override;
    KvVoxel* VoxelIndicesAt(const KvVector3& point, int32_t& i, int32_t& j, int32_t& k) const override;
    bool ContainsPoint(const KvVector3& point) const override;
    bool ContainsSphere(const KvVector3& centre, float radius) const override;
    KvVoxelIterator IterateBox(const KvVector3& min, const KvVector3& max) const override;
    KvVoxelIterator IterateSegment(const KvRay& ray, const KvVector3& start, float limit) const override;
    bool IsOutdoor() const override { return false; }
};

// Upright columns about 4.0 wide; a map's bounds cannot make more than kMaxOutdoorColumns a side.
class KvOutdoorPartitionGroup final : public KvPartitionGroup {
public:
    static constexpr int32_t kMaxOutdoorColumns = 512;

    int32_t Setup(const KvVector3& min, const KvVector3& max) override;
    int32_t AddTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c,
                        KvCollisionFace* face) override;
    KvVoxel* VoxelIndicesAt(const KvVector3& point, int32_t& i, int32_t& j, int32_t& k) const override;
    bool ContainsPoint(const KvVector3& point) const override;
    bool ContainsSphere(const KvVector3& centre, float radius) const override;
    KvVoxelIterator IterateBox(const KvVector3& min, const KvVector3& max) const override;
    KvVoxelIterator IterateSegment(const KvRay& ray, const KvVector3& start, float limit) const override;
    bool IsOutdoor() const override { return true; }
};
