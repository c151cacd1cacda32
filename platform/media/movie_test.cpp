#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/movie.h"
#include "testsupport/platform/temp_dir.h"
#include "tools/sample_movies/sample_movies.h"

namespace {

constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                  0x00FFFF, 0xFF00FF, 0x804020, 0xFFFFFF};

// Eight pictures of 64 x 48, each one colour, a second of tone under them.
SampleMovieSpec ColourMovie(bool mpeg, bool sound) {
    SampleMovieSpec spec;
    spec.mpeg = mpeg;
    if (mpeg) {
        // MPEG-1 knows only the film and television rates.
        spec.framesPerSecond = 25;
        spec.audioRate = 44100;
    }
    spec.toneHertz = sound ? 441.0 : 0.0;
    for (const uint32_t colour : kColours) {
        spec.frames.push_back(SampleMovieSolid(spec.width, spec.height, colour));
    }
    return spec;
}

class PlatMovieTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const SampleMovieSpec& spec) {
        std::string error;
        EXPECT_TRUE(WriteSampleMovie(mDir.File(name), spec, &error)) << error;
        return mDir.File(name);
    }
    std::unique_ptr<PlatMovie> Open(const std::string& path, PlatMovieContainer container,
                                    const PlatMovieLimits& limits = {}) {
        int32_t result = kPlatMovieBadFile;
        std::unique_ptr<PlatMovie> movie =
            PlatMovie::Open(PlatMediaInput::OpenFile(path, &result), container, limits, &result);
        EXPECT_EQ(result, movie ? kPlatMovieOk : result);
        mResult = result;
        return movie;
    }
    // The middle pixel of a picture as 0xRRGGBB.
    uint32_t Middle(const PlatMoviePicture& picture) {
        std::vector<uint8_t> bgra(64 * 48 * 4);
        EXPECT_TRUE(mConverter.Convert(picture, PlatPixelLayout::kBgra32, bgra.data(), 64, 48, 64 * 4));
        const uint8_t* p = &bgra[(24 * 64 + 32) * 4];
        EXPECT_EQ(p[3], 0xFF) << "opaque";
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }

    TsTempDir mDir;
    PlatPictureConverter mConverter;
    int32_t mResult = kPlatMovieOk;
};

TEST_F(PlatMovieTest, ALosslessAviGivesEveryPictureExactlyAtItsTimeAndItsTone) {
    std::unique_ptr<PlatMovie> movie =
        Open(Write("colours.avi", ColourMovie(false, true)), PlatMovieContainer::kAvi);
    ASSERT_NE(movie, nullptr) << PlatMovieResultName(mResult);
    ASSERT_EQ(movie->OpenVideo(), kPlatMovieOk);
    ASSERT_EQ(movie->OpenAudio(), kPlatMovieOk);
    EXPECT_EQ(movie->GetWidth(), 64u);
    EXPECT_EQ(movie->GetHeight(), 48u);
    EXPECT_DOUBLE_EQ(movie->GetFrameDuration(), 0.125);
    EXPECT_EQ(movie->GetAudioRate(), 22050u);
    EXPECT_EQ(movie->GetAudioChannels(), 1u);
    // Pictures first, the sound waiting for them, then the sound.
    for (int k = 0; k < 8; ++k) {
        PlatMoviePicture picture;
        ASSERT_EQ(movie->NextPicture(picture), kPlatMovieOk) << k;
        EXPECT_DOUBLE_EQ(picture.GetTime(), k * 0.125);
        EXPECT_EQ(Middle(picture), kColours[k]) << k;
    }
    PlatMoviePicture after;
    EXPECT_EQ(movie->NextPicture(after), kPlatMovieEnd);
    std::vector<int16_t> pcm;
    int32_t read = kPlatMovieOk;
    for (int guard = 0; guard < 1000 && read == kPlatMovieOk; ++guard) {
        read = movie->NextAudio(pcm);
    }
    EXPECT_EQ(read, kPlatMovieEnd);
    ASSERT_GE(pcm.size(), 22050u) << "a second of it";
    int32_t crossings = 0;
    for (size_t i = 1; i < 22050; ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    }
    EXPECT_NEAR(crossings / 2, 441, 2);

    ASSERT_EQ(movie->Rewind(), kPlatMovieOk);
    PlatMoviePicture again;
    ASSERT_EQ(movie->NextPicture(again), kPlatMovieOk);
    EXPECT_EQ(again.GetTime(), 0.0);
    EXPECT_EQ(Middle(again), kColours[0]) << "from the start again";
}

TEST_F(PlatMovieTest, AnMpegMovieComesOutCloseToItsColours) {
    std::unique_ptr<PlatMovie> movie =
        Open(Write("colours.mpg", ColourMovie(true, true)), PlatMovieContainer::kMpeg);
    ASSERT_NE(movie, nullptr) << PlatMovieResultName(mResult);
    ASSERT_EQ(movie->OpenVideo(), kPlatMovieOk);
    ASSERT_EQ(movie->OpenAudio(), kPlatMovieOk);
    EXPECT_EQ(movie->GetAudioRate(), 44100u);
    for (int k = 0; k < 8; ++k) {
        PlatMoviePicture picture;
        ASSERT_EQ(movie->NextPicture(picture), kPlatMovieOk) << k;
        EXPECT_NEAR(picture.GetTime(), k * 0.04, 1e-6);
        const uint32_t got = Middle(picture);
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>((kColours[k] >> shift) & 0xFF), 12)
                << "picture " << k << " channel at bit " << shift;
        }
    }
    std::vector<int16_t> pcm;
    EXPECT_EQ(movie->NextAudio(pcm), kPlatMovieOk);
    EXPECT_FALSE(pcm.empty());
}

TEST_F(PlatMovieTest, WhatAFileMayMakeTheReaderHoldIsBounded) {
    const std::string path = Write("colours.avi", ColourMovie(false, true));
    struct Case {
        const char* what;
        PlatMovieLimits limits;
        int32_t openVideo;
        int32_t firstPicture;
    };
    PlatMovieLimits narrow;
    narrow.mMaxWidth = 32;
    PlatMovieLimits low;
    low.mMaxHeight = 40;
    PlatMovieLimits smallPackets;
    smallPackets.mMaxPacketBytes = 16;
    const Case cases[] = {
        {"pictures wider than allowed", narrow, kPlatMovieTooLarge, kPlatMovieNoVideo},
        {"pictures taller than allowed", low, kPlatMovieTooLarge, kPlatMovieNoVideo},
        {"packets above the cap", smallPackets, kPlatMovieOk, kPlatMovieEnd},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PlatMovie> movie = Open(path, PlatMovieContainer::kAvi, c.limits);
        ASSERT_NE(movie, nullptr) << c.what;
        EXPECT_EQ(movie->OpenVideo(), c.openVideo) << c.what;
        PlatMoviePicture picture;
        EXPECT_EQ(movie->NextPicture(picture), c.firstPicture) << c.what;
    }

    // Sound read ahead of the pictures: the pictures' packets wait, at most two of them.
    PlatMovieLimits shortQueue;
    shortQueue.mMaxQueuedPackets = 2;
    std::unique_ptr<PlatMovie> movie = Open(path, PlatMovieContainer::kAvi, shortQueue);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->OpenVideo(), kPlatMovieOk);
    ASSERT_EQ(movie->OpenAudio(), kPlatMovieOk);
    std::vector<int16_t> pcm;
    int32_t read = kPlatMovieOk;
    for (int guard = 0; guard < 1000 && read == kPlatMovieOk; ++guard) {
        read = movie->NextAudio(pcm);
    }
    EXPECT_EQ(read, kPlatMovieBusy);
    for (int k = 0; k < 8; ++k) {
        PlatMoviePicture picture;
        ASSERT_EQ(movie->NextPicture(picture), kPlatMovieOk) << "no picture is lost: " << k;
        EXPECT_EQ(Middle(picture), kColours[k]);
    }
}

TEST_F(PlatMovieTest, AMissingCutOrForeignFileGivesNoPicturesAndNoCrash) {
    int32_t result = kPlatMovieOk;
    EXPECT_EQ(PlatMediaInput::OpenFile(mDir.File("none.avi"), &result), nullptr);
    EXPECT_EQ(result, kPlatMovieNoFile);
    mDir.Write("folder/x", "");
    EXPECT_EQ(PlatMediaInput::OpenFile(mDir.File("folder"), &result), nullptr) << "a folder is no movie";

    const std::string path = Write("colours.avi", ColourMovie(false, false));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PlatMovieContainer container;
    };
    const Case cases[] = {
        {"cut in half", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),
         PlatMovieContainer::kAvi},
        {"an AVI read as MPEG", bytes, PlatMovieContainer::kMpeg},
        {"nothing", {}, PlatMovieContainer::kAvi},
        {"text", {'h', 'e', 'l', 'l', 'o'}, PlatMovieContainer::kAvi},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PlatMovie> movie = PlatMovie::Open(
            PlatMediaInput::FromMemory(c.bytes.data(), c.bytes.size()), c.container, {}, &result);
        if (!movie) {
            EXPECT_EQ(result, kPlatMovieBadFile) << c.what;
            continue;
        }
        int pictures = 0;
        if (movie->OpenVideo() == kPlatMovieOk) {
            PlatMoviePicture picture;
            while (pictures < 100 && movie->NextPicture(picture) == kPlatMovieOk) {
                ++pictures;
            }
        }
        EXPECT_LT(pictures, 8) << c.what;
        EXPECT_FALSE(movie->HasAudio()) << c.what;
    }
}

} // namespace
