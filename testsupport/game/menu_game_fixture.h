#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/oru_game_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"

// The running game started off-screen and driven through its menus by synthetic input. The
// test's own SetUp lays out the game folder; StartToMainMenu starts the game in it.
class TsMenuGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        mDriver.reset();
        TsRunningGameTest::TearDown();
    }
    // The game started off-screen, through its intro to the main menu.
    void StartToMainMenu() {
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(mDriver->FramesUntil(
            [this] { return mDriver->OpenScreens() == std::vector<std::string>{"MAIN"}; }, 10))
            << mLog.Text();
    }

    std::unique_ptr<TsScreenDriver> mDriver;
};
