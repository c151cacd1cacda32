#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "sound/sound_track.h"

class OruSoundMgr;

// The sound manager's music and speech: the current track and the one before it, which is
// either old music fading out under new music or music ducked under speech until it ends.
class OruMusicTracks {
public:
    static constexpr float kDuckedLevel = 0.2f;
    static constexpr float kSpeechLevel = 0.75f;

    explicit OruMusicTracks(OruSoundMgr& manager) : mManager(manager) {}
    OruMusicTracks(const OruMusicTracks&) = delete;
    OruMusicTracks& operator=(const OruMusicTracks&) = delete;

    // Asking again for the music that plays changes nothing; other music crossfades with
    // `fadeIn`. With music off only the name is kept, for when it comes on.
    void PlayMusic(const char* name, int32_t loops, bool fadeIn);
    void StopMusic(bool fadeOut);
    // Speech over the music, which stops or is ducked until the speech ends.
    void PlaySpeech(const char* name, bool stopMusic, bool newMusicAfter);
    // The ducked music comes back, or load music starts when the speech asked for new music.
    void EndSpeech();
    bool IsSpeechPlaying() const { return mCurrent && !mCurrent->IsMusic(); }
    void PlayMenuMusic();
    void PlayLoadMusic();
    // Once until that music ended or the mission is left.
    void PlayDeathMusic();
    // The frame's step: ended tracks go and fades advance.
    void Update(float elapsed);
    // A track looping for ever starts again; the old one is dropped.
    void Resume();
    void DropCurrent() { mCurrent.reset(); }
    void DropAll() {
        mCurrent.reset();
        mPrevious.reset();
    }
    void ClearDeathMusic() { mDeathMusicPlayed = false; }

    SoundTrack* GetCurrent() const { return mCurrent.get(); }
    SoundTrack* GetPrevious() const { return mPrevious.get(); }
    const KvString& GetMusicName() const { return mMusicName; }
    int32_t GetMusicLoops() const { return mMusicLoops; }
    bool IsDeathMusicPlayed() const { return mDeathMusicPlayed; }

private:
    void PlayFromTable(const char* const* names, int32_t count);

    OruSoundMgr& mManager;
    std::unique_ptr<SoundTrack> mCurrent;
    std::unique_ptr<SoundTrack> mPrevious;
    KvString mMusicName{""};
    int32_t mMusicLoops = 0;
    bool mNewMusicAfterSpeech = false;
    bool mDeathMusicPlayed = false;
};
