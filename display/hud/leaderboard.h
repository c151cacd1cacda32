#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"

// One soldier on the board.
struct OruLeaderboardRow {
    KvWString mName;
    // 0 red, 1 yellow, 2 green.
    int32_t mCondition = 2;
    int32_t mScore = 0;
    // Respawns left; -1 without a limit.
    int32_t mLives = -1;
    uint8_t mViewed = 0;
    int32_t mTeam = 0;
};

// Everything one frame of the board shows.
struct OruLeaderboardBoard {
    bool mHasTimeLimit = false;
    int32_t mSecondsLeft = 0;
    bool mNightVision = false;
    int32_t mRespawnMode = 0;
    // 3 ranks soldiers alone; 2 and 4 list them by team.
    int32_t mLobbyConfig = 3;
    // In board order.
    std::vector<OruLeaderboardRow> mRows;

    // From the running game's companies, soldiers, lobby and clock.
    static OruLeaderboardBoard Game();
};

// The multiplayer board, up while the player holds its key: every soldier with rank, name, score
// and lives left, or grouped under their teams, and the time left when the game has a limit.
class OruHudLeaderboard {
public:
    static constexpr int32_t kMaxRows = 36;

    bool IsShown() const { return mShown != 0; }
    void SetShown(bool shown) { mShown = shown ? 1 : 0; }

    void Draw() { Draw(OruLeaderboardBoard::Game()); }
    void Draw(const OruLeaderboardBoard& board);

    // Higher score first, then the lower team, then the name regardless of ASCII case; the row
    // goes behind the rows it does not precede.
    static void Insert(std::vector<OruLeaderboardRow>& rows, OruLeaderboardRow row);
    // The timer's seconds: the limit less the time played, rounded, never below 0.
    static int32_t SecondsLeft(int32_t limit, float elapsed);

private:
    uint8_t mShown = 0;
};
