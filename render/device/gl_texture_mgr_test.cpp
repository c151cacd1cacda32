/*
 * Runs the texture factory against real KVB pictures written to a temporary folder and checks the
 * surfaces and palettes it gives back. A test fills a KvbSpec, WriteKvb turns it into a file and
 * returns its game path, and MakeFile loads that path through the manager. Surfaces from the Make
 * calls belong to the fixture, which frees them at the end, while palettes and acquired surfaces
 * go back through the manager's own release calls. Detail records, the forced mip-map switch and
 * the fallback name are state of the manager, so within a test each setting holds for the loads
 * after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "render/device/gl_texture_mgr.h"
#include "render/images/image.h"
#include "render/surfaces/palette.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The defaults give a plain 32 x 32 picture of detail class 0 with no mip maps and no blending, so
// a test sets just the fields it is about. mipCount counts the levels below the full picture: 4
// here becomes 5 levels on the surface.
struct KvbSpec {
    uint32_t width = 32;
    uint32_t height = 32;
    uint32_t detailClass = 0;
    uint8_t mipMapped = 0;
    uint32_t mipCount = 0;
    uint8_t alphaBlend = 0;
};

// The factory on files of a folder of its own, named by their full paths.
class KvGLTextureMgrTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the manager still exists while its
    // surfaces go. The staging copy is released first, while the surface that refers to it is
    // still there.
    ~KvGLTextureMgrTest() override {
        for (KvSurface* surface : mMade) {
            surface->ReleaseStagingTexture();
            delete surface;
        }
    }
    // The root is lower case, but the file name that WriteKvb or a test appends keeps its own
    // case.
    std::string Root() const { return PlatLowerAscii(PlatGamePath(mDir.Path())); }
    // A 32-bit KVB under `relative` ('/'-separated); its full game path.
    std::string WriteKvb(const std::string& relative, const KvbSpec& spec) {
        // Widening the width first makes the whole product a size_t rather than a 32-bit one.
        std::vector<uint8_t> raw(size_t{spec.width} * spec.height * 4, 0x80);
        KvImage image;
        image.SetA8R8G8B8(raw.data(), 4, spec.width, spec.height);
        // The properties go in before the levels are generated and the image is written, so both
        // steps see them.
        image.mProperties.mDetailClass = spec.detailClass;
        image.mProperties.mMipMapped = spec.mipMapped;
        image.mProperties.mMipCount = spec.mipCount;
        image.mProperties.mAlphaBlend = spec.alphaBlend;
        image.GenerateMipMaps();
        KvBinaryWriter out;
        image.Write(out);
        mDir.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()));
        std::string path = Root();
        // The added backslash joins root and name, and each '/' becomes '\\':
        // "data/interface/hud.kvb" ends as "\\data\\interface\\hud.kvb".
        for (char c : "\\" + relative) {
            path += c == '/' ? '\\' : c;
        }
        return path;
    }
    // Takes ownership for the destructor and hands the pointer on. Null passes through unrecorded,
    // so a call that is expected to fail can be wrapped as well. A surface the manager holds by
    // reference must not come here, or it would be freed twice.
    KvSurface* Keep(KvSurface* surface) {
        if (surface) {
            mMade.push_back(surface);
        }
        return surface;
    }
    KvSurface* MakeFile(const std::string& path, uint32_t type) {
        return Keep(mMgr.MakeFileSurface(KvString(path.c_str()), type, 0));
    }

    TsTempDir mDir;
    TsLogCapture mLog;
    KvGLTextureMgr mMgr;
    // Owning raw pointers; each surface may be in here once.
    std::vector<KvSurface*> mMade;
};

// Covers both ways a picture escapes the reduction: by its detail class and by the folder its name
// starts with.
TEST_F(KvGLTextureMgrTest, DetailRecordsHalveByDetailClassExceptClassThreeAndFullDetailFiles) {
    // Detail level 0 of types 1 and 2: threshold 1, one halving above it, two at or below it.
    mMgr.SetDetailRecord(1, {1, 1, 2});
    mMgr.SetDetailRecord(2, {1, 1, 2});
    // Class 0 or 1 is at or below the threshold, so 32 goes to 16 and then 8. Class 2 is above it
    // and stops at 16, and class 3 is left at 32. Type 0 has no record set here, so e.kvb stays at
    // 32 although its class is 0.
    const struct {
        const char* file;
        uint32_t detailClass;
        uint32_t type;
        uint32_t side;
    } cases[] = {
        {"a.kvb", 0, 1, 8},  {"b.kvb", 1, 1, 8},  {"c.kvb", 2, 1, 16},
        {"d.kvb", 3, 1, 32}, {"e.kvb", 0, 0, 32}, {"f.kvb", 0, 2, 8},
    };
    for (const auto& c : cases) {
        KvbSpec spec;
        spec.detailClass = c.detailClass;
        KvSurface* surface = MakeFile(WriteKvb(c.file, spec), c.type);
        ASSERT_NE(surface, nullptr) << c.file << "\n" << mLog.Text();
        EXPECT_EQ(surface->mWidth, c.side) << c.file;
        EXPECT_EQ(surface->mHeight, c.side) << c.file;
        EXPECT_EQ(surface->mFormat, kKvSurfaceFormat_A8R8G8B8) << c.file;
    }
    // Interface art keeps its detail; the name is the one the game asks for, from its folder.
    KvbSpec spec;
    // The returned full path is dropped on purpose: it starts with the root, whereas the
    // full-detail prefix has to stand at the start of the name. Hence the relative name below and
    // the change of current folder.
    WriteKvb("data/interface/hud.kvb", spec);
    const std::string old = PlatGetCurrentFolder();
    PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
    KvSurface* hud = Keep(mMgr.MakeFileSurface(KvString("data\\interface\\hud.kvb"), 1, 0));
    // The old folder is restored before the assertion, because a failing ASSERT leaves the test at
    // once and later tests would run in the wrong folder.
    PlatSetCurrentFolder(old);
    ASSERT_NE(hud, nullptr) << mLog.Text();
    EXPECT_EQ(hud->mWidth, 32u);
}

// The valid types here are 0 to 3. Type 4 already means not set, and 0xFFFFFFFF checks that a huge
// value is caught before it can index a record.
TEST_F(KvGLTextureMgrTest, TypesOutsideTheRecordsAreNotSetAndBecomeLevelTextures) {
    // Only record 3 halves, so a type that read past the records would halve.
    mMgr.SetDetailRecord(3, {5, 1, 1});
    const std::string path = WriteKvb("wall.kvb", {});
    const struct {
        uint32_t type;
        uint32_t expected;
        bool logged;
    } cases[] = {{4, 0, true}, {7, 0, true}, {0xFFFFFFFFu, 0, true}, {3, 3, false}, {2, 2, false}};
    for (const auto& c : cases) {
        // A fresh capture for each case, so a message logged for an earlier type cannot satisfy or
        // spoil the check of this one.
        TsLogCapture log;
        KvSurface* surface = MakeFile(path, c.type);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->mPerformanceType, c.expected) << c.type;
        // Class 0 is at or below record 3's threshold of 5, which gives one halving, 32 to 16. The
        // refused types use record 0 and stay at 32.
        EXPECT_EQ(surface->mWidth, c.type == 3 ? 16u : 32u) << c.type;
        EXPECT_EQ(log.Contains("Peformance type not set for surface [" + path + "]\n"), c.logged) << c.type;
    }
}

// Checks first what an image asks for itself, then what the forced switch adds to an image that
// asks for nothing.
TEST_F(KvGLTextureMgrTest, LevelsFlagsAndForcedMipMapsComeFromTheImage) {
    KvbSpec chain;
    chain.mipMapped = 1;
    chain.mipCount = 4;
    chain.alphaBlend = 1;
    KvSurface* mipped = MakeFile(WriteKvb("chain.kvb", chain), 1);
    ASSERT_NE(mipped, nullptr);
    EXPECT_EQ(mipped->mMipMapped, 1);
    EXPECT_EQ(mipped->mLevelCount, 5u);
    EXPECT_EQ(mipped->mAlphaBlend, 1);
    EXPECT_EQ(mipped->mAlphaTest, 0);

    KvbSpec flat;
    flat.width = 16;
    flat.height = 8;
    const std::string path = WriteKvb("flat.kvb", flat);
    mMgr.mForceMipMaps = true;
    // The chain follows the smaller side: 8, 4, 2 and 1 make 4 levels, where the side of 16 would
    // make 5. Types 2 and 3 are exempt from forcing and keep the image's single level.
    const struct {
        uint32_t type;
        uint8_t mipMapped;
        uint32_t levels;
    } cases[] = {{0, 1, 4}, {1, 1, 4}, {2, 0, 1}, {3, 0, 1}};
    for (const auto& c : cases) {
        KvSurface* surface = MakeFile(path, c.type);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->mMipMapped, c.mipMapped) << c.type;
        EXPECT_EQ(surface->mLevelCount, c.levels) << c.type;
        EXPECT_EQ(surface->mAlphaBlend, 0) << "a KVB gets no blending it did not ask for";
    }
}

TEST_F(KvGLTextureMgrTest, AMissingFileFallsBackOrFails) {
    // No fallback name is set yet, so there is nothing to load instead and the result is null.
    EXPECT_EQ(MakeFile(Root() + "\\missing.kvb", 1), nullptr);
    mMgr.mFallbackFileName = KvFileName(WriteKvb("fallback.kvb", {}).c_str());
    KvSurface* surface = MakeFile(Root() + "\\missing.kvb", 1);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->mWidth, 32u);
}

TEST_F(KvGLTextureMgrTest, EmptySurfacesGetTheirStagingCopyAtOnce) {
    TsLogCapture log;
    // Type 4 is the not-set value, which brings the log line, and format code 11 asks for the
    // default format.
    KvSurface* scratch = Keep(mMgr.MakeScratchSurface(8, 4, 4, 11));
    ASSERT_NE(scratch, nullptr);
    EXPECT_TRUE(log.Contains("Peformance type not set for scratch surface\n"));
    EXPECT_EQ(scratch->mFormat, KvGLTextureMgr::kDefaultFormat);
    EXPECT_EQ(scratch->mGenerated, 1);
    EXPECT_EQ(scratch->mStagingTexture, 1u);
    // ASSERT rather than EXPECT, since the next line dereferences the level. Its size is 8 x 4
    // texels of 4 bytes, 128 in all.
    ASSERT_NE(scratch->GetStagingLevel(0), nullptr);
    EXPECT_EQ(scratch->GetStagingLevel(0)->size(), 8u * 4 * 4);

    KvSurface* target = Keep(mMgr.MakeRenderTarget(16, 16, 4));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(log.Contains("Peformance type not set for render target surface\n"));
    EXPECT_EQ(target->mRenderTarget, 1);
    EXPECT_EQ(target->mPerformanceType, 0u);

    const uint32_t words[3] = {4, 5, 6};
    // Format code 4 gives the 4-4-4-4 format. The three words are kept on the surface, of which
    // the last is checked.
    KvSurface* noise = Keep(mMgr.MakeGeneratedSurface(KvString("noise"), 8, 2, 3, words, 2, 4));
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->mFormat, kKvSurfaceFormat_A4R4G4B4);
    EXPECT_EQ(noise->mGenerated, 1);
    EXPECT_EQ(noise->mGenWords[2], 6u);
    EXPECT_STREQ(noise->mFileName.Chars(), "noise");

    EXPECT_EQ(Keep(mMgr.MakeScratchSurface(8, 8, 1, 99)), nullptr) << "a format of no layout";
}

// Entry form 3 is a 16-bit word, low byte first, and form 1 is four bytes with alpha in front of
// red, green and blue.
TEST_F(KvGLTextureMgrTest, PalettesTakeTheirColoursFromEitherEntryForm) {
    // The first word is 0xFC00: the top bit gives alpha 255 and the five red bits are all set, 31
    // << 3 = 248. The second is 0x001F: alpha bit clear, blue 248.
    const uint8_t words[] = {0x00, 0xFC, 0x1F, 0x00}; // opaque red, transparent blue
    const uint8_t bytes[] = {0x80, 1, 2, 3, 0xFF, 9, 8, 7};
    KvPalette* sixteen = mMgr.MakePalette(words, 2, 3);
    KvPalette* thirtyTwo = mMgr.MakePalette(bytes, 2, 1);
    ASSERT_NE(sixteen, nullptr);
    ASSERT_NE(thirtyTwo, nullptr);
    EXPECT_EQ(sixteen->mNumber, 0);
    EXPECT_EQ(thirtyTwo->mNumber, 1);
    // Index 2 lies past the two colours given and reads as zeros. Index 257 wraps at 256 to entry
    // 1.
    const struct {
        KvPalette* palette;
        uint32_t index;
        uint8_t rgba[4];
    } cases[] = {
        {sixteen, 0, {248, 0, 0, 255}},  {sixteen, 1, {0, 0, 248, 0}},      {sixteen, 2, {0, 0, 0, 0}},
        {thirtyTwo, 0, {1, 2, 3, 0x80}}, {thirtyTwo, 257, {9, 8, 7, 0xFF}},
    };
    for (const auto& c : cases) {
        uint8_t rgba[4] = {};
        c.palette->GetEntry(c.index, rgba[0], rgba[1], rgba[2], rgba[3]);
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), std::vector<uint8_t>(c.rgba, c.rgba + 4)) << c.index;
    }
    // With 0, 1 and 3 live, the next palette takes 2.
    KvPalette* third = mMgr.MakePalette(bytes, 1, 1);
    KvPalette* fourth = mMgr.MakePalette(bytes, 1, 1);
    mMgr.ReleasePalette(third);
    KvPalette* again = mMgr.MakePalette(bytes, 1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fourth->mNumber, 3);
    EXPECT_EQ(again->mNumber, 2);
    // Palettes are given back to the manager, which also frees their numbers, and never pass
    // through Keep.
    mMgr.ReleasePalette(again);
    mMgr.ReleasePalette(fourth);
    mMgr.ReleasePalette(sixteen);
    mMgr.ReleasePalette(thirtyTwo);
}

} // namespace

namespace {

// A 32 x 32 KVB of alternating black and white texels; its full game path.
std::string WriteChecker(TsTempDir& dir, const std::string& root, const std::string& name) {
    std::vector<uint8_t> raw(32 * 32 * 3);
    for (size_t i = 0; i < 32 * 32; ++i) {
        // Column plus row decides the colour, so neighbours across and down always differ and each
        // 2 x 2 block holds two black and two white texels. Averaging such a block gives a grey,
        // while picking one texel of it leaves black or white.
        const uint8_t value = ((i % 32) + (i / 32)) % 2 ? 0xFF : 0x00;
        raw[i * 3] = value;
        raw[i * 3 + 1] = value;
        raw[i * 3 + 2] = value;
    }
    // 24-bit: the format whose halving filters.
    KvImage image;
    image.SetR8G8B8(raw.data(), 3, 32, 32);
    KvBinaryWriter out;
    image.Write(out);
    dir.Write(name, std::string(out.Bytes().begin(), out.Bytes().end()));
    return root + "\\" + name;
}

// The steps share one manager, so their order matters: forcing is switched off before the halving
// cases, and the record set for type 1 stays in force to the end.
TEST_F(KvGLTextureMgrTest, TheSurfaceManagersOwnCasesNameLevelsFilterCubesAndReloads) {
    // A 256 x 64 picture under forced mip maps: the whole chain of the smaller side, but not for
    // effects surfaces.
    KvbSpec wide;
    wide.width = 256;
    wide.height = 64;
    const std::string widePath = WriteKvb("wide.kvb", wide);
    mMgr.mForceMipMaps = true;
    KvSurface* level = MakeFile(widePath, 0);
    KvSurface* effect = MakeFile(widePath, 2);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(effect, nullptr);
    // From the side of 64: 64, 32, 16, 8, 4, 2, 1. The side of 256 would give 9.
    EXPECT_EQ(level->mLevelCount, 7u);
    EXPECT_EQ(effect->mLevelCount, 1u) << "the image's own count";
    EXPECT_STREQ(level->mName.Chars(), "wide") << "named without folder and extension";
    EXPECT_GT(level->mMemorySize, 0u) << "a loaded surface counts against the budget";
    mMgr.mForceMipMaps = false;

    // One halving: a dark map is halved unfiltered, so its texels stay black or white.
    mMgr.SetDetailRecord(1, {1, 1, 1});
    const struct {
        const char* file;
        bool filtered;
    } halvings[] = {{"checker.kvb", true}, {"DarkMap_room.kvb", false}};
    for (const auto& c : halvings) {
        KvSurface* surface = MakeFile(WriteChecker(mDir, Root(), c.file), 1);
        ASSERT_NE(surface, nullptr) << c.file;
        ASSERT_EQ(surface->mWidth, 16u) << c.file;
        // The picture is grey, so one colour byte is enough to tell whether black and white were
        // mixed.
        const uint8_t texel = surface->mImages[0].mPixels[1];
        EXPECT_EQ(texel != 0x00 && texel != 0xFF, c.filtered) << c.file << ": " << int{texel};
    }

    // A missing file is drawn with the fallback picture under its own base name.
    mMgr.mFallbackFileName = KvFileName(WriteKvb("fallback.kvb", {}).c_str());
    // Type 0 has no detail record, so the fallback picture keeps its 32 texels; type 1 would halve
    // it here.
    KvSurface* missing = MakeFile(Root() + "\\textures\\Missing.tga", 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->mName.Chars(), "Missing");
    EXPECT_EQ(missing->mWidth, 32u);

    // Both cube operations say so; a generated cube is returned even without a staging copy.
    {
        TsLogCapture log;
        const KvFileName faces[6];
        // Only the log line matters for this call, and Keep accepts the result even if it is null.
        Keep(mMgr.MakeCubeSurface(KvString("skycubemap"), faces, 1, 0));
        const uint32_t words[3] = {1, 2, 3};
        // Unlike a scratch surface, which is null for format 99, a generated one comes back with
        // no staging texture.
        KvSurface* generated = Keep(mMgr.MakeGeneratedSurface(KvString("glow"), 8, 0, 0, words, 1, 99));
        ASSERT_NE(generated, nullptr);
        EXPECT_EQ(generated->mCubeMap, 1);
        EXPECT_EQ(generated->mStagingTexture, 0u) << "a format of no layout";
        const std::string line = "Tryed to created a cubic surface, environment mapping is not supported.\n";
        const std::string text = log.Text();
        size_t count = 0;
        // The lines are counted, not just looked for: a single match would not show that both
        // calls logged it.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 2u) << text;
    }
}

// The surface comes from AcquireSurface, so it is counted and found by name, and each acquire
// needs its own release.
TEST_F(KvGLTextureMgrTest, AReloadKeepsTheSurfaceItsNameAndItsReferences) {
    const std::string path = WriteKvb("kept.kvb", {});
    KvSurface* first = mMgr.AcquireSurface(KvFileName(path.c_str()), 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mMgr.AcquireSurface(KvFileName(path.c_str()), 1, 0), first);
    // The record changes after the first load at 32, so a width of 16 can only come from reading
    // the file again. The pointer and the count of 2 must survive that, as other holders still use
    // them.
    mMgr.SetDetailRecord(1, {5, 1, 1});
    mMgr.ReloadSurfaces(1);
    EXPECT_EQ(mMgr.FindSurface(KvFileName(path.c_str())), first);
    EXPECT_EQ(first->mReferenceCount, 2u);
    EXPECT_EQ(first->mWidth, 16u) << "its images were loaded again at the new detail";
    // One release for each of the two acquires above; Keep is not involved.
    mMgr.ReleaseSurface(first);
    mMgr.ReleaseSurface(first);
}

} // namespace
