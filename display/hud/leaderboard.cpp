/*
 * Gathers the multiplayer standings into a board and draws it as text in 640 x 480 design
 * coordinates. Game() copies what it needs from the rules, lobby, clock and soldiers, inserting
 * each row at its sorted place. Draw() then works from that copy and picks the ranked list or the
 * team list by the lobby configuration. Neither list sorts: ranking compares neighbouring scores
 * and the team list starts a heading when the team changes, so both rely on the order Insert
 * keeps.
 */
#include "display/hud/leaderboard.h"

#include <cstdio>
#include <strings.h>

#include "display/hud/hud_primitives.h"
#include "display/hud/hud_world.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/renderer/renderer.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

// The table number goes above bit 20 of a text id and the entry below it: entry 586 of table 38 is
// 38 x 1048576 + 586 = 39846474. Entries must stay below 1048576 or they would run into the table
// number.
constexpr uint32_t kBoardTable = 38;
constexpr uint32_t kTimerLabel = 586;
constexpr uint32_t kNameHeading = 587;
constexpr uint32_t kScoreHeading = 588;
constexpr uint32_t kLivesHeading = 589;
// Added to a team number from 1 to 4, giving entries 582 to 585. A team 5 would land on 586, the
// timer's label.
constexpr uint32_t kTeamNameBase = 581;
// Two columns of 20 hold 40 ranked rows, above the 36 that Game() collects.
constexpr int32_t kColumnRows = 20;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Indexed by a row's condition: red, yellow, green. The lives text borrows the first and the last.
constexpr uint32_t kConditionColors[3] = {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u};

// Gives an empty text when there is no string manager, so headings go blank instead of failing.
KvWString BoardText(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (kBoardTable << 20) + entry);
    }
    return text;
}

// The format must take exactly one int. The longest int32_t has 11 characters with its sign, so
// the short formats used here fit the 32 bytes.
KvWString BoardFormat(const char* format, int32_t value) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, format, value);
    return KvWString(bytes);
}

// Design pixels of the 640 x 480 layout, snapped as the HUD's art is.
void BoardDraw(const KvWString& text, float x, float y, uint32_t argb, KvFont* font) {
    // The snapping helpers work on fractions of the screen, hence the divisions: x = 50 goes in as
    // 0.078125.
    gIKvFontMgr->DrawTextNormalized(text.Units(), HudSnapLeft(x / 640.0f), HudSnapTop(y / 480.0f), argb, font,
                                    0, 0, 0);
}

uint32_t NameColor(const OruLeaderboardRow& row, bool night) {
    // A condition outside 0 to 2 counts as healthy, which also keeps the array index in range.
    // Night vision whitens only the healthy colour; red and yellow stay.
    const int32_t condition = row.mCondition < 0 || row.mCondition > 2 ? 2 : row.mCondition;
    return condition == 2 && night ? kWhite : kConditionColors[condition];
}

uint32_t LivesColor(int32_t lives, bool night) {
    if (lives <= 0) {
        return kConditionColors[0];
    }
    return night ? kWhite : kConditionColors[2];
}

// A strict order: two rows equal in score, team and name precede neither way, which Insert needs
// to keep them in order of arrival. The narrow copies are held in locals so that their character
// pointers stay valid during the comparison, and a null pointer is read as an empty name.
bool Precedes(const OruLeaderboardRow& a, const OruLeaderboardRow& b) {
    if (a.mScore != b.mScore) {
        return a.mScore > b.mScore;
    }
    if (a.mTeam != b.mTeam) {
        return a.mTeam < b.mTeam;
    }
    const KvString left = a.mName.ToKvString();
    const KvString right = b.mName.ToKvString();
    return strcasecmp(left.Chars() ? left.Chars() : "", right.Chars() ? right.Chars() : "") < 0;
}

// Tied soldiers share the rank of the first of them and the next rank skips ahead. Scores 5, 5, 3
// give "T1", "T1", " 3": row 0 sees the same score below it, row 1 the same score above it and
// keeps label 1, and row 2 takes its index plus 1.
void DrawRanking(const OruLeaderboardBoard& board, KvFont* font) {
    const auto& rows = board.mRows;
    const bool lives = board.mRespawnMode == 1 || board.mRespawnMode == 2;
    // Stands for "no neighbour" before the first row and after the last. A real score of this
    // value would be taken for a tie.
    int32_t previousScore = -1000000000;
    int32_t label = 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const OruLeaderboardRow& row = rows[i];
        const auto index = static_cast<int32_t>(i);
        // Row 20 starts the right column, half the 640 design width over, with r back at 0. An
        // index of 40 or more would be drawn over the right column again.
        const float offset = index < kColumnRows ? 0.0f : 320.0f;
        const int32_t r = index % kColumnRows;
        // Headings come with the first row of a column, so the right one stays bare until a 21st
        // soldier exists, and an empty board has none.
        if (index == 0 || index == kColumnRows) {
            BoardDraw(BoardText(kNameHeading), offset + 10.0f, 35.0f, kWhite, font);
            BoardDraw(BoardText(kScoreHeading), offset + 170.0f, 35.0f, kWhite, font);
            if (lives) {
                BoardDraw(BoardText(kLivesHeading), offset + 225.0f, 35.0f, kWhite, font);
            }
        }
        bool tied = false;
        if (row.mScore == previousScore) {
            tied = true;
        } else {
            label = index + 1;
            // Looks one row ahead, because the first of a tied group needs its "T" before the
            // others have been visited.
            const int32_t next = i + 1 < rows.size() ? rows[i + 1].mScore : -1000000000;
            tied = row.mScore == next;
        }
        previousScore = row.mScore;
        const float y = 55.0f + 14.0f * static_cast<float>(r);
        BoardDraw(BoardFormat(tied ? "T%i" : " %i", label), offset + 20.0f, y, kWhite, font);
        if (row.mViewed) {
            BoardDraw(KvWString(">"), offset + 10.0f, y, kWhite, font);
        }
        BoardDraw(row.mName, offset + 50.0f, y, NameColor(row, board.mNightVision), font);
        BoardDraw(BoardFormat("%i", row.mScore), offset + 185.0f, y, kWhite, font);
        if (row.mLives != -1) {
            BoardDraw(BoardFormat("x%i", row.mLives), offset + 250.0f, y,
                      LivesColor(row.mLives, board.mNightVision), font);
        }
    }
}

void DrawTeams(const OruLeaderboardBoard& board, KvFont* font) {
    int32_t lines[2] = {0, 0};
    int32_t teamsShown = 0;
    int32_t column = 0;
    int32_t previousTeam = 0;
    for (const OruLeaderboardRow& row : board.mRows) {
        if (row.mTeam != previousTeam) {
            // The first and third team go left, the others right.
            column = teamsShown == 0 || teamsShown == 2 ? 0 : 1;
            // Raised after the column is chosen, so the test above sees how many teams came before
            // this one.
            ++teamsShown;
            previousTeam = row.mTeam;
            const float offset = column == 0 ? 0.0f : 320.0f;
            const float y = 35.0f + 14.0f * static_cast<float>(lines[column]);
            const uint32_t color = row.mTeam == 3 && board.mNightVision
                                       ? kWhite
                                       : gIOruUIMgr->GetPaletteColor(static_cast<uint32_t>(row.mTeam + 16));
            BoardDraw(BoardText(kTeamNameBase + static_cast<uint32_t>(row.mTeam)), offset + 10.0f, y, color,
                      font);
            // A row carries its company's score, so the team's first row can supply the total for
            // the heading.
            BoardDraw(BoardFormat("%i", row.mScore), offset + 260.0f, y, color, font);
            ++lines[column];
        }
        const float offset = column == 0 ? 0.0f : 320.0f;
        const float y = 35.0f + 14.0f * static_cast<float>(lines[column]);
        if (row.mViewed) {
            BoardDraw(KvWString(">"), offset + 10.0f, y, kWhite, font);
        }
        BoardDraw(row.mName, offset + 50.0f, y, NameColor(row, board.mNightVision), font);
        if (row.mLives != -1) {
            BoardDraw(BoardFormat("x%i", row.mLives), offset + 200.0f, y,
                      LivesColor(row.mLives, board.mNightVision), font);
        }
        ++lines[column];
    }
}

} // namespace

int32_t OruHudLeaderboard::SecondsLeft(int32_t limit, float elapsed) {
    // Adding 0.5 before the cast rounds a positive rest to the nearest second: 60 - 50.6 + 0.5 =
    // 9.9 gives 9, and 50.4 played gives 10. Past the limit the result is negative and becomes 0.
    const auto left = static_cast<int32_t>(static_cast<float>(limit) - elapsed + 0.5f);
    return left < 0 ? 0 : left;
}

void OruHudLeaderboard::Insert(std::vector<OruLeaderboardRow>& rows, OruLeaderboardRow row) {
    auto at = rows.begin();
    while (at != rows.end() && !Precedes(row, *at)) {
        ++at;
    }
    rows.insert(at, std::move(row));
}

// Walks companies, platoons, teams and slots, and makes a row for each slot with a human behind
// it, up to the cap. Without rules it returns early with the view and lobby settings filled in but
// no rows.
OruLeaderboardBoard OruLeaderboardBoard::Game() {
    OruLeaderboardBoard board;
    OruRulesMgr* rules = gOruRulesMgr;
    if (rules && rules->IsTimeLimitActive()) {
        board.mHasTimeLimit = true;
        // Played time is the clock less the start of the limit: started at 100, now 150, limit 60
        // leaves 10 seconds. Without a clock, now is 0.
        const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
        board.mSecondsLeft =
            OruHudLeaderboard::SecondsLeft(rules->GetTimeLimitSeconds(), now - rules->GetTimeLimitStart());
    }
    OruHudWorld& world = OruHudWorld::Game();
    board.mNightVision = world.IsNightVisionOn();
    const OruGameInfo* lobby = gIOruStateMgr->GetOruGameInfo();
    const int32_t respawns = lobby ? lobby->mRespawnCount : 0;
    board.mRespawnMode = lobby ? lobby->mRespawnType : 0;
    // Without a lobby this is 0, not the struct's default of 3, so Draw() lists nobody.
    board.mLobbyConfig = lobby ? lobby->mLobbyConfig : 0;
    if (!rules) {
        return board;
    }
    const int32_t viewed = world.GetViewedId();
    bool cut = false;
    for (int32_t c = 0; c < rules->GetCompanyCount(); ++c) {
        const MPCompanyRecord* company = rules->GetCompany(c);
        if (!company || !company->mFlag) {
            continue;
        }
        for (int32_t p = 0; p < company->GetPlatoonCount(); ++p) {
            const MPPlatoonRecord* platoon = company->GetPlatoon(p);
            if (!platoon || !platoon->mName.StartsWith("_Platoon")) {
                continue;
            }
            for (int32_t t = 0; t < platoon->GetTeamCount(); ++t) {
                const MPTeamRecord* team = platoon->GetTeam(t);
                // The null test sits in the loop condition, so an absent team just yields no
                // passes.
                for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
                    const int32_t id = team->mSlots[m].mObjectId;
                    ISimHuman* human = world.GetHuman(id);
                    if (!human) {
                        continue;
                    }
                    // The cap applies in walking order, before scores are compared. The walk goes
                    // on after it is reached, and the flag leads to one log line per call instead
                    // of one per soldier.
                    if (static_cast<int32_t>(board.mRows.size()) >= OruHudLeaderboard::kMaxRows) {
                        cut = true;
                        continue;
                    }
                    OruLeaderboardRow row;
                    row.mName = human->GetDisplayName();
                    // Death is tested first, so a dead soldier who is also wounded shows red.
                    row.mCondition = human->IsDead() ? 0 : (human->IsWounded() ? 1 : 2);
                    row.mScore = company->mScore;
                    row.mTeam = company->mTeamNumber;
                    row.mViewed = id == viewed ? 1 : 0;
                    // Mode 1 subtracts the soldier's own respawns, mode 2 those his whole company
                    // has used. In other modes the row keeps -1 and no lives are drawn.
                    if (board.mRespawnMode == 1) {
                        IOruRulesSoldier* soldier = human->GetRulesSoldier();
                        row.mLives = respawns - (soldier ? soldier->GetRespawnCount() : 0);
                    } else if (board.mRespawnMode == 2) {
                        row.mLives = respawns - company->mRespawnsUsed;
                    }
                    OruHudLeaderboard::Insert(board.mRows, std::move(row));
                }
            }
        }
    }
    if (cut) {
        KvLog("OruHudLeaderboard::Draw - more than ", OruHudLeaderboard::kMaxRows,
              " soldiers; the board shows the first ", OruHudLeaderboard::kMaxRows);
    }
    return board;
}

void OruHudLeaderboard::Draw(const OruLeaderboardBoard& board) {
    if (!gKvRenderer) {
        return;
    }
    KvFont* font = gIKvFontMgr->GetFont(1);
    // Integer division keeps the glyph scale whole: 1920 gives 3, 800 gives 1.
    const auto scale = static_cast<float>(gKvRenderer->GetWidth() / 640);
    // Must stay a named local: its scale holds for the draws below, and the font's own scale is
    // back once Draw() returns.
    const HudFontScale scaled(font, scale, scale);
    if (board.mHasTimeLimit) {
        // Clamped here as well, because a caller may pass a board that SecondsLeft did not fill.
        const int32_t left = board.mSecondsLeft < 0 ? 0 : board.mSecondsLeft;
        char clock[32];
        // 125 seconds read "02:05". The two digits are a minimum, so 6000 seconds widen to
        // "100:00".
        std::snprintf(clock, sizeof clock, "  %02d:%02d", left / 60, left % 60);
        KvWString text = BoardText(kTimerLabel);
        text.AppendChars(clock);
        BoardDraw(text, 50.0f, 15.0f, kWhite, font);
    }
    if (board.mLobbyConfig == 3) {
        DrawRanking(board, font);
    } else if (board.mLobbyConfig == 2 || board.mLobbyConfig == 4) {
        DrawTeams(board, font);
    }
}
