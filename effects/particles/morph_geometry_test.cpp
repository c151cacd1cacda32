/*
 * Checks how morph geometry blends, animates, streams and copies, mostly on one triangle with two
 * targets built by MakeMorph. Its keys have straight curves, so the expected weights can be worked
 * out by hand. The damage tests write a good stream, change or cut its bytes at computed offsets,
 * and expect the read to fail with a logged reason and no keys. Tests adjust the built object
 * before use, so each builds a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/morph_geometry.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A key whose curve is u = c f + d.
std::unique_ptr<KvSplineWeightKey> MorphKey(float time, uint32_t target, float value, float c, float d) {
    auto key = std::make_unique<KvSplineWeightKey>();
    // Matches the two targets of MakeMorph: the reader refuses a key with more weights than there
    // are targets.
    key->mWeightCount = 2;
    key->mTime = time;
    key->mWeightIndex = target;
    key->mValue = value;
    key->mC = c;
    key->mD = d;
    return key;
}

// One triangle over three positions, and two targets: flat on z = 0, and turned up onto x = 0.
// Keys at 0, 10 and 20 with values 0, 1, 2 on targets 0, 1, 0, joined by straight curves.
void MakeMorph(KvMorphGeometryObject& morph) {
    morph.mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        mesh->SetVertexIndex(k, k);
    }
    // Comes after the positions and vertex indices are set, since it ties the corners to their
    // positions. Animate skips a triangle whose corners have none.
    morph.PointCorners(*mesh);
    mesh->AddTriangle(0, 1, 2);
    morph.mSubMeshes.push_back(std::move(mesh));
    morph.mTargets = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    morph.mWeights = {0.0f, 0.0f};
    // Each key has d equal to its value and c equal to the step of 1 to the next value, so the
    // share of the next key's target equals the fraction of the interval passed.
    morph.mKeys.push_back(MorphKey(0.0f, 0, 0.0f, 1.0f, 0.0f));
    morph.mKeys.push_back(MorphKey(10.0f, 1, 1.0f, 1.0f, 1.0f));
    morph.mKeys.push_back(MorphKey(20.0f, 0, 2.0f, 1.0f, 2.0f));
    morph.mController.minimum = 0.0f;
    morph.mController.maximum = 20.0f;
    morph.UpdateBounds();
    morph.ComputeTargetBounds();
}

void ExpectNear(const KvVector3& actual, const KvVector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// The geometry's stream form carries a material of the renderer's kind.
class KvMorphGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    void TearDown() override {
        // Both are globals: they are put back so that nothing set here reaches a later test.
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
};

TEST_F(KvMorphGeometryTest, TheParameterPicksTheIntervalAndTheCubicExtrapolatesBeyondTheKeys) {
    struct Case {
        float t;
        float w0, w1;
        uint32_t lastKey;
    };
    // At t = 10 the second interval starts with a fraction of 0, so target 1 has all the weight.
    // At t = 25 that interval runs from target 1 to target 0, so a fraction of 1.5 gives target 0
    // a weight of 1.5 and target 1 a weight of -0.5.
    const Case cases[] = {
        {5.0f, 0.5f, 0.5f, 0},
        {10.0f, 0.0f, 1.0f, 1},
        {15.0f, 0.5f, 0.5f, 1},
        // Below the first key: f = -0.5 on the first interval.
        {-5.0f, 1.5f, -0.5f, 7},
        // Beyond the last: f = 1.5 on the last interval.
        {25.0f, 1.5f, -0.5f, 7},
    };
    for (const Case& c : cases) {
        KvMorphGeometryObject morph;
        MakeMorph(morph);
        // No key has index 7, so finding it afterwards shows that Apply did not touch the field.
        morph.mLastKey = 7;
        morph.Apply(c.t);
        const std::string what = "t = " + std::to_string(c.t);
        EXPECT_NEAR(morph.mWeights[0], c.w0, 1e-6f) << what;
        EXPECT_NEAR(morph.mWeights[1], c.w1, 1e-6f) << what;
        EXPECT_EQ(morph.mLastKey, c.lastKey) << what;
        for (size_t v = 0; v < 3; ++v) {
            ExpectNear(morph.mPositions[v], c.w0 * morph.mTargets[0][v] + c.w1 * morph.mTargets[1][v], what);
        }
    }
}

TEST_F(KvMorphGeometryTest, OverTheFirstTargetWithNoWeightGivesTheFirstTargetExactly) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    // Fractions that binary floats cannot hold exactly, so a change from rounding would show in
    // the exact comparison below.
    morph.mTargets[0] = {{0.1f, 0.2f, 0.3f}, {1.7f, 0.0f, 0.1f}, {0.3f, 1.9f, 0.0f}};
    // Both keys of the interval now name target 1. At t = 0 the first key's weight of 1 is
    // overwritten by the second key's 0, which leaves both weights at 0.
    morph.mKeys[0]->mWeightIndex = 1;
    morph.mBlendMode = KvMorphGeometryObject::kBlendOverFirst;
    morph.Apply(0.0f);
    ASSERT_EQ(morph.mWeights, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(morph.mPositions, morph.mTargets[0]);
}

TEST_F(KvMorphGeometryTest, WhatCannotAnimateLeavesThePositions) {
    const std::vector<KvVector3> streamed = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        size_t keys;
        bool sameTimes;
        uint32_t blendMode;
    };
    const Case cases[] = {
        {"no keys", 0, false, 0},
        {"one key", 1, false, 0},
        {"two keys of one time", 2, true, 0},
        {"an unknown blend mode", 3, false, 7},
    };
    for (const Case& c : cases) {
        KvMorphGeometryObject morph;
        MakeMorph(morph);
        // Drops keys from the end, so the one at time 0 stays whenever any are kept.
        morph.mKeys.resize(c.keys);
        if (c.sameTimes) {
            morph.mKeys[1]->mTime = morph.mKeys[0]->mTime;
        }
        morph.mBlendMode = c.blendMode;
        // Goes through the controller, so the early return of Animate for no keys is tested along
        // with those of Apply.
        for (float t : {-1.0f, 0.0f, 5.0f}) {
            morph.mController.Apply(t);
            EXPECT_EQ(morph.mPositions, streamed) << c.name;
        }
    }
}

TEST_F(KvMorphGeometryTest, PositionsPlanesAndBoundsFollowTheControllersTime) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    FloatController& controller = morph.GetController();
    // The plane from building the triangle. The positions at time 0 are the same, so the check
    // that the plane turned starts with the second time.
    KvPlane before = morph.mSubMeshes[0]->mTriangles[0].mPlane;
    for (float time : {0.0f, 5.0f, 10.0f}) {
        // Cleared in each round, so a 1 at the end was set by this evaluation.
        morph.mGeometryDirty = 0;
        controller.Apply(time);
        // The controller ramps 1:1 over 0 to 20: its value is the time.
        const float w1 = time / 10.0f;
        const std::string what = "time " + std::to_string(time);
        // Only this corner differs between the targets: it goes from (1,0,0) by way of (0.5,0,0.5)
        // at time 5 to (0,0,1) at time 10.
        ExpectNear(morph.mPositions[1], KvVector3(1.0f - w1, 0.0f, w1), what);
        const KvPlane& plane = morph.mSubMeshes[0]->mTriangles[0].mPlane;
        const KvVector3 normal(plane.a, plane.b, plane.c);
        EXPECT_NEAR(normal.LengthSquared(), 1.0f, 1e-3f) << what;
        for (const KvVector3& p : morph.mPositions) {
            EXPECT_NEAR(KvVector3::Dot(normal, p) + plane.d, 0.0f, 1e-3f)
                << what << ": the plane holds the corner";
            const KvVector3 out = p - morph.mLocalSphere.mCenter;
            EXPECT_LE(out.LengthSquared(), morph.mLocalSphere.mRadius * morph.mLocalSphere.mRadius * 1.0001f)
                << what << ": the bounds hold the corner";
        }
        if (time > 0.0f) {
            // The normal turns from (0,0,1) through about (-0.71,0,0.71) to (-1,0,0), so a and c
            // cannot both stay the same.
            EXPECT_FALSE(plane.a == before.a && plane.c == before.c) << what << ": the plane turned";
        }
        before = plane;
        EXPECT_EQ(morph.mGeometryDirty, 1u) << "the next draw refills";
    }
}

TEST_F(KvMorphGeometryTest, TheStreamTailIsPinnedAndRoundTrips) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    morph.mBlendMode = 1;
    morph.mKeys.resize(2);
    // Values unlike those of the other fields, so that two fields swapped in the stream would
    // show.
    morph.mKeys[1]->mTension = 0.5f;
    morph.mKeys[1]->mTangent = 3.0f;
    morph.mWeights = {0.25f, 0.75f};
    KvBinaryWriter out;
    morph.Write(out);
    const std::vector<uint8_t>& bytes = out.Bytes();

    TsBytes tail;
    tail.U32(1).U32(2);
    for (const auto& key : morph.mKeys) {
        // Twelve words to a key: weight count, time, target index, value, tension and two zeros
        // here, then two zeros, mC, mD and the tangent on the next line.
        tail.U32(2).F32(key->mTime).U32(key->mWeightIndex).F32(key->mValue).F32(key->mTension).F32(0).F32(0);
        tail.F32(0).F32(0).F32(1.0f).F32(key->mD).F32(key->mTangent);
    }
    tail.U32(2).F32(0.25f).F32(0.75f);
    for (const auto& target : morph.mTargets) {
        for (const KvVector3& p : target) {
            tail.F32(p.x).F32(p.y).F32(p.z);
        }
    }
    const std::vector<uint8_t>& expected = tail.Bytes();
    // Guards the subtraction from the end below. The tail here is 8 + 96 + 4 + 8 + 72 = 188 bytes,
    // and the geometry and controller parts come before it.
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(expected.size()), bytes.end()),
              expected);

    KvMorphGeometryObject read;
    KvBinaryReader in(bytes.data(), bytes.size(), "morph.test");
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(read.mTypeCode, KvMorphGeometryObject::kTypeCode);
    EXPECT_EQ(read.mTargets, morph.mTargets);
    EXPECT_EQ(read.mTargetSpheres.size(), 2u);
    EXPECT_EQ(read.mController.maximum, 20.0f);
    // Writing the read object again catches a lost field that has no check of its own above.
    KvBinaryWriter again;
    read.Write(again);
    EXPECT_EQ(again.Bytes(), bytes);
}

TEST_F(KvMorphGeometryTest, ACopyHasItsOwnKeysAndSizesTheSpheresForTheBounds) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    morph.mBlendMode = 1;
    KvMorphGeometryObject copy;
    copy.CopyFrom(morph);
    ASSERT_EQ(copy.mKeys.size(), 3u);
    // The keys are held by unique_ptr, so the copy must make new ones: changing a key of the copy
    // leaves the source alone.
    EXPECT_NE(copy.mKeys[0].get(), morph.mKeys[0].get());
    EXPECT_EQ(copy.mKeys[2]->mValue, 2.0f);
    EXPECT_EQ(copy.mBlendMode, 1u);
    EXPECT_EQ(copy.mController.maximum, 20.0f);
    EXPECT_EQ(copy.mTargets, morph.mTargets);
    ASSERT_EQ(copy.mTargetSpheres.size(), 2u);
    EXPECT_EQ(copy.mTargetSpheres[1].mRadius, 0.0f) << "sized, not copied";
    copy.ComputeTargetBounds();
    EXPECT_EQ(copy.mTargetSpheres[1].mRadius, morph.mTargetSpheres[1].mRadius);
    EXPECT_GT(copy.mTargetSpheres[1].mRadius, 0.0f);
    // Comparing the streams covers the copied fields that are not checked one by one.
    KvBinaryWriter a;
    KvBinaryWriter b;
    morph.Write(a);
    copy.Write(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());

    // With no positions, ComputeTargetBounds resets the first sphere and returns before looking at
    // the targets.
    KvMorphGeometryObject empty;
    empty.ComputeTargetBounds();
    EXPECT_EQ(empty.mTargetSpheres[0].mRadius, 0.0f);
}

// Many keys over small targets read: each key is twelve fields of four bytes, and a bad key is
// logged at its own offset.
TEST_F(KvMorphGeometryTest, ManyKeysOverSmallTargetsReadAndABadKeyIsLoggedAtItsOffset) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    morph.mKeys.clear();
    for (uint32_t k = 0; k < 200; ++k) {
        // The targets alternate and both value and d equal k, so every interval again has a step
        // of 1 and a straight curve.
        morph.mKeys.push_back(
            MorphKey(static_cast<float>(k), k % 2, static_cast<float>(k), 1.0f, static_cast<float>(k)));
    }
    morph.mController.maximum = 199.0f;
    KvBinaryWriter out;
    morph.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    KvMorphGeometryObject read;
    KvBinaryReader in(bytes.data(), bytes.size(), "many.morph");
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(read.mKeys.size(), 200u);
    EXPECT_EQ(read.mKeys[199]->mValue, 199.0f);
    // Falls on the interval from key 150 on target 0 to key 151 on target 1 with a fraction of
    // 0.5, so each target has half the weight.
    read.Apply(150.5f);
    ExpectNear(read.mPositions[1], {0.5f, 0.0f, 0.5f}, "halfway between two keys of the two targets");

    // The parts before the tail are written on their own to measure their length; the blend mode
    // and the key count add the 8 bytes.
    KvBinaryWriter head;
    morph.WriteGeometry(head);
    morph.mController.Write(head);
    const size_t keysAt = head.Bytes().size() + 8;
    const size_t key150At = keysAt + 150 * KvSplineWeightKey::kStreamBytes;
    // The index follows the weight count and the time, eight bytes into the key. It is stored low
    // byte first and was 0, so this one byte makes it 9.
    bytes[key150At + 8] = 9;
    TsLogCapture log;
    KvMorphGeometryObject bad;
    KvBinaryReader damaged(bytes.data(), bytes.size(), "many.morph");
    EXPECT_FALSE(bad.Read(damaged));
    EXPECT_TRUE(
        log.Contains("KvMorphGeometryObject::Read: key 150 names target 9 and 2 weights of 2 in many.morph "
                     "at offset " +
                     std::to_string(key150At)))
        << log.Text();
}

TEST_F(KvMorphGeometryTest, ADamagedStreamIsLoggedAndKeepsNoKeys) {
    KvMorphGeometryObject morph;
    MakeMorph(morph);
    KvBinaryWriter good;
    morph.Write(good);
    const std::vector<uint8_t> bytes = good.Bytes();
    // The key count follows the geometry, the controller and the blend mode.
    KvBinaryWriter head;
    morph.WriteGeometry(head);
    morph.mController.Write(head);
    const size_t keyCountAt = head.Bytes().size() + 4;
    // The target index is the third field of the first key.
    const size_t firstTargetAt = keyCountAt + 4 + 8;
    struct Case {
        const char* name;
        size_t at;
        uint32_t word;
        size_t cut;
        const char* line;
    };
    // A row with a cut ignores its offset and word. The two targets need 80 bytes and the cut
    // leaves 72, so the count check reports it before any target is read.
    const Case cases[] = {
        {"key count beyond the bytes", keyCountAt, 1000, 0,
         "key count 1000 beyond the bytes left or the cap"},
        {"key naming a missing target", firstTargetAt, 5, 0, "key 0 names target 5 and 2 weights of 2"},
        {"cut in the targets", 0, 0, 8, "target count 2 beyond the bytes left or the cap"},
    };
    for (const Case& c : cases) {
        TsLogCapture log;
        std::vector<uint8_t> damaged = bytes;
        if (c.cut) {
            damaged.resize(damaged.size() - c.cut);
        } else {
            // Writes the word low byte first, as the stream has it: 1000 becomes E8 03 00 00.
            for (size_t k = 0; k < 4; ++k) {
                damaged[c.at + k] = static_cast<uint8_t>(c.word >> (8 * k));
            }
        }
        KvMorphGeometryObject read;
        KvBinaryReader in(damaged.data(), damaged.size(), "bad.morph");
        EXPECT_FALSE(read.Read(in)) << c.name;
        EXPECT_TRUE(read.mKeys.empty()) << c.name;
        EXPECT_TRUE(log.Contains(std::string("KvMorphGeometryObject::Read: ") + c.line + " in bad.morph"))
            << c.name << ": " << log.Text();
        // The geometry part was read before the fault, so these are the streamed positions. With
        // no keys kept, evaluating the controller must leave them alone.
        const std::vector<KvVector3> streamed = read.mPositions;
        read.mController.Apply(5.0f);
        EXPECT_EQ(read.mPositions, streamed) << c.name;
    }
}

} // namespace
