/*
 * Plays one named piece of music or voice through the device and works out its output volume. The
 * constructor looks the name up and loads it, Start begins playback, and FadeStep has to be called
 * with elapsed time for a fade to move. Level changes go through ApplyOutput, which combines the
 * track's level with its category's volume.
 */
#include "sound/sound_track.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "sound/device/music.h"
#include "sound/sound_mgr.h"

namespace {

float TrackClamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

SoundTrack::SoundTrack(OruSoundMgr& manager, const char* name, bool music)
    : mManager(manager), mMusic(music), mName(name ? name : "") {
    const SoundVolEntry& entry = gIOruDataMgr->GetSoundVolume(mName);
    // No rolloff is the data manager's answer for a name it does not know.
    if (entry.mRolloff == 0.0f) {
        KvLog("SOUND: Cannot Find: ", mName.Chars() ? mName.Chars() : "");
        // Leaves mDeviceMusic null, a state the other methods test for, so an unknown name gives a
        // track that stays silent.
        return;
    }
    mDeviceMusic = mManager.CreateDeviceMusic();
    if (mDeviceMusic) {
        mDeviceMusic->Load(static_cast<int32_t>(entry.mRunningNumber), mName.Chars());
    }
}

SoundTrack::~SoundTrack() = default;

bool SoundTrack::IsPlaying() const {
    return mDeviceMusic && mDeviceMusic->IsPlaying();
}

int32_t SoundTrack::Category() const {
    return mMusic ? IOruSoundMgr::kCategoryMusic : IOruSoundMgr::kCategoryVoice;
}

// Raw output skips the category volume but keeps the headroom factor, and it lasts for one applied
// output only. Without evenIfSilent, a track that is not playing is left untouched, raw flag
// included.
void SoundTrack::ApplyOutput(bool evenIfSilent) {
    if (!mDeviceMusic || (!evenIfSilent && !mDeviceMusic->IsPlaying())) {
        return;
    }
    if (mRaw) {
        mOutput = TrackClamp01(mLevel * kMusicHeadroom);
    } else if (mMusic) {
        mOutput =
            TrackClamp01(TrackClamp01(mLevel * mManager.GetCategoryVolume(Category())) * kMusicHeadroom);
    } else {
        mOutput = TrackClamp01(mLevel * mManager.GetCategoryVolume(Category()));
    }
    mDeviceMusic->SetVolume(mOutput);
    mRaw = false;
}

void SoundTrack::SetLevel(float level) {
    mTarget = level;
    mLevel = level;
    ApplyOutput();
}

void SoundTrack::Start(int32_t loops) {
    if (!mDeviceMusic || !mManager.IsCategoryEnabled(Category())) {
        mMuted = true;
        return;
    }
    mFadingOut = false;
    mLoops = loops;
    mRaw = false;
    // The device is not playing yet, so the volume has to be forced through; otherwise playback
    // would begin at the volume the device last had.
    ApplyOutput(true);
    mDeviceMusic->Play(loops);
}

void SoundTrack::StopDevice() {
    if (IsPlaying()) {
        mDeviceMusic->Stop();
    }
}

void SoundTrack::BeginFadeIn() {
    mLevel = 0.1f;
    ApplyOutput();
    mFadingIn = true;
    mFadingOut = false;
    mRemaining = kFadeSeconds;
    mDuration = kFadeSeconds;
}

void SoundTrack::BeginFadeOut() {
    if (mFadingIn) {
        // A track still fading in is stopped at once instead of being faded from its partial
        // level.
        StopDevice();
        mFadingIn = false;
        mFadingOut = false;
        return;
    }
    mRemaining = kFadeSeconds;
    mDuration = kFadeSeconds;
    mFadingOut = true;
}

void SoundTrack::FadeStep(float elapsed) {
    if (!mDeviceMusic || !(mFadingIn || mFadingOut)) {
        return;
    }
    if (mMusic && !mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryMusic)) {
        // Returning here holds the fade: its remaining time does not run down while music is
        // disabled.
        return;
    }
    if (mFadingIn) {
        if (mLevel < mTarget) {
            mRemaining = std::max(mRemaining - elapsed, 0.0f);
            // Proportional to the target, so that a fade toward any level ends on it; never below
            // where it began, which would dip before it rose.
            mLevel = std::max(mLevel, mTarget - mRemaining / mDuration * mTarget);
            ApplyOutput();
        }
        if (mLevel >= mTarget || mRemaining <= 0.0f) {
            mFadingIn = false;
            mFadingOut = false;
        }
        return;
    }
    if (mDeviceMusic->IsPlaying() && mLevel > 0.0f) {
        mRemaining -= elapsed;
        if (mRemaining > 0.0f) {
            // Falls in a straight line from the target: with target 0.8 and half the time left,
            // the level is 0.4.
            mLevel = mRemaining / mDuration * mTarget;
            ApplyOutput();
            return;
        }
    }
    StopDevice();
    mFadingIn = false;
    mFadingOut = false;
}
