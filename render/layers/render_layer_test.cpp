/*
 * Checks how layer bodies travel through a byte stream and which values the shared prototypes
 * start with. Bodies are assembled as byte vectors by small helpers, read into temporary layers
 * and, in the round-trip test, written back for a byte-by-byte comparison. Other tests feed bodies
 * that are cut or announce too much, and look at what the layer holds after the refused read. The
 * last one reads the prototypes, which are shared by the whole process, so it must leave their
 * values and counts as found.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    KvBinaryWriter out;
    for (uint32_t word : words) {
        out.WriteU32(word);
    }
    return out.Bytes();
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The string part of a texture layer's body, built by the stream's own string writer so that the
// tests don't spell out its layout.
std::vector<uint8_t> StringBytes(const char* text) {
    KvBinaryWriter out;
    WriteKvString(out, KvString(text));
    return out.Bytes();
}

// Every body read whole by a fresh layer of its type and written back to the same bytes.
TEST(KvRenderLayer, EachBodyReadsWholeAndWritesBackTheSameBytes) {
    // The maker is a plain function pointer, to which a lambda without captures converts. It is
    // called twice per case, so the short read starts from a fresh layer and not from one already
    // filled.
    struct Case {
        const char* mName;
        std::unique_ptr<KvRenderLayer> (*mMake)();
        std::vector<uint8_t> mBody;
    };
    // The bits of 0.5f. Words writes integers, so a float goes into a body as its bit pattern.
    const uint32_t half = 0x3F000000u;
    // Lengths follow the values: the material is 17 words, four colours of four floats and the
    // power, and the alpha test is two words and a byte, 9 bytes. Depth is three words, without
    // its bias. The list without entries still has four counted arrays of lengths 1, 2, 0 and 1,
    // which match neither each other nor the entry count and must survive unchanged.
    const Case cases[] = {
        {"blend", [] { return std::unique_ptr<KvRenderLayer>(new KvBlendLayer()); }, Words({0, 1, 4})},
        {"fill", [] { return std::unique_ptr<KvRenderLayer>(new KvFillModeLayer()); }, Words({1})},
        {"fog", [] { return std::unique_ptr<KvRenderLayer>(new KvFogLayer()); },
         Words({3, 10, 20, 30, half, half, half})},
        {"lighting material", [] { return std::unique_ptr<KvRenderLayer>(new KvMaterialLayer()); },
         Words({half, half, half, half, half, half, half, half, half, half, half, half, half, half, half,
                half, half})},
        {"colour", [] { return std::unique_ptr<KvRenderLayer>(new KvColorLayer()); },
         Words({1, half, half, half, half, half})},
        {"depth", [] { return std::unique_ptr<KvRenderLayer>(new KvDepthLayer()); }, Words({0, 7, 0})},
        {"cull", [] { return std::unique_ptr<KvRenderLayer>(new KvCullModeLayer()); }, Words({0})},
        {"alpha test, its reference one byte",
         [] { return std::unique_ptr<KvRenderLayer>(new KvAlphaTestLayer()); },
         Concat({Words({0, 4}), {200}})},
        {"texture pass without a texture",
         [] { return std::unique_ptr<KvRenderLayer>(new KvTextureCLayer()); },
         Concat({StringBytes("none"), Words({0, 5, 1, 2})})},
        {"texture pass A", [] { return std::unique_ptr<KvRenderLayer>(new KvTextureALayer()); },
         Concat({StringBytes("none"), Words({0, 2, 3, 0xFF00FF00u})})},
        {"texture pass B", [] { return std::unique_ptr<KvRenderLayer>(new KvTextureBLayer()); },
         Concat({StringBytes("none"), Words({0, 1, 1, 0xFFFFFFFFu})})},
        {"texture pass D", [] { return std::unique_ptr<KvRenderLayer>(new KvTextureDLayer()); },
         Concat({StringBytes("none"), Words({0, 9, 2, 4})})},
        {"texture list of no entries keeps its value arrays",
         [] { return std::unique_ptr<KvRenderLayer>(new KvTextureListLayer()); },
         Concat({Words({0}), Words({1, 4}), Words({2, 1, 1}), Words({0}), Words({1, 0xFFFFFFFFu})})},
        {"texture list entries without textures",
         [] { return std::unique_ptr<KvRenderLayer>(new KvTextureListLayer()); },
         Concat({Words({2}), StringBytes("none"), Words({0}), StringBytes("none"), Words({0}),
                 Words({2, 1, 2}), Words({2, 0, 0}), Words({2, 3, 3}), Words({2, 5, 6})})},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KvRenderLayer> layer = c.mMake();
        KvBinaryReader in(c.mBody.data(), c.mBody.size());
        EXPECT_TRUE(layer->Read(in)) << c.mName;
        // A read that succeeds but leaves bytes behind would put whatever follows in a material
        // stream out of step.
        EXPECT_TRUE(in.AtEnd()) << c.mName;
        KvBinaryWriter out;
        layer->Write(out);
        EXPECT_EQ(out.Bytes(), c.mBody) << c.mName;
        // The last byte is missing, so the final value of each body is cut: blend has 11 of its 12
        // bytes, and the alpha test lacks its one-byte reference.
        KvBinaryReader shortIn(c.mBody.data(), c.mBody.size() - 1);
        EXPECT_FALSE(c.mMake()->Read(shortIn)) << c.mName << ": one byte short";
    }
}

TEST(KvRenderLayer, APassSavedWithoutASurfaceReadsBackAsNone) {
    // No surface is set, so the name written has to stand for that; the values differ from the
    // defaults to show that they came through the stream.
    KvTextureALayer saved;
    saved.mValues.mValue1 = 3;
    saved.mValues.mValue2 = 4;
    saved.mValues.mValue3 = 5;
    KvBinaryWriter out;
    saved.Write(out);
    KvTextureALayer again;
    KvBinaryReader in(out.Data(), out.Size());
    ASSERT_TRUE(again.Read(in));
    EXPECT_EQ(again.mValues, saved.mValues);
    EXPECT_EQ(again.mValues.mSurface, nullptr);
    EXPECT_TRUE(again.mTextureNames[0].EqualsChars("none"));
}

// Counts come from files: one that the bytes left could hold but no material needs is damage.
TEST(KvRenderLayer, TextureListCountsAreBoundedBeforeAnythingIsSized) {
    // An entry takes at least 8 bytes, the length word of its name and the word after it. These
    // 2400 bytes could therefore hold 300 entries, and only a limit on the count itself can refuse
    // them.
    const std::vector<uint8_t> padding(300 * 8, 0);
    // In turn: a huge entry count with nothing behind it, 300 entries with enough bytes, an empty
    // list whose first array claims 0xFFFFFFFF values, and one whose second array claims 5000 with
    // all 20000 bytes present.
    const std::vector<uint8_t> cases[] = {
        Concat({Words({0x7FFFFFFFu})}),
        Concat({Words({300}), padding}),
        Concat({Words({0}), Words({0xFFFFFFFFu})}),
        Concat({Words({0}), Words({0}), Words({5000}), std::vector<uint8_t>(5000 * 4, 0)}),
    };
    for (const auto& body : cases) {
        KvTextureListLayer layer;
        KvBinaryReader in(body.data(), body.size());
        EXPECT_FALSE(layer.Read(in));
        // The refused counts 300 and 5000 lie above these limits, so a vector sized before the
        // check would show here.
        EXPECT_LE(layer.mValues.mSurfaces.size(), 256u);
        EXPECT_LE(layer.mValues.mValue1.size(), 4096u);
    }
}

TEST(KvRenderLayer, ATextureListGrowsOverItsOldEntriesAndACutReadLeavesTheRest) {
    const std::vector<uint8_t> zeroCounts = Words({0, 0, 0, 0});
    const std::vector<uint8_t> two = Concat(
        {Words({2}), StringBytes("wall.tga"), Words({4}), StringBytes("roof.tga"), Words({4}), zeroCounts});
    // One layer takes both reads, since the second is about what becomes of entries the first one
    // left.
    KvTextureListLayer layer;
    KvBinaryReader in(two.data(), two.size());
    ASSERT_TRUE(layer.Read(in));

    // Three entries announced, only the first arrives whole: the second name is cut.
    const std::vector<uint8_t> cut =
        Concat({Words({3}), StringBytes("none"), Words({0}), Words({20}), std::vector<uint8_t>(11, 'x')});
    // The second name announces 20 bytes and only 11 follow, so the read stops inside entry 1.
    KvBinaryReader cutIn(cut.data(), cut.size());
    EXPECT_FALSE(layer.Read(cutIn));
    // The list has grown to the announced three although one entry arrived. This is an assertion
    // because the lines below index up to entry 2.
    ASSERT_EQ(layer.mTextureNames.size(), 3u);
    EXPECT_TRUE(layer.mTextureNames[0].EqualsChars("none"));
    EXPECT_TRUE(layer.mTextureNames[1].EqualsChars("roof.tga")) << "an entry not reached keeps its name";
    // Entry 2 is new and was never reached, so it has no name, unlike entry 1, which keeps the one
    // from the first read.
    EXPECT_TRUE(layer.mTextureNames[2].IsEmpty());
    EXPECT_EQ(layer.mValues.mSurfaces.size(), 3u);
    EXPECT_EQ(layer.mValues.mSurfaces[0], nullptr);
}

TEST(KvRenderLayer, ADepthLayerKeepsItsBiasThroughARead) {
    KvDepthLayer layer;
    layer.mValues.mBias = 1;
    layer.mValues.mBiasValue = 4;
    // Enable, function and write are the whole body. The bias pair is not in it, so the 1 and 4
    // set above must stay.
    const std::vector<uint8_t> body = Words({1, 2, 1});
    KvBinaryReader in(body.data(), body.size());
    ASSERT_TRUE(layer.Read(in));
    EXPECT_EQ(layer.mValues.mFunction, 2u);
    EXPECT_EQ(layer.mValues.mBias, 1u);
    EXPECT_EQ(layer.mValues.mBiasValue, 4u);
}

// The defaults are the program's codes: blending and alpha test off, depth less-or-equal.
TEST(KvRenderLayer, PrototypesHoldTheDefaultsAndAReferenceOfTheirOwn) {
    const auto* blend = static_cast<const KvBlendLayer*>(KvBlendLayer::Prototype());
    EXPECT_EQ(blend->mValues, (KvBlendValues{1, 2, 3}));
    EXPECT_EQ(static_cast<const KvAlphaTestLayer*>(KvAlphaTestLayer::Prototype())->mValues,
              (KvAlphaTestValues{1, 6, 0}));
    EXPECT_EQ(static_cast<const KvDepthLayer*>(KvDepthLayer::Prototype())->mValues,
              (KvDepthValues{1, 3, 1, 0, 0}));
    EXPECT_EQ(KvTextureCLayer::Prototype()->mValues.mValue2, 0u);
    EXPECT_EQ(KvTextureALayer::Prototype()->mValues.mValue3, 0xFFFFFFFFu);
    // One plain layer and one that bears textures, because the two templates each define their own
    // GetPrototype and Prototype.
    for (KvRenderLayer* prototype : {static_cast<KvRenderLayer*>(KvFogLayer::Prototype()),
                                     static_cast<KvRenderLayer*>(KvTextureListLayer::Prototype())}) {
        EXPECT_EQ(prototype->GetPrototype(), prototype);
        // Compared with the count found, not with a fixed number, as other holders in the process
        // may have references too.
        const uint32_t before = prototype->mRefCount;
        prototype->AddRef();
        prototype->Release();
        EXPECT_EQ(prototype->mRefCount, before);
        // With at least one reference left after a balanced pair, Release can't bring the
        // prototype to zero.
        EXPECT_GE(before, 1u);
    }
}

} // namespace
