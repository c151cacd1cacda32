/*
 * Plays movies through the FFmpeg libraries, which are loaded at run time and called through the
 * pointers of Codecs(). The demuxer pulls bytes from a PlatMediaInput by two callbacks; ReadPacket
 * sorts its packets into one queue per opened stream, Feed runs a decoder on them, and NextPicture
 * and NextAudio hand out the results. PlatPictureConverter then turns a picture into pixels. Both
 * streams share one file position and one work frame, without a lock, and packets of a stream not
 * yet opened are dropped, so a stream is opened before reading starts.
 */
#include "platform/media/movie.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "platform/files/read_file.h"
#include "platform/media/yuv_to_bgra.h"

namespace {

// The decoders and the hundred libraries they pull in cost every start of the game, a dedicated
// server's too, about a thousand system calls and their relocations, for movies most runs never
// play: they are loaded with the first movie opened, and stay.
#define TESS_MOVIE_FUNCTIONS(X)                                                                              \
    X(av_log_set_level)                                                                                      \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_move_ref)                                                                                     \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_malloc)                                                                                             \
    X(av_get_packed_sample_fmt)                                                                              \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(av_find_best_stream)                                                                                   \
    X(av_find_input_format)                                                                                  \
    X(av_read_frame)                                                                                         \
    X(av_seek_frame)                                                                                         \
    X(avformat_alloc_context)                                                                                \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(avio_alloc_context)                                                                                    \
    X(avio_context_free)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_isSupportedInput)                                                                                  \
    X(sws_scale)

// One pointer for each function in the list, named like the function, so that a call through
// Codecs() reads like a direct one. A function used anywhere below has to be in the list.
struct MovieLibrary {
// The type comes from the library's own header, so a call with wrong arguments fails to compile.
// The leading :: is needed because the member has the function's name.
#define TESS_MOVIE_POINTER(name) decltype(&::name) name = nullptr;
    TESS_MOVIE_FUNCTIONS(TESS_MOVIE_POINTER)
#undef TESS_MOVIE_POINTER
};

// Two steps are needed because # does not expand its argument: the outer macro first turns the
// version macro into its number, the inner one then makes a string of that. With one step the
// library's file name would end in the macro's name.
#define TESS_MOVIE_STRING2(x) #x
#define TESS_MOVIE_STRING(x) TESS_MOVIE_STRING2(x)

// Null when the libraries the game was built against are not on this machine: every movie then
// fails to open as having no decoder, and the game goes on without it.
const MovieLibrary* Codecs() {
    // The static runs the loading once, also when several threads arrive together. A failure is
    // kept as well: later calls get null without another try.
    static const MovieLibrary* const loaded = []() -> const MovieLibrary* {
        // The names the headers were built against: a library of another major version lays its
        // records out differently.
        const char* const names[] = {
            "libavutil.so." TESS_MOVIE_STRING(LIBAVUTIL_VERSION_MAJOR),
            "libavcodec.so." TESS_MOVIE_STRING(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." TESS_MOVIE_STRING(LIBAVFORMAT_VERSION_MAJOR),
            "libswscale.so." TESS_MOVIE_STRING(LIBSWSCALE_VERSION_MAJOR),
        };
        void* handles[std::size(names)] = {};
        for (size_t i = 0; i < std::size(names); ++i) {
            // RTLD_NOW resolves the library's symbols at once, so a broken installation fails here
            // and not in the middle of a movie. RTLD_LOCAL keeps its symbols out of the lookups of
            // libraries loaded later.
            handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                return nullptr;
            }
        }
        static MovieLibrary library;
        // The list does not say which library a function lives in, so each is asked in turn.
        auto find = [&handles](const char* name) -> void* {
            for (void* handle : handles) {
                if (void* symbol = dlsym(handle, name)) {
                    return symbol;
                }
            }
            return nullptr;
        };
        bool complete = true;
// One name not found makes the whole set unusable. Callers therefore test the pointer from
// Codecs() once and not each function.
#define TESS_MOVIE_FIND(name)                                                                                \
    library.name = reinterpret_cast<decltype(&::name)>(find(#name));                                         \
    complete = complete && library.name;
        TESS_MOVIE_FUNCTIONS(TESS_MOVIE_FIND)
#undef TESS_MOVIE_FIND
        return complete ? &library : nullptr;
    }();
    return loaded;
}

// The demuxer reads the input in blocks of this size.
constexpr int kMovieIoBlock = 32 * 1024;
// Packets the demuxer may hand over that belong to no stream being read, or are empty, before
// the file counts as damaged: every real packet moves the reader on.
constexpr int32_t kMovieMaxIdlePackets = 4096;

// The classes hold the library's objects as void pointers; these three casts give them back their
// types.
AVFrame* AsFrame(void* frame) {
    return static_cast<AVFrame*>(frame);
}
AVCodecContext* AsCodec(void* codec) {
    return static_cast<AVCodecContext*>(codec);
}
AVFormatContext* AsFormat(void* format) {
    return static_cast<AVFormatContext*>(format);
}

// The log level belongs to the whole process, so setting it once is enough. Codecs() must already
// be known not to be null, which PlatMovie::Open checks before it calls this.
void MovieQuietLibrary() {
    // The library speaks on stderr; what matters reaches the caller as results.
    static std::once_flag once;
    std::call_once(once, [] { Codecs()->av_log_set_level(AV_LOG_QUIET); });
}

class MovieFileInput final : public PlatMediaInput {
public:
    // Gives 0 at the end of the file and -1 on an error. pread takes the offset from mPosition and
    // leaves the descriptor's own alone, so Seek needs no system call. A read that gives less than
    // asked moves the position by just that much, and one interrupted by a signal is tried again.
    int64_t Read(uint8_t* data, size_t size) override {
        if (mPosition >= mFile.Size()) {
            return 0;
        }
        for (;;) {
            const ssize_t n = pread(mFile.Descriptor(), data, size, static_cast<off_t>(mPosition));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return -1;
            }
            mPosition += static_cast<uint64_t>(n);
            return n;
        }
    }
    bool Seek(uint64_t offset) override {
        // The size itself is a valid position: the next read there reports the end.
        if (offset > mFile.Size()) {
            return false;
        }
        mPosition = offset;
        return true;
    }
    uint64_t Position() const override { return mPosition; }
    uint64_t Size() const override { return mFile.Size(); }

    PlatReadFile mFile;
    uint64_t mPosition = 0;
};

// Reads from bytes it does not own: they must stay in place for as long as the input is used.
class MovieMemoryInput final : public PlatMediaInput {
public:
    MovieMemoryInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    int64_t Read(uint8_t* data, size_t size) override {
        // Seek and this line keep mPosition at or below mSize, so the subtraction cannot wrap.
        // With 10 bytes and the position at 8, a request for 32 gives 2, and the next gives 0.
        const size_t n = std::min(size, mSize - mPosition);
        std::copy(mData + mPosition, mData + mPosition + n, data);
        mPosition += n;
        return static_cast<int64_t>(n);
    }
    bool Seek(uint64_t offset) override {
        if (offset > mSize) {
            return false;
        }
        mPosition = static_cast<size_t>(offset);
        return true;
    }
    uint64_t Position() const override { return mPosition; }
    uint64_t Size() const override { return mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// Turns the input's answers into the library's: 0 means the end for a PlatMediaInput, while the
// library expects AVERROR_EOF for that.
int MovieRead(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = static_cast<PlatMediaInput*>(opaque)->Read(buffer, static_cast<size_t>(size));
    if (n == 0) {
        return AVERROR_EOF;
    }
    return n < 0 ? AVERROR(EIO) : static_cast<int>(n);
}

int64_t MovieSeek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<PlatMediaInput*>(opaque);
    // With this flag the library asks for the size, and the position must not move.
    if (whence & AVSEEK_SIZE) {
        return static_cast<int64_t>(input->Size());
    }
    int64_t base = 0;
    // AVSEEK_FORCE is a flag added to the origin and would keep it from matching a case.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(input->Position());
        break;
    case SEEK_END:
        base = static_cast<int64_t>(input->Size());
        break;
    default:
        return -1;
    }
    // Refuses targets below zero and sums past the 64-bit range before they are computed. With a
    // base of 100, an offset of -100 gives 0 and -101 is refused.
    if (offset < -base || offset > INT64_MAX - base) {
        return -1;
    }
    const int64_t target = base + offset;
    return input->Seek(static_cast<uint64_t>(target)) ? target : -1;
}

// The queues hold packets as void pointers; the library's function clears the pointer it is given,
// which here is the local copy.
void MovieFreePacket(void* packet) {
    auto* p = static_cast<AVPacket*>(packet);
    Codecs()->av_packet_free(&p);
}

// One sample of any of the decoder's formats as 16 bits.
int16_t MovieSample(const AVFrame& frame, bool planar, int32_t channel, int32_t channels, int32_t index) {
    // Planar sound has an array per channel, packed sound one array with the channels in turn.
    // Sample 3 of channel 1 in stereo is element 3 of plane 1, or element 3 * 2 + 1 = 7 of plane
    // 0.
    const int32_t at = planar ? index : index * channels + channel;
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    // Values that are not finite become silence, since lround has no defined result for them. The
    // rest is clamped first, so 1.5 gives 32767 and not a wrapped number; 0.5 gives 16384.
    const auto clampFloat = [](double v) {
        return static_cast<int16_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, -1.0, 1.0) * 32767.0));
    };
    // The planar and the packed form of a format map to the same packed one, so each sample type
    // needs a single case.
    switch (Codecs()->av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame.format))) {
    case AV_SAMPLE_FMT_U8:
        // Unsigned bytes have their silence at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        return static_cast<int16_t>((plane[at] - 128) * 256);
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(plane)[at];
    case AV_SAMPLE_FMT_S32:
        // The wider integers keep their top 16 bits.
        return static_cast<int16_t>(reinterpret_cast<const int32_t*>(plane)[at] >> 16);
    case AV_SAMPLE_FMT_S64:
        return static_cast<int16_t>(reinterpret_cast<const int64_t*>(plane)[at] >> 48);
    case AV_SAMPLE_FMT_FLT:
        return clampFloat(reinterpret_cast<const float*>(plane)[at]);
    case AV_SAMPLE_FMT_DBL:
        return clampFloat(reinterpret_cast<const double*>(plane)[at]);
    default:
        return 0;
    }
}

} // namespace

const char* PlatMovieResultName(int32_t result) {
    switch (result) {
    case kPlatMovieOk:
        return "No Error";
    case kPlatMovieNoFile:
        return "File Not Found";
    case kPlatMovieBadFile:
        return "Invalid Media Type";
    case kPlatMovieNoVideo:
        return "No Video Stream";
    case kPlatMovieNoAudio:
        return "No Audio Stream";
    case kPlatMovieNoDecoder:
        return "No Decoder";
    case kPlatMovieTooLarge:
        return "Too Large";
    case kPlatMovieOutOfMemory:
        return "Out of Memory";
    case kPlatMovieEnd:
        return "End of Stream";
    case kPlatMovieBusy:
        return "Busy";
    default:
        return "Failed";
    }
}

std::unique_ptr<PlatMediaInput> PlatMediaInput::OpenFile(std::string_view gamePath, int32_t* result) {
    auto input = std::make_unique<MovieFileInput>();
    // Whatever keeps the file from opening, a fifo in its place too, is reported as no file.
    if (input->mFile.Open(gamePath) != PlatReadOpen::kOpened) {
        *result = kPlatMovieNoFile;
        return nullptr;
    }
    *result = kPlatMovieOk;
    return input;
}

// The bytes are not copied: the caller keeps them until the input, or the movie that took it over,
// is gone.
std::unique_ptr<PlatMediaInput> PlatMediaInput::FromMemory(const uint8_t* data, size_t size) {
    return std::make_unique<MovieMemoryInput>(data, size);
}

PlatMoviePicture::PlatMoviePicture() = default;

PlatMoviePicture::~PlatMoviePicture() {
    // A picture holds a frame only once a movie was opened, so the libraries are loaded.
    if (AVFrame* frame = AsFrame(mFrame)) {
        Codecs()->av_frame_free(&frame);
    }
}

// The frame has one owner: the source gives up its pointer, or both destructors would free it.
PlatMoviePicture::PlatMoviePicture(PlatMoviePicture&& other) noexcept
    : mFrame(other.mFrame), mTime(other.mTime) {
    other.mFrame = nullptr;
}

PlatMoviePicture& PlatMoviePicture::operator=(PlatMoviePicture&& other) noexcept {
    if (this != &other) {
        // The frame held so far is freed first. Assigning an empty picture is therefore how
        // NextPicture drops the caller's old one.
        if (AVFrame* frame = AsFrame(mFrame)) {
            Codecs()->av_frame_free(&frame);
        }
        mFrame = other.mFrame;
        mTime = other.mTime;
        other.mFrame = nullptr;
    }
    return *this;
}

// A frame can be there without pixels, as after an unref; its first plane is then null.
bool PlatMoviePicture::IsEmpty() const {
    return !mFrame || !AsFrame(mFrame)->data[0];
}

uint32_t PlatMoviePicture::GetWidth() const {
    return mFrame ? static_cast<uint32_t>(AsFrame(mFrame)->width) : 0;
}

uint32_t PlatMoviePicture::GetHeight() const {
    return mFrame ? static_cast<uint32_t>(AsFrame(mFrame)->height) : 0;
}

// Also takes down a movie that Open gave up halfway: the library's free functions accept pointers
// to null. The format goes before its io, which it refers to until it is closed, and mInput, which
// the io reads from, is still alive throughout this body.
PlatMovie::~PlatMovie() {
    ClearQueue(mVideo);
    ClearQueue(mAudio);
    for (Stream* stream : {&mVideo, &mAudio}) {
        AVCodecContext* codec = AsCodec(stream->mCodec);
        Codecs()->avcodec_free_context(&codec);
    }
    AVFrame* frame = AsFrame(mFrame);
    Codecs()->av_frame_free(&frame);
    AVFormatContext* format = AsFormat(mFormat);
    Codecs()->avformat_close_input(&format);
    auto* io = static_cast<AVIOContext*>(mIo);
    if (io) {
        // The buffer is taken from the io and not from what Open allocated, because the library
        // may have put another in its place. Freeing the io does not free it.
        Codecs()->av_freep(&io->buffer);
        Codecs()->avio_context_free(&io);
    }
}

// Takes the input over, whatever the outcome. On success no stream is open yet: OpenVideo and
// OpenAudio choose them, and until then their packets are discarded.
std::unique_ptr<PlatMovie> PlatMovie::Open(std::unique_ptr<PlatMediaInput> input,
                                           PlatMovieContainer container, const PlatMovieLimits& limits,
                                           int32_t* result) {
    if (!input) {
        *result = kPlatMovieNoFile;
        return nullptr;
    }
    if (!Codecs()) {
        *result = kPlatMovieNoDecoder;
        return nullptr;
    }
    MovieQuietLibrary();
    *result = kPlatMovieOutOfMemory;
    // The result already says out of memory, so the returns after failed allocations below leave
    // it as it is. What the movie has been given by then is freed by its destructor.
    std::unique_ptr<PlatMovie> movie(new PlatMovie());
    movie->mInput = std::move(input);
    movie->mLimits = limits;
    movie->mFrame = Codecs()->av_frame_alloc();
    auto* buffer = static_cast<uint8_t*>(Codecs()->av_malloc(kMovieIoBlock));
    AVIOContext* io = buffer ? Codecs()->avio_alloc_context(buffer, kMovieIoBlock, 0, movie->mInput.get(),
                                                            MovieRead, nullptr, MovieSeek)
                             : nullptr;
    if (!io) {
        // Without an io nobody owns the buffer yet, so it is freed by hand.
        Codecs()->av_free(buffer);
        return nullptr;
    }
    movie->mIo = io;
    AVFormatContext* format = Codecs()->avformat_alloc_context();
    if (!format || !movie->mFrame) {
        // The format is not yet in the movie, whose destructor would otherwise free it. The io is,
        // and must not be freed here.
        Codecs()->avformat_free_context(format);
        return nullptr;
    }
    format->pb = io;
    // Tells the library that the io is the caller's, so that closing the format leaves it for the
    // destructor.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // What the header leaves open is looked for in the first second and megabyte only.
    format->probesize = 1 << 20;
    format->max_analyze_duration = AV_TIME_BASE;
    // The container is the one the caller names, not one guessed from the bytes.
    const AVInputFormat* demuxer =
        Codecs()->av_find_input_format(container == PlatMovieContainer::kMpeg ? "mpeg" : "avi");
    // On failure the library frees the context itself.
    if (!demuxer || Codecs()->avformat_open_input(&format, nullptr, demuxer, nullptr) < 0) {
        *result = kPlatMovieBadFile;
        return nullptr;
    }
    // Stored only after the open succeeded: on failure the library has freed the context, and the
    // destructor would free it a second time.
    movie->mFormat = format;
    if (Codecs()->avformat_find_stream_info(format, nullptr) < 0) {
        *result = kPlatMovieBadFile;
        return nullptr;
    }
    // Lets the demuxer skip streams nobody asked for; OpenStream turns its own back on.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = AVDISCARD_ALL;
    }
    *result = kPlatMovieOk;
    return movie;
}

// Finds the stream of this type the library thinks best and opens its decoder. The index and the
// codec are stored at the very end, so the stream still counts as not opened after a failure.
// Opening one that is already open does nothing.
int32_t PlatMovie::OpenStream(Stream& stream, int32_t type) {
    const auto mediaType = static_cast<AVMediaType>(type);
    if (stream.mCodec) {
        return kPlatMovieOk;
    }
    AVFormatContext* format = AsFormat(mFormat);
    const AVCodec* decoder = nullptr;
    const int index = Codecs()->av_find_best_stream(format, mediaType, -1, -1, &decoder, 0);
    // The stream is there but nothing can decode it, which is told apart from a file without such
    // a stream.
    if (index == AVERROR_DECODER_NOT_FOUND) {
        return kPlatMovieNoDecoder;
    }
    if (index < 0 || !decoder) {
        return mediaType == AVMEDIA_TYPE_VIDEO ? kPlatMovieNoVideo : kPlatMovieNoAudio;
    }
    AVStream* st = format->streams[index];
    const AVCodecParameters& parameters = *st->codecpar;
    // The size is checked before the decoder is opened, so an oversized picture costs no decoder
    // memory. The test for zero and below comes first because a negative width cast to unsigned
    // would become a huge one.
    if (mediaType == AVMEDIA_TYPE_VIDEO && (parameters.width <= 0 || parameters.height <= 0 ||
                                            static_cast<uint32_t>(parameters.width) > mLimits.mMaxWidth ||
                                            static_cast<uint32_t>(parameters.height) > mLimits.mMaxHeight)) {
        return kPlatMovieTooLarge;
    }
    AVCodecContext* codec = Codecs()->avcodec_alloc_context3(decoder);
    if (!codec) {
        return kPlatMovieOutOfMemory;
    }
    // One thread: the decoder runs on the player's own, and the results come in order.
    codec->thread_count = 1;
    if (Codecs()->avcodec_parameters_to_context(codec, &parameters) < 0 ||
        Codecs()->avcodec_open2(codec, decoder, nullptr) < 0) {
        Codecs()->avcodec_free_context(&codec);
        return kPlatMovieNoDecoder;
    }
    if (mediaType == AVMEDIA_TYPE_AUDIO) {
        const int channels = codec->ch_layout.nb_channels;
        if (codec->sample_rate <= 0 || codec->sample_rate > 384000 || channels <= 0) {
            Codecs()->avcodec_free_context(&codec);
            return kPlatMovieBadFile;
        }
        mAudioRate = static_cast<uint32_t>(codec->sample_rate);
        // The output is mono or stereo: of six channels AppendAudio takes the first two.
        mAudioChannels = channels >= 2 ? 2u : 1u;
    } else {
        mWidth = static_cast<uint32_t>(parameters.width);
        mHeight = static_cast<uint32_t>(parameters.height);
        mTimeBase = av_q2d(st->time_base);
        // The average rate is preferred; the library's base rate stands in when the container
        // gives no usable average.
        AVRational rate =
            st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        const double duration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.0;
        // The duration is the inverse of the rate: 25/1 gives 0.04 s. No rate at all, or one
        // giving a millisecond or less or more than ten seconds, is taken as 25 pictures a second.
        mFrameDuration = duration > 0.001 && duration <= 10.0 ? duration : 0.04;
        // Written as a negated test so that NaN, from a time base of 0/0, is caught too. Each tick
        // then counts as one picture.
        if (!(mTimeBase > 0.0)) {
            mTimeBase = mFrameDuration;
        }
    }
    // Undoes the discard set in Open; without it the demuxer would give no packets of this stream.
    st->discard = AVDISCARD_DEFAULT;
    stream.mIndex = index;
    stream.mCodec = codec;
    return kPlatMovieOk;
}

// Asks for no decoder, so a stream that OpenAudio cannot decode still counts as being there.
bool PlatMovie::HasAudioStream() const {
    return Codecs()->av_find_best_stream(AsFormat(mFormat), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
}

int32_t PlatMovie::OpenVideo() {
    return OpenStream(mVideo, AVMEDIA_TYPE_VIDEO);
}

int32_t PlatMovie::OpenAudio() {
    return OpenStream(mAudio, AVMEDIA_TYPE_AUDIO);
}

void PlatMovie::ClearQueue(Stream& stream) {
    // The queue owns its packets through plain pointers, so clearing it alone would leak them.
    for (void* packet : stream.mPackets) {
        MovieFreePacket(packet);
    }
    stream.mPackets.clear();
}

// Moves the file on until one packet is queued, for whichever opened stream it belongs to. Each
// failure also sets mFileEnded, so no further read is tried until Rewind.
int32_t PlatMovie::ReadPacket() {
    if (mFileEnded) {
        return kPlatMovieEnd;
    }
    AVPacket* packet = Codecs()->av_packet_alloc();
    if (!packet) {
        mFileEnded = true;
        return kPlatMovieOutOfMemory;
    }
    // The count starts again with every call, so only an unbroken run of 4096 useless packets ends
    // the file.
    for (int32_t idle = 0;; ++idle) {
        // A read error is the end of a damaged file: what came before it plays.
        if (idle >= kMovieMaxIdlePackets || Codecs()->av_read_frame(AsFormat(mFormat), packet) < 0) {
            Codecs()->av_packet_free(&packet);
            mFileEnded = true;
            return kPlatMovieEnd;
        }
        if (packet->size < 0 || static_cast<uint32_t>(packet->size) > mLimits.mMaxPacketBytes) {
            Codecs()->av_packet_free(&packet);
            mFileEnded = true;
            return kPlatMovieTooLarge;
        }
        Stream* stream = nullptr;
        // The codec is tested besides the index, so a packet is queued only for a stream that has
        // a decoder to take it.
        if (packet->stream_index == mVideo.mIndex && mVideo.mCodec) {
            stream = &mVideo;
        } else if (packet->stream_index == mAudio.mIndex && mAudio.mCodec) {
            stream = &mAudio;
        }
        // Empty packets stay out of the queues: the decoder would take one as the signal that the
        // stream has ended.
        if (stream && packet->size > 0) {
            // Sound waiting for pictures that are never read gives way: a gap, not a heap.
            if (stream == &mAudio && mAudio.mPackets.size() >= mLimits.mMaxQueuedPackets) {
                MovieFreePacket(mAudio.mPackets.front());
                mAudio.mPackets.pop_front();
            }
            // The queue owns the packet from here on.
            stream->mPackets.push_back(packet);
            return kPlatMovieOk;
        }
        // Lets go of the packet's data but keeps the packet itself for the next read.
        Codecs()->av_packet_unref(packet);
    }
}

// Runs the decoder until mFrame holds one decoded frame. The decoder is asked first, since one
// packet can give several frames; when it wants input it gets the oldest queued packet, then
// whatever ReadPacket brings in. The caller must empty mFrame before the other stream uses it.
int32_t PlatMovie::Feed(Stream& stream) {
    AVCodecContext* codec = AsCodec(stream.mCodec);
    AVFrame* frame = AsFrame(mFrame);
    for (;;) {
        const int received = Codecs()->avcodec_receive_frame(codec, frame);
        if (received == 0) {
            return kPlatMovieOk;
        }
        // Anything but a wish for more input ends the stream, a decoding error as much as the
        // regular end.
        if (received != AVERROR(EAGAIN)) {
            stream.mEnded = true;
            return kPlatMovieEnd;
        }
        if (!stream.mPackets.empty()) {
            auto* packet = static_cast<AVPacket*>(stream.mPackets.front());
            stream.mPackets.pop_front();
            // A packet the decoder refuses is skipped: the next picture may decode.
            Codecs()->avcodec_send_packet(codec, packet);
            MovieFreePacket(packet);
            continue;
        }
        if (mFileEnded) {
            // The null packet makes the decoder give out the frames it still holds back. It is
            // sent once: a decoder that still asks for input afterwards is treated as finished, so
            // the loop cannot run on.
            if (stream.mFlushed) {
                stream.mEnded = true;
                return kPlatMovieEnd;
            }
            stream.mFlushed = true;
            Codecs()->avcodec_send_packet(codec, nullptr);
            continue;
        }
        // Sound alone would read on and pile up pictures, whose queue drops nothing. The caller
        // has to take pictures first and then ask for sound again.
        if (&stream == &mAudio && mVideo.mCodec && mVideo.mPackets.size() >= mLimits.mMaxQueuedPackets) {
            return kPlatMovieBusy;
        }
        // The result needs no look: a failure has set mFileEnded, which the next round sees.
        ReadPacket();
    }
}

int32_t PlatMovie::NextPicture(PlatMoviePicture& picture) {
    if (!mVideo.mCodec) {
        return kPlatMovieNoVideo;
    }
    if (mVideo.mEnded) {
        return kPlatMovieEnd;
    }
    // Success is zero, so any other result goes straight to the caller.
    if (const int32_t result = Feed(mVideo)) {
        return result;
    }
    AVFrame* frame = AsFrame(mFrame);
    // The size is checked again because a stream can change it after its header; such a picture
    // ends the video.
    if (frame->width <= 0 || frame->height <= 0 || static_cast<uint32_t>(frame->width) > mLimits.mMaxWidth ||
        static_cast<uint32_t>(frame->height) > mLimits.mMaxHeight) {
        Codecs()->av_frame_unref(frame);
        mVideo.mEnded = true;
        return kPlatMovieTooLarge;
    }
    const int64_t pts = frame->best_effort_timestamp;
    const double previous = mLastPictureTime;
    picture = PlatMoviePicture();
    picture.mFrame = Codecs()->av_frame_alloc();
    if (!picture.mFrame) {
        Codecs()->av_frame_unref(frame);
        return kPlatMovieOutOfMemory;
    }
    // Hands the pixels over without copying them and leaves mFrame empty for the next frame.
    Codecs()->av_frame_move_ref(AsFrame(picture.mFrame), frame);
    // A picture without a timestamp follows the one before by one frame duration; the very first
    // is at 0.
    if (pts == AV_NOPTS_VALUE) {
        picture.mTime = mHaveFirstPicture ? previous + mFrameDuration : 0.0;
    } else {
        if (!mHaveFirstPicture) {
            // Times count from the first picture's timestamp, so the movie starts at 0 even when
            // the container's clock does not.
            mFirstPicture = pts;
        }
        // With a first timestamp of 10 and ticks of 0.04 s, timestamp 12 gives 0.08 s. One before
        // the first would be negative and is replaced by the previous time plus one frame.
        const double time = static_cast<double>(pts - mFirstPicture) * mTimeBase;
        picture.mTime = std::isfinite(time) && time >= 0.0 ? time : previous + mFrameDuration;
    }
    mHaveFirstPicture = true;
    mLastPictureTime = picture.mTime;
    return kPlatMovieOk;
}

// Adds the sound of one decoded frame to the end of pcm and leaves what is already there. A busy
// result means that pictures have to be taken first.
int32_t PlatMovie::NextAudio(std::vector<int16_t>& pcm) {
    if (!mAudio.mCodec) {
        return kPlatMovieNoAudio;
    }
    if (mAudio.mEnded) {
        return kPlatMovieEnd;
    }
    if (const int32_t result = Feed(mAudio)) {
        return result;
    }
    AppendAudio(mFrame, pcm);
    Codecs()->av_frame_unref(AsFrame(mFrame));
    return kPlatMovieOk;
}

void PlatMovie::AppendAudio(const void* data, std::vector<int16_t>& pcm) const {
    const AVFrame& frame = *static_cast<const AVFrame*>(data);
    const int32_t channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || frame.nb_samples <= 0 || !frame.extended_data) {
        return;
    }
    const bool planar = Codecs()->av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format)) != 0;
    const auto out = static_cast<int32_t>(mAudioChannels);
    pcm.reserve(pcm.size() + static_cast<size_t>(frame.nb_samples) * mAudioChannels);
    for (int32_t i = 0; i < frame.nb_samples; ++i) {
        for (int32_t c = 0; c < out; ++c) {
            // The output keeps the channel count found at opening even if a later frame has fewer:
            // a mono frame in a stereo movie goes to both sides. The samples are interleaved, left
            // then right.
            pcm.push_back(MovieSample(frame, planar, c < channels ? c : 0, channels, i));
        }
    }
}

// Goes back to the start so that both streams can be read again, also after their end. When
// neither way of seeking works it returns before the queues and decoders are touched.
int32_t PlatMovie::Rewind() {
    AVFormatContext* format = AsFormat(mFormat);
    if (Codecs()->av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        Codecs()->avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0) < 0) {
        return kPlatMovieBadFile;
    }
    for (Stream* stream : {&mVideo, &mAudio}) {
        // Queued packets and frames inside the decoder belong to the old position and would come
        // out before the first new ones. The flush also brings a drained decoder back to taking
        // packets.
        ClearQueue(*stream);
        if (stream->mCodec) {
            Codecs()->avcodec_flush_buffers(AsCodec(stream->mCodec));
        }
        stream->mFlushed = false;
        stream->mEnded = false;
    }
    mFileEnded = false;
    return kPlatMovieOk;
}

PlatPictureConverter::~PlatPictureConverter() {
    if (mContext) {
        Codecs()->sws_freeContext(static_cast<SwsContext*>(mContext));
    }
}

uint32_t PlatPictureConverter::BytesPerPixel(PlatPixelLayout layout) {
    switch (layout) {
    case PlatPixelLayout::kBgr24:
        return 3;
    case PlatPixelLayout::kBgra32:
        return 4;
    // The default is the 16-bit layout, matching the RGB565 target that Convert starts from.
    default:
        return 2;
    }
}

// Writes the picture, scaled to width by height, in the layout asked for. The pitch is in bytes
// and may leave room after each row: 640 pixels of BGRA need at least 2560. The upper limits are
// there because the library takes these numbers as int.
bool PlatPictureConverter::Convert(const PlatMoviePicture& picture, PlatPixelLayout layout, uint8_t* out,
                                   uint32_t width, uint32_t height, uint32_t pitch) {
    if (picture.IsEmpty() || !out || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        pitch < width * BytesPerPixel(layout) || pitch > INT32_MAX) {
        return false;
    }
    const AVFrame& frame = *AsFrame(picture.mFrame);
    const auto source = static_cast<AVPixelFormat>(frame.format);
    if (!Codecs()->sws_isSupportedInput(source)) {
        return false;
    }
    AVPixelFormat target = AV_PIX_FMT_RGB565LE;
    if (layout == PlatPixelLayout::kBgr24) {
        target = AV_PIX_FMT_BGR24;
    } else if (layout == PlatPixelLayout::kBgra32) {
        target = AV_PIX_FMT_BGRA;
    }
    // Converting is the dearest step of the decoding thread: a picture of an MPEG movie shown at its
    // own size, nearly every movie, goes the wide way, which gives swscale's bytes in some 60 % of
    // its time.
    if (source == AV_PIX_FMT_YUV420P && target == AV_PIX_FMT_BGRA && frame.width == static_cast<int>(width) &&
        frame.height == static_cast<int>(height)) {
        const PlatYuvPlanes planes{frame.data[0],     frame.data[1],     frame.data[2],
                                   frame.linesize[0], frame.linesize[1], frame.linesize[2]};
        // When the quick way declines the picture, the general one below still converts it.
        if (PlatConvertYuv420ToBgra(planes, width, height, out, pitch)) {
            return true;
        }
    }
    SwsContext* context = Codecs()->sws_getCachedContext(
        static_cast<SwsContext*>(mContext), frame.width, frame.height, source, static_cast<int>(width),
        static_cast<int>(height), target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Stored before the test for null: the library reuses the old context or frees it, so keeping
    // the old pointer would have the destructor free it again.
    mContext = context;
    if (!context) {
        return false;
    }
    // The three target formats are packed, so just the first plane and pitch are used.
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    const int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
    // The library returns the number of rows written; fewer than the full height is a failure.
    return Codecs()->sws_scale(context, frame.data, frame.linesize, 0, frame.height, planes, pitches) ==
           static_cast<int>(height);
}
