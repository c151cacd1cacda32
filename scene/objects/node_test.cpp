#include "scene/objects/node.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TsBytes Str(const char* text) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
    return TsBytes().U32(n).Str(text).U8(0);
}

TEST(KvNode, StreamIsTheNamedPartThenTheChildren) {
    KvNode root;
    root.mName = "root";
    auto child = std::make_unique<KvNode>();
    child->mName = "arm";
    root.AddChild(std::move(child));
    KvBinaryWriter out;
    root.Write(out);
    const TsBytes leaf = Str("version").U32(2).Append(Str("arm")).U32(6).U32(0);
    const TsBytes expected = Str("version").U32(2).Append(Str("root")).U32(6).U32(1).U32(6).Append(leaf);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    KvNode back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.GetChildCount(), 1u);
    EXPECT_TRUE(back.GetChild(0)->mName.EqualsChars("arm"));
    EXPECT_EQ(back.GetChild(0)->GetParent(), &back);
}

TEST(KvNode, ChildRecordCarriesTheClassCodeWhateverItsTypeField) {
    const TsBytes bytes = Str("n").U32(6).U32(1).U32(6).Append(Str("c")).U32(99).U32(0);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvNode node;
    ASSERT_TRUE(node.Read(in));
    KvBinaryWriter out;
    node.Write(out);
    KvBinaryReader back(out.Data(), out.Size());
    KvNode again;
    ASSERT_TRUE(again.Read(back));
    EXPECT_EQ(again.GetChild(0)->mTypeCode, 99u);
}

TEST(KvNode, OlderStreamStartsWithTheName) {
    const TsBytes bytes = Str("old").U32(6).U32(0);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvNode node;
    ASSERT_TRUE(node.Read(in));
    EXPECT_EQ(node.mVersion, 0u);
    EXPECT_TRUE(node.mName.EqualsChars("old"));
}

TEST(KvNode, ChildOfAnUnknownKindOrAHugeCountFailsTheRead) {
    TsLogCapture log;
    const TsBytes unknown = Str("n").U32(6).U32(1).U32(3).Append(Str("n")).U32(3).U32(0);
    const TsBytes huge = Str("n").U32(6).U32(0x7FFFFFFF).Zeros(64);
    for (const TsBytes* bytes : {&unknown, &huge}) {
        KvBinaryReader in(bytes->Data(), bytes->Size(), "node.bin");
        KvNode node;
        EXPECT_FALSE(node.Read(in));
        EXPECT_EQ(node.GetChildCount(), 0u);
    }
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged KvNode child in [node.bin] at offset"));
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged KvNode in [node.bin] at offset"));
}

TEST(KvNode, PlacementGivesPositionScaleAndRotation) {
    // A quarter turn about z, scaled by 2, at (1, 2, 3).
    const TsBytes bytes =
        Str("gun.qob").F32(0).F32(2).F32(0).F32(-2).F32(0).F32(0).F32(0).F32(0).F32(2).F32(1).F32(2).F32(3);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvNode node;
    ASSERT_TRUE(node.ReadPlacement(in, 0, 0));
    EXPECT_TRUE(node.mModelName.EqualsChars("gun.qob"));
    EXPECT_EQ(node.GetLocalPosition(), KvVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(node.GetLocalScale(), 2.0f);
    KvQuaternion q;
    node.GetLocalRotationQuat(q);
    EXPECT_NEAR(std::fabs(q.z), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), 0.70710678f, 1e-5f);
}

TEST(KvNode, ChildWorldPlacementFollowsTheParent) {
    KvNode root;
    root.SetLocalPosition({10, 0, 0});
    root.SetLocalScale(2.0f);
    auto owned = std::make_unique<KvNode>();
    KvNode* child = owned.get();
    child->SetLocalPosition({1, 0, 0});
    root.AddChild(std::move(owned));
    root.UpdateTransform();
    EXPECT_EQ(child->GetWorldPosition(), KvVector3(12, 0, 0));
    EXPECT_FLOAT_EQ(child->GetWorldScale(), 2.0f);
}

} // namespace
