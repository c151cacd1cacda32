/*
 * Encodes pictures and an optional sine tone into a movie file through the FFmpeg libraries, as a
 * lossless AVI or an MPEG-1 program stream. One write object owns the muxer, encoders, packet and
 * scaler, and its destructor releases them however the write ends. The order is fixed: open the
 * encoders, create the file, write the header, encode each picture with the sound that belongs
 * beside it, flush the encoders, write the trailer. Failures travel up as false with a reason in
 * `error`. The test pattern is drawn in memory and goes down the same path.
 */
#include "tools/sample_movies/sample_movies.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr double kSampleMoviePi = 3.14159265358979323846;

// Owns the codec context but only borrows the stream, which belongs to the format context and goes
// with avformat_free_context; freeing it here as well would free it twice.
struct SampleMovieEncoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~SampleMovieEncoder() { avcodec_free_context(&codec); }
};

// Everything a write holds, let go however it ends.
struct SampleMovieWrite {
    AVFormatContext* format = nullptr;
    SampleMovieEncoder video;
    SampleMovieEncoder audio;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    // The body runs before the members are destroyed, so the muxer goes first and the encoders'
    // contexts after it. A write that stops early leaves some pointers null, which these free
    // functions accept; only `format` is tested, because its `pb` is read.
    ~SampleMovieWrite() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (format) {
            // The file is closed while the context holding its handle still exists. `pb` stays
            // null until avio_open succeeds, and avio_closep accepts that.
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Always returns false, so a caller can fail and report in one return statement. FFmpeg's own text
// is added only for a negative `code`, and a null `error` drops the message.
bool SampleMovieFail(std::string* error, const std::string& what, int code = 0) {
    if (error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        if (code < 0) {
            av_strerror(code, text, sizeof(text));
        }
        *error = what + (code < 0 ? std::string(": ") + text : std::string());
    }
    return false;
}

bool SampleMovieOpenEncoder(SampleMovieWrite& write, SampleMovieEncoder& encoder, const char* name,
                            const SampleMovieSpec& spec, bool video, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        return SampleMovieFail(error, std::string("no encoder ") + name);
    }
    encoder.codec = avcodec_alloc_context3(codec);
    // Streams are numbered in the order they are added: video opens first and gets index 0, sound
    // gets 1.
    encoder.stream = avformat_new_stream(write.format, nullptr);
    if (!encoder.codec || !encoder.stream) {
        return SampleMovieFail(error, "out of memory");
    }
    AVCodecContext& c = *encoder.codec;
    // Bit-exact mode and a single thread keep the encoded bytes independent of the library build's
    // identification and of how work is split over cores.
    c.flags |= AV_CODEC_FLAG_BITEXACT;
    c.thread_count = 1;
    if (video) {
        c.width = static_cast<int>(spec.width);
        c.height = static_cast<int>(spec.height);
        // One tick is one picture, so a picture's index serves directly as its timestamp.
        c.time_base = AVRational{1, static_cast<int>(spec.framesPerSecond)};
        c.framerate = AVRational{static_cast<int>(spec.framesPerSecond), 1};
        c.pix_fmt = spec.mpeg ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0;
        if (spec.mpeg) {
            // Plenty of bits and no pictures drawn from later ones: the colours come out close.
            c.bit_rate = 4000000;
            c.gop_size = 4;
            c.max_b_frames = 0;
            // The narrow quantiser range stops rate control from coarsening a picture to save
            // bits.
            c.qmin = 1;
            c.qmax = 4;
        }
    } else {
        c.sample_rate = static_cast<int>(spec.audioRate);
        av_channel_layout_default(&c.ch_layout, 1);
        c.sample_fmt = AV_SAMPLE_FMT_S16;
        // One tick is one sample, so sound timestamps are plain sample counts.
        c.time_base = AVRational{1, c.sample_rate};
        if (spec.mpeg) {
            c.bit_rate = 128000;
        }
    }
    // Some containers want the codec headers once in the file header instead of in the packets.
    // The flag must be set before avcodec_open2, which is where the encoder prepares them.
    if (write.format->oformat->flags & AVFMT_GLOBALHEADER) {
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int opened = avcodec_open2(&c, codec, nullptr); opened < 0) {
        return SampleMovieFail(error, std::string("cannot open encoder ") + name, opened);
    }
    // Only a wish: avformat_write_header may replace the stream's time base, which is why
    // SampleMovieEncode rescales each packet instead of assuming the two are equal.
    encoder.stream->time_base = c.time_base;
    return avcodec_parameters_from_context(encoder.stream->codecpar, &c) >= 0 ||
           SampleMovieFail(error, "cannot describe the stream");
}

// Sends one frame (null: the end) and writes every packet the encoder gives back.
bool SampleMovieEncode(SampleMovieWrite& write, SampleMovieEncoder& encoder, AVFrame* frame,
                       std::string* error) {
    if (const int sent = avcodec_send_frame(encoder.codec, frame); sent < 0) {
        return SampleMovieFail(error, "the encoder refused a frame", sent);
    }
    for (;;) {
        const int received = avcodec_receive_packet(encoder.codec, write.packet);
        // EAGAIN means the encoder wants another frame first, EOF that it has been flushed and is
        // empty. Both are the normal end of this loop, so one frame may yield no packet or
        // several.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return SampleMovieFail(error, "the encoder failed", received);
        }
        // Converts from encoder ticks to the stream's. With a stream counting in 1/90000 s,
        // picture 3 at 8 pictures a second goes from 3 to 33750.
        av_packet_rescale_ts(write.packet, encoder.codec->time_base, encoder.stream->time_base);
        write.packet->stream_index = encoder.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // be received into again without an unref.
        if (const int written = av_interleaved_write_frame(write.format, write.packet); written < 0) {
            return SampleMovieFail(error, "cannot write a packet", written);
        }
    }
}

bool SampleMovieWritePicture(SampleMovieWrite& write, const SampleMovieSpec& spec, size_t index,
                             std::string* error) {
    const std::vector<uint32_t>& rgb = spec.frames[index];
    // The scaler below reads width * height pixels from the buffer, so a shorter picture would be
    // read past its end.
    if (rgb.size() != size_t{spec.width} * spec.height) {
        return SampleMovieFail(error, "a picture of the wrong size");
    }
    // Blue, green, red and a spare byte: the lossless encoder's own layout, and the source of
    // the MPEG encoder's conversion.
    std::vector<uint8_t> bgr0(rgb.size() * 4);
    // 0xFF8000 becomes the bytes 00 80 FF 00.
    for (size_t i = 0; i < rgb.size(); ++i) {
        bgr0[i * 4] = static_cast<uint8_t>(rgb[i]);
        bgr0[i * 4 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
        bgr0[i * 4 + 2] = static_cast<uint8_t>(rgb[i] >> 16);
        bgr0[i * 4 + 3] = 0;
    }
    // A fresh frame for each picture, since the encoder may keep a reference to the last one's
    // buffer after the call returns.
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        return SampleMovieFail(error, "out of memory");
    }
    // Format and size have to be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = write.video.codec->pix_fmt;
    frame->width = static_cast<int>(spec.width);
    frame->height = static_cast<int>(spec.height);
    frame->pts = static_cast<int64_t>(index);
    bool ok = av_frame_get_buffer(frame, 0) >= 0;
    if (ok) {
        const uint8_t* planes[1] = {bgr0.data()};
        const int pitches[1] = {static_cast<int>(spec.width * 4)};
        // The context is kept in `write` and reused while sizes and formats stay the same, so it
        // is built once a movie. For the lossless movie both formats are BGR0 and this only copies
        // rows into the frame's own line pitch.
        write.scale = sws_getCachedContext(write.scale, frame->width, frame->height, AV_PIX_FMT_BGR0,
                                           frame->width, frame->height, write.video.codec->pix_fmt,
                                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                           nullptr, nullptr);
        // sws_scale returns the number of rows it wrote; fewer than the full height counts as a
        // failure.
        ok = write.scale && sws_scale(write.scale, planes, pitches, 0, frame->height, frame->data,
                                      frame->linesize) == frame->height;
    }
    ok = ok ? SampleMovieEncode(write, write.video, frame, error)
            : SampleMovieFail(error, "cannot fill a picture");
    av_frame_free(&frame);
    return ok;
}

// The tone up to sample `until`, in whole chunks; the last call pads the end with silence.
bool SampleMovieWriteSound(SampleMovieWrite& write, const SampleMovieSpec& spec, int64_t& written,
                           int64_t until, bool last, std::string* error) {
    AVCodecContext& c = *write.audio.codec;
    // The MPEG layer II encoder dictates its frame size, while PCM reports 0 and takes any length,
    // here 1024.
    const int chunk = c.frame_size > 0 ? c.frame_size : 1024;
    // Before the last call only chunks that fit entirely are written, and the rest waits for the
    // next picture. At 22050 Hz and 8 pictures a second the first call has `until` 2756 and stops
    // at 2048. The last call runs past the end: for 44100 samples it reaches 45056, the final 956
    // being silence.
    while (last ? written < until : written + chunk <= until) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            return SampleMovieFail(error, "out of memory");
        }
        frame->format = c.sample_fmt;
        frame->sample_rate = c.sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c.ch_layout);
        frame->nb_samples = chunk;
        frame->pts = written;
        bool ok = av_frame_get_buffer(frame, 0) >= 0;
        if (ok) {
            auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
            for (int i = 0; i < chunk; ++i) {
                // The phase comes from the sample's position in the whole movie, so the sine runs
                // on unbroken from chunk to chunk. Its peak is about half of full scale.
                const int64_t n = written + i;
                samples[i] = n < until ? static_cast<int16_t>(std::lround(
                                             16383.0 * std::sin(2.0 * kSampleMoviePi * spec.toneHertz *
                                                                static_cast<double>(n) / c.sample_rate)))
                                       : 0;
            }
            ok = SampleMovieEncode(write, write.audio, frame, error);
        }
        av_frame_free(&frame);
        if (!ok) {
            return false;
        }
        written += chunk;
    }
    return true;
}

} // namespace

// The count is computed in size_t, the same way SampleMovieWritePicture checks it.
std::vector<uint32_t> SampleMovieSolid(uint32_t width, uint32_t height, uint32_t rgb) {
    return std::vector<uint32_t>(size_t{width} * height, rgb);
}

bool WriteSampleMovie(const std::string& path, const SampleMovieSpec& spec, std::string* error) {
    // This sets the log level for the whole process, not just for this write.
    av_log_set_level(AV_LOG_ERROR);
    // A zero rate would also divide by zero in `samplesBy` and give the encoder an invalid time
    // base.
    if (spec.frames.empty() || spec.framesPerSecond == 0 || spec.width == 0 || spec.height == 0) {
        return SampleMovieFail(error, "nothing to write");
    }
    SampleMovieWrite write;
    const char* container = spec.mpeg ? "mpeg" : "avi";
    if (const int made = avformat_alloc_output_context2(&write.format, nullptr, container, path.c_str());
        made < 0 || !write.format) {
        return SampleMovieFail(error, "no muxer", made);
    }
    // No library version in the file: the same movie is the same bytes wherever it is written.
    write.format->flags |= AVFMT_FLAG_BITEXACT;
    write.packet = av_packet_alloc();
    if (!write.packet ||
        !SampleMovieOpenEncoder(write, write.video, spec.mpeg ? "mpeg1video" : "ffv1", spec, true, error)) {
        // With a packet in hand the failure came from SampleMovieOpenEncoder, which has already
        // filled in `error`; only a missing packet still needs its message.
        return write.packet ? false : SampleMovieFail(error, "out of memory");
    }
    const bool sound = spec.toneHertz > 0.0;
    if (sound &&
        !SampleMovieOpenEncoder(write, write.audio, spec.mpeg ? "mp2" : "pcm_s16le", spec, false, error)) {
        return false;
    }
    // The file is created only after the encoders have opened, so a missing encoder does not leave
    // an empty file behind or wipe an existing one.
    if (const int opened = avio_open(&write.format->pb, path.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        return SampleMovieFail(error, "cannot create " + path, opened);
    }
    // Both streams must exist by now, because the header describes them.
    if (const int header = avformat_write_header(write.format, nullptr); header < 0) {
        return SampleMovieFail(error, "cannot write the header", header);
    }
    int64_t samples = 0;
    // Counts from the start of the movie and multiplies before dividing, so rounding does not
    // build up: 3 pictures at 8 a second and 22050 Hz give 8268, not 3 * 2756 = 8268 by luck of a
    // short run, and 16 give exactly 44100.
    const auto samplesBy = [&](size_t frames) {
        return static_cast<int64_t>(frames) * spec.audioRate / spec.framesPerSecond;
    };
    // Sound is written up to the end of each picture's time, which keeps the two streams close
    // together and the muxer's interleaving queue short.
    for (size_t i = 0; i < spec.frames.size(); ++i) {
        if (!SampleMovieWritePicture(write, spec, i, error) ||
            (sound && !SampleMovieWriteSound(write, spec, samples, samplesBy(i + 1),
                                             i + 1 == spec.frames.size(), error))) {
            return false;
        }
    }
    // A null frame makes an encoder hand over what it still holds. It must come before the
    // trailer, and no frame can be sent afterwards.
    if (!SampleMovieEncode(write, write.video, nullptr, error) ||
        (sound && !SampleMovieEncode(write, write.audio, nullptr, error))) {
        return false;
    }
    if (const int trailer = av_write_trailer(write.format); trailer < 0) {
        return SampleMovieFail(error, "cannot finish the file", trailer);
    }
    return true;
}

SampleMovieSpec SampleTestPattern() {
    SampleMovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.framesPerSecond = 8;
    spec.toneHertz = 440.0;
    // The standard bars, white to blue, and a white bar moving down them, one step a picture.
    constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                   0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    constexpr uint32_t kFrames = 16;
    for (uint32_t f = 0; f < kFrames; ++f) {
        std::vector<uint32_t> pixels(size_t{spec.width} * spec.height);
        // Multiplying first spreads the 16 steps over the height: the tops are 0, 7, 15, 22 and so
        // on to 112. The bar itself is 120 / 16 = 7 rows high.
        const uint32_t barTop = f * spec.height / kFrames;
        for (uint32_t y = 0; y < spec.height; ++y) {
            for (uint32_t x = 0; x < spec.width; ++x) {
                const bool crossing = y >= barTop && y < barTop + spec.height / kFrames;
                // Eight bars of 20 pixels: x 0 to 19 picks bar 0, x 140 to 159 picks bar 7.
                pixels[size_t{y} * spec.width + x] = crossing ? 0xFFFFFF : kBars[x * 8 / spec.width];
            }
        }
        spec.frames.push_back(std::move(pixels));
    }
    return spec;
}

bool WriteSampleMovies(const std::string& folder, std::string* error) {
    std::error_code made;
    // The error code keeps this call from throwing. A folder that could not be made shows up when
    // avio_open fails, and that reason reaches the caller.
    std::filesystem::create_directories(folder, made);
    return WriteSampleMovie(folder + "/test_pattern.avi", SampleTestPattern(), error);
}
