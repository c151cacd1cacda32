/*
 * Plays one track on a voice borrowed from its sample, either a stream or a buffer. Load finds the
 * sample, Play borrows the voice through Download if none is held, sets the volume and starts it,
 * and Unload hands the voice back. The manager knows each track from constructor to destructor,
 * and failures are logged, not returned to the caller.
 */
#include "sound/device/music.h"

#include "foundation/diagnostics/library_error.h"
#include "platform/audio/audio_source.h"
#include "sound/device/snd_sample.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/device/volume_law.h"
#include "sound/device/wave_stream.h"

namespace {

void MusicLogError(const char* text, int32_t error) {
    KvLogLibraryError(text, PlatAudioErrorName(error));
}

} // namespace

KvMusic::KvMusic(KvSoundMgrPC* manager) : mManager(manager) {
    if (mManager) {
        mManager->AddMusic(this);
    }
}

// After ForgetManager both the sample and the manager are null, so neither step here does
// anything.
KvMusic::~KvMusic() {
    Unload();
    if (mManager) {
        mManager->RemoveMusic(this);
    }
}

// When LoadSample gives nothing mSample stays null, so a later Load may try again.
void KvMusic::Load(int32_t slot, const char* name) {
    if (mSample || !mManager) {
        return;
    }
    mSample = mManager->LoadSample(slot, name, true);
    mSlot = slot;
    mName = KvString(name);
}

// A voice already held is kept. Callers take a nonzero result as failure.
int32_t KvMusic::Download() {
    mSample = mManager->LoadSample(mSlot, mName.Chars(), true);
    if (!mSample) {
        return kPlatAudioFailed;
    }
    if (!mVoice.IsEmpty()) {
        return kPlatAudioOk;
    }
    return mSample->IsStream() ? mSample->AcquireStream(mVoice, false) : mSample->Acquire2D(mVoice);
}

// A stream takes the volume as it is, while a buffer needs it turned into a gain first. With no
// voice there is nothing to do.
int32_t KvMusic::ApplyVolume() {
    if (mVoice.mStream) {
        return mVoice.mStream->SetVolume(mVolume);
    }
    return mVoice.mBuffer ? mVoice.mBuffer->SetGain(KvVolumeToGain(mVolume)) : kPlatAudioOk;
}

// Only -1 loops; 0 or 3 alike play once.
void KvMusic::Play(int32_t loops) {
    if (!mManager || !mManager->IsCreated() || !mSample) {
        return;
    }
    // A streamed track's Stop waits for its worker to end, so the stream starts again at once
    // instead of refusing while the old worker winds down.
    if (IsPlaying()) {
        Stop();
    }
    if (!IsLoaded()) {
        if (const int32_t result = Download()) {
            MusicLogError("KvMusic: Error downloading effect", result);
            return;
        }
        // Borrowing can succeed and still lend no voice; the play is then dropped without a log
        // line.
        if (mVoice.IsEmpty()) {
            return;
        }
    }
    if (const int32_t result = ApplyVolume()) {
        MusicLogError("KvMusic: Error Setting Volume", result);
        return;
    }
    // A track has no rate of its own to set: it plays as recorded.
    if (const int32_t result = mVoice.Play(loops == -1); result != kPlatAudioOk) {
        MusicLogError("KvndMgr: Could not play Sound", result);
    }
}

void KvMusic::Stop() {
    if (const int32_t result = mVoice.Stop(); result != kPlatAudioOk) {
        MusicLogError("KvSndMgr: Error stopping effect", result);
    }
}

// The voice has to go back while mSample still points to its lender. The volume is kept for the
// next Load.
void KvMusic::Unload() {
    if (mSample) {
        if (!mVoice.IsEmpty()) {
            if (IsPlaying()) {
                Stop();
            }
            mSample->ReleaseVoice(mVoice);
        }
    }
    mSlot = -1;
    mSample = nullptr;
}

void KvMusic::SetVolume(float volume) {
    mVolume = volume;
    if (!IsLoaded()) {
        return;
    }
    if (const int32_t result = ApplyVolume()) {
        MusicLogError("KvSndMgr: Error setting volume effect", result);
    }
}

bool KvMusic::IsPlaying() const {
    return mSample && mVoice.IsPlaying();
}

void KvMusic::ForgetSample() {
    mVoice.Empty();
    mSample = nullptr;
}

void KvMusic::ForgetManager() {
    ForgetSample();
    mManager = nullptr;
}
