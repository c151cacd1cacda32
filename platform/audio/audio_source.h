#pragma once

#include <cstdint>

#include "platform/audio/audio_device.h"

class PlatAudioReverb;

// The layout of PCM sample data: 8-bit unsigned or 16-bit signed little-endian, mono or stereo.
struct PlatPcmFormat {
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t rate = 22050;

    uint32_t BlockBytes() const { return channels * (bits / 8u); }
    // The formats the mixer plays.
    bool IsPlayable() const {
        return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate > 0;
    }
};

// Sample data in the mixer's memory, of the started device.
class PlatAudioBuffer {
public:
    PlatAudioBuffer();
    ~PlatAudioBuffer();
    PlatAudioBuffer(const PlatAudioBuffer&) = delete;
    PlatAudioBuffer& operator=(const PlatAudioBuffer&) = delete;

    bool IsValid() const { return mId != 0; }
    uint32_t GetId() const { return mId; }
    // Replaces the data; `bytes` must be whole frames of the format.
    int32_t Upload(const PlatPcmFormat& format, const void* data, uint32_t bytes);

private:
    uint32_t mId = 0;
};

// One voice of the mixer: a buffer played once or looped, or a queue of buffers a feeder keeps
// filled.
class PlatAudioSource {
public:
    PlatAudioSource();
    ~PlatAudioSource();
    PlatAudioSource(const PlatAudioSource&) = delete;
    PlatAudioSource& operator=(const PlatAudioSource&) = delete;

    bool IsValid() const { return mId != 0; }
    int32_t SetBuffer(const PlatAudioBuffer& buffer);
    int32_t Queue(const PlatAudioBuffer& buffer);
    // The buffers played to the end since they were queued, taken off the queue, oldest first;
    // at most `capacity` of them. Returns how many.
    int32_t UnqueuePlayed(uint32_t* ids, int32_t capacity);
    // Stops and empties the queue.
    int32_t ClearQueue();
    int32_t GetQueued() const;

    int32_t Play();
    int32_t Stop();
    // Holds where it is; Play goes on from there.
    int32_t Pause();
    // Back to the start of the buffer, stopped.
    int32_t Rewind();
    bool IsPlaying() const;

    int32_t SetLooping(bool looping);
    // Linear, 0 silent to 1 full.
    int32_t SetGain(float gain);
    // The rate the samples play at against their own, 1 as recorded.
    int32_t SetPitch(float pitch);
    // Fixed at the listener's head: a voice that is not placed in the room.
    int32_t SetHeadRelative(bool relative);
    int32_t SetPosition(const PlatAudioVec& position);
    // Unattenuated up to `reference`, no quieter beyond `maximum`.
    int32_t SetDistances(float reference, float maximum);
    // The voice is heard in the room's reverberation as well; null takes it out.
    int32_t SendToReverb(const PlatAudioReverb* reverb);

private:
    uint32_t mId = 0;
};
