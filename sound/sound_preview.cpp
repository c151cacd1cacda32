/*
 * Plays a sample at the level an option is being set to, and takes a set of sound settings into
 * the running manager. A preview runs from BeginPreview through any number of PreviewCategory
 * calls to EndPreview. PreviewCategory turns switches on in the live settings so that its sample
 * can be heard, which is why EndPreview applies the options again. ApplySoundSettings compares the
 * wanted switches with the live ones and stops or starts the sounds and music that depend on them.
 */
#include <algorithm>
#include <new>

#include "framework/managers/game_state_view.h"
#include "sound/sound_mgr.h"

// The sound options' samples and the options taken again afterwards.

namespace {

constexpr const char* kPreviewEffect = "w_ak47_ss.wav";
constexpr const char* kPreviewMusic = "kitmusic.wav";
constexpr const char* kPreviewVoice = "tf1_grenade1.wav";
constexpr float kLowestOptionVolume = 0.1f;

} // namespace

void OruSoundMgr::BeginPreview() {
    if (!mPreviewSound) {
        // With nothrow a failed allocation leaves the pointer null, and PreviewCategory then does
        // nothing.
        mPreviewSound.reset(new (std::nothrow) OruSoundObject(*this, true, false));
    }
    mTracks.DropCurrent();
}

void OruSoundMgr::PreviewCategory(int32_t category, float volume, float masterVolume) {
    if (!mDeviceActive || !mPreviewSound) {
        return;
    }
    // Only the runnable's own state: a full pause would drop the music being previewed.
    const bool paused = IsPaused();
    if (paused) {
        // The qualified call bypasses virtual dispatch, so an override in this class does not run.
        // The Pause at the end is qualified for the same reason.
        KvAudioMgr::Resume();
    }
    // The master is multiplied in here because a raw track skips the category volume: 0.5 under
    // master 0.8 plays at 0.4.
    const float level = volume * masterVolume;
    mSettings.mSwitch[kCategoryMaster] = true;
    switch (category) {
    case kCategoryEffects:
    case kCategoryMaster:
    case kCategoryVoice: {
        const bool voice = category == kCategoryVoice;
        mTracks.DropCurrent();
        mSettings.mSwitch[kCategoryEffects] = true;
        if (voice) {
            mSettings.mSwitch[kCategoryVoice] = true;
        }
        mPreviewSound->Load(voice ? kPreviewVoice : kPreviewEffect, 0.0f);
        mPreviewSound->SetVoice(voice, 0);
        mPreviewSound->SetFixedScale(level);
        mPreviewSound->Play(0, 0, 0.0f);
        break;
    }
    case kCategoryMusic:
        mSettings.mSwitch[kCategoryMusic] = true;
        // A track already there is kept, so a further volume change only sets its level and does
        // not restart the music.
        if (!mTracks.GetCurrent()) {
            mTracks.PlayMusic(kPreviewMusic, -1, false);
        }
        if (SoundTrack* track = mTracks.GetCurrent()) {
            // SetRaw comes before each SetLevel because the track drops the raw flag once it has
            // applied an output.
            track->SetRaw();
            track->SetLevel(level);
        }
        break;
    default:
        break;
    }
    if (paused) {
        KvAudioMgr::Pause();
    }
}

void OruSoundMgr::EndPreview() {
    mPreviewSound.reset();
    mTracks.DropCurrent();
    ApplySoundOptions();
}

void OruSoundMgr::ApplySoundSettings(const OruSoundSettings& wanted) {
    if (!mDeviceActive) {
        std::copy(std::begin(wanted.mSwitch), std::end(wanted.mSwitch), std::begin(mSettings.mSwitch));
        std::copy(std::begin(wanted.mVolume), std::end(wanted.mVolume), std::begin(mSettings.mVolume));
        return;
    }
    if (wanted.mAlternateCache != mSettings.mAlternateCache || wanted.mUseEax != mSettings.mUseEax) {
        CreateDevice();
        mSettings.mAlternateCache = wanted.mAlternateCache;
        mSettings.mUseEax = wanted.mUseEax;
    }
    for (int32_t c = 0; c < OruSoundSettings::kCategories; ++c) {
        // With a device, a wanted volume of 0.05 is kept as 0.1; the copy made without a device
        // above keeps the values unclamped.
        mSettings.mVolume[c] = std::clamp(wanted.mVolume[c], kLowestOptionVolume, 1.0f);
    }
    // Compared before the next line overwrites the live switch; afterwards the two would be equal
    // and the effects and music below would miss a master change.
    const bool masterChanged = wanted.mSwitch[kCategoryMaster] != mSettings.mSwitch[kCategoryMaster];
    mSettings.mSwitch[kCategoryMaster] = wanted.mSwitch[kCategoryMaster];

    if (wanted.mSwitch[kCategoryEffects]) {
        for (const SoundList* list : {&mAmbientSounds, &m3DSounds}) {
            for (const std::unique_ptr<OruSoundObject>& sound : *list) {
                if (sound->GetLoops() == -1) {
                    sound->UpdateVolume();
                }
            }
        }
    }
    if (wanted.mSwitch[kCategoryEffects] != mSettings.mSwitch[kCategoryEffects] || masterChanged) {
        mSettings.mSwitch[kCategoryEffects] = wanted.mSwitch[kCategoryEffects];
        const bool on = mSettings.mSwitch[kCategoryEffects] && mSettings.mSwitch[kCategoryMaster];
        if (!IsPaused()) {
            if (!on) {
                DeleteAll(m2DSounds);
            }
            for (const SoundList* list : {&mAmbientSounds, &m3DSounds}) {
                for (const std::unique_ptr<OruSoundObject>& sound : *list) {
                    if (!on) {
                        // Placed and ambient sounds are stopped but kept, unlike the 2D ones
                        // deleted above. Passing false asks for the loop count to be left alone,
                        // since a count of -1 is how the branch below finds the loops to start
                        // when effects come back on.
                        sound->Stop(false);
                    } else if (sound->GetLoops() == -1) {
                        sound->Play(0, -1, 0.0f);
                    }
                }
            }
        }
        if (on) {
            for (const std::unique_ptr<LineSoundGroup>& line : mLineSounds) {
                line->Update(mListenerPosition);
            }
        }
    }
    mSettings.mSwitch[kCategoryVoice] = wanted.mSwitch[kCategoryVoice];

    if (wanted.mSwitch[kCategoryMusic] != mSettings.mSwitch[kCategoryMusic] || masterChanged) {
        mSettings.mSwitch[kCategoryMusic] = wanted.mSwitch[kCategoryMusic];
        if (!mSettings.mSwitch[kCategoryMusic] || !mSettings.mSwitch[kCategoryMaster]) {
            StopMusic(false);
            mTracks.ClearDeathMusic();
        } else if (!mTracks.GetCurrent() && !KvIsInMission() && mTracks.GetMusicName().Chars() &&
                   *mTracks.GetMusicName().Chars()) {
            mTracks.PlayMusic(mTracks.GetMusicName().Chars(), mTracks.GetMusicLoops(), false);
        }
    }
    // Its level stays whole: the category volume, now changed, applies through the output.
    if (SoundTrack* track = mTracks.GetCurrent()) {
        track->SetLevel(1.0f);
    }
}
