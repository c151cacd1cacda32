#include "sound/device/snd_voice.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"
#include "sound/device/wave_stream.h"

bool KvSndVoice::IsPlaying() const {
    if (mStream) {
        return mStream->IsPlaying();
    }
    return mBuffer && mBuffer->IsPlaying();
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
    const int32_t result = mBuffer->SetLooping(loop);
    return result == kPlatAudioOk ? mBuffer->Play() : result;
}

int32_t KvSndVoice::Stop() const {
    if (mStream) {
        return mStream->Stop();
    }
    return mBuffer ? mBuffer->Stop() : kPlatAudioOk;
}
