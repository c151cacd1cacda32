#pragma once

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

// The game of a benchmark, started on a copy of the sample data as a player starts it, drawing
// off-screen, and taken down with the object. `prepare` may change the copy first and says what
// went wrong, if anything; after a fault the game is not started and GetError says why.
class TsBenchGame {
public:
    explicit TsBenchGame(const char* commandLine,
                         const std::function<std::string(TsTempDir&)>& prepare = nullptr) {
        if (!getcwd(mStartFolder, sizeof mStartFolder)) {
            mError = "no working folder";
            return;
        }
        PlatGLContext* context = TsSharedGLContext(&mError);
        if (!context) {
            return;
        }
        TsCopySampleData(mRoot);
        if (prepare) {
            mError = prepare(mRoot);
            if (!mError.empty()) {
                return;
            }
        }
        if (chdir(mRoot.Path().c_str()) != 0) {
            mError = "cannot enter the game's folder";
            return;
        }
        OruDisplayMgr::UseOffscreenContext(context);
        if (TsStartGame(mClock, commandLine) != 0) {
            mError = "the game did not start";
            return;
        }
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        mStarted = true;
    }
    virtual ~TsBenchGame() {
        TsStopGame();
        OruDisplayMgr::UseOffscreenContext(nullptr);
        if (chdir(mStartFolder) != 0) {
            mError = "cannot go back";
        }
    }
    TsBenchGame(const TsBenchGame&) = delete;
    TsBenchGame& operator=(const TsBenchGame&) = delete;

    const std::string& GetError() const { return mError; }

protected:
    bool mStarted = false;
    TsFakeTimeSource mClock{1000000000ull};
    std::string mError;

private:
    char mStartFolder[4096] = {};
    TsTempDir mRoot;
};

// A process holds one game at a time, and a benchmark keeps its game up for its next repetition:
// asking for a game of another kind takes the kept one down first, and a benchmark that starts a
// game of its own ends the kept one before it does.
inline std::unique_ptr<TsBenchGame>& TsKeptBenchGame() {
    static std::unique_ptr<TsBenchGame> kept;
    return kept;
}

inline void TsEndKeptBenchGame() {
    TsKeptBenchGame().reset();
}

template <class Game> Game& TsBenchGameOf() {
    std::unique_ptr<TsBenchGame>& kept = TsKeptBenchGame();
    if (auto* game = dynamic_cast<Game*>(kept.get())) {
        return *game;
    }
    kept.reset();
    kept = std::make_unique<Game>();
    // At exit the game goes before whatever it brought up on the way, which it still uses going.
    std::atexit(TsEndKeptBenchGame);
    return static_cast<Game&>(*kept);
}
