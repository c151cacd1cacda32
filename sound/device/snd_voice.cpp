/*
 * Passes play, stop and the playing query to whichever a voice holds, its stream or its buffer; an
 * empty voice does nothing and reports success.
 */
#include "sound/device/snd_voice.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/wave_stream.h"

bool KvSndVoice::IsPlaying() const {
    if (mStream) {
        return mStream->IsPlaying();
    }
    // A looping buffer counts as playing from a successful start until it is stopped or played
    // again, whatever the mixer reports.
    return mBuffer && (mLoopPlaying || mBuffer->IsPlaying());
}

int32_t KvSndVoice::Play(bool loop) {
    if (mStream) {
        return mStream->Play(loop);
    }
    if (!mBuffer) {
        return kPlatAudioOk;
    }
    if (mRewindBeforePlaying) {
        mBuffer->Rewind();
    }
    mRewindBeforePlaying = true;
    mLoopPlaying = false;
    int32_t result = mBuffer->SetLooping(loop);
    if (result == kPlatAudioOk) {
        result = mBuffer->Play();
    }
    mLoopPlaying = loop && result == kPlatAudioOk;
    return result;
}

int32_t KvSndVoice::Stop() {
    mLoopPlaying = false;
    if (mStream) {
        return mStream->Stop();
    }
    return mBuffer ? mBuffer->Stop() : kPlatAudioOk;
}
