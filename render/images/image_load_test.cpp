/*
 * Runs KvImage::Load against real files in a temporary installation, to show which of a picture
 * and its .kvb copy gets read. The helpers make pictures and marker copies that differ in size and
 * format, so the loaded image tells where it came from. Each test writes its files first, then
 * calls StartUp to make the folder current and build the mods system, and only then loads. File
 * ages are set by hand, because the choice depends on which file is newer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/mods/mod_container.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/image_bytes.h"

namespace {

// The range constructor keeps zero bytes, which a C string would end at.
std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A 2 x 2 32-bit TGA picture.
std::string TgaPicture(uint8_t shade) {
    std::vector<uint8_t> pixels;
    for (uint8_t i = 0; i < 4; ++i) {
        pixels.insert(pixels.end(), {shade, static_cast<uint8_t>(shade + i), 0x80, 0xFF});
    }
    return AsText(TsTgaFile(2, 2, pixels, true, false).Bytes());
}

// A 1 x 1 R8G8B8 KVB whose red byte tells which copy was read.
std::string KvbMarker(uint8_t red) {
    KvImage image;
    // The raw order is blue, green, red, while R8G8B8 stores red first, so the marker ends up in
    // mPixels[0].
    const uint8_t raw[3] = {0, 0, red};
    image.SetR8G8B8(raw, 3, 1, 1);
    KvBinaryWriter out;
    image.Write(out);
    return AsText(out.Bytes());
}

// An installation with the sources "\data" and the built-in "\mods\origmiss", which is current.
class KvImageLoadTest : public ::testing::Test {
protected:
    KvImageLoadTest() : mOld(PlatGetCurrentFolder()) {}
    ~KvImageLoadTest() override {
        // The mods system goes first, then the current folder is restored. Both happen before the
        // members are destroyed, so the process has left the temporary folder by the time mDir
        // goes.
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }
    void StartUp() {
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
    }
    void SetAge(const std::string& relative, int secondsAgo) {
        // A larger number means an older file. Setting the times directly keeps the order certain
        // even when two files are written within the same clock tick.
        std::filesystem::last_write_time(mDir.File(relative), std::filesystem::file_time_type::clock::now() -
                                                                  std::chrono::seconds(secondsAgo));
    }
    // Lower case, because the loaded file names come out that way.
    std::string Root() const { return PlatLowerAscii(PlatGamePath(mDir.Path())); }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

TEST_F(KvImageLoadTest, APictureReadsItsCopyUntilThePictureIsNewerThenConvertsAndRewritesIt) {
    mDir.Write("data/textures/wall.tga", TgaPicture(0x40));
    mDir.Write("data/textures/wall.kvb", KvbMarker(0x77));
    // The picture is 200 seconds old and the copy 100, so the copy is the newer one and is used.
    SetAge("data/textures/wall.tga", 200);
    SetAge("data/textures/wall.kvb", 100);
    StartUp();

    KvImage image;
    ASSERT_TRUE(image.Load(KvFileName("wall.tga"), false));
    EXPECT_EQ(image.mFormat, kKvImageFormat_R8G8B8) << "the copy, not the picture";
    EXPECT_EQ(image.mPixels[0], 0x77);
    EXPECT_EQ(TsText(image.mFileName), Root() + "\\data\\textures\\wall.kvb");

    // Now the picture is newer, at 10 seconds against 100. No rescan follows, so Load has to
    // notice the new time by itself.
    SetAge("data/textures/wall.tga", 10);
    KvImage converted;
    ASSERT_TRUE(converted.Load(KvFileName("wall.tga"), false));
    EXPECT_EQ(converted.mFormat, kKvImageFormat_A4R4G4B4);
    EXPECT_EQ(converted.mWidth, 2u);
    EXPECT_EQ(TsText(converted.mFileName), Root() + "\\data\\textures\\wall.kvb");
    // Writing the converted image again gives the bytes the copy should hold, so the file is
    // proved replaced and not merely present.
    KvBinaryWriter expected;
    converted.Write(expected);
    EXPECT_EQ(mDir.Read("data/textures/wall.kvb"), AsText(expected.Bytes()))
        << "rewritten beside the picture";
    EXPECT_FALSE(mLog.Contains("Cannot read")) << mLog.Text();
}

TEST_F(KvImageLoadTest, AConvertedCopyJoinsTheCurrentModsFilesAndLoadsFromThere) {
    mDir.Write("mods/origmiss/textures/flag.tga", TgaPicture(0x20));
    StartUp();
    KvImage image;
    ASSERT_TRUE(image.Load(KvFileName("flag.tga"), false));
    EXPECT_EQ(image.mFormat, kKvImageFormat_A4R4G4B4);
    const std::string folder = Root() + "\\mods\\origmiss\\textures";
    EXPECT_EQ(TsText(image.mFileName), folder + "\\flag.kvb");
    KvModContainer* current = GetModsSystem()->GetMod(GetModsSystem()->GetCurrentSourceIndex());
    ASSERT_NE(current, nullptr);
    // The folder is looked up without a final backslash, the form in which Load hands it over.
    KvModFolderEntry* entry = current->GetIndex()->FindFolder(KvString(folder.c_str()));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->FindFile(KvString("flag.kvb")), nullptr) << "listed in the current mod";

    KvImage copy;
    // Nothing is scanned between the two loads, so this finds the new file through the entry made
    // when it was converted.
    ASSERT_TRUE(copy.Load(KvFileName("flag.kvb"), true)) << "found through the data sources";
    EXPECT_EQ(copy.mPixels, image.mPixels);
}

TEST_F(KvImageLoadTest, AKvbNamedWithoutRefreshIsReadFromThatVeryPath) {
    mDir.Write("data/textures/crate.kvb", KvbMarker(0x11));
    // The two markers tell the files apart. The loose one is written last, so it is not older than
    // the one in data; Load compares the two ages and would turn to the other if it were.
    mDir.Write("loose/crate.kvb", KvbMarker(0x22));
    StartUp();
    KvImage loose;
    ASSERT_TRUE(loose.Load(KvFileName((Root() + "\\loose\\crate.kvb").c_str()), false));
    EXPECT_EQ(loose.mPixels[0], 0x22);
    KvImage found;
    ASSERT_TRUE(found.Load(KvFileName((Root() + "\\loose\\crate.kvb").c_str()), true));
    EXPECT_EQ(found.mPixels[0], 0x11) << "refreshing looks the name up through the data sources";
}

TEST_F(KvImageLoadTest, BmpPicturesLoadAsIndexedOrR5G6B5AndFailuresSayWhy) {
    // In the top source: a source without a ".bmp" name asks the ones below it for the ".kvb".
    std::vector<uint8_t> palette = {10, 20, 30, 0, 40, 50, 60, 0};
    mDir.Write("mods/origmiss/textures/eight.bmp", AsText(TsBmp8File(2, 2, palette, {0, 1, 1, 0}).Bytes()));
    mDir.Write("mods/origmiss/textures/full.bmp", AsText(TsBmp24File(2, 1, {1, 2, 3, 4, 5, 6}, 0).Bytes()));
    mDir.Write("mods/origmiss/textures/broken.bmp", AsText(TsBmpHeaders(2, 2, 1, 16, 0, 0, 0).Bytes()));
    mDir.Write("data/textures/broken.tga", "not a picture at all");
    mDir.Write("data/textures/picture.png", "png");
    StartUp();

    KvImage eight;
    ASSERT_TRUE(eight.Load(KvFileName("eight.bmp"), false)) << mLog.Text();
    EXPECT_EQ(eight.mFormat, kKvImageFormat_Index8Pal16);
    // Two colours were supplied, but the palette holds 256 entries of 2 bytes.
    EXPECT_EQ(eight.mPalette.size(), 512u);
    EXPECT_EQ(eight.mPixels, (KvImage::Buffer{0, 1, 1, 0}));
    KvImage full;
    ASSERT_TRUE(full.Load(KvFileName("full.bmp"), false));
    EXPECT_EQ(full.mFormat, kKvImageFormat_R5G6B5);

    mLog.Clear();
    KvImage png;
    EXPECT_FALSE(png.Load(KvFileName("picture.png"), false));
    // The file exists, but its extension is turned down before any search, so nothing is logged.
    EXPECT_EQ(mLog.Text(), "");

    KvImage missing;
    EXPECT_FALSE(missing.Load(KvFileName("Missing.TGA"), false));
    // The name was given in mixed case and is logged in lower case. This message also shows that
    // the upper-case extension was accepted as a picture.
    EXPECT_TRUE(mLog.Contains("Unable to find missing.tga anywhere.\n")) << mLog.Text();
    mLog.Clear();
    KvImage missingCopy;
    EXPECT_FALSE(missingCopy.Load(KvFileName("absent.kvb"), true));
    EXPECT_EQ(mLog.Text(), "KVFILEDATA: FindFile could not find file absent.kvb\n"
                           "Unable to find absent.kvb anywhere.\n")
        << "a copy asked for by its own name is searched for once";
    KvImage broken;
    EXPECT_FALSE(broken.Load(KvFileName("broken.bmp"), false));
    EXPECT_TRUE(mLog.Contains("Cannot read broken.bmp as a .KVBMP file\n")) << mLog.Text();
    // Both broken pictures share the copy name "broken.kvb". The failed bitmap must not leave such
    // a file, or this load would read it instead of the picture.
    EXPECT_FALSE(broken.Load(KvFileName("broken.tga"), false));
    EXPECT_TRUE(mLog.Contains("Cannot read broken.tga\n")) << mLog.Text();
}

TEST_F(KvImageLoadTest, AKvbCutShortFailsTheLoadInsteadOfKeepingStaleBytes) {
    const std::string whole = KvbMarker(0x33);
    // The properties follow the pixels in the file, so the three missing bytes lie behind complete
    // pixel data. The image must still end up without pixels.
    mDir.Write("data/textures/short.kvb", whole.substr(0, whole.size() - 3));
    StartUp();
    KvImage image;
    EXPECT_FALSE(image.Load(KvFileName("short.kvb"), true));
    EXPECT_TRUE(image.mPixels.empty());
    // The message carries the full path, because a copy is reported by mFileName, while a picture
    // is reported by the name the caller gave.
    EXPECT_TRUE(mLog.Contains("Cannot read " + Root() + "\\data\\textures\\short.kvb\n")) << mLog.Text();
}

} // namespace
