#pragma once

#include <cstdint>

class KvWaveStream;
class PlatAudioSource;

// What a sample lends an effect or a music track to play through: one mixer voice of its own
// over the sample's data, or one of its wave streams. Neither belongs to the holder.
struct KvSndVoice {
    // The sample's record (or stream entry) the voice came from; -1 for none.
    int32_t mBufferIndex = -1;
    uint32_t mFrequency = 22050;
    bool mFrequencyChanged = false;
    // Set once the voice has played, so that the next play starts from the beginning again.
    bool mRewindBeforePlaying = false;
    PlatAudioSource* mBuffer = nullptr;
    // The voice is placed in the room rather than heard at the listener's head.
    bool mPlaced = false;
    KvWaveStream* mStream = nullptr;
    // Set by a looping play and cleared by Stop: a loop ends only when stopped, so the mixer
    // need not be asked every frame whether it still plays.
    bool mLoopPlaying = false;

    bool IsEmpty() const { return !mBuffer && !mStream; }
    void Empty() { *this = KvSndVoice(); }
    bool IsPlaying() const;
    // From the beginning again when the voice has played before.
    int32_t Play(bool loop);
    // The mixer's result; success for an empty voice.
    int32_t Stop();
};
