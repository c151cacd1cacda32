#pragma once

#include <cstdint>
#include <memory>

#include "foundation/files/file_name.h"
#include "ui/screens/ui_screen.h"

class IKvMediaPlayer;
class KvSurface;

// The shell's full-screen movie (UI type 45, "INTRO_MOVIE"). At start-up it plays the start-up
// movies one after the other and then hands over to "MAIN"; a mouse button, a key or a typed
// character skips the movie playing. After that sequence it plays single movies for the
// debriefing and closes itself when one ends. The movie is decoded onto the surface
// "video.kvb", which the screen's own quad shows; the mouse arrow is hidden meanwhile.
class UIIntroMovie : public UIScreen {
public:
    static constexpr uint8_t kUIType = 45;
    static constexpr const char* kVideoSurface = "video.kvb";
    static constexpr const char* kFirstMovie = "logomrv.avi";
    static constexpr const char* kSecondMovie = "logocorvane.avi";
    static constexpr const char* kLastMovie = "intro.avi";
    // The character a movie's end sends to the window, as a key press would.
    static constexpr uint32_t kEscape = 27;
    // Frames a movie's end waits for its Escape before the screen goes on by itself.
    static constexpr int32_t kEscapeFrames = 2;

    // What plays the movies; a test puts its own in. Null brings back the game's player. The
    // one in place before is returned.
    using PlayerFactory = std::unique_ptr<IKvMediaPlayer> (*)();
    static PlayerFactory SetPlayerFactory(PlayerFactory factory);

    UIIntroMovie();
    ~UIIntroMovie() override;
    UIIntroMovie(const UIIntroMovie&) = delete;
    UIIntroMovie& operator=(const UIIntroMovie&) = delete;

    // The player first, then the quad with the part of the surface the picture covers.
    void Draw() override;
    void UpdateGraphics() override;
    // Shown at every call, playing the next movie; the arrow goes while shown.
    void SetVisible(bool show) override;
    // The mouse buttons, keys and typed characters end the movie playing.
    void ProcessMessage(KvGameMessage* message) override;

    // The movie to play next, found through the data sources.
    void SetMovie(const KvFileName& movie);
    const KvFileName& GetMovie() const { return mMovie; }
    // Set once the start-up movies are over: the next end closes the screen.
    void SetSequenceDone(bool done) { mSequenceDone = done ? 1 : 0; }
    bool IsSequenceDone() const { return mSequenceDone != 0; }
    bool HasMovieEnded() const { return mMovieEnded != 0; }
    bool HasPlayer() const { return mPlayer != nullptr; }

private:
    void PlayMovie();
    // The movie is over, or never began: an Escape to the window moves on.
    void EndOfMovie();
    // The start-up sequence: the next movie that exists, or "MAIN".
    void NextMovie();
    // A single movie is over: the debriefing hears of it and the screen closes.
    void Finish();
    // What an end or a skip does, by the sequence.
    void MoveOn();
    void ReleasePlayer();
    void ReleaseSurface();
    void HandOverToMenu();
    void RegisterButtons(bool on);

    std::unique_ptr<IKvMediaPlayer> mPlayer;
    KvSurface* mVideoSurface = nullptr;
    KvFileName mMovie;
    uint8_t mMovieEnded = 0;
    uint8_t mSequenceDone = 0;
    uint8_t mButtonsRegistered = 0;
    // The Escape a movie's end sent is on its way; once the screen went on without it, the one
    // that comes late is taken as its own and skips nothing.
    uint8_t mEscapePending = 0;
    uint8_t mEscapeLate = 0;
    int32_t mFramesSinceEnd = 0;
};
