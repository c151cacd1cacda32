// A movie file as the movie player reads it: demuxed as AVI or MPEG-1 (the first byte's bit 0),
// its first video and (bit 1) audio stream decoded in turn, each picture converted into a small
// texture of one of the three layouts (bits 2 and 3). Pictures keep to the size caps and finite
// times from 0 on, each read of sound adds whole frames within what one packet can hold, and
// everything ends in a bounded number of reads.
#include <cmath>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/media/movie.h"

namespace {

constexpr uint32_t kFzMovieSide = 256;
constexpr int32_t kFzMovieReads = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    PlatMovieLimits limits;
    limits.mMaxWidth = kFzMovieSide;
    limits.mMaxHeight = kFzMovieSide;
    limits.mMaxPacketBytes = 1u << 20;
    limits.mMaxQueuedPackets = 32;
    int32_t result = kPlatMovieOk;
    std::unique_ptr<PlatMovie> movie =
        PlatMovie::Open(PlatMediaInput::FromMemory(data + 1, size - 1),
                        (flags & 1) ? PlatMovieContainer::kMpeg : PlatMovieContainer::kAvi, limits, &result);
    if (!movie) {
        FzCheck(result != kPlatMovieOk, "a refused file says why");
        return 0;
    }
    const bool video = movie->OpenVideo() == kPlatMovieOk;
    const bool audio = (flags & 2) && movie->OpenAudio() == kPlatMovieOk;
    if (video) {
        FzCheck(movie->GetWidth() > 0 && movie->GetWidth() <= kFzMovieSide && movie->GetHeight() > 0 &&
                    movie->GetHeight() <= kFzMovieSide,
                "an opened picture size keeps to the caps");
        FzCheck(movie->GetFrameDuration() > 0.0 && movie->GetFrameDuration() <= 10.0, "a sane picture time");
    }
    if (audio) {
        FzCheck(movie->GetAudioRate() > 0 &&
                    (movie->GetAudioChannels() == 1 || movie->GetAudioChannels() == 2),
                "sound the mixer plays");
    }
    const PlatPixelLayout layouts[4] = {PlatPixelLayout::kBgra32, PlatPixelLayout::kBgr24,
                                        PlatPixelLayout::kRgb565, PlatPixelLayout::kBgra32};
    const PlatPixelLayout layout = layouts[(flags >> 2) & 3];
    PlatPictureConverter converter;
    // A texture smaller than most pictures, so that the scaling runs too.
    std::vector<uint8_t> texture(64 * 32 * 4);
    std::vector<int16_t> pcm;
    bool pictures = video;
    bool sound = audio;
    for (int32_t read = 0; read < kFzMovieReads && (pictures || sound); ++read) {
        if (pictures) {
            PlatMoviePicture picture;
            const int32_t got = movie->NextPicture(picture);
            pictures = got == kPlatMovieOk;
            if (pictures) {
                FzCheck(!picture.IsEmpty() && picture.GetWidth() <= kFzMovieSide &&
                            picture.GetHeight() <= kFzMovieSide,
                        "a picture keeps to the caps");
                FzCheck(std::isfinite(picture.GetTime()) && picture.GetTime() >= 0.0, "a picture's time");
                converter.Convert(picture, layout, texture.data(), 64, 32,
                                  64 * PlatPictureConverter::BytesPerPixel(layout));
            }
        }
        if (sound) {
            const size_t before = pcm.size();
            const int32_t got = movie->NextAudio(pcm);
            sound = got == kPlatMovieOk || got == kPlatMovieBusy;
            FzCheck((pcm.size() - before) % movie->GetAudioChannels() == 0, "whole frames of sound");
            FzCheck(pcm.size() - before <= (size_t{1} << 22), "a read of sound within a packet's worth");
            pcm.clear();
        }
    }
    if (video && movie->Rewind() == kPlatMovieOk) {
        PlatMoviePicture picture;
        movie->NextPicture(picture);
    }
    return 0;
}
