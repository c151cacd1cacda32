/*
 * Checks a room's voxel grid from laying it out through listing faces, linking occupants and
 * walking voxels to a round trip through the cache. Tests share no group: each makes its own and
 * calls Setup first, because counts, lookups and walks all follow from the bounds given there.
 * Setup grows those bounds by 0.05 on each side, so a grid laid from 0 starts at -0.05, and many
 * coordinates below are picked with the resulting voxel borders in mind. Tests that cover both
 * kinds of group run one body through a base reference.
 */
#include "world/rooms/partition_group.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/primitives/collision_face.h"

namespace {

// A NaN compares false with both less-than and greater-than, so clamping to a range cannot be
// relied on to catch it; the grid has to refuse it by an explicit check.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The least an occupant has to define to be linked. The link test chooses the voxels itself with a
// box walk, so mBox keeps its default and the ray and sweep answers play no part.
class BoxOccupant final : public KvVoxelOccupant {
public:
    // Only the box is filled in; the vector and the two floats stay as the caller passed them.
    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox& box, KvVector3&, float&, float&) override {
        box = mBox;
        return KvVoxelLinkShape::kBox;
    }
    bool TestRay(const KvRay&, const KvVector3&, uint32_t, uint32_t, KvVector3&, KvVector3&, KvVector3&,
                 KvVector3&, float&, uint8_t&, const KvCollisionFace*&, uint32_t&) override {
        return false;
    }
    bool TestSweep(float, const KvVector3&, const KvVector3&, bool, uint32_t, uint32_t, KvVector3&,
                   KvVector3&, float&) override {
        return false;
    }
    KvBoundingBox mBox;
};

// Follows the occupant's own chain, mNextOfController. A link also sits in its voxel's chain,
// mNextOfVoxel, which would count other occupants instead.
int32_t LinkCount(const KvVoxelLinkList& list) {
    int32_t count = 0;
    for (const KvVoxelControllerLink* link = list.mFirst; link; link = link->mNextOfController) {
        ++count;
    }
    return count;
}

// The expected counts are the grown extent over the voxel side, rounded to the nearest and kept
// between 1 and the cap. Indoors, 30 x 10 x 3 gives 30.1 / 2 = 15.05, cut to 12, then 5.05 to 5
// and 1.55 to 2. Outdoors, 7.525 becomes 8 and 2.525 becomes 3, with a single layer whatever the
// height. A room of no size still gets one voxel.
TEST(PartitionGroupTest, VoxelCountsComeFromTheExtentWithinTheirCaps) {
    struct Case {
        bool outdoor;
        KvVector3 max;
        int32_t nx, ny, nz;
    } cases[] = {
        {false, {30, 10, 3}, 12, 5, 2},
        {true, {30, 10, 3}, 8, 3, 1},
        {false, {1000, 1000, 1000}, 12, 12, 6},
        {false, {0, 0, 0}, 1, 1, 1},
        // Absurd map bounds: the columns are capped instead of sizing memory without limit.
        {true,
         {1e30f, 1e30f, 0},
         KvOutdoorPartitionGroup::kMaxOutdoorColumns,
         KvOutdoorPartitionGroup::kMaxOutdoorColumns,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max.x);
        KvIndoorPartitionGroup indoor;
        KvOutdoorPartitionGroup outdoor;
        // One arm needs the cast: the two derived types have no common type of their own, so the
        // conditional would not compile without it.
        KvPartitionGroup& group = c.outdoor ? static_cast<KvPartitionGroup&>(outdoor) : indoor;
        EXPECT_EQ(group.Setup(KvVector3(), c.max), 1);
        EXPECT_EQ(group.mCount[0], c.nx);
        EXPECT_EQ(group.mCount[1], c.ny);
        EXPECT_EQ(group.mCount[2], c.nz);
        EXPECT_TRUE(group.IsBuilt());
    }
}

// A refused Setup must leave a group that can still be asked: lookups answer null and a walk is
// over before its first step, so callers need no separate test for an empty room.
TEST(PartitionGroupTest, BoundsThatAreNotFiniteMakeNoVoxels) {
    for (float bad : {kNaN, kInf, -kInf}) {
        KvOutdoorPartitionGroup group;
        EXPECT_EQ(group.Setup(KvVector3(), KvVector3(bad, 10, 10)), 0);
        EXPECT_FALSE(group.IsBuilt());
        EXPECT_EQ(group.VoxelAt(KvVector3(1, 1, 1)), nullptr);
        EXPECT_EQ(group.IterateAll().Current(), nullptr);
    }
}

// Voxel boxes are worked out from the bounds when asked: they must tile the bounds without gap
// or overlap, name the voxel they belong to, and come out the same after a cache round trip.
TEST(PartitionGroupTest, VoxelBoxesTileTheBoundsAndComeBackTheSameFromTheCache) {
    struct Case {
        bool outdoor;
        KvVector3 min, max;
    } cases[] = {
        {false, {0, 0, 0}, {8, 8, 4}}, {false, {-13.7f, 2.25f, -1.5f}, {41.3f, 9.9f, 17.0f}},
        {false, {3, 3, 3}, {3, 3, 3}}, {true, {-100.5f, -7, -20}, {33.3f, 60.1f, 50}},
        {true, {0, 0, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max.x);
        KvIndoorPartitionGroup indoor;
        KvOutdoorPartitionGroup outdoor;
        KvIndoorPartitionGroup readIndoor;
        KvOutdoorPartitionGroup readOutdoor;
        KvPartitionGroup& group = c.outdoor ? static_cast<KvPartitionGroup&>(outdoor) : indoor;
        KvPartitionGroup& read = c.outdoor ? static_cast<KvPartitionGroup&>(readOutdoor) : readIndoor;
        ASSERT_EQ(group.Setup(c.min, c.max), 1);
        KvBinaryWriter out;
        // No geometry is needed here, since it serves only to name listed faces and this group
        // lists none. For the same reason Read accepts a portal count of 0.
        group.Write(out, nullptr);
        KvBinaryReader in(out.Bytes().data(), out.Bytes().size());
        ASSERT_TRUE(read.Read(in, nullptr, 0));
        const int32_t layers = group.mCount[2];
        for (int32_t i = 0; i < group.mCount[0]; ++i) {
            for (int32_t j = 0; j < group.mCount[1]; ++j) {
                for (int32_t k = 0; k < layers; ++k) {
                    const KvBoundingBox box = group.GetVoxelBox(i, j, k);
                    const KvBoundingBox again = read.GetVoxelBox(i, j, k);
                    for (int axis = 0; axis < 3; ++axis) {
                        // Compared without tolerance: boxes are derived from the bounds and
                        // counts, so any difference means those did not survive the cache exactly.
                        EXPECT_EQ((&box.mMin.x)[axis], (&again.mMin.x)[axis]);
                        EXPECT_EQ((&box.mMax.x)[axis], (&again.mMax.x)[axis]);
                    }
                    // The shared border must be the same float seen from both voxels, or a point
                    // could fall between two neighbours or into both.
                    EXPECT_EQ(box.mMin.x,
                              i == 0 ? group.mBounds.mMin.x : group.GetVoxelBox(i - 1, j, k).mMax.x);
                    EXPECT_EQ(box.mMin.y,
                              j == 0 ? group.mBounds.mMin.y : group.GetVoxelBox(i, j - 1, k).mMax.y);
                    // The far side of the last voxel is reached through the rounded voxel size, so
                    // it may miss the bound by a little, unlike the borders between voxels.
                    EXPECT_NEAR(group.GetVoxelBox(group.mCount[0] - 1, j, k).mMax.x, group.mBounds.mMax.x,
                                1e-4f);
                    EXPECT_NEAR(group.GetVoxelBox(i, group.mCount[1] - 1, k).mMax.y, group.mBounds.mMax.y,
                                1e-4f);
                    if (c.outdoor) {
                        // Columns have no height.
                        EXPECT_EQ(box.mMin.z, FLT_MAX);
                        EXPECT_EQ(box.mMax.z, -FLT_MAX);
                    } else {
                        EXPECT_EQ(box.mMin.z,
                                  k == 0 ? group.mBounds.mMin.z : group.GetVoxelBox(i, j, k - 1).mMax.z);
                        EXPECT_NEAR(group.GetVoxelBox(i, j, layers - 1).mMax.z, group.mBounds.mMax.z, 1e-4f);
                    }
                    const KvVector3 centre((box.mMin.x + box.mMax.x) * 0.5f, (box.mMin.y + box.mMax.y) * 0.5f,
                                           c.outdoor ? 0.0f : (box.mMin.z + box.mMax.z) * 0.5f);
                    // The centre lies half a voxel from every border, so rounding cannot tip the
                    // lookup into a neighbour.
                    EXPECT_EQ(group.VoxelAt(centre), &group.GetVoxel(i, j, k));
                }
            }
        }
    }
}

// A voxel's face list grows on its own while the partition is derived; its triangles must stay
// beside their faces through every growth and removal.
TEST(PartitionGroupTest, ManyFacesInOneVoxelKeepTheirTrianglesBesideThem) {
    // An extent of 1.1 rounds to one voxel on each axis, so all forty faces go into the same list.
    // Its storage grows through 4, 8, 16 and 32 to 64.
    KvIndoorPartitionGroup group;
    ASSERT_EQ(group.Setup(KvVector3(), KvVector3(1, 1, 1)), 1);
    constexpr int kFaces = 40;
    std::vector<KvVector3> corners;
    // The faces keep pointers into this vector, so it must not reallocate while it is being
    // filled.
    corners.reserve(kFaces * 3);
    std::vector<KvCollisionFace> faces(kFaces);
    for (int n = 0; n < kFaces; ++n) {
        const float at = 0.01f * static_cast<float>(n);
        corners.insert(corners.end(),
                       {KvVector3(at, 0.1f, 0.5f), KvVector3(at, 0.9f, 0.5f), KvVector3(at, 0.5f, 0.9f)});
        for (int v = 0; v < 3; ++v) {
            faces[static_cast<size_t>(n)].mVertices[v] = &corners[static_cast<size_t>(n * 3 + v)];
        }
        const KvVector3* const* p = faces[static_cast<size_t>(n)].mVertices;
        ASSERT_EQ(group.AddTriangle(*p[0], *p[1], *p[2], &faces[static_cast<size_t>(n)]), 1);
    }
    // Takes out faces 0, 3, up to 39, which is fourteen, or (40 + 2) / 3, and leaves 26. Each
    // removal moves the last face into the gap, so the list's order no longer follows n.
    for (int n = 0; n < kFaces; n += 3) {
        group.RemoveTriangle(&faces[static_cast<size_t>(n)]);
    }
    const KvVoxel& voxel = group.GetVoxel(0, 0, 0);
    EXPECT_EQ(voxel.mFaces.GetCount(), kFaces - (kFaces + 2) / 3);
    for (int32_t f = 0; f < voxel.mFaces.GetCount(); ++f) {
        const KvCollisionFace& face = *voxel.mFaces[f];
        // The order is lost, so a face is known by its place in the vector; a multiple of three
        // should have been removed.
        EXPECT_NE((&face - faces.data()) % 3, 0);
        // Each face has its own x, so a slot that did not move along with its face shows up here.
        EXPECT_EQ(group.GetVoxelTriangle(voxel, f).mV0.x, face.mVertices[0]->x);
        EXPECT_EQ(group.GetVoxelTriangle(voxel, f).mE2.z, face.mVertices[2]->z - face.mVertices[0]->z);
    }
}

// The grid has 12 x 5 x 2 voxels, of about 2.51 x 2.02 x 1.55. For y = 5, 5.05 / 2.02 = 2.5 gives
// row 2; for z = 1, 1.05 / 1.55 gives layer 0. The 1e30 points are finite and so are clamped,
// which has to happen before the conversion to an integer, as that is undefined for a value out of
// range.
TEST(PartitionGroupTest, LookupsClampToTheGridAndRefuseCoordinatesThatAreNotFinite) {
    KvIndoorPartitionGroup group;
    group.Setup(KvVector3(), KvVector3(30, 10, 3));
    struct Case {
        KvVector3 point;
        int32_t i, j, k;
    } cases[] = {
        {group.mBounds.mMin, 0, 0, 0},
        {{100, 100, 100}, 11, 4, 1},
        {{-1e30f, 5, 1}, 0, 2, 0},
        {{1e30f, 5, 1}, 11, 2, 0},
    };
    for (const Case& c : cases) {
        int32_t i = -1, j = -1, k = -1;
        EXPECT_EQ(group.VoxelIndicesAt(c.point, i, j, k), &group.GetVoxel(c.i, c.j, c.k));
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(j, c.j);
        EXPECT_EQ(k, c.k);
    }
    // Infinities are refused, not clamped to the edge like 1e30. A bad value is tried on each
    // axis, in either corner of a box, and in a ray's origin and direction separately.
    for (const KvVector3& bad : {KvVector3(kNaN, 1, 1), KvVector3(1, kInf, 1), KvVector3(1, 1, -kInf)}) {
        EXPECT_EQ(group.VoxelAt(bad), nullptr);
        EXPECT_EQ(group.IterateBox(bad, KvVector3(5, 5, 2)).Current(), nullptr);
        EXPECT_EQ(group.IterateBox(KvVector3(), bad).Current(), nullptr);
        EXPECT_EQ(group.IterateSegment(KvRay(bad, KvVector3(1, 0, 0)), bad, 10.0f).Current(), nullptr);
        EXPECT_EQ(group.IterateSegment(KvRay(KvVector3(1, 1, 1), bad), KvVector3(1, 1, 1), 10.0f).Current(),
                  nullptr);
    }
}

TEST(PartitionGroupTest, ABoxWalkOverMoreThanTheBoundsVisitsEveryVoxelOnceXFastest) {
    KvIndoorPartitionGroup group;
    group.Setup(KvVector3(), KvVector3(6, 4, 4));
    std::vector<KvVoxel*> seen;
    for (KvVoxelIterator it = group.IterateBox(KvVector3(-50, -50, -50), KvVector3(50, 50, 50)); it.Current();
         it.Advance()) {
        seen.push_back(it.Current());
    }
    // The walk's order is not the storage order, in which k runs fastest. With counts 3, 2, 2 the
    // voxel (i, j, k) comes at i + 3 * (j + 2 * k), so j first steps at 3 and k at 6.
    ASSERT_EQ(seen.size(), 3u * 2u * 2u);
    EXPECT_EQ(seen[0], &group.GetVoxel(0, 0, 0));
    EXPECT_EQ(seen[1], &group.GetVoxel(1, 0, 0));
    EXPECT_EQ(seen[3], &group.GetVoxel(0, 1, 0));
    EXPECT_EQ(seen[6], &group.GetVoxel(0, 0, 1));
    // A box wholly outside must give no voxels; clamping its corners alone would wrongly yield the
    // edge column.
    EXPECT_EQ(group.IterateBox(KvVector3(60, 0, 0), KvVector3(70, 1, 1)).Current(), nullptr);
}

TEST(PartitionGroupTest, ASegmentWalksItsVoxelsInOrderAndStopsPastItsLimit) {
    struct Case {
        bool outdoor;
        float limit;
        size_t visited;
    } cases[] = {{false, 100.0f, 3}, {false, 3.0f, 2}, {true, 100.0f, 3}, {true, 3.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        KvIndoorPartitionGroup indoor;
        KvOutdoorPartitionGroup outdoor;
        KvPartitionGroup& group = c.outdoor ? static_cast<KvPartitionGroup&>(outdoor) : indoor;
        const float side = c.outdoor ? 4.0f : 2.0f;
        // Taking 0.1 off cancels the growth on both sides, so the voxels are exactly `side` long
        // in x and the borders lie at side - 0.05 and 2 * side - 0.05.
        group.Setup(KvVector3(), KvVector3(3 * side - 0.1f, side - 0.1f, 1.5f));
        ASSERT_EQ(group.mCount[0], 3);
        const KvVector3 origin(0.1f, 1, 1);
        std::vector<int32_t> columns;
        // The direction has unit length, so the limit is a distance. Indoors, 3 reaches x = 3.1,
        // past the border at 1.95 but short of 3.95, hence two voxels; outdoors, 6 reaches 6.1,
        // between 3.95 and 7.95. With the large limit the walk ends by leaving the grid after
        // three.
        for (KvVoxelIterator it =
                 group.IterateSegment(KvRay(origin, KvVector3(1, 0, 0)), origin, c.limit * (side / 2.0f));
             it.Current(); it.Advance()) {
            columns.push_back(it.mI);
        }
        ASSERT_EQ(columns.size(), c.visited);
        for (size_t n = 0; n < columns.size(); ++n) {
            EXPECT_EQ(columns[n], static_cast<int32_t>(n));
        }
    }
}

TEST(PartitionGroupTest, FacesAreListedOnceByTheVoxelsTheyTouch) {
    KvIndoorPartitionGroup group;
    group.Setup(KvVector3(), KvVector3(8, 8, 4));
    // Lying exactly on the boundary plane between two layers of voxels.
    const float z = group.GetVoxelBox(0, 0, 1).mMin.z;
    const KvVector3 a(1, 1, z), b(1.5f, 1, z), c(1, 1.5f, z);
    KvCollisionFace face;
    face.mVertices[0] = &a;
    face.mVertices[1] = &b;
    face.mVertices[2] = &c;
    // On a border the face may belong to one layer or both, so the test asks for at least one
    // voxel and holds the later counts to this answer.
    const int32_t first = group.AddTriangle(a, b, c, &face);
    EXPECT_GE(first, 1);
    // Adding the face again reports the same voxels but must not list it twice, which the walk
    // below confirms.
    EXPECT_EQ(group.AddTriangle(a, b, c, &face), first);
    int32_t listings = 0;
    for (KvVoxelIterator it = group.IterateAll(); it.Current(); it.Advance()) {
        for (const KvCollisionFace* listed : it.Current()->mFaces) {
            listings += listed == &face ? 1 : 0;
        }
    }
    EXPECT_EQ(listings, first);
    // The upper voxel's top must rise to the face even though the face lies on its floor, or rays
    // would pass over it.
    EXPECT_FLOAT_EQ(group.GetVoxel(0, 0, 1).mTop, z);
    group.RemoveTriangle(&face);
    EXPECT_EQ(group.GetVoxel(0, 0, 0).mFaces.GetCount(), 0);
    EXPECT_EQ(group.GetVoxel(0, 0, 1).mFaces.GetCount(), 0);
}

TEST(PartitionGroupTest, AnUprightFaceTakesOnlyTheColumnsItReaches) {
    KvOutdoorPartitionGroup group;
    group.Setup(KvVector3(), KvVector3(11.9f, 3.9f, 3));
    // Upright, inside the middle column only.
    const KvVector3 a(5, 1, 0), b(6, 1, 0), c(5.5f, 1, 3);
    KvCollisionFace face;
    // Columns are 4 wide with borders at 3.95 and 7.95, so x from 5 to 6 stays in the middle one.
    // The corners come from the arguments; the face's own vertices are not set.
    EXPECT_EQ(group.AddTriangle(a, b, c, &face), 1);
    EXPECT_EQ(group.GetVoxel(1, 0, 0).mFaces.GetCount(), 1);
}

TEST(PartitionGroupTest, AnOccupantInFourVoxelsOwnsFourLinksAndUnlinkingEmptiesThemAll) {
    KvIndoorPartitionGroup group;
    group.Setup(KvVector3(), KvVector3(8, 8, 2));
    BoxOccupant occupant;
    BoxOccupant other;
    // Voxels are 2.025 wide, which puts a border at 1.975. The box from 1.85 to 2.25 crosses it in
    // both x and y, and with one layer that makes 2 x 2 voxels.
    const KvVector3 at(2.05f, 2.05f, 0.5f);
    for (KvVoxelIterator it =
             group.IterateBox(at - KvVector3(0.2f, 0.2f, 0.2f), at + KvVector3(0.2f, 0.2f, 0.2f));
         it.Current(); it.Advance()) {
        group.LinkControllerToVoxel(*it.Current(), &occupant);
        group.LinkControllerToVoxel(*it.Current(), &other);
    }
    EXPECT_EQ(LinkCount(occupant.mVoxelLinks), 4);
    // The last linked is walked first.
    EXPECT_EQ(group.GetVoxel(0, 0, 0).mControllers.mLast->mController, &other);
    // Must take each link out of its voxel's chain as well as the occupant's, while leaving the
    // other occupant's links in the same voxels intact.
    KvPartitionGroup::UnlinkAllOfController(occupant.mVoxelLinks);
    EXPECT_TRUE(occupant.mVoxelLinks.IsEmpty());
    int32_t remaining = 0;
    for (KvVoxelIterator it = group.IterateAll(); it.Current(); it.Advance()) {
        for (KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
             link = link->mNextOfVoxel) {
            EXPECT_EQ(link->mController, &other);
            ++remaining;
        }
    }
    EXPECT_EQ(remaining, 4);
    // Clearing from the group's side must also empty the occupant's list, or it would keep
    // pointing at links that are gone.
    group.ClearControllerLinks();
    EXPECT_TRUE(other.mVoxelLinks.IsEmpty());
}

} // namespace
