/*
 * Takes the place of the global game manager while an instance lives, turning Pause and Resume
 * into a flag a test can read; the other calls do nothing or return 0 or null.
 */
#pragma once

#include <cstdint>

#include "framework/managers/game_mgr.h"

// The game manager's pause, and nothing else of it.
class TsMenuGame final : public IKvGameMgr {
public:
    TsMenuGame() : mPrevious(gIKvGameMgr) { gIKvGameMgr = this; }
    ~TsMenuGame() { gIKvGameMgr = mPrevious; }
    TsMenuGame(const TsMenuGame&) = delete;
    TsMenuGame& operator=(const TsMenuGame&) = delete;

    void Pause() override { mPaused = true; }
    void Resume() override { mPaused = false; }
    void ShowShell() override {}
    KvManager* GetManager() override { return nullptr; }
    int32_t Initialize(uint8_t, uint32_t, uint32_t, const char*, int32_t, const char*) override { return 0; }
    void HandleResetMessage(KvGameMessage*) override {}
    void HandleQuitRequest(KvGameMessage*) override {}

    // Holds the last call, not a count: two pauses and one resume leave it false.
    bool mPaused = false;

private:
    IKvGameMgr* mPrevious;
};
