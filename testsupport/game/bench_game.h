#pragma once

#include <unistd.h>

#include <functional>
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
    ~TsBenchGame() {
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
