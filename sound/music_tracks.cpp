/*
 * Keeps at most two sound tracks, a current one and a previous one, and moves ownership between
 * them as music and speech are asked for. New music can push the old into the previous slot to
 * fade out, and speech can push music there at a low level until EndSpeech moves it back. Update
 * has to run each frame, since it advances the fades, frees ended tracks and notices that a speech
 * has finished.
 */
#include "sound/music_tracks.h"

#include <cstring>
#include <iterator>
#include <new>

#include "framework/managers/game_state_view.h"
#include "sound/sound_mgr.h"

namespace {

constexpr const char* kMenuMusic[] = {"HX_main_theme.wav", "action1.wav"};
constexpr const char* kLoadMusic[] = {"Load1.wav", "Load3.wav", "action3.wav"};
constexpr const char* kDeathMusic[] = {"death1.wav", "death2.wav", "death3.wav", "death4.wav"};

bool TrackNameIs(const KvString& held, const char* name) {
    return std::strcmp(held.Chars() ? held.Chars() : "", name) == 0;
}

} // namespace

void OruMusicTracks::PlayMusic(const char* name, int32_t loops, bool fadeIn) {
    if (!name || !mManager.IsCategoryAudible(IOruSoundMgr::kCategoryMusic)) {
        return;
    }
    if (mCurrent && TrackNameIs(mMusicName, name)) {
        mPrevious.reset();
        // A playing track is left as it is, even if loops differs; one that has ended is dropped
        // and started anew below.
        if (mCurrent->IsPlaying()) {
            return;
        }
        mCurrent.reset();
    }
    mMusicName = KvString(name);
    mMusicLoops = loops;
    if (!mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryMusic)) {
        return;
    }
    // The same music may still be fading out from before; it is cut so that it does not play twice
    // at once.
    if (mPrevious && TrackNameIs(mPrevious->GetName(), name)) {
        mPrevious.reset();
    }
    std::unique_ptr<SoundTrack> track(new (std::nothrow) SoundTrack(mManager, name, true));
    if (!track) {
        return;
    }
    if (fadeIn) {
        track->BeginFadeIn();
    }
    track->Start(loops);
    // Runs before the new track takes mCurrent, because StopMusic works on the current track: it
    // moves to mPrevious to fade, or is freed at once.
    StopMusic(fadeIn);
    mCurrent = std::move(track);
}

// Without a fade only the current track goes and mPrevious stays; a further call, finding no
// current track, drops mPrevious too.
void OruMusicTracks::StopMusic(bool fadeOut) {
    if (!mCurrent) {
        mPrevious.reset();
        return;
    }
    if (!fadeOut) {
        mCurrent.reset();
        return;
    }
    mCurrent->BeginFadeOut();
    mPrevious = std::move(mCurrent);
}

void OruMusicTracks::PlaySpeech(const char* name, bool stopMusic, bool newMusicAfter) {
    if (!name || !mManager.IsCategoryAudible(IOruSoundMgr::kCategoryVoice)) {
        return;
    }
    // An earlier speech is freed, not moved, so music already ducked in mPrevious keeps its place.
    if (mCurrent && !mCurrent->IsMusic()) {
        mCurrent.reset();
    }
    if (mCurrent) {
        if (stopMusic) {
            StopMusic(false);
        } else {
            mCurrent->SetLevel(kDuckedLevel);
            mPrevious = std::move(mCurrent);
        }
    }
    std::unique_ptr<SoundTrack> track(new (std::nothrow) SoundTrack(mManager, name, false));
    if (!track) {
        return;
    }
    mNewMusicAfterSpeech = newMusicAfter;
    track->SetLevel(kSpeechLevel);
    track->Start(0);
    mCurrent = std::move(track);
}

void OruMusicTracks::EndSpeech() {
    if (!mManager.IsDeviceActive() || !IsSpeechPlaying()) {
        return;
    }
    // The speech goes first; otherwise PlayLoadMusic would move it to mPrevious and fade it out
    // like music.
    mCurrent.reset();
    if (mPrevious && !mNewMusicAfterSpeech) {
        mPrevious->SetLevel(1.0f);
        mCurrent = std::move(mPrevious);
    } else {
        PlayLoadMusic();
    }
    mNewMusicAfterSpeech = false;
}

void OruMusicTracks::PlayFromTable(const char* const* names, int32_t count) {
    const char* name = names[mManager.GetRandom().RangeInt(0, count - 1)];
    if (mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryMusic)) {
        PlayMusic(name, -1, true);
    } else {
        mMusicName = KvString(name);
    }
}

void OruMusicTracks::PlayMenuMusic() {
    PlayFromTable(kMenuMusic, static_cast<int32_t>(std::size(kMenuMusic)));
}

void OruMusicTracks::PlayLoadMusic() {
    PlayFromTable(kLoadMusic, static_cast<int32_t>(std::size(kLoadMusic)));
}

void OruMusicTracks::PlayDeathMusic() {
    if (!mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryMusic) || mDeathMusicPlayed) {
        return;
    }
    const char* name = kDeathMusic[mManager.GetRandom().RangeInt(0, 3)];
    PlayMusic(name, 0, true);
    mDeathMusicPlayed = true;
}

void OruMusicTracks::Update(float elapsed) {
    if (mCurrent && !mCurrent->IsPlaying()) {
        if (mCurrent->IsMusic()) {
            mCurrent.reset();
        } else {
            const SoundTrack* speech = mCurrent.get();
            EndSpeech();
            // Without a device nothing ends it: it goes all the same.
            if (mCurrent.get() == speech) {
                mCurrent.reset();
            }
        }
    }
    if (mPrevious && !mPrevious->IsPlaying()) {
        mPrevious.reset();
    }
    // Comes after the ended tracks are dropped, so a track whose fade ends here is freed in the
    // next Update.
    for (SoundTrack* track : {mCurrent.get(), mPrevious.get()}) {
        if (track && track->IsPlaying()) {
            track->FadeStep(elapsed);
        }
    }
    if (!KvIsInMission() || !mManager.IsCategoryAudible(IOruSoundMgr::kCategoryMusic) ||
        (mDeathMusicPlayed && !mCurrent)) {
        mDeathMusicPlayed = false;
    }
}

void OruMusicTracks::Resume() {
    // Only an endless track restarts; speech, started with 0 loops, does not.
    if (mCurrent && mCurrent->GetLoops() == -1) {
        mCurrent->Start(-1);
    }
    mPrevious.reset();
}
