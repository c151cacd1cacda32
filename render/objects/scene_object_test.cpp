/*
 * Tests named, transform and scene objects in memory: the tagged and untagged name forms, parent
 * and child placement, ray queries, colour comparison and what destruction gives back. Placement
 * tests set local values, compute the parent before the child where both are needed, and compare
 * exact numbers, which works because the rotations are quarter turns. The ray query test feeds its
 * targets through the query's extra list, each with a fixed distance. The lifetime tests keep
 * their instances and attachments outside the scope of the object, since its destruction calls
 * into them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/material_colors.h"
#include "render/objects/ray_query.h"
#include "render/objects/scene_object.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TsBytes SceneStr(const char* text) {
    TsBytes b;
    b.U32(static_cast<uint32_t>(std::char_traits<char>::length(text) + 1)).Str(text).U8(0);
    return b;
}

TEST(KvNamedObjectStream, TheVersionTagAndTheOldNameFirstForm) {
    const TsBytes tagged = TsBytes().Append(SceneStr("version")).U32(5).Append(SceneStr("crate")).U32(6);
    // The tag takes eight bytes: seven characters and the terminating zero.
    EXPECT_EQ(tagged.Bytes()[0], 8u);
    KvNamedObject a;
    KvBinaryReader in(tagged.Data(), tagged.Size());
    ASSERT_TRUE(a.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(a.mVersion, 5u);
    EXPECT_TRUE(a.mName.EqualsChars("crate"));
    EXPECT_EQ(a.mTypeCode, 6u) << "the streamed code replaces the class's";
    KvBinaryWriter out;
    a.Write(out);
    EXPECT_EQ(out.Bytes(), tagged.Bytes());

    // With no tag the first string is taken as the name and the version reads as 0.
    const TsBytes old = TsBytes().Append(SceneStr("crate")).U32(3);
    KvNamedObject b;
    KvBinaryReader oldIn(old.Data(), old.Size());
    ASSERT_TRUE(b.Read(oldIn));
    EXPECT_EQ(b.mVersion, 0u);
    EXPECT_TRUE(b.mName.EqualsChars("crate"));
    EXPECT_EQ(b.mTypeCode, 3u);

    // The tagged form is 30 bytes: 12 for the tag, 4 for the version, 10 for the name and 4 for
    // the code. A cut at 16 thus leaves tag and version whole and still has to fail.
    for (size_t cut = 0; cut < tagged.Size(); ++cut) {
        KvNamedObject c;
        KvBinaryReader shortIn(tagged.Data(), cut);
        EXPECT_FALSE(c.Read(shortIn)) << "cut at " << cut;
    }
}

TEST(KvNamedObjectStream, SerialsFollowConstructionAndACopyKeepsItsOwn) {
    KvNamedObject first;
    KvNamedObject second;
    EXPECT_EQ(second.mSerial, first.mSerial + 1);
    first.mName = KvString("a");
    first.mVersion = 9;
    // Assignment carries the name across but neither the version nor the serial, which goes on
    // identifying this object.
    second = first;
    EXPECT_TRUE(second.mName.EqualsChars("a"));
    EXPECT_NE(second.mVersion, 9u);
    EXPECT_EQ(second.mSerial, first.mSerial + 1);
}

// A quarter turn about z on column vectors: x goes to y.
KvMatrix33 QuarterTurnZ() {
    return KvMatrix33(0, -1, 0, 1, 0, 0, 0, 0, 1);
}

TEST(KvTransformObjectPlacement, ParentTimesChildOnColumnsAndTheRowVectorWorldMatrix) {
    KvTransformObject parent;
    parent.mLocalPosition = KvVector3(10, 0, 0);
    parent.mLocalRotation = QuarterTurnZ();
    parent.mLocalScale = 2.0f;
    parent.ComputeWorldTransform();
    KvTransformObject child;
    child.mParent = &parent;
    child.mLocalPosition = KvVector3(1, 0, 0);
    child.mLocalRotation = QuarterTurnZ();
    child.mLocalScale = 3.0f;
    child.ComputeWorldTransform();
    // The child's (1, 0, 0) is scaled by 2, turned to (0, 2, 0) and moved by (10, 0, 0). The
    // parent's scale and turn thus act on the child's position, while the child's own do not.
    EXPECT_EQ(child.mWorldPosition, KvVector3(10, 2, 0));
    EXPECT_EQ(child.mWorldScale, 6.0f);
    // Two quarter turns: a half turn.
    const KvMatrix33 half(-1, 0, 0, 0, -1, 0, 0, 0, 1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(child.mWorldRotation.m[i], half.m[i]) << i;
    }
    // Row-vector form: a point times the matrix lands where the column form puts it.
    KvVector3 moved;
    parent.mWorldMatrix.TransformPoint(moved, KvVector3(1, 0, 0));
    EXPECT_EQ(moved, KvVector3(10, 2, 0));
    // The upper rows are the scaled images of the axes, x becoming (0, 2, 0) and y (-2, 0, 0); the
    // translation sits in the last row, at elements 12 to 14.
    const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(parent.mWorldMatrix.m[i], expected[i]) << i;
    }
}

TEST(KvTransformObjectPlacement, AStaleParentIsUsedAsItStands) {
    KvTransformObject parent;
    parent.mWorldPosition = KvVector3(5, 0, 0);
    // A recomputed parent would stand at 100, so a child at 5 proves that the stored world
    // position was used. Callers have to update from the top down.
    parent.mLocalPosition = KvVector3(100, 0, 0);
    KvTransformObject child;
    child.mParent = &parent;
    child.ComputeWorldTransform();
    EXPECT_EQ(child.mWorldPosition, KvVector3(5, 0, 0));
    EXPECT_EQ(parent.mWorldPosition, KvVector3(5, 0, 0)) << "the parent is not updated first";
}

TEST(KvTransformObjectPlacement, ALeafUpdateRefreshesEveryAncestorsBounds) {
    KvTransformObject root;
    KvTransformObject middle;
    KvTransformObject leaf;
    middle.mParent = &root;
    leaf.mParent = &middle;
    root.mLocalSphere = KvSphere(KvVector3(0, 1, 0), 1.0f);
    middle.mLocalSphere = KvSphere(KvVector3(0, 2, 0), 1.0f);
    root.mWorldPosition = KvVector3(7, 0, 0);
    middle.mWorldPosition = KvVector3(0, 0, 7);
    // Each ancestor's local centre is moved by the world position set above: the middle one from
    // (0, 2, 0) by (0, 0, 7) to (0, 2, 7), the root's from (0, 1, 0) by (7, 0, 0) to (7, 1, 0).
    leaf.UpdateAndPropagate();
    EXPECT_EQ(middle.mWorldSphere.mCenter, KvVector3(0, 2, 7));
    EXPECT_EQ(root.mWorldSphere.mCenter, KvVector3(7, 1, 0));
}

TEST(KvTransformObjectPlacement, ResetLeavesTheWorldMatrixUntilTheNextCompute) {
    KvTransformObject object;
    object.mLocalPosition = KvVector3(1, 2, 3);
    object.mLocalScale = 4.0f;
    object.ComputeWorldTransform();
    object.ResetTransform();
    EXPECT_EQ(object.mWorldPosition, KvVector3());
    EXPECT_EQ(object.mLocalScale, 1.0f);
    // Element 12 still holds the x of the earlier compute, so the matrix and mWorldPosition
    // disagree until the next one.
    EXPECT_EQ(object.mWorldMatrix.m[12], 1.0f);
    object.ComputeWorldTransform();
    EXPECT_EQ(object.mWorldMatrix.m[12], 0.0f);
    // The box goes in with a point in it, so the empty answer is not just what was passed.
    KvBoundingBox box;
    box.ExtendByPoint(KvVector3());
    EXPECT_TRUE(object.GetBoundingBox(box).IsEmpty());
}

TEST(KvSceneObjectRay, RaysAgainstTheWorldSphere) {
    struct Case {
        const char* mName;
        KvVector3 mOrigin;
        KvVector3 mDirection;
        bool mHits;
    };
    // The direction may have any length, but only what lies ahead of the origin counts. The
    // grazing ray passes at a distance of exactly 1, the radius, and that is a hit.
    const Case cases[] = {
        {"inside, pointing away", {0.5f, 0, 0}, {1, 0, 0}, true},
        {"inside, any direction", {0, 0.5f, 0}, {0, 0, -3}, true},
        {"on the surface", {1, 0, 0}, {1, 0, 0}, true},
        {"outside, pointing at it", {-5, 0, 0}, {1, 0, 0}, true},
        {"outside, not unit length", {-5, 0, 0}, {0.25f, 0, 0}, true},
        {"outside, pointing away though the line crosses", {-5, 0, 0}, {-1, 0, 0}, false},
        {"outside, passing beside", {-5, 2, 0}, {1, 0, 0}, false},
        {"outside, grazing", {-5, 1, 0}, {1, 0, 0}, true},
    };
    KvSceneObject object;
    object.mWorldSphere = KvSphere(KvVector3(), 1.0f);
    for (const Case& c : cases) {
        EXPECT_EQ(object.RayHitsBounds(c.mOrigin, c.mDirection), c.mHits) << c.mName;
    }
}

// Records a hit at a fixed distance when the ray meets its sphere.
class KvSceneRayTarget : public KvSceneObject {
public:
    explicit KvSceneRayTarget(float distance) : mDistance(distance) {}
    void RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) override {
        // The ray is ignored and the distance is the one given at construction, so a test decides
        // the order of hits itself.
        query.RecordHit(*this).mDistance = mDistance;
        (void)origin;
        (void)direction;
    }
    float mDistance;
};

TEST(KvSceneObjectRay, RunSortsKeepsTheFirstOfEqualClosestAndHonoursItsFlags) {
    KvSceneRayTarget far(9.0f);
    KvSceneRayTarget nearA(2.0f);
    KvSceneRayTarget nearB(2.0f);
    // The farthest is found first and the two near ones tie, so sorting, trimming and leaving
    // alone give three different results.
    std::vector<KvSceneObject*> extra = {&far, &nearA, &nearB};
    struct Case {
        const char* mName;
        uint32_t mClosestOnly;
        uint32_t mFirstHit;
        uint32_t mDrawablesOnly;
        std::vector<const KvSceneObject*> mExpected;
    };
    // Closest only trims the list when it stands alone. Together with first hit, or when drawables
    // only is off, all three hits stay in the order found.
    const Case cases[] = {
        {"sorted by distance, ties in order found", 0, 0, 1, {&nearA, &nearB, &far}},
        {"closest only keeps the first of two equal", 1, 0, 1, {&nearA}},
        {"first hit leaves the order found", 1, 1, 1, {&far, &nearA, &nearB}},
        {"sphere-level hits are not sorted", 1, 0, 0, {&far, &nearA, &nearB}},
    };
    for (const Case& c : cases) {
        KvRayQuery query;
        query.mExtra = &extra;
        query.mClosestOnly = c.mClosestOnly;
        query.mFirstHit = c.mFirstHit;
        query.mDrawablesOnly = c.mDrawablesOnly;
        ASSERT_TRUE(query.Run(KvVector3(), KvVector3(1, 0, 0), 0)) << c.mName;
        ASSERT_EQ(query.mHitCount, c.mExpected.size()) << c.mName;
        for (size_t i = 0; i < c.mExpected.size(); ++i) {
            EXPECT_EQ(query.mHits[i]->mObject, c.mExpected[i]) << c.mName << " " << i;
            EXPECT_EQ(query.mHits[i]->mSerial, c.mExpected[i]->mSerial) << c.mName;
        }
    }
    KvRayQuery empty;
    EXPECT_FALSE(empty.Run(KvVector3(), KvVector3(1, 0, 0), 0));
    KvRayQuery kept;
    kept.mExtra = &extra;
    kept.Run(KvVector3(), KvVector3(1, 0, 0), 0);
    // The last argument of 1 keeps the three hits of the run before, so 3 and 3 make 6.
    kept.Run(KvVector3(), KvVector3(1, 0, 0), 1);
    EXPECT_EQ(kept.mHitCount, 6u) << "keep adds to the earlier hits";
}

TEST(KvMaterialColorsCompare, PowerCountsAndNotANumberDoesNot) {
    KvMaterialColors a;
    a.mDiffuse = KvColor(1, 0.5f, 0, 1);
    KvMaterialColors b = a;
    EXPECT_TRUE(a.Equals(a));
    EXPECT_TRUE(a.Equals(b));
    b.mPower = 1.0f;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    // A not-a-number is unequal to everything under ==, so comparing each value that way would
    // fail here.
    b.mEmissive.a = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a.Equals(b));
    KvMaterialColors c;
    c.Assign(a);
    c.Assign(c);
    EXPECT_TRUE(c.Equals(a));
}

// Stands in for a pooled effect instance: returning it clears its link to the object.
struct SceneTestInstance : KvSceneAnimInstance {
    KvSceneObject* mObject = nullptr;
    int mReturns = 0;
    void ReturnToPool() override {
        ++mReturns;
        mObject = nullptr;
    }
};

TEST(KvSceneObjectLifetime, EachSetInstanceGoesBackToItsPoolOnce) {
    using Slot = KvSceneAnimSlot KvSceneObject::*;
    const Slot slots[] = {&KvSceneObject::mTextureAnim, &KvSceneObject::mTextureSetAnim,
                          &KvSceneObject::mVertexColorAnim};
    for (size_t set = 0; set < 3; ++set) {
        SceneTestInstance instances[3];
        {
            auto object = std::make_unique<KvTransformObject>();
            // The other two slots stay null and must not be touched.
            (object.get()->*slots[set]).Set(&instances[set]);
            instances[set].mObject = object.get();
            // A copy binds nothing, so the instance is not handed back twice.
            KvTransformObject copy(*object);
            EXPECT_EQ((copy.*slots[set]).Get(), nullptr);
        }
        // Both the object and its copy are destroyed by now, so a copy that had taken the instance
        // along would make the count 2.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(instances[i].mReturns, i == set ? 1 : 0) << "slot " << set;
            EXPECT_EQ(instances[i].mObject, nullptr);
        }
    }
}

// An effect object that takes itself off the list, or, when told to misbehave, stays on it.
struct SceneTestAttachment : KvTransformAttachment {
    bool mLeaves = true;
    int mDetaches = 0;
    void DetachFrom(KvTransformObject& object) override {
        ++mDetaches;
        if (mLeaves) {
            auto& list = object.mAttachments;
            // erase needs a real element, so this may be called only while the attachment is still
            // on the list.
            list.erase(std::find(list.begin(), list.end(), this));
        }
    }
};

TEST(KvSceneObjectLifetime, AttachmentsDetachFirstToLastAndOneThatStaysIsDropped) {
    TsLogCapture log;
    SceneTestAttachment first;
    SceneTestAttachment stubborn;
    stubborn.mLeaves = false;
    SceneTestAttachment last;
    {
        KvTransformObject object;
        object.mName = KvString("crate");
        // The stubborn one stands in the middle, so the last is reached only if the owner moves
        // past it.
        object.mAttachments = {&first, &stubborn, &last};
        const KvTransformObject copy(object);
        EXPECT_TRUE(copy.mAttachments.empty()) << "a copy detaches nothing of the original's";
    }
    EXPECT_EQ(first.mDetaches, 1);
    EXPECT_EQ(stubborn.mDetaches, 1) << "asked once, not for ever";
    EXPECT_EQ(last.mDetaches, 1);
    EXPECT_TRUE(
        log.Contains("KvTransformObject: an attachment of \"crate\" did not detach itself; it is dropped\n"));
    EXPECT_EQ(log.Messages().size(), 1u);
}

} // namespace
