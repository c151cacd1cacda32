/*
 * Plays one sound effect on a voice lent by a sample, flat or placed in space. Play borrows a
 * voice through Download if none is playing, ApplyParams sends it the stored parameters, and then
 * it starts. Setters store their value even when no voice is held. Once a placed voice has its
 * first parameters, moves only set mPlacementPending, and CommitPlacement sends them with the
 * listener's position. The manager keeps a list of the effects and tells them when samples or the
 * manager itself go away.
 */
#include "sound/device/snd_effect.h"

#include <cmath>

#include "foundation/diagnostics/library_error.h"
#include "platform/audio/audio_source.h"
#include "sound/device/snd_sample.h"
#include "sound/device/sound_axes.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/device/volume_law.h"
#include "sound/device/wave_stream.h"

namespace {

// The rates a voice can be asked to play at.
constexpr uint32_t kEffectLowestFrequency = 100;
constexpr uint32_t kEffectHighestFrequency = 200000;

void EffectLogError(const char* text, int32_t error) {
    KvLogLibraryError(text, PlatAudioErrorName(error));
}

} // namespace

KvSndEffect::KvSndEffect(KvSoundMgrPC* manager, bool is3D, bool software)
    : mManager(manager), mIs3D(is3D), mSoftware(software) {
    if (mManager) {
        mManager->AddEffect(this);
    }
}

KvSndEffect::~KvSndEffect() {
    Unload();
    if (mManager) {
        mManager->RemoveEffect(this);
    }
}

void KvSndEffect::Load(int32_t slot, const char* name, bool stream) {
    if (mSample || !mManager) {
        return;
    }
    mSample = mManager->LoadSample(slot, name, stream);
    mSlot = slot;
    mName = KvString(name);
}

void KvSndEffect::SetParams(const KvEffectParams& params) {
    mParams = params;
}

// A voice still held is kept with its flags. Only before a new one is borrowed are they cleared,
// since a new voice has been given neither position, distances nor mute.
int32_t KvSndEffect::Download() {
    mSample = mManager->LoadSample(mSlot, mName.Chars(), false);
    if (!mSample) {
        return kPlatAudioFailed;
    }
    if (!mVoice.IsEmpty()) {
        return kPlatAudioOk;
    }
    mApplied = false;
    mMuted = false;
    mPlacementPending = false;
    if (mSample->IsStream()) {
        return mSample->AcquireStream(mVoice, mIs3D);
    }
    return mIs3D ? mSample->Acquire3D(mVoice) : mSample->Acquire2D(mVoice);
}

void KvSndEffect::Play(int32_t loops) {
    if (!mManager || !mManager->IsCreated()) {
        return;
    }
    int32_t result = kPlatAudioOk;
    // A voice that is playing is only stopped, to start again below; in the other cases the sample
    // is looked up again and a voice borrowed if needed.
    if (!mSample || mVoice.IsEmpty() || !mVoice.IsPlaying()) {
        result = Download();
    } else {
        Stop();
    }
    if (result != kPlatAudioOk) {
        EffectLogError("KvSndMgr: Error downloading effect", result);
        return;
    }
    // A full pool lends nothing: the play is lost without a word.
    if (mVoice.IsEmpty()) {
        return;
    }
    ApplyParams();
    // Only a buffer takes a rate; SetFrequency ignores streams as well.
    if (!mVoice.mStream) {
        if (mVoice.mFrequencyChanged) {
            SendFrequency();
        }
        mVoice.mFrequencyChanged = false;
    }
    result = mVoice.Play(loops == -1);
    if (result != kPlatAudioOk) {
        EffectLogError("KvndMgr: Could not play Sound", result);
    }
}

// On a new voice mApplied is still false, so position and distances go straight to the buffer
// before it starts. On a later start of the same voice SetPosition only marks the placement as
// pending. mApplied must therefore be set last.
void KvSndEffect::ApplyParams() {
    if (mIs3D && !mSoftware) {
        SetPosition(mParams.mSourcePosition);
    }
    // Every start takes the volume set since the last one: a voice still held from an earlier
    // play would keep its old gain.
    SetVolume(mParams.mOutputVolume);
    if (!mApplied) {
        if (mIs3D && !mSoftware) {
            SetDistances(mParams.mReferenceDistance, mParams.mDeviceMaxDistance);
        }
    }
    mApplied = true;
}

void KvSndEffect::Stop() {
    if (const int32_t result = mVoice.Stop(); result != kPlatAudioOk) {
        EffectLogError("KvSndMgr: Error stopping effect", result);
    }
}

// The sample empties the voice when it takes it back, so the flags are cleared only if that
// happened. The stop comes first, so the voice does not go back still sounding.
void KvSndEffect::ReleaseVoice() {
    if (!mSample || mVoice.IsEmpty()) {
        return;
    }
    Stop();
    mSample->ReleaseVoice(mVoice);
    if (mVoice.IsEmpty()) {
        mMuted = false;
        mPlacementPending = false;
    }
}

// The parameters stay, so a sound loaded next starts with them.
void KvSndEffect::Unload() {
    ReleaseVoice();
    mSlot = -1;
    mSample = nullptr;
    mApplied = false;
}

// The sample is going away, so the voice is dropped without being stopped or handed back.
void KvSndEffect::ForgetSample() {
    mVoice.Empty();
    mSample = nullptr;
    mApplied = false;
    mMuted = false;
    mPlacementPending = false;
}

void KvSndEffect::ForgetManager() {
    ForgetSample();
    mManager = nullptr;
}

// Muting sends a gain of 0 but leaves mOutputVolume alone, so the same call restores the right
// level afterwards.
int32_t KvSndEffect::SendGain() {
    const float gain = mMuted ? 0.0f : KvVolumeToGain(mParams.mOutputVolume);
    return mVoice.mBuffer ? mVoice.mBuffer->SetGain(gain) : kPlatAudioOk;
}

void KvSndEffect::SetVolume(float volume) {
    mParams.mOutputVolume = volume;
    int32_t result = kPlatAudioOk;
    if (mVoice.mStream) {
        result = mVoice.mStream->SetVolume(volume);
    } else if (mVoice.mBuffer) {
        result = SendGain();
    }
    if (result != kPlatAudioOk) {
        EffectLogError("KvSndMgr: Error setting volume effect", result);
    }
}

void KvSndEffect::SetPosition(const KvVector3& position) {
    mParams.mSourcePosition = position;
    if (!IsPlaced()) {
        return;
    }
    // Once the voice has its parameters, moves wait for the listener's commit of the frame, so
    // that the mixer places everything from one moment.
    if (mApplied) {
        mPlacementPending = true;
        return;
    }
    if (const int32_t result = mVoice.mBuffer->SetPosition(KvToAudioAxes(position))) {
        EffectLogError("KvSndMgr: Error setting position", result);
    }
    // Settles the mute at once, so a sound placed out of reach is already silent when it starts.
    UpdateMute(mManager->GetDevice()->GetMixerListenerPosition());
}

void KvSndEffect::SetVelocity(const KvVector3& velocity) {
    mParams.mVelocity = velocity;
}

void KvSndEffect::SetDistances(float minimum, float maximum) {
    mParams.mReferenceDistance = minimum;
    mParams.mDeviceMaxDistance = maximum;
    if (!IsPlaced()) {
        return;
    }
    if (mApplied) {
        mPlacementPending = true;
        return;
    }
    if (const int32_t result = mVoice.mBuffer->SetDistances(minimum, maximum)) {
        EffectLogError("KvSndMgr: Error setting min distt", result);
        return;
    }
    UpdateMute(mManager->GetDevice()->GetMixerListenerPosition());
}

// One pending flag stands for position and distances, so both are sent; a failure of the first
// does not hold back the second.
void KvSndEffect::SendPlacement() {
    if (const int32_t result = mVoice.mBuffer->SetPosition(KvToAudioAxes(mParams.mSourcePosition))) {
        EffectLogError("KvSndMgr: Error setting position", result);
    }
    if (const int32_t result =
            mVoice.mBuffer->SetDistances(mParams.mReferenceDistance, mParams.mDeviceMaxDistance)) {
        EffectLogError("KvSndMgr: Error setting min distt", result);
    }
}

void KvSndEffect::CommitPlacement(const PlatAudioVec& listener) {
    if (!IsPlaced()) {
        return;
    }
    if (mPlacementPending) {
        SendPlacement();
        mPlacementPending = false;
    }
    // Done even with nothing pending, as the listener may have moved while the sound stood still.
    UpdateMute(listener);
}

// Compares squared distances, which needs no root. With a reach of 10, an offset of 6, 0, 8 gives
// 100 and is still heard; 6, 0, 9 gives 117 and is muted. The gain is sent only when the answer
// changes.
void KvSndEffect::UpdateMute(const PlatAudioVec& listener) {
    const PlatAudioVec at = KvToAudioAxes(mParams.mSourcePosition);
    const double dx = static_cast<double>(at.x) - listener.x;
    const double dy = static_cast<double>(at.y) - listener.y;
    const double dz = static_cast<double>(at.z) - listener.z;
    const double reach = mParams.mDeviceMaxDistance;
    const bool muted = dx * dx + dy * dy + dz * dz > reach * reach;
    if (muted != mMuted) {
        mMuted = muted;
        SendGain();
    }
}

// Pitch is the wanted rate over the sample's own: 44100 on a sample of 22050 gives 2.0. A rate of
// 0 on either side means as recorded. The callers make sure there is a buffer.
int32_t KvSndEffect::SendFrequency() {
    const uint32_t rate = mSample ? mSample->GetRate() : 0;
    if (mVoice.mFrequency == 0 || rate == 0) {
        return mVoice.mBuffer->SetPitch(1.0f);
    }
    // Both limits are allowed themselves: 100 and 200000 pass, 99 is refused.
    if (mVoice.mFrequency < kEffectLowestFrequency || mVoice.mFrequency > kEffectHighestFrequency) {
        return kPlatAudioInvalidValue;
    }
    return mVoice.mBuffer->SetPitch(static_cast<float>(mVoice.mFrequency) / static_cast<float>(rate));
}

void KvSndEffect::SetFrequency(uint32_t hertz, bool force) {
    if (mVoice.mStream) {
        return;
    }
    // Has to be compared before the new rate replaces the old one on the next line.
    mVoice.mFrequencyChanged = hertz != mVoice.mFrequency;
    mVoice.mFrequency = hertz;
    // Without force a playing buffer keeps its pitch; the rate waits in the voice, and Play sends
    // it if the flag is set.
    if (!mVoice.mBuffer || (!force && mVoice.mBuffer->IsPlaying())) {
        return;
    }
    mVoice.mFrequencyChanged = false;
    if (const int32_t result = SendFrequency()) {
        EffectLogError("KvSndMgr: Error setting frequency", result);
    }
}

bool KvSndEffect::IsPlaying() const {
    if (!mSample || mVoice.IsEmpty()) {
        return false;
    }
    return mVoice.IsPlaying();
}
