/*
 * Plays small generated movies through a KvMediaPlayer and checks what reaches the surface, the
 * loopback sound device and the log. A test usually writes a movie, makes a surface, calls Open,
 * then moves the fake clock with At and calls Update, after which Texels or MovieColour read the
 * texture back from OpenGL. Pictures follow the fake clock and sound follows the mixing done by
 * TsMixLeft, so a test can draw a second of sound without moving the picture on. Open has to come
 * before the first At, as the movie's time counts from then.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/device/gl_renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "sound/device/media_player.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/png_file.h"
#include "testsupport/sound/loopback_sound.h"
#include "tools/sample_movies/sample_movies.h"

namespace {

// Entry k is the colour of picture k, as 0xRRGGBB, so a test can tell from the colour alone which
// picture shows.
constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                  0x00FFFF, 0xFF00FF, 0x804020, 0xFFFFFF};

// Eight pictures of 64 x 48, each one colour, with a second of 441 Hz under them; MPEG-1 at 25
// pictures a second (the lowest rate it knows), the AVI at 8.
SampleMovieSpec ColourMovie(bool mpeg, bool sound) {
    SampleMovieSpec spec;
    spec.mpeg = mpeg;
    // At 8 a second picture k is due at k * 0.125, which a double holds exactly; that is what lets
    // the tests compare GetShownTime for equality.
    spec.framesPerSecond = mpeg ? 25 : 8;
    spec.audioRate = mpeg ? 44100 : 22050;
    // A tone of 0 gives a movie with no audio stream at all, not one with a silent stream.
    spec.toneHertz = sound ? 441.0 : 0.0;
    for (const uint32_t colour : kColours) {
        spec.frames.push_back(SampleMovieSolid(spec.width, spec.height, colour));
    }
    return spec;
}

// The player with the sound device on loopback and the renderer drawing off-screen, its clock
// the test's.
class KvMediaPlayerTest : public TsLoopbackSoundTest {
protected:
    void SetUp() override {
        TsLoopbackSoundTest::SetUp();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(64, 64, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        mPlayer = std::make_unique<KvMediaPlayer>(&mSound);
        // Each Update must show the picture due even on a machine busy with other tests.
        mPlayer->SetFrameWait(std::chrono::seconds(10));
    }
    // Runs even when an ASSERT ended SetUp early; mSurfaces is empty then, so the loop does not
    // touch a renderer that was never made. The player goes first, before the surface it draws
    // into is released.
    void TearDown() override {
        mPlayer.reset();
        for (KvSurface* surface : mSurfaces) {
            mRenderer->GetTextureMgr()->ReleaseSurface(surface);
        }
        gKvRenderer = nullptr;
    }
    // Null when the texture manager makes none; only real surfaces are noted for TearDown to
    // release.
    KvSurface* Surface(uint32_t width, uint32_t height, KvSurfaceFormat format = kKvSurfaceFormat_A8R8G8B8) {
        KvSurface* surface = mRenderer->GetTextureMgr()->CreateScratchSurface(width, height, 3, format);
        if (surface) {
            mSurfaces.push_back(surface);
        }
        return surface;
    }
    // A failed write is recorded but does not end the test, and the path is returned either way.
    std::string Write(const std::string& name, const SampleMovieSpec& spec) {
        std::string error;
        EXPECT_TRUE(WriteSampleMovie(mDir.File(name), spec, &error)) << error;
        return mDir.File(name);
    }
    // The texture as the draws sample it (what it holds through its sampler's choice of red and
    // blue), as 0xRRGGBB by row from the top.
    static std::vector<uint32_t> Texels(const KvSurface& surface) {
        std::vector<uint8_t> rgba(size_t{surface.mWidth} * surface.mHeight * 4);
        GLint red = GL_RED;
        GLint blue = GL_BLUE;
        glBindTexture(GL_TEXTURE_2D, surface.mDeviceTexture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // glGetTexImage returns the stored components and ignores the swizzle, so the swizzle is
        // read separately and applied by hand below.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, &red);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, &blue);
        glBindTexture(GL_TEXTURE_2D, 0);
        // With red swizzled to GL_BLUE and blue to GL_RED, stored bytes 0, 0, 255 read as red:
        // redAt is 2 and blueAt is 0, giving 0xFF0000.
        const size_t redAt = red == GL_BLUE ? 2 : 0;
        const size_t blueAt = blue == GL_RED ? 0 : 2;
        std::vector<uint32_t> rgb(rgba.size() / 4);
        for (size_t i = 0; i < rgb.size(); ++i) {
            // Alpha is dropped and the top byte stays 0, so no texel can equal the 0xFFFFFFFF that
            // MovieColour returns for a mismatch; white is 0x00FFFFFF.
            rgb[i] =
                uint32_t{rgba[i * 4 + redAt]} << 16 | uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + blueAt];
        }
        return rgb;
    }
    // Every texel of the movie's rows the same colour; the value found, or 0xFFFFFFFF if not.
    static uint32_t MovieColour(const KvSurface& surface, uint32_t rows) {
        // Compares whole rows of the surface from the top, so it suits only a movie as wide as its
        // surface, such as 64 x 48 on 64 x 64 with 48 rows.
        const std::vector<uint32_t> texels = Texels(surface);
        const uint32_t first = texels[0];
        for (size_t i = 0; i < size_t{rows} * surface.mWidth; ++i) {
            if (texels[i] != first) {
                return 0xFFFFFFFF;
            }
        }
        return first;
    }
    // With TESS_FRAME_DUMP set, the surface as a PNG named by the tag after that prefix, to be
    // looked at.
    static void Dump(const KvSurface& surface, const char* tag) {
        // The prefix is put before the tag as it stands, so one that names a directory has to end
        // in a separator.
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", surface.mWidth, surface.mHeight, Texels(surface));
        }
    }
    // The movie's clock reads `seconds` after the start.
    void At(double seconds) { mTime.SetNanoseconds(kStart + static_cast<uint64_t>(seconds * 1e9 + 0.5)); }

    // At(0.125) sets the clock to 1125000000. The half that At adds rounds to the nearest
    // nanosecond; without it a product such as k * 0.04 that falls a hair short would be cut to
    // the nanosecond before the picture is due.
    static constexpr uint64_t kStart = 1000000000ull;
    TsFakeTimeSource mTime{kStart};
    TsTempDir mDir;
    std::unique_ptr<KvGLRenderer> mRenderer;
    // Plain pointers owed back to the texture manager; TearDown releases each one.
    std::vector<KvSurface*> mSurfaces;
    std::unique_ptr<KvMediaPlayer> mPlayer;
};

TEST_F(KvMediaPlayerTest, ALosslessAviShowsEachPictureExactlyAtItsTimeAndSoundsItsTone) {
    const std::string path = Write("colours.avi", ColourMovie(false, true));
    KvSurface* surface = Surface(64, 64);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface)) << mLog.Text();
    EXPECT_EQ(mPlayer->GetState(), KvMediaPlayer::kRunning);
    EXPECT_TRUE(mPlayer->HasSound());

    // One second of sound. The checks leave out its first and last tenth, so that the start and
    // end of the tone do not disturb them.
    const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate);
    EXPECT_GT(TsRms(left, kTsLoopbackRate / 10, kTsLoopbackRate * 9 / 10), 0.2) << "the tone, at full volume";
    // The 0.8 seconds measured hold about 353 cycles of 441 Hz; the tolerance of 5 Hz allows about
    // 4 cycles more or fewer.
    EXPECT_NEAR(TsZeroCrossingHertz(left, kTsLoopbackRate / 10, kTsLoopbackRate * 9 / 10), 441.0, 5.0);

    // Each picture is looked at twice, when due and 0.1 seconds later. Picture 3 is due at 0.375;
    // at 0.475 picture 4, due at 0.5, must not show yet, though Update still returns true.
    for (int k = 0; k < 8; ++k) {
        At(k * 0.125);
        ASSERT_TRUE(mPlayer->Update()) << k << "\n" << mLog.Text();
        EXPECT_EQ(mPlayer->GetShownTime(), k * 0.125);
        EXPECT_EQ(MovieColour(*surface, 48), kColours[k]) << "picture " << k;
        At(k * 0.125 + 0.1);
        ASSERT_TRUE(mPlayer->Update());
        EXPECT_EQ(mPlayer->GetShownTime(), k * 0.125) << "not yet the next";
    }
    const std::vector<uint32_t> texels = Texels(*surface);
    // Index 48 * 64 is the first texel of row 48, directly under the movie's last row.
    EXPECT_EQ(texels[size_t{48} * 64], 0u) << "rows below the movie keep what they had";
    // Eight pictures of 0.125 seconds end at 1.0. Update itself moves the player to kStopped
    // there, and a stopped player still holds its movie, so the second Open is refused.
    At(1.0);
    EXPECT_FALSE(mPlayer->Update()) << "after the last picture";
    EXPECT_EQ(mPlayer->GetState(), KvMediaPlayer::kStopped);
    EXPECT_FALSE(mPlayer->Open(path.c_str(), surface)) << "a second Open";
    EXPECT_EQ(mPlayer->GetState(), KvMediaPlayer::kStopped) << "changes nothing";
    EXPECT_TRUE(mPlayer->Close());
    EXPECT_EQ(mPlayer->GetState(), KvMediaPlayer::kClosed);
    // Covers the refused second Open too: it has to fail without a line in the log.
    EXPECT_FALSE(mLog.Contains("Media Player")) << mLog.Text();
}

// The surface and the player trade memory for each picture; the surface's own texels beside
// and below the movie stay what they were all the same, and each picture is whole.
TEST_F(KvMediaPlayerTest, TheSurfacesOwnTexelsBesideTheMovieStayAsPicturesComeAndGo) {
    const std::string path = Write("colours.avi", ColourMovie(false, false));
    KvSurface* surface = Surface(128, 64);
    ASSERT_NE(surface, nullptr);
    // The staging memory has to exist before Open, so that the test can fill it with a value of
    // its own first.
    if (!surface->mStagingTexture) {
        ASSERT_TRUE(surface->CreateStagingTexture());
    }
    KvImage::Buffer* own = surface->GetStagingLevel(0);
    ASSERT_NE(own, nullptr);
    // Gives 0x5A5A5A in the three colour channels, which is none of kColours, so a texel the movie
    // wrote cannot pass for an untouched one.
    std::fill(own->begin(), own->end(), uint8_t{0x5A});
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface)) << mLog.Text();
    for (int k = 0; k < 5; ++k) {
        At(k * 0.125);
        ASSERT_TRUE(mPlayer->Update()) << k;
        // Fetched again for each picture: the memory may have been traded since, so the pointer
        // taken before Open is no longer used.
        const KvImage::Buffer& texels = *surface->GetStagingLevel(0);
        ASSERT_EQ(texels.size(), size_t{128} * 64 * 4);
        // Texels are blue, green, red and alpha bytes.
        const auto at = [&](uint32_t x, uint32_t y) {
            // Rows are 128 texels wide whatever the movie's width: the texel at 0, 48 starts at
            // byte 48 * 128 * 4 = 24576.
            const uint8_t* t = &texels[(size_t{y} * 128 + x) * 4];
            return uint32_t{t[2]} << 16 | uint32_t{t[1]} << 8 | t[0];
        };
        // The movie's first and last texel and one inside. Only the first point names std::pair,
        // as the list's type is deduced from it.
        for (const auto& [x, y] : {std::pair{0u, 0u}, {63u, 47u}, {20u, 30u}}) {
            EXPECT_EQ(at(x, y), kColours[k]) << "picture " << k << " at " << x << ", " << y;
        }
        // Just right of the movie, the right edge on its last row, the first row below it, and the
        // surface's last texel.
        for (const auto& [x, y] : {std::pair{64u, 0u}, {127u, 47u}, {0u, 48u}, {127u, 63u}}) {
            EXPECT_EQ(at(x, y), 0x5A5A5Au) << "picture " << k << " at " << x << ", " << y;
        }
    }
}

TEST_F(KvMediaPlayerTest, AnMpegMovieShowsItsPicturesCloseToTheirColours) {
    const std::string path = Write("colours.mpg", ColourMovie(true, true));
    KvSurface* surface = Surface(64, 64);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface)) << mLog.Text();
    EXPECT_TRUE(mPlayer->HasSound());
    for (int k = 0; k < 8; ++k) {
        // At 25 a second a picture lasts 0.04 seconds, so picture 7 is due at 0.28.
        At(k * 0.04);
        ASSERT_TRUE(mPlayer->Update()) << k;
        if (k == 3) {
            Dump(*surface, "movie_mpeg_yellow");
        }
        // The texel at 32, 24 is the middle of the 64 x 48 picture.
        const uint32_t got = Texels(*surface)[24 * 64 + 32];
        for (int shift : {16, 8, 0}) {
            // MPEG-1 is lossy, so each channel may be off by up to 12: for yellow, 0xFFFF00, a
            // reading of 0xF3F30C still passes.
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>((kColours[k] >> shift) & 0xFF), 12)
                << "picture " << k << ", channel at bit " << shift;
        }
    }
    // Half a second is mixed only after the last picture was shown; the audio runs for a second,
    // longer than the 0.32 seconds of pictures.
    const std::vector<float> left = TsMixLeft(Device(), kTsLoopbackRate / 2);
    EXPECT_GT(TsRms(left, kTsLoopbackRate / 10, left.size()), 0.1) << "its sound";
}

TEST_F(KvMediaPlayerTest, AMovieWithoutSoundSaysSoAndPlays) {
    const std::string path = Write("silent.avi", ColourMovie(false, false));
    KvSurface* surface = Surface(64, 64);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface)) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Media Player: Unable to Find Splitter Audio out Pin No Audio Stream\n"))
        << mLog.Text();
    EXPECT_FALSE(mPlayer->HasSound());
    // 0.25 is 2 * 0.125, so the first Update goes straight to picture 2.
    At(0.25);
    EXPECT_TRUE(mPlayer->Update());
    EXPECT_EQ(MovieColour(*surface, 48), kColours[2]) << "picture 2 due, the first two passed over";
}

TEST_F(KvMediaPlayerTest, OnlyTheNamesAndSurfacesItCanPlayOpen) {
    const std::string avi = Write("colours.avi", ColourMovie(false, false));
    // Copies of one good AVI, so only the name can be the cause of a refusal: the ending is
    // matched by case, and AVI bytes named .mpg pass the name check but fail later.
    mDir.Write("colours.AVI", mDir.Read("colours.avi"));
    mDir.Write("colours.mov", mDir.Read("colours.avi"));
    mDir.Write("avi_as.mpg", mDir.Read("colours.avi"));
    // This file is never written. The message expected is the one for length, so the length is
    // checked before the file is looked for.
    const std::string tooLong = mDir.File(std::string(260, 'a') + ".avi");
    KvSurface* surface = Surface(64, 64);
    KvSurface* paletted = Surface(64, 64, kKvSurfaceFormat_P8);
    ASSERT_NE(paletted, nullptr);
    struct Case {
        std::string name;
        KvSurface* surface;
        const char* line;
    };
    // Each line is searched for as a substring, so an entry without a newline matches only the
    // start of what is logged.
    const Case cases[] = {
        {mDir.File("colours.AVI"), surface, "Media Player: Unknown Media Type No Error\n"},
        {mDir.File("colours.mov"), surface, "Media Player: Unknown Media Type No Error\n"},
        {mDir.File("avi_as.mpg"), surface, "Media Player: Unable to"},
        {mDir.File("none.avi"), surface, "Media Player: Unable to Open Source "},
        {tooLong, surface, "Media Player: File Name Too Long: "},
        {avi, paletted, "Media Player:  Unable to Load Texture: Invalid Media Type\n"},
    };
    for (const Case& c : cases) {
        // A capture and a player for each case, so a message from an earlier case cannot satisfy a
        // later one.
        TsLogCapture log;
        KvMediaPlayer player(&mSound);
        EXPECT_FALSE(player.Open(c.name.c_str(), c.surface)) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name << "\n" << log.Text();
        EXPECT_FALSE(player.Update());
        EXPECT_TRUE(player.Close());
    }
    // A refused Open leaves the player free, unlike one that holds a movie: the same player then
    // takes a proper surface.
    EXPECT_FALSE(mPlayer->Open(avi.c_str(), nullptr)) << "no surface";
    EXPECT_TRUE(mPlayer->Open(avi.c_str(), surface)) << "the player is as good as new after all that";
}

TEST_F(KvMediaPlayerTest, PauseHoldsThePictureAndRewindStartsAgain) {
    const std::string path = Write("colours.avi", ColourMovie(false, true));
    KvSurface* surface = Surface(64, 64);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface));
    At(0.375);
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(MovieColour(*surface, 48), kColours[3]);
    EXPECT_TRUE(mPlayer->Pause());
    // Paused at 0.375 and resumed at 0.8, the movie reads 0.375 + 0.125 = 0.5 when the clock reads
    // 0.925, which is picture 4. Had its time run on, picture 7 would show.
    At(0.8);
    EXPECT_FALSE(mPlayer->Update()) << "paused";
    EXPECT_EQ(MovieColour(*surface, 48), kColours[3]);
    EXPECT_TRUE(mPlayer->Play());
    At(0.8 + 0.125);
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(MovieColour(*surface, 48), kColours[4]) << "the clock stood still while paused";
    EXPECT_TRUE(mPlayer->Rewind());
    EXPECT_EQ(mPlayer->GetState(), KvMediaPlayer::kStopped);
    // Rewind leaves the player stopped, so Play is needed. The clock is not moved here, and
    // picture 0 is due at once.
    EXPECT_TRUE(mPlayer->Play());
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(MovieColour(*surface, 48), kColours[0]) << "from the start";
    TsMixLeft(Device(), kTsLoopbackRate / 5);
    EXPECT_TRUE(mPlayer->Stop());
    EXPECT_FALSE(mPlayer->Update());
}

TEST_F(KvMediaPlayerTest, APictureLargerThanTheSurfaceIsScaledDownToIt) {
    const std::string path = Write("colours.avi", ColourMovie(false, false));
    KvSurface* small = Surface(32, 16, kKvSurfaceFormat_R5G6B5);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), small)) << mLog.Text();
    // Starts at 1 so that the zeros checked below must have been written by GetShownSize.
    uint32_t width = 1;
    uint32_t height = 1;
    mPlayer->GetShownSize(&width, &height);
    EXPECT_EQ(width + height, 0u) << "nothing shown yet";
    At(0.0);
    ASSERT_TRUE(mPlayer->Update());
    const std::vector<uint32_t> texels = Texels(*small);
    // Full red comes through a 5-6-5 format unchanged, since five set bits read back as 0xFF; the
    // comparison can be exact.
    for (const uint32_t texel : texels) {
        ASSERT_EQ(texel, 0xFF0000u) << "every texel red, none left over";
    }
    // What shows it takes of the surface: all of it, as the picture was scaled down to it.
    mPlayer->GetShownSize(&width, &height);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 16u);
}

TEST_F(KvMediaPlayerTest, TheSoundDeviceGoingLeavesTheMovieSilentAndPlaying) {
    const std::string path = Write("colours.avi", ColourMovie(false, true));
    KvSurface* surface = Surface(64, 64);
    ASSERT_TRUE(mPlayer->Open(path.c_str(), surface));
    // Draws some sound first, so that the device is released from under a track already running.
    TsMixLeft(Device(), kTsLoopbackRate / 5);
    mSound.ReleaseDevice();
    EXPECT_FALSE(mPlayer->HasSound());
    // Picture 4 is due at 0.5 and must show although the device is gone: the movie's time does not
    // hang on its sound.
    At(0.5);
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(MovieColour(*surface, 48), kColours[4]);
    // A picture smaller than the surface keeps its own size in the corner.
    uint32_t width = 0;
    uint32_t height = 0;
    mPlayer->GetShownSize(&width, &height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
}

TEST_F(KvMediaPlayerTest, TheSampleMovieIsTheToolsOwnAndPlaysItsBars) {
    std::string error;
    ASSERT_TRUE(WriteSampleMovies(mDir.Path(), &error)) << error;
    const auto bytes = [](const std::string& path) {
        // Binary, so that no newline is converted; a file that cannot be opened gives an empty
        // string and so differs from the one just written.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string shipped = std::string(TESS_SAMPLE_MOVIES_DIR) + "/test_pattern.avi";
    // Compared inside EXPECT_TRUE's kind of check, so a mismatch prints the hint and not the bytes
    // of both files.
    ASSERT_TRUE(bytes(mDir.File("test_pattern.avi")) == bytes(shipped))
        << "differs: run tess_sample_movies sample/data/movies";

    KvSurface* surface = Surface(256, 128);
    ASSERT_TRUE(mPlayer->Open(shipped.c_str(), surface)) << mLog.Text();
    EXPECT_TRUE(mPlayer->HasSound());
    // The clock still stands where it did at Open, so this is the first picture.
    ASSERT_TRUE(mPlayer->Update());
    Dump(*surface, "movie_test_pattern");
    const std::vector<uint32_t> texels = Texels(*surface);
    // The first bar white, the last black; the crossing bar at the top in the first picture.
    EXPECT_EQ(texels[size_t{60} * 256 + 5], 0xFFFFFFu);
    // The points fit bars 20 texels wide: 70 / 20 is 3, the fourth bar, 130 / 20 is 6, the
    // seventh, and 155 / 20 is 7, the last.
    EXPECT_EQ(texels[size_t{60} * 256 + 70], 0x00FF00u) << "the fourth of eight bars";
    EXPECT_EQ(texels[size_t{60} * 256 + 130], 0x0000FFu) << "the seventh";
    EXPECT_EQ(texels[size_t{60} * 256 + 155], 0x000000u);
    EXPECT_EQ(texels[size_t{3} * 256 + 155], 0xFFFFFFu);
    EXPECT_EQ(texels[size_t{60} * 256 + 200], 0u) << "outside the movie";
}

} // namespace
