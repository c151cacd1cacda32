/*
 * Checks the box's arithmetic against hand-worked numbers, running from the empty state through
 * growing, reshaping, corner order and containment to the rotated bounds and the stored bytes.
 * Most expectations go through one helper that compares both corners, usually with zero tolerance
 * because the inputs are exact in float. A small derived class counts calls to two overridden
 * operations, which shows that the composite operations dispatch virtually. Within a test the
 * steps often share one box, so each expectation depends on the calls before it.
 */
#include "foundation/maths/bounding_box.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/sphere.h"
#include "testsupport/foundation/byte_builder.h"

namespace {
// A tolerance of 0 demands equal values, which suits results reached without rounding; the
// rotation tests pass 1e-5 instead.
void ExpectBoxNear(const KvBoundingBox& box, const KvVector3& min, const KvVector3& max, float tol) {
    EXPECT_NEAR(box.mMin.x, min.x, tol);
    EXPECT_NEAR(box.mMin.y, min.y, tol);
    EXPECT_NEAR(box.mMin.z, min.z, tol);
    EXPECT_NEAR(box.mMax.x, max.x, tol);
    EXPECT_NEAR(box.mMax.y, max.y, tol);
    EXPECT_NEAR(box.mMax.z, max.z, tol);
}

// Records which slot ExtendByBox and SetFromSphere reach, as a derived box would see it.
class BoxRecordingSlots : public KvBoundingBox {
public:
    // Counts, then forwards to the base so that the box still grows as usual.
    void ExtendByPoint(const KvVector3& p) override {
        ++mPoints;
        KvBoundingBox::ExtendByPoint(p);
    }
    void SetFromCorners(const KvVector3& a, const KvVector3& b) override {
        ++mCorners;
        KvBoundingBox::SetFromCorners(a, b);
    }
    int mPoints = 0;
    int mCorners = 0;
};
} // namespace

TEST(KvBoundingBox, EmptyBoxAndExtension) {
    KvBoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    // The inverted extremes let the first point replace both corners, with no special case for an
    // empty box.
    ExpectBoxNear(box, {FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, 0.0f);
    box.ExtendByPoint({1, 2, 3});
    ExpectBoxNear(box, {1, 2, 3}, {1, 2, 3}, 0.0f);
    box.ExtendByPoint({-1, 5, 3});
    ExpectBoxNear(box, {-1, 2, 3}, {1, 5, 3}, 0.0f);
    // Per axis the result is the smaller min and the larger max: z goes from 3..3 to 0..10, while
    // x keeps its -1 and only its max rises to 2.
    box.ExtendByBox(KvBoundingBox({0, 0, 0}, {2, 2, 10}));
    ExpectBoxNear(box, {-1, 0, 0}, {2, 5, 10}, 0.0f);
    // An empty box adds nothing (its inverted corners must not grow this one to all of space).
    box.ExtendByBox(KvBoundingBox());
    ExpectBoxNear(box, {-1, 0, 0}, {2, 5, 10}, 0.0f);
    // Empty added to empty has to stay empty as well.
    KvBoundingBox stillEmpty;
    stillEmpty.ExtendByBox(KvBoundingBox());
    EXPECT_TRUE(stillEmpty.IsEmpty());
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
}

TEST(KvBoundingBox, ConstructionAndReshaping) {
    KvBoundingBox box({3, -1, 2}, {1, 4, -2}); // corners in any order
    ExpectBoxNear(box, {1, -1, -2}, {3, 4, 2}, 0.0f);
    KvVector3 min, max;
    box.GetMinMax(min, max);
    EXPECT_EQ(min, KvVector3(1, -1, -2));
    EXPECT_EQ(max, KvVector3(3, 4, 2));
    // The vector is applied to both sides, so the size grows by twice its value: x goes from 1..3
    // to 0..4.
    box.Inflate({1, 0.5f, 0});
    ExpectBoxNear(box, {0, -1.5f, -2}, {4, 4.5f, 2}, 0.0f);
    // The centre was (2, 1.5, 0) and the size (4, 6, 4), which leaves plus and minus half the
    // size.
    box.CenterOnOrigin();
    ExpectBoxNear(box, {-2, -3, -2}, {2, 3, 2}, 0.0f);
    box.SetFromSphere(KvSphere({1, 2, 3}, 0.5f));
    ExpectBoxNear(box, {0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}, 0.0f);
    KvBoundingBox copy(box);
    ExpectBoxNear(copy, box.mMin, box.mMax, 0.0f);
    // The reference names the same object, so the assignment takes the self-assignment path and
    // must leave the box as it was.
    const KvBoundingBox& alias = copy;
    copy = alias;
    ExpectBoxNear(copy, box.mMin, box.mMax, 0.0f);

    // Composite operations go through the virtual slots a derived box may override.
    BoxRecordingSlots slots;
    slots.ExtendByBox(KvBoundingBox({0, 0, 0}, {1, 1, 1}));
    slots.SetFromSphere(KvSphere({0, 0, 0}, 1));
    // Both points come from ExtendByBox, one for each corner of the other box. SetFromSphere adds
    // one SetFromCorners call and no points.
    EXPECT_EQ(slots.mPoints, 2);
    EXPECT_EQ(slots.mCorners, 1);
}

TEST(KvBoundingBox, CornersGoRoundBottomThenTop) {
    const KvBoundingBox box({0, 0, 0}, {1, 2, 3});
    // On each face the order is (min, min), (min, max), (max, max), (max, min) in x and y.
    const KvVector3 expected[9] = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 0, 0}, {0, 0, 3},
                                   {0, 2, 3}, {1, 2, 3}, {1, 0, 3}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(box.GetCorner(i), expected[i]) << i;
    }
    EXPECT_EQ(box.GetCorner(8), kVector3Zero);
    EXPECT_EQ(box.GetCorner(-1), kVector3Zero);
    // GetCorners takes a bare pointer, so the caller must supply room for eight corners.
    KvVector3 all[8];
    box.GetCorners(all);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all[i], expected[i]) << i;
    }
}

TEST(KvBoundingBox, ContainsPointIncludesFacesAndCorners) {
    const KvBoundingBox box({0, 0, 0}, {1, 1, 1});
    struct Case {
        KvVector3 p;
        bool inside, insideXY;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, true, true},
        {{0, 0, 0}, true, true},
        {{1, 1, 1}, true, true},
        {{1, 0.5f, 0.5f}, true, true},
        {{0.5f, 0.5f, 2}, false, true},
        {{1.0001f, 0.5f, 0.5f}, false, false},
        {{0.5f, -0.0001f, 0}, false, false},
    };
    // The point at z = 2 tells the two tests apart: it is above the box, yet inside its XY
    // outline.
    for (const Case& c : cases) {
        EXPECT_EQ(box.ContainsPoint(c.p), c.inside) << c.p;
        EXPECT_EQ(box.ContainsPointXY(c.p), c.insideXY) << c.p;
    }
}

TEST(KvBoundingBox, BoundingSphereRotatedAndTransformed) {
    const KvBoundingBox box({0, 0, 0}, {2, 4, 4});
    KvVector3 c;
    float r = 0;
    box.GetBoundingSphere(c, r);
    EXPECT_EQ(c, KvVector3(1, 2, 2));
    // The radius is half the diagonal: half extents (1, 2, 2) give sqrt(1 + 4 + 4) = 3.
    EXPECT_NEAR(r, 3.0f, 3e-5f);

    KvBoundingBox rotated;
    box.GetRotated(KvQuaternion({0, 0, 1}, kHalfPi), rotated); // x -> y, y -> -x
    ExpectBoxNear(rotated, {-4, 0, 0}, {0, 2, 4}, 1e-5f);
    KvBoundingBox turned;
    box.GetRotated(KvQuaternion({0, 0, 1}, kPi / 4), turned);
    // After 45 degrees y becomes (x + y) * 0.7071, and x + y runs from 0 to 6 over the corners.
    EXPECT_NEAR(turned.mMax.y - turned.mMin.y, 6.0f * 0.70710678f, 1e-5f);

    KvMatrix33 m;
    m.SetFromQuaternion(KvQuaternion({0, 0, 1}, kHalfPi));
    KvBoundingBox transformed;
    box.GetTransformed(m, transformed); // M x v is the inverse turn: x -> -y, y -> x
    ExpectBoxNear(transformed, {0, -2, 0}, {4, 0, 4}, 1e-5f);
    // The output may be the box itself.
    KvBoundingBox self = box;
    self.GetRotated(KvQuaternion({0, 0, 1}, kHalfPi), self);
    // Zero tolerance: writing into the source box must give exactly the result of a separate
    // output, so no corner may be overwritten before it has been used.
    ExpectBoxNear(self, rotated.mMin, rotated.mMax, 0.0f);
}

TEST(KvBoundingBox, BinaryFormIsMinThenMax) {
    const KvBoundingBox box({1, 2, 3}, {4, 5, 6});
    KvBinaryWriter out;
    WriteBoundingBox(out, box);
    EXPECT_EQ(out.Bytes(), TsBytes().F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).Bytes());
    KvBinaryReader in(out.Data(), out.Size());
    KvBoundingBox back;
    ReadBoundingBox(in, back);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    ExpectBoxNear(back, box.mMin, box.mMax, 0.0f);
}
