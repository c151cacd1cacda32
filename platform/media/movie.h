#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

// Results of the movie layer: 0 is success.
enum PlatMovieResult : int32_t {
    kPlatMovieOk = 0,
    // The file is not there, not a regular file, or cannot be read.
    kPlatMovieNoFile,
    // Not a file of the container it was opened as, or damaged past reading.
    kPlatMovieBadFile,
    kPlatMovieNoVideo,
    kPlatMovieNoAudio,
    // No decoder for the stream's codec, or the decoder refused the stream.
    kPlatMovieNoDecoder,
    // A picture or packet above the layer's limits.
    kPlatMovieTooLarge,
    kPlatMovieOutOfMemory,
    // Every picture or sample has been read.
    kPlatMovieEnd,
    // Audio can be read only once the pictures waiting in the file have been.
    kPlatMovieBusy,
};

// What a result means, for the log.
const char* PlatMovieResultName(int32_t result);

enum class PlatMovieContainer : uint8_t {
    kMpeg, // MPEG-1 program (system) streams
    kAvi,
};

// What a movie may make the layer hold: pictures beyond these sides, or packets beyond this
// size, are refused; at most this many packets wait for a stream that has not been read yet.
struct PlatMovieLimits {
    uint32_t mMaxWidth = 4096;
    uint32_t mMaxHeight = 4096;
    uint32_t mMaxPacketBytes = 16u << 20;
    uint32_t mMaxQueuedPackets = 512;
};

// The bytes a movie is read from: a regular file, or memory the caller keeps alive.
class PlatMediaInput {
public:
    virtual ~PlatMediaInput() = default;
    // Reads up to `size` bytes at the position; 0 at the end, -1 on failure.
    virtual int64_t Read(uint8_t* data, size_t size) = 0;
    // Moves to `offset` from the start; false beyond the end.
    virtual bool Seek(uint64_t offset) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;

    // Null, with the result, when the game path names no regular file to read.
    static std::unique_ptr<PlatMediaInput> OpenFile(std::string_view gamePath, int32_t* result);
    static std::unique_ptr<PlatMediaInput> FromMemory(const uint8_t* data, size_t size);
};

// One decoded picture, in the decoder's own layout until converted. Moves between threads.
class PlatMoviePicture {
public:
    PlatMoviePicture();
    ~PlatMoviePicture();
    PlatMoviePicture(PlatMoviePicture&& other) noexcept;
    PlatMoviePicture& operator=(PlatMoviePicture&& other) noexcept;
    PlatMoviePicture(const PlatMoviePicture&) = delete;
    PlatMoviePicture& operator=(const PlatMoviePicture&) = delete;

    bool IsEmpty() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // Seconds from the movie's first picture.
    double GetTime() const { return mTime; }

private:
    friend class PlatMovie;
    friend class PlatPictureConverter;
    void* mFrame = nullptr;
    double mTime = 0.0;
};

// A movie file: its demuxer, chosen by the caller, and the decoders of its first video and first
// audio stream. Pictures and audio are read in order, each as far as it has got; packets of the
// other stream met on the way wait for it, up to the limits.
class PlatMovie {
public:
    ~PlatMovie();
    PlatMovie(const PlatMovie&) = delete;
    PlatMovie& operator=(const PlatMovie&) = delete;

    // Reads the container's header; null, with the result, when it is not one of its kind.
    static std::unique_ptr<PlatMovie> Open(std::unique_ptr<PlatMediaInput> input,
                                           PlatMovieContainer container, const PlatMovieLimits& limits,
                                           int32_t* result);

    // Opens the decoder of the first stream of the kind.
    int32_t OpenVideo();
    int32_t OpenAudio();
    // The file has a stream of sound, whether or not it has been opened.
    bool HasAudioStream() const;
    bool HasVideo() const { return mVideo.mCodec != nullptr; }
    bool HasAudio() const { return mAudio.mCodec != nullptr; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    // How long one picture shows, in seconds.
    double GetFrameDuration() const { return mFrameDuration; }
    // The audio as it is read: 16-bit signed, interleaved, mono or stereo.
    uint32_t GetAudioRate() const { return mAudioRate; }
    uint32_t GetAudioChannels() const { return mAudioChannels; }

    // The next picture; kPlatMovieEnd after the last.
    int32_t NextPicture(PlatMoviePicture& picture);
    // Appends the next decoded samples to `pcm`; kPlatMovieEnd after the last, kPlatMovieBusy
    // while pictures must be read first.
    int32_t NextAudio(std::vector<int16_t>& pcm);
    // Back to the beginning of both streams.
    int32_t Rewind();

private:
    struct Stream {
        int32_t mIndex = -1;
        void* mCodec = nullptr;
        std::deque<void*> mPackets;
        bool mFlushed = false;
        bool mEnded = false;
    };

    PlatMovie() = default;
    int32_t OpenStream(Stream& stream, int32_t type);
    // Reads one packet of the file into the queue of its stream.
    int32_t ReadPacket();
    int32_t Feed(Stream& stream);
    void ClearQueue(Stream& stream);
    void AppendAudio(const void* frame, std::vector<int16_t>& pcm) const;

    std::unique_ptr<PlatMediaInput> mInput;
    PlatMovieLimits mLimits;
    void* mFormat = nullptr;
    void* mIo = nullptr;
    void* mFrame = nullptr;
    Stream mVideo;
    Stream mAudio;
    bool mFileEnded = false;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    double mFrameDuration = 0.04;
    double mTimeBase = 0.0;
    int64_t mFirstPicture = 0;
    bool mHaveFirstPicture = false;
    double mLastPictureTime = 0.0;
    uint32_t mAudioRate = 0;
    uint32_t mAudioChannels = 0;
};

// Pixel layouts of the textures pictures go to, as their bytes lie in memory.
enum class PlatPixelLayout : uint8_t {
    kBgr24,  // blue, green, red
    kBgra32, // blue, green, red, alpha (opaque)
    kRgb565, // 16-bit little-endian words, red in the top five bits
};

// Converts pictures into a texture's layout at the texture's size, scaling when the sizes
// differ; keeps what it set up while the sizes and layouts stay the same.
class PlatPictureConverter {
public:
    PlatPictureConverter() = default;
    ~PlatPictureConverter();
    PlatPictureConverter(const PlatPictureConverter&) = delete;
    PlatPictureConverter& operator=(const PlatPictureConverter&) = delete;

    static uint32_t BytesPerPixel(PlatPixelLayout layout);
    // Writes `height` rows of `pitch` bytes, top row first; false when the picture is empty or
    // the conversion cannot be made.
    bool Convert(const PlatMoviePicture& picture, PlatPixelLayout layout, uint8_t* out, uint32_t width,
                 uint32_t height, uint32_t pitch);

private:
    void* mContext = nullptr;
};
