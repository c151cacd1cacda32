/*
 * Owns the mixer's buffers and sources, one id per object, taken in the constructor and given back
 * in the destructor. Samples go into a buffer by Upload, the buffer is attached with SetBuffer or
 * lined up with Queue, and Play starts it. A device must be started before these objects are made,
 * or their id stays 0. Results come from the mixer's shared error state, read right after the
 * calls.
 */
#include "platform/audio/audio_source.h"

#include <AL/al.h>
#include <AL/efx.h>

#include <cmath>

#include "platform/audio/audio_reverb.h"

namespace {

// Relies on IsPlayable having passed: whatever is not mono counts as stereo, and whatever is not 8
// bits as 16.
ALenum AudioAlFormat(const PlatPcmFormat& format) {
    if (format.channels == 1) {
        return format.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    return format.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

} // namespace

PlatAudioBuffer::PlatAudioBuffer() {
    // Besides finding out whether a mixer exists, this read clears older errors, so the next one
    // speaks for alGenBuffers alone.
    if (PlatAudioTakeError() == kPlatAudioInvalidContext) {
        return;
    }
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (PlatAudioTakeError() == kPlatAudioOk) {
        mId = id;
    }
}

// OpenAL refuses to delete a buffer that is attached to a source, so the source has to drop it
// first.
PlatAudioBuffer::~PlatAudioBuffer() {
    if (mId) {
        alDeleteBuffers(1, &mId);
        PlatAudioTakeError();
    }
}

int32_t PlatAudioBuffer::Upload(const PlatPcmFormat& format, const void* data, uint32_t bytes) {
    if (!mId) {
        return kPlatAudioInvalidName;
    }
    // IsPlayable comes first because it rules out a block size of 0 in the remainder. For 16-bit
    // stereo a block is 4 bytes, so 4410 bytes are refused and 4412 accepted. Sizes and rates are
    // capped because the library takes them as signed integers.
    if (!format.IsPlayable() || bytes % format.BlockBytes() != 0 || (bytes > 0 && !data) ||
        bytes > static_cast<uint32_t>(INT32_MAX) || format.rate > static_cast<uint32_t>(INT32_MAX)) {
        return kPlatAudioInvalidValue;
    }
    alBufferData(mId, AudioAlFormat(format), data, static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(format.rate));
    return PlatAudioTakeError();
}

PlatAudioSource::PlatAudioSource() {
    if (PlatAudioTakeError() == kPlatAudioInvalidContext) {
        return;
    }
    ALuint id = 0;
    alGenSources(1, &id);
    if (PlatAudioTakeError() == kPlatAudioOk) {
        mId = id;
    }
}

PlatAudioSource::~PlatAudioSource() {
    if (mId) {
        // A playing source does not let its buffer be changed, so it is stopped before being
        // detached.
        alSourceStop(mId);
        alSourcei(mId, AL_BUFFER, 0);
        alSourcei(mId, AL_AUXILIARY_SEND_FILTER, 0);
        alDeleteSources(1, &mId);
        PlatAudioTakeError();
    }
}

// Refused by OpenAL while the source plays or is paused. An invalid buffer has id 0, which
// detaches the current one.
int32_t PlatAudioSource::SetBuffer(const PlatAudioBuffer& buffer) {
    alSourcei(mId, AL_BUFFER, static_cast<ALint>(buffer.GetId()));
    return PlatAudioTakeError();
}

// OpenAL takes no queue on a source that got its buffer from SetBuffer; ClearQueue resets it for
// queueing.
int32_t PlatAudioSource::Queue(const PlatAudioBuffer& buffer) {
    ALuint id = buffer.GetId();
    alSourceQueueBuffers(mId, 1, &id);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::UnqueuePlayed(uint32_t* ids, int32_t capacity) {
    ALint played = 0;
    alGetSourcei(mId, AL_BUFFERS_PROCESSED, &played);
    if (PlatAudioTakeError() != kPlatAudioOk || played <= 0 || capacity <= 0) {
        return 0;
    }
    // With 3 buffers played and room for 2, two are taken and the third waits for the next call.
    // `ids` must have room for `capacity` entries.
    const ALsizei count = played < capacity ? played : capacity;
    alSourceUnqueueBuffers(mId, count, ids);
    return PlatAudioTakeError() == kPlatAudioOk ? count : 0;
}

int32_t PlatAudioSource::ClearQueue() {
    alSourceStop(mId);
    alSourcei(mId, AL_BUFFER, 0);
    return PlatAudioTakeError();
}

// Counts played buffers too, until UnqueuePlayed takes them off.
int32_t PlatAudioSource::GetQueued() const {
    ALint queued = 0;
    alGetSourcei(mId, AL_BUFFERS_QUEUED, &queued);
    return PlatAudioTakeError() == kPlatAudioOk ? queued : 0;
}

// Resumes a paused source, but starts one that is already playing over from the beginning.
int32_t PlatAudioSource::Play() {
    alSourcePlay(mId);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::Stop() {
    alSourceStop(mId);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::Pause() {
    alSourcePause(mId);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::Rewind() {
    alSourceRewind(mId);
    return PlatAudioTakeError();
}

// False when paused, and also when a queue has run dry, after which the source needs Play again.
bool PlatAudioSource::IsPlaying() const {
    ALint state = AL_STOPPED;
    alGetSourcei(mId, AL_SOURCE_STATE, &state);
    return PlatAudioTakeError() == kPlatAudioOk && state == AL_PLAYING;
}

int32_t PlatAudioSource::SetLooping(bool looping) {
    alSourcei(mId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::SetGain(float gain) {
    // NaN compares false with everything, so the sign test alone would let it pass.
    if (!std::isfinite(gain) || gain < 0.0f) {
        return kPlatAudioInvalidValue;
    }
    alSourcef(mId, AL_GAIN, gain);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::SetPitch(float pitch) {
    if (!std::isfinite(pitch) || pitch <= 0.0f) {
        return kPlatAudioInvalidValue;
    }
    alSourcef(mId, AL_PITCH, pitch);
    return PlatAudioTakeError();
}

// The position is then an offset from the listener, so only (0, 0, 0) sits at the head itself.
int32_t PlatAudioSource::SetHeadRelative(bool relative) {
    alSourcei(mId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::SetPosition(const PlatAudioVec& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        return kPlatAudioInvalidValue;
    }
    alSource3f(mId, AL_POSITION, position.x, position.y, position.z);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::SetDistances(float reference, float maximum) {
    if (!std::isfinite(reference) || !std::isfinite(maximum) || reference < 0.0f || maximum < 0.0f) {
        return kPlatAudioInvalidValue;
    }
    alSourcef(mId, AL_REFERENCE_DISTANCE, reference);
    alSourcef(mId, AL_MAX_DISTANCE, maximum);
    return PlatAudioTakeError();
}

int32_t PlatAudioSource::SendToReverb(const PlatAudioReverb* reverb) {
    // Slot 0 switches the send off. The source uses its first send, number 0, without a filter.
    const ALint slot = reverb ? static_cast<ALint>(reverb->GetSlotId()) : 0;
    alSource3i(mId, AL_AUXILIARY_SEND_FILTER, slot, 0, AL_FILTER_NULL);
    return PlatAudioTakeError();
}
