/*
 * Pins down the byte layout of scene, transform and primitive objects: the tests build streams by
 * hand, read them and compare what is written back. The builders nest, a string inside a named
 * part, that inside a scene part and that inside a transform part, so a test appends just the
 * fields its class adds. The fixture places a recording renderer and a material factory in globals
 * before a test and clears them after it. Further tests follow reference counts, to show that
 * copied materials share layers and that prototypes end with the count they began with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/primitive_object.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// The length word counts the terminating zero, so "crate" is written as 6, five characters and a
// zero byte.
TsBytes StreamStr(const char* text) {
    TsBytes b;
    b.U32(static_cast<uint32_t>(std::char_traits<char>::length(text) + 1)).Str(text).U8(0);
    return b;
}

TsBytes NamedPart(uint32_t version, const char* name, uint32_t code) {
    return TsBytes().Append(StreamStr("version")).U32(version).Append(StreamStr(name)).U32(code);
}

// The scene-object part: a material of a blend and a cull layer, then the two spheres.
TsBytes ScenePart(const char* name, uint32_t code) {
    // The eight floats at the end are two spheres, each a centre and then a radius: 1, 2, 3 with
    // radius 4 is the local one and 5, 6, 7 with radius 8 the world one. As none of the eight
    // repeats, a swapped field shows up.
    return NamedPart(2, name, code)
        .U8(1)
        .U8(0)
        .U8(1)
        .Append(NamedPart(2, "m", 14))
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(1)
        .U32(4)
        .U32(9)
        .U32(1)
        .F32(1)
        .F32(2)
        .F32(3)
        .F32(4)
        .F32(5)
        .F32(6)
        .F32(7)
        .F32(8);
}

TsBytes TransformPart(const char* name) {
    TsBytes b = ScenePart(name, 14).U32(1).F32(10).F32(20).F32(30);
    // The rotation goes out row by row. The -1 sits second, at (0, 1); read by columns it would
    // land at (1, 0) and the test would see 1 instead.
    for (float f : {0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        b.F32(f);
    }
    b.F32(2.0f);
    // Each matrix element holds its own index, so a read that slips by one place is noticed.
    for (int i = 0; i < 16; ++i) {
        b.F32(static_cast<float>(i));
    }
    return b;
}

// The least vertex list: one colour, so the accessors have something to answer.
class KvStreamedPrimitive : public KvPrimitiveObject {
public:
    KvColor* GetColor(uint32_t /*i*/) override { return &mColor; }
    void SetColorAll(const KvColor& color) override { mColor = color; }
    void SetColor(uint32_t /*i*/, const KvColor& color) override { mColor = color; }
    float* GetTexCoord(uint32_t /*i*/, uint32_t /*set*/) override { return mUv; }
    void SetTexCoord(uint32_t /*i*/, float u, float v, uint32_t /*set*/) override {
        mUv[0] = u;
        mUv[1] = v;
    }
    void SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) override {
        SetTexCoord(i, pair[0], pair[1], set);
    }
    KvVector3* GetNormal(uint32_t /*i*/) override { return &mNormal; }
    void SetNormal(uint32_t /*i*/, const KvVector3& normal) override { mNormal = normal; }

    KvColor mColor;
    float mUv[2] = {};
    KvVector3 mNormal;
};

class KvSceneObjectStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mTextures = mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    // Undoes SetUp in reverse while mRenderer still lives; a global left set would point into a
    // destroyed fixture.
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    // Read, then written again to the very bytes; every shorter stream fails the read.
    template <class Object> void ExpectRoundTrip(const TsBytes& bytes, const char* what) {
        Object object;
        KvBinaryReader in(bytes.Data(), bytes.Size(), "test.qob");
        ASSERT_TRUE(object.Read(in)) << what;
        EXPECT_TRUE(in.AtEnd()) << what;
        KvBinaryWriter out;
        ASSERT_TRUE(object.Write(out));
        EXPECT_EQ(out.Bytes(), bytes.Bytes()) << what;
        // Cuts fall at 0, 3, 6 and so on, below the full size. Each gets a new object, so values
        // from an earlier read cannot hide a failure.
        for (size_t cut = 0; cut < bytes.Size(); cut += 3) {
            Object damaged;
            KvBinaryReader shortIn(bytes.Data(), cut, "test.qob");
            EXPECT_FALSE(damaged.Read(shortIn)) << what << " cut at " << cut;
        }
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
};

TEST_F(KvSceneObjectStreamTest, SceneAndTransformObjectsRoundTripByteForByte) {
    ExpectRoundTrip<KvSceneObject>(ScenePart("crate", 6), "scene object");
    ExpectRoundTrip<KvTransformObject>(TransformPart("crate"), "transform object");
    // The line comes from the shortened reads inside ExpectRoundTrip, which gave the reader this
    // source name.
    EXPECT_TRUE(mLog.Contains("KvSceneObject::Read: damaged scene object in test.qob")) << mLog.Text();

    const TsBytes bytes = TransformPart("crate");
    KvTransformObject object;
    // Set before the read, so the later check can tell an untouched world position from a zero
    // one.
    object.mWorldPosition = KvVector3(9, 9, 9);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    ASSERT_TRUE(object.Read(in));
    EXPECT_EQ(object.mTypeCode, 14u);
    EXPECT_EQ(object.mSorted, 1u);
    EXPECT_EQ(object.mCulling, 0u);
    EXPECT_EQ(object.mHidden, 1u);
    EXPECT_EQ(object.mLocalSphere.mRadius, 4.0f);
    EXPECT_EQ(object.mWorldSphere.mCenter, KvVector3(5, 6, 7));
    EXPECT_EQ(object.mTransformMode, 1u);
    EXPECT_EQ(object.mLocalPosition, KvVector3(10, 20, 30));
    EXPECT_EQ(object.mLocalRotation(0, 1), -1.0f) << "row by row";
    EXPECT_EQ(object.mWorldMatrix.m[12], 12.0f);
    EXPECT_EQ(object.mWorldPosition, KvVector3(9, 9, 9)) << "world placement is not streamed";
    ASSERT_NE(object.GetMaterial(), nullptr);
    EXPECT_NE(object.GetMaterial()->FindLayer(KvRenderLayer::kCullMode), nullptr);
}

TEST_F(KvSceneObjectStreamTest, APrimitiveObjectStreamsItsDrawDistanceWhileACopyKeepsItsOwn) {
    // A primitive adds two words after the transform part: 2 texture coordinate sets and a draw
    // distance of 77.
    const TsBytes bytes = TransformPart("points").U32(2).U32(77);
    ExpectRoundTrip<KvStreamedPrimitive>(bytes, "primitive object");
    KvStreamedPrimitive read;
    KvBinaryReader in(bytes.Data(), bytes.Size());
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read.mTexCoordSets, 2u);
    EXPECT_EQ(read.mDrawDistance, 77u);
    EXPECT_TRUE(read.IsDrawable());
    KvStreamedPrimitive copy;
    copy.CopyFrom(read);
    EXPECT_EQ(copy.mTexCoordSets, 2u);
    // 1000 is what a new object starts with: CopyFrom takes the set count but leaves the draw
    // distance alone.
    EXPECT_EQ(copy.mDrawDistance, 1000u);
    EXPECT_EQ(copy.mTransformMode, 1u);
    EXPECT_TRUE(copy.mName.EqualsChars("points"));
    EXPECT_EQ(copy.mParent, nullptr);
}

TEST_F(KvSceneObjectStreamTest, ACopySharesTheLayersInANewMaterial) {
    const TsBytes bytes = ScenePart("crate", 6);
    KvSceneObject source;
    KvBinaryReader in(bytes.Data(), bytes.Size());
    ASSERT_TRUE(source.Read(in));
    KvRenderLayer* cull = source.GetMaterial()->FindLayer(KvRenderLayer::kCullMode);
    ASSERT_NE(cull, nullptr);
    // The count is compared with this base, so the test need not know who else holds the layer.
    const uint32_t before = cull->mRefCount;
    {
        KvSceneObject copy;
        copy.CopyFrom(source);
        EXPECT_NE(copy.GetMaterial(), source.GetMaterial());
        EXPECT_EQ(copy.GetMaterial()->FindLayer(KvRenderLayer::kCullMode), cull);
        EXPECT_EQ(cull->mRefCount, before + 1);
        EXPECT_EQ(copy.mTypeCode, 6u);
        EXPECT_EQ(copy.mWorldSphere.mRadius, 8.0f);
    }
    EXPECT_EQ(cull->mRefCount, before) << "the copy's material gave its references back";
}

// Materials and the registry may take and release prototypes freely: their start-up reference
// keeps them. A layer without a surface never bothers the texture manager.
TEST_F(KvSceneObjectStreamTest, PrototypesOutliveEveryReleaseAndEmptyTextureLayersStayQuiet) {
    // Ordered by type number, since the loop expects prototypes[type] to carry that type; a new
    // layer goes in at its own number.
    KvRenderLayer* prototypes[] = {
        KvBlendLayer::Prototype(),    KvTextureALayer::Prototype(), KvFillModeLayer::Prototype(),
        KvFogLayer::Prototype(),      KvMaterialLayer::Prototype(), KvTextureListLayer::Prototype(),
        KvTextureCLayer::Prototype(), KvColorLayer::Prototype(),    KvDepthLayer::Prototype(),
        KvCullModeLayer::Prototype(), KvTextureBLayer::Prototype(), KvAlphaTestLayer::Prototype(),
        KvTextureDLayer::Prototype(),
    };
    for (uint32_t type = 0; type < KvRenderLayer::kTypeCount; ++type) {
        KvRenderLayer* prototype = prototypes[type];
        EXPECT_EQ(prototype->mType, type);
        const uint32_t start = prototype->mRefCount;
        ASSERT_GE(start, 1u);
        {
            // ClearLayers runs before the material is destroyed, so a second release in the
            // destructor would show as a count below start.
            KvLayeredMaterial material;
            material.AddLayer(prototype);
            material.ClearLayers();
        }
        for (int i = 0; i < 3; ++i) {
            prototype->AddRef();
        }
        for (int i = 0; i < 3; ++i) {
            prototype->Release();
        }
        EXPECT_EQ(prototype->mRefCount, start) << type;
        EXPECT_EQ(prototype->GetPrototype(), prototype) << type;
    }
    // Forget the calls made so far. The layers below are destroyed inside the inner scope, so
    // their destructors are covered by the check too.
    mTextures->mCalls.clear();
    {
        KvTextureALayer pass;
        pass.ReleaseTextures();
        KvTextureListLayer list;
        list.ReleaseTextures();
    }
    EXPECT_TRUE(mTextures->mCalls.empty());
}

} // namespace
