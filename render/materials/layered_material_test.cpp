/*
 * Drives a layered material by hand-written streams and by layers from a recording renderer, then
 * checks its list, its snapshot, the bytes it writes and the calls that reach the device. The
 * stream tests build their input word by word, read it and compare layer types, leftover bytes or
 * rewritten bytes. The render state tests push, snapshot and pop in that order, because a snapshot
 * copies the current state, which has the material's layers in it only between the other two. That
 * state is one global object, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/layer_registry.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// The stream's named part: "version", the version, the name, the type code 14.
void WriteHead(KvBinaryWriter& out, uint32_t version, const char* name) {
    WriteKvString(out, KvString("version"));
    out.WriteU32(version);
    WriteKvString(out, KvString(name));
    out.WriteU32(14);
}

// The name, then four fixed words. A pass whose surface loads writes all four back as they came; a
// pass without a surface writes 0 in place of the 3, which the round-trip test spells out by hand.
void WriteTexturePass(KvBinaryWriter& out, const char* name) {
    WriteKvString(out, KvString(name));
    out.WriteU32(3);
    out.WriteU32(1);
    out.WriteU32(2);
    out.WriteU32(0xFFFFFFFFu);
}

// In list order, which the tests rely on to see where a replacement lands. The pointers are bare
// and add no reference, so they last only as long as something else holds the layers.
std::vector<KvRenderLayer*> LayersOf(const KvLayeredMaterial& material) {
    std::vector<KvRenderLayer*> layers;
    for (const KvLayerList::Node* node = material.GetLayers().Begin(); node; node = node->mNext) {
        layers.push_back(node->mValue);
    }
    return layers;
}

std::vector<uint32_t> TypesOf(const KvLayeredMaterial& material) {
    std::vector<uint32_t> types;
    for (const KvRenderLayer* layer : LayersOf(material)) {
        types.push_back(layer->mType);
    }
    return types;
}

// A renderer behind gKvRenderer, with a recording texture manager, and the state defaults at the
// prototypes.
class KvLayeredMaterialTest : public ::testing::Test {
protected:
    // The state defaults are global, so without a reset a test would start from what the previous
    // one left, such as a locked fog layer. The renderer is behind the global pointer before Reset
    // runs here, and still there when it runs in TearDown.
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mTextures = mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
    }
    void TearDown() override {
        gKvRenderStateDefaults.Reset();
        // mRenderer is a member of the fixture and is destroyed after this, so the global pointer
        // must not go on pointing at it.
        gKvRenderer = nullptr;
    }
    bool Read(KvLayeredMaterial& material, const KvBinaryWriter& bytes, size_t* left = nullptr) {
        KvBinaryReader in(bytes.Data(), bytes.Size(), "test.qob");
        const bool ok = material.Read(in);
        if (left) {
            *left = in.Remaining();
        }
        return ok;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
};

TEST_F(KvLayeredMaterialTest, ASecondLayerOfATypeReplacesAndReleasesTheFirst) {
    KvLayeredMaterial material;
    KvBlendLayer* first = mRenderer.GetBlendLayer(0, 2, 3);
    KvBlendLayer* second = mRenderer.GetBlendLayer(0, 1, 1);
    KvCullModeLayer* cull = mRenderer.GetCullModeLayer(0);
    material.AddLayer(first);
    material.AddLayer(cull);
    material.mChanged = 0;
    material.AddLayer(cull);
    EXPECT_EQ(material.mChanged, 0) << "the same layer again changes nothing";
    EXPECT_EQ(cull->mRefCount, 1u);
    material.AddLayer(second);
    EXPECT_EQ(material.mChanged, 1);
    // The replacement goes to the back instead of taking the first one's place: blend, cull
    // becomes cull, blend.
    EXPECT_EQ(TypesOf(material), (std::vector<uint32_t>{KvRenderLayer::kCullMode, KvRenderLayer::kBlend}));
    EXPECT_EQ(material.FindLayer(KvRenderLayer::kBlend), second);
    EXPECT_EQ(mRenderer.GetLayerRegistry()->GetCount(KvRenderLayer::kBlend), 1u) << "the first was destroyed";
    EXPECT_EQ(material.FindLayer(KvRenderLayer::kFog), nullptr);
    // first is destroyed by now, so only its address can be compared. second was made while first
    // was alive, so the two addresses differ and second cannot be taken for it.
    material.RemoveLayer(first);
    EXPECT_EQ(second->mRefCount, 1u) << "removing a layer that is not in the list releases nothing";
}

// Each stream: version, codes with their bodies; what the material keeps, and that the stream is
// read to its end.
TEST_F(KvLayeredMaterialTest, OlderStreamsTranslateTheirCodesAndSkipTheDroppedWords) {
    struct Case {
        const char* mName;
        uint32_t mVersion;
        // Puts down everything after the named part, beginning with the layer count. That count
        // includes the dropped codes, so three codes can leave one layer.
        void (*mWrite)(KvBinaryWriter&);
        std::vector<uint32_t> mTypes;
    };
    const Case cases[] = {
        {"version 0: 3, 1 with its word, 16",
         0,
         [](KvBinaryWriter& out) {
             out.WriteU32(3);
             out.WriteU32(3);
             WriteTexturePass(out, "a.tga");
             // Code 1 has one word after it in version 0 but four in version 1. Read as a code,
             // that word would use up the count of 3, and the layer behind 16 would not be
             // reached.
             out.WriteU32(1);
             out.WriteU32(0xDEADBEEF);
             out.WriteU32(16);
             WriteTexturePass(out, "b.tga");
         },
         {KvRenderLayer::kTextureA, KvRenderLayer::kTextureB}},
        {"version 0: 2 with four words, 15, 14",
         0,
         [](KvBinaryWriter& out) {
             out.WriteU32(3);
             out.WriteU32(2);
             for (uint32_t i = 0; i < 4; ++i) {
                 out.WriteU32(i);
             }
             out.WriteU32(15);
             out.WriteU32(14);
             out.WriteU32(0);
             out.WriteU32(7);
             out.WriteU32(0);
         },
         {KvRenderLayer::kDepth}},
        {"version 1: 13, 1 with four words, 10",
         1,
         [](KvBinaryWriter& out) {
             out.WriteU32(3);
             out.WriteU32(13);
             WriteTexturePass(out, "d.tga");
             out.WriteU32(1);
             for (uint32_t i = 0; i < 4; ++i) {
                 out.WriteU32(i);
             }
             out.WriteU32(10);
             out.WriteU32(1);
         },
         {KvRenderLayer::kTextureD, KvRenderLayer::kCullMode}},
        {"version 2: a code past the types is dropped alone",
         2,
         [](KvBinaryWriter& out) {
             out.WriteU32(2);
             // The stream gives no length for an unknown code, so nothing after it is skipped: 40
             // goes, and the next word, 2, is read as the fill mode's code with 1 as its body.
             out.WriteU32(40);
             out.WriteU32(2);
             out.WriteU32(1);
         },
         {KvRenderLayer::kFillMode}},
    };
    for (const Case& c : cases) {
        KvBinaryWriter bytes;
        WriteHead(bytes, c.mVersion, "crate");
        c.mWrite(bytes);
        KvLayeredMaterial material;
        size_t left = 99;
        EXPECT_TRUE(Read(material, bytes, &left)) << c.mName;
        EXPECT_EQ(left, 0u) << c.mName;
        EXPECT_EQ(TypesOf(material), c.mTypes) << c.mName;
        EXPECT_TRUE(material.mName.EqualsChars("crate")) << c.mName;
    }
}

// Written back, an old material is version 2 in version 2's numbering, so reading it again does
// not translate its codes a second time.
TEST_F(KvLayeredMaterialTest, AnOldMaterialIsWrittenAsVersionTwo) {
    KvBinaryWriter old;
    WriteHead(old, 0, "m");
    old.WriteU32(1);
    old.WriteU32(5);
    old.WriteU32(1);
    KvLayeredMaterial material;
    ASSERT_TRUE(Read(material, old));
    ASSERT_EQ(TypesOf(material), std::vector<uint32_t>{KvRenderLayer::kFillMode});
    KvBinaryWriter written;
    material.Write(written);
    // Words are little-endian, and a string's length counts its closing zero: 7 letters and the
    // zero make the 8 in front of "version". The fill mode, read under code 5, is written under 2.
    const std::vector<uint8_t> expected = {
        8,  0, 0, 0, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0, // "version"
        2,  0, 0, 0,                                       // version
        2,  0, 0, 0, 'm', 0,                               // name
        14, 0, 0, 0,                                       // type code
        1,  0, 0, 0,                                       // one layer
        2,  0, 0, 0, 1,   0,   0,   0,                     // fill mode, wireframe
    };
    EXPECT_EQ(written.Bytes(), expected);
    KvLayeredMaterial again;
    ASSERT_TRUE(Read(again, written));
    EXPECT_EQ(TypesOf(again), std::vector<uint32_t>{KvRenderLayer::kFillMode});
}

TEST_F(KvLayeredMaterialTest, AShortStreamFailsTheReadWithALogLine) {
    KvBinaryWriter full;
    WriteHead(full, 2, "m");
    full.WriteU32(2);
    full.WriteU32(0);
    full.WriteU32(0);
    full.WriteU32(2);
    full.WriteU32(3);
    full.WriteU32(9);
    full.WriteU32(0);
    const std::vector<uint8_t>& bytes = full.Bytes();
    struct Case {
        const char* mName;
        size_t mSize;
    };
    // A layer count far past the bytes, and a stream cut inside the second layer.
    KvBinaryWriter huge;
    WriteHead(huge, 2, "m");
    // At four bytes a layer this count comes to 2^32, which is 0 in 32 bits, so a bounds check
    // multiplied out in 32 bits would let it pass.
    huge.WriteU32(0x40000000u);
    KvLayeredMaterial material;
    EXPECT_FALSE(Read(material, huge));
    EXPECT_TRUE(material.GetLayers().IsEmpty());
    // Two bytes short leaves half of the second layer's body word; seven short leaves one byte of
    // its type code. Both must fail without taking back the blend layer.
    for (size_t size : {bytes.size() - 2, bytes.size() - 7}) {
        KvBinaryReader in(bytes.data(), size, "test.qob");
        KvLayeredMaterial cut;
        EXPECT_FALSE(cut.Read(in)) << size;
        EXPECT_EQ(TypesOf(cut), std::vector<uint32_t>{KvRenderLayer::kBlend}) << "what came before stays";
    }
    EXPECT_TRUE(mLog.Contains("KvLayeredMaterial::Read: damaged material in test.qob")) << mLog.Text();
}

TEST_F(KvLayeredMaterialTest, AColourLayerReadsBackWhiteWithFactorOne) {
    KvBinaryWriter bytes;
    WriteHead(bytes, 2, "m");
    bytes.WriteU32(1);
    bytes.WriteU32(KvRenderLayer::kColor);
    bytes.WriteU32(1);
    // None of the five floats is 1, so the ones checked below cannot have come from them. The word
    // in front of them is kept as read.
    for (float f : {0.25f, 0.5f, 0.75f, 0.125f, 3.0f}) {
        bytes.WriteF32(f);
    }
    KvLayeredMaterial material;
    ASSERT_TRUE(Read(material, bytes));
    const auto* color = static_cast<const KvColorLayer*>(material.FindLayer(KvRenderLayer::kColor));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->mValues.mValue, 1u);
    EXPECT_EQ(color->mValues.mColor.r, 1.0f);
    EXPECT_EQ(color->mValues.mColor.a, 1.0f);
    EXPECT_EQ(color->mValues.mFactor, 1.0f);
}

TEST_F(KvLayeredMaterialTest, IsEqualComparesSnapshotsOnly) {
    KvLayeredMaterial a;
    KvLayeredMaterial b;
    KvLayeredMaterial c;
    a.mName = "a";
    b.mName = "b";
    a.AddLayer(mRenderer.GetCullModeLayer(0));
    b.AddLayer(mRenderer.GetCullModeLayer(0));
    c.AddLayer(mRenderer.GetCullModeLayer(1));
    // Each snapshot starts as all nulls, so without this round the cull mode that sets c apart
    // would not be in any of them. Popping before the next push keeps one material's layers out of
    // the next one's snapshot.
    for (KvLayeredMaterial* m : {&a, &b, &c}) {
        m->PushLayers();
        m->Snapshot();
        m->PopLayers();
    }
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c));
    const std::unique_ptr<KvMaterial> clone = c.Clone();
    EXPECT_TRUE(clone->IsEqual(c));
    EXPECT_TRUE(clone->FindLayer(KvRenderLayer::kCullMode) == c.FindLayer(KvRenderLayer::kCullMode));
    // The two references are the lists of c and its clone. Both snapshots point at the layer too,
    // but a snapshot entry is not counted.
    EXPECT_EQ(c.FindLayer(KvRenderLayer::kCullMode)->mRefCount, 2u);
}

TEST_F(KvLayeredMaterialTest, PushSnapshotPopRestoresTheCurrentState) {
    KvLayeredMaterial material;
    KvRenderLayer* blend = mRenderer.GetBlendLayer(0, 2, 3);
    KvRenderLayer* depth = mRenderer.GetDepthLayer(1, 3, 0, 0);
    material.AddLayer(blend);
    material.AddLayer(depth);
    KvRenderLayer* before[KvRenderStateDefaults::kSlotCount];
    // Kept from before the push: after the pop the current state must match it in each slot, and
    // the snapshot must match it in the slots the material has no layer for.
    std::copy(std::begin(gKvRenderStateDefaults.mCurrent), std::end(gKvRenderStateDefaults.mCurrent), before);
    material.PushLayers();
    material.Snapshot();
    material.PopLayers();
    for (uint32_t slot = 0; slot < KvRenderStateDefaults::kSlotCount; ++slot) {
        EXPECT_EQ(gKvRenderStateDefaults.mCurrent[slot], before[slot]) << slot;
        KvRenderLayer* expected = slot == KvRenderLayer::kBlend   ? blend
                                  : slot == KvRenderLayer::kDepth ? depth
                                                                  : before[slot];
        EXPECT_EQ(material.GetSnapshotEntry(slot), expected) << slot;
    }
    EXPECT_EQ(material.GetSnapshotEntry(KvRenderLayer::kFog), KvFogLayer::Prototype());
    EXPECT_EQ(material.GetSnapshotEntry(13), nullptr);
    EXPECT_EQ(LayersOf(material), (std::vector<KvRenderLayer*>{blend, depth}))
        << "the list has its own layers again";
}

TEST_F(KvLayeredMaterialTest, ALockedFogLayerStaysThroughPushAndPop) {
    KvFogLayer* locked = mRenderer.GetFogLayer(3, 10, 20, 30, 1.0f, 50.0f, 1.0f);
    // A locked current layer keeps its slot: the push leaves it there and raises mHeld from 0 to
    // 1, and the pop brings the count back to 0 with the slot unchanged. The snapshot therefore
    // gets the locked fog, while the material's own fog ends up in its list as before.
    locked->mLock = 1;
    gKvRenderStateDefaults.mCurrent[KvRenderLayer::kFog] = locked;
    KvLayeredMaterial material;
    KvFogLayer* own = mRenderer.GetFogLayer(1, 0, 0, 0, 0.0f, 1.0f, 0.5f);
    material.AddLayer(own);
    material.PushLayers();
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kFog], locked);
    EXPECT_EQ(gKvRenderStateDefaults.mHeld[KvRenderLayer::kFog], 1u);
    material.Snapshot();
    material.PopLayers();
    EXPECT_EQ(gKvRenderStateDefaults.mCurrent[KvRenderLayer::kFog], locked);
    EXPECT_EQ(gKvRenderStateDefaults.mHeld[KvRenderLayer::kFog], 0u);
    EXPECT_EQ(material.GetSnapshotEntry(KvRenderLayer::kFog), locked);
    EXPECT_EQ(material.FindLayer(KvRenderLayer::kFog), own);
}

TEST_F(KvLayeredMaterialTest, AcquireTexturesGoesCListBAD) {
    KvLayeredMaterial material;
    auto add = [&material](KvRenderLayer* layer, std::vector<KvString>& names, const char* name) {
        // Overwrites as many names as the layer already has, so the list layer must be resized
        // first; it then gets l.tga twice.
        names.assign(names.size(), KvString(name));
        material.AddLayer(layer);
    };
    auto* a = new KvTextureALayer();
    auto* b = new KvTextureBLayer();
    auto* c = new KvTextureCLayer();
    auto* d = new KvTextureDLayer();
    auto* list = new KvTextureListLayer();
    list->mValues.mSurfaces.assign(2, nullptr);
    list->mHolds.assign(2, 0);
    list->mTextureNames.resize(2);
    add(a, a->mTextureNames, "a.tga");
    add(d, d->mTextureNames, "d.tga");
    add(b, b->mTextureNames, "b.tga");
    add(list, list->mTextureNames, "l.tga");
    // Renamed after the add, which works because the material holds this very layer and not a
    // copy.
    list->mTextureNames[1] = "m.tga";
    add(c, c->mTextureNames, "c.tga");
    // The layers were added as A, D, B, list, C, yet the requests come as C, list, B, A, D: the
    // layer's type sets the order, not its place in the list. The first number in each call is the
    // argument given here.
    material.AcquireTextures(3);
    EXPECT_EQ(mTextures->mCalls,
              (std::vector<std::string>{"file c.tga 3 1", "file l.tga 3 1", "file m.tga 3 1",
                                        "file b.tga 3 1", "file a.tga 3 1", "file d.tga 3 1"}));
    ASSERT_NE(a->mValues.mSurface, nullptr);
    EXPECT_EQ(a->mValues.mSurface->mReferenceCount, 1u);
    material.AcquireTextures(3);
    EXPECT_EQ(mTextures->mCalls.size(), 6u) << "loaded textures are not asked for again";
    material.ReleaseTextures();
    EXPECT_EQ(a->mValues.mSurface, nullptr);
    EXPECT_EQ(list->mValues.mSurfaces, (std::vector<KvSurface*>{nullptr, nullptr}));
}

// A texture layer in a stream takes its surface from the texture manager; the shared layer keeps
// it, and it is written back under the surface's name ("none" when there is none).
TEST_F(KvLayeredMaterialTest, TexturePassesRoundTripThroughTheTextureManager) {
    mTextures->mRefuse = {"missing.tga"};
    KvBinaryWriter bytes;
    WriteHead(bytes, 2, "m");
    bytes.WriteU32(2);
    bytes.WriteU32(KvRenderLayer::kTextureA);
    WriteTexturePass(bytes, "wall.tga");
    bytes.WriteU32(KvRenderLayer::kTextureB);
    WriteTexturePass(bytes, "missing.tga");
    KvLayeredMaterial material;
    ASSERT_TRUE(Read(material, bytes));
    const auto* a = static_cast<const KvTextureALayer*>(material.FindLayer(KvRenderLayer::kTextureA));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->mValues.mSurface, nullptr);
    EXPECT_EQ(a->mValues.mSurface->mReferenceCount, 1u) << "the temporary layer gave its reference back";
    KvBinaryWriter written;
    material.Write(written);
    KvBinaryWriter expected;
    WriteHead(expected, 2, "m");
    expected.WriteU32(2);
    expected.WriteU32(KvRenderLayer::kTextureA);
    WriteTexturePass(expected, "wall.tga");
    expected.WriteU32(KvRenderLayer::kTextureB);
    WriteKvString(expected, KvString("none"));
    // The name and this word change with the missing surface; 1, 2 and 0xFFFFFFFF are written as
    // they were read.
    expected.WriteU32(0);
    expected.WriteU32(1);
    expected.WriteU32(2);
    expected.WriteU32(0xFFFFFFFFu);
    EXPECT_EQ(written.Bytes(), expected.Bytes());
}

// The snapshot reaches the renderer in the device's codes, and only what changed.
TEST_F(KvLayeredMaterialTest, ApplyLayersSendsChangedLayersInDeviceCodes) {
    KvLayeredMaterial material;
    material.AddLayer(mRenderer.GetBlendLayer(0, 2, 3));
    material.AddLayer(mRenderer.GetCullModeLayer(0));
    material.AddLayer(mRenderer.GetDepthLayer(1, 3, 0, 1, 4));
    material.ApplyDefaults();
    // ApplyDefaults makes the defaults the layers applied last. Its own calls are dropped here, so
    // what follows is only the difference the material makes: three layers.
    mRenderer.mDevice.mCalls.clear();
    material.PushLayers();
    material.Snapshot();
    material.PopLayers();
    // Works after the pop because it sends the snapshot and not the list. Blend 0, 2, 3 goes out
    // as 1, 5, 6 and cull mode 0 as 1.
    material.ApplyLayers();
    EXPECT_EQ(mRenderer.mDevice.mCalls, (std::vector<std::string>{"blend 1 5 6", "cull 1", "depth 1 4 0 4"}));
    mRenderer.mDevice.mCalls.clear();
    material.ApplyLayers();
    EXPECT_TRUE(mRenderer.mDevice.mCalls.empty());
}

} // namespace

namespace {

// A layer that goes is no longer the applied one: a new layer at its address is sent.
TEST_F(KvLayeredMaterialTest, ALayerThatGoesIsForgottenByTheRenderState) {
    KvRenderLayer* snapshot[KvRenderStateDefaults::kSlotCount] = {};
    std::copy(std::begin(gKvRenderStateDefaults.mCurrent), std::end(gKvRenderStateDefaults.mCurrent),
              snapshot);
    {
        KvLayeredMaterial material;
        KvRenderLayer* cull = mRenderer.GetCullModeLayer(1);
        material.AddLayer(cull);
        snapshot[KvRenderLayer::kCullMode] = cull;
        gKvRenderStateDefaults.ApplyChanged(snapshot);
        EXPECT_EQ(gKvRenderStateDefaults.mApplied[KvRenderLayer::kCullMode], cull);
    }
    // The material held the only reference, since neither the snapshot array nor mApplied counts
    // as one, so the layer went at the closing brace above.
    EXPECT_EQ(gKvRenderStateDefaults.mApplied[KvRenderLayer::kCullMode], nullptr);
}

} // namespace
