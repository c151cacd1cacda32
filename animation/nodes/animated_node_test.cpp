/*
 * Checks animated nodes from sampling to streaming: values between, on and beyond keys, the
 * controller range, broadcasts from a parent, and the stream forms. Small builders make keys and
 * tracks, and Fill gives a node of mixed key kinds for the round trips. Nodes read back are
 * compared by writing them out again and matching the bytes, so a lost field shows up without a
 * check of its own. The last test feeds in damaged streams and looks at both the emptied tracks
 * and the logged offsets.
 */
#include "animation/nodes/animated_node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "animation/keys/tcb_position_key.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/layered_material.h"
#include "testsupport/animation/legacy_node_bytes.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A node stream carries a material for the node, which start-up's maker gives; other tests
// clear the maker when they end, so each test sets it.
class AnimatedNodeTest : public ::testing::Test {
protected:
    void SetUp() override { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    void TearDown() override { gKvMakeSceneMaterial = nullptr; }
};

std::unique_ptr<AnimationKey> Position(float time, KvVector3 value,
                                       uint32_t kind = AnimationKey::kKindPosition) {
    auto key = CreateAnimationKey(kind);
    key->keyTime = time;
    // A TCB key keeps its value in a member of its own and needs its own cast; the step and linear
    // kinds are both reached through PositionKeyStep.
    if (auto* tcb = dynamic_cast<TcbPositionKey*>(key.get())) {
        tcb->position = value;
        tcb->tension = 0.25f;
    } else {
        static_cast<PositionKeyStep&>(*key).value = value;
    }
    return key;
}

std::unique_ptr<AnimationKey> Rotation(float time, KvQuaternion q,
                                       uint32_t kind = AnimationKey::kKindRotation) {
    auto key = CreateAnimationKey(kind);
    key->keyTime = time;
    auto& rotation = static_cast<RotationKeyStep&>(*key);
    rotation.rotation = q;
    // Derived from the time, so that keys at different times also differ in this field when their
    // bytes are compared.
    rotation.value = {time, 0, 1};
    return key;
}

// Keys are held by unique_ptr, which an initializer list could only copy, so each is moved in by
// its own push_back, in argument order.
template <typename... Keys> AnimatedNode::KeyList Track(Keys... keys) {
    AnimatedNode::KeyList list;
    (list.push_back(std::move(keys)), ...);
    return list;
}

TEST_F(AnimatedNodeTest, SamplesPositionsBetweenAndBeyondTheKeys) {
    struct Case {
        const char* what;
        float at;
        KvVector3 expected;
    };
    AnimatedNode node;
    // Two keys share time 5. At 7.5 the first of them is passed over, because the key after it is
    // not later than 7.5, and the second blends with the key at 10: halfway from 5 to 10 is 7.5.
    node.SetPositionKeys(Track(Position(0, {0, 0, 0}), Position(4, {7, 7, 7}), Position(5, {1, 0, 0}),
                               Position(5, {5, 0, 0}), Position(10, {10, 0, 0})));
    const Case cases[] = {
        {"before the first key", -1, {0, 0, 0}},
        {"after the last key", 12, {10, 0, 0}},
        {"between two keys", 2, {3.5f, 3.5f, 3.5f}},
        {"exactly at an inner key", 4, {7, 7, 7}},
        {"at two keys of one time, the first", 5, {1, 0, 0}},
        {"after two keys of one time, from the later", 7.5f, {7.5f, 0, 0}},
        {"not a number", std::nanf(""), {10, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a sample that wrote nothing would fail the
        // comparison.
        KvVector3 out(-9, -9, -9);
        ASSERT_TRUE(node.SamplePosition(c.at, out));
        EXPECT_EQ(out, c.expected) << c.what;
    }

    AnimatedNode two;
    two.SetPositionKeys(Track(Position(0, {0, 0, 0}), Position(10, {10, 0, 0})));
    KvVector3 out;
    two.SamplePosition(2.5f, out);
    // A quarter of the way from 0 to 10; the other table cases that blend sit at the middle, where
    // swapped ends would give the same fraction.
    EXPECT_EQ(out, KvVector3(2.5f, 0, 0));
}

TEST_F(AnimatedNodeTest, SamplesRotationsAlongTheArc) {
    AnimatedNode node;
    const float h = std::sqrt(0.5f);
    // The second key is a quarter turn about z. Halfway there is 45 degrees, and a quaternion
    // holds half the angle: 22.5 degrees, or 0.3926991 radians. A plain average of the two, left
    // at its shorter length, would give z of about 0.354 instead of 0.383.
    node.SetRotationKeys(Track(Rotation(0, {0, 0, 0, 1}), Rotation(2, {0, 0, h, h})));
    KvQuaternion q;
    ASSERT_TRUE(node.SampleRotation(1, q));
    EXPECT_NEAR(q.z, std::sin(0.3926991f), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(0.3926991f), 1e-5f);
}

TEST_F(AnimatedNodeTest, TracksWidenTheControllerRange) {
    AnimatedNode node;
    node.SetPositionKeys(Track(Position(2, {}), Position(8, {})));
    EXPECT_EQ(node.controller.minimum, 2.0f);
    EXPECT_EQ(node.controller.maximum, 8.0f);
    node.SetRotationKeys(Track(Rotation(0, {}), Rotation(5, {})));
    // The second track lowers the minimum from 2 to 0, but its end at 5 does not pull the maximum
    // down from 8.
    EXPECT_EQ(node.controller.minimum, 0.0f);
    EXPECT_EQ(node.controller.maximum, 8.0f);
    // Step keys report no span.
    node.SetPositionKeys(Track(Position(-4, {}, AnimationKey::kKindPositionStep), Position(20, {})));
    // The track opens with a step key, and the first key answers for all of them, so the linear
    // key at 20 widens nothing either.
    EXPECT_EQ(node.controller.minimum, 0.0f);
    EXPECT_EQ(node.controller.maximum, 8.0f);
}

TEST_F(AnimatedNodeTest, ApplyMovesTheNodeOnlyWhenItHasKeys) {
    AnimatedNode still;
    still.SetLocalPosition({1, 2, 3});
    still.controller.Apply(5);
    EXPECT_EQ(still.GetLocalPosition(), KvVector3(1, 2, 3));
    EXPECT_EQ(still.controller.restartPending, 1) << "the controller was not even asked";

    AnimatedNode node;
    node.SetPositionKeys(Track(Position(0, {0, 0, 0}), Position(10, {10, 0, 0})));
    node.controller.Apply(2.5f);
    EXPECT_EQ(node.GetLocalPosition(), KvVector3(2.5f, 0, 0));
    // The world position follows only because applying the controller also updates the transform.
    EXPECT_EQ(node.GetWorldPosition(), KvVector3(2.5f, 0, 0));
}

TEST_F(AnimatedNodeTest, BroadcastsReachTheControllerOfAChild) {
    KvNode root;
    auto owned = std::make_unique<AnimatedNode>();
    // The reference is taken before the pointer moves into the root, which owns the node from then
    // on.
    AnimatedNode& node = *owned;
    node.SetPositionKeys(Track(Position(3, {}), Position(9, {})));
    root.AddChild(std::move(owned));
    root.SetControllerFlag(5);
    root.SetControllerFlagB(6, 1);
    root.SetControllerRestartMode(1, 1);
    // A new controller starts with a restart pending, so sending 0 makes a change that can be
    // seen.
    root.RequestControllerRestart(0, 1);
    EXPECT_EQ(node.controller.userFlagA, 5);
    EXPECT_EQ(node.controller.userFlagC, 6);
    EXPECT_EQ(node.controller.restartMode, 1u);
    EXPECT_EQ(node.controller.restartPending, 0);
    node.controller.offset = 77;
    root.RestartControllers(1);
    // A restart puts the offset at the start of the range, here 3, the time of the first key.
    EXPECT_EQ(node.controller.offset, 3.0f);
    root.ClearAnimation();
    EXPECT_EQ(node.GetPositionKeyCount(), 0u);
}

// Mixes key kinds within each track, so a reader must go by the kind stored with each key and not
// by the first one. The rotation track opens with a step key, so only the position track can widen
// the range.
void Fill(AnimatedNode& node) {
    node.mName = "door";
    node.SetLocalPosition({4, 5, 6});
    node.controller.kind = FloatController::kKindWrap;
    node.controller.rate = 2;
    node.controller.userFlagD = 3;
    node.SetPositionKeys(Track(Position(0, {1, 0, 0}, AnimationKey::kKindTcbPosition),
                               Position(1, {2, 0, 0}, AnimationKey::kKindTcbPosition),
                               Position(3, {0, 4, 0}, AnimationKey::kKindPositionStep)));
    node.SetRotationKeys(
        Track(Rotation(0.5f, {0, 0, 0, 1}, AnimationKey::kKindRotationStep), Rotation(2, {0, 1, 0, 0})));
}

// Compares the compact animation form, which covers the controller and both tracks but not the
// node's name, placement or key indices.
void ExpectSameAnimation(const AnimatedNode& a, const AnimatedNode& b) {
    KvBinaryWriter wa;
    KvBinaryWriter wb;
    TsWriteAnimationLegacy(wa, a);
    TsWriteAnimationLegacy(wb, b);
    EXPECT_EQ(wa.Bytes(), wb.Bytes());
}

TEST_F(AnimatedNodeTest, CurrentFormPinsTheTracksAndReadsBackWhole) {
    AnimatedNode node;
    node.SetPositionKeys(Track(Position(1, {2, 3, 4})));
    // Set after the keys, since setting a track zeroes its index. With a single key in the track,
    // 7 shows that the index is streamed as it stands.
    node.positionKeyIndex = 7;
    KvBinaryWriter out;
    node.Write(out);
    KvBinaryWriter nodePart;
    // The qualified call skips the override and writes only the base node's part, so the expected
    // bytes can be put together piece by piece.
    node.KvNode::Write(nodePart);
    KvBinaryWriter controller;
    node.controller.Write(controller);
    // Position track: index 7, one key, its kind 3, tag 0, time 1 and the value 2, 3, 4. Rotation
    // track: index 0 and no keys.
    const TsBytes tail = TsBytes().U32(7).U32(1).U32(3).U32(0).F32(1).F32(2).F32(3).F32(4).U32(0).U32(0);
    std::vector<uint8_t> expected = nodePart.Bytes();
    expected.insert(expected.end(), controller.Bytes().begin(), controller.Bytes().end());
    expected.insert(expected.end(), tail.Bytes().begin(), tail.Bytes().end());
    EXPECT_EQ(out.Bytes(), expected);

    AnimatedNode full;
    Fill(full);
    full.positionKeyIndex = 1;
    full.rotationKeyIndex = 2;
    KvBinaryWriter first;
    full.Write(first);
    KvBinaryReader in(first.Data(), first.Size());
    AnimatedNode back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.positionKeyIndex, 1u);
    EXPECT_EQ(back.rotationKeyIndex, 2u);
    KvBinaryWriter second;
    back.Write(second);
    // Equal bytes on a second write show that the node, controller, indices and keys all survived
    // the read.
    EXPECT_EQ(second.Bytes(), first.Bytes());
}

TEST_F(AnimatedNodeTest, CurrentAndBothLegacyFormsReadTheSameNode) {
    AnimatedNode source;
    Fill(source);
    KvBinaryWriter current;
    source.Write(current);
    KvBinaryWriter formA;
    TsWritePlacementLegacy(formA, source, "door.qob");
    KvBinaryWriter formB;
    TsWriteAnimationLegacy(formB, source);

    AnimatedNode fromCurrent;
    AnimatedNode fromA;
    AnimatedNode fromB;
    KvBinaryReader inCurrent(current.Data(), current.Size());
    KvBinaryReader inA(formA.Data(), formA.Size());
    KvBinaryReader inB(formB.Data(), formB.Size());
    ASSERT_TRUE(fromCurrent.Read(inCurrent));
    ASSERT_TRUE(fromA.ReadPlacement(inA, 0, 0));
    ASSERT_TRUE(fromB.ReadAnimation(inB));
    EXPECT_TRUE(inA.AtEnd());
    EXPECT_TRUE(inB.AtEnd());
    // All three are held against the source and not against each other, so an error common to the
    // readers would still show.
    ExpectSameAnimation(fromCurrent, source);
    ExpectSameAnimation(fromA, source);
    ExpectSameAnimation(fromB, source);
    EXPECT_EQ(fromA.GetLocalPosition(), KvVector3(4, 5, 6));
    // The placement form carries the model name given to the writer, so it comes back on the node
    // along with its position.
    EXPECT_TRUE(fromA.mModelName.EqualsChars("door.qob"));
    // The reader's range widening gives the same node as the writer's.
    EXPECT_EQ(fromB.controller.minimum, source.controller.minimum);
    EXPECT_EQ(fromB.controller.maximum, source.controller.maximum);
}

TEST_F(AnimatedNodeTest, KindATrackDoesNotTakeOrAHugeCountFailsTheRead) {
    TsLogCapture log;
    AnimatedNode wrong;
    // The setter accepts keys of any kind; the check happens on reading, so this is a way to write
    // a stream with a rotation key in the position track.
    wrong.SetPositionKeys(Track(Position(0, {}), Rotation(1, {})));
    KvBinaryWriter bad;
    TsWriteAnimationLegacy(bad, wrong);

    KvBinaryWriter huge;
    AnimatedNode().controller.WriteCompact(huge);
    // Far above kMaxKeys, and the 64 bytes that follow could hold only two position keys of 24
    // bytes.
    huge.WriteU32(0x40000000);
    huge.WriteZeros(64);

    for (const KvBinaryWriter* bytes : {&bad, &huge}) {
        AnimatedNode node;
        // The node starts with keys in both tracks, so the zero counts below show that a failed
        // read removes the old ones.
        Fill(node);
        KvBinaryReader in(bytes->Data(), bytes->Size(), "door.qob");
        EXPECT_FALSE(node.ReadAnimation(in));
        EXPECT_EQ(node.GetPositionKeyCount(), 0u);
        EXPECT_EQ(node.GetRotationKeyCount(), 0u);
    }
    // The compact controller takes 31 bytes. The count ends at 31 + 4 = 35, where the huge one is
    // reported; a first key of 24 bytes and the next kind of 4 then bring the wrong kind to 63.
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged AnimatedNode key kind in [door.qob] at offset 63"));
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged AnimatedNode key count in [door.qob] at offset 35"));
}

} // namespace
