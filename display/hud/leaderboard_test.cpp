/*
 * Draws hand-made boards into a recording font manager and checks which texts landed where and in
 * which colour. A table of cases pairs each board with texts that must appear, texts that must
 * not, and spots that must stay empty; one test runs them all at 640 x 480. Further tests cover
 * the glyph scale on a wide frame, the order of inserted rows and the rounding of the timer.
 * Labels are looked up through the string manager, so it has to exist before the cases are built.
 */
#include "display/hud/leaderboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/text/str_mgr.h"
#include "testsupport/display/hud_test_fixture.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// Opaque colours, alpha in the high byte. They are written out again because the board's own
// constants are local to its source file.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

std::string BoardString(uint32_t entry) {
    KvWString text;
    // Builds the id as the board does, table 38 above bit 20, so expected and drawn labels come
    // from the same entry. A null character pointer becomes an empty string, since std::string
    // must not be built from null.
    GetStrMgr()->GetString(text, (38u << 20) + entry);
    const KvString bytes = text.ToKvString();
    return bytes.Chars() ? bytes.Chars() : "";
}

// The defaults describe a healthy soldier without a team or a limit on lives, so a case names just
// what it is about.
OruLeaderboardRow Row(const char* name, int32_t score, int32_t team = 0, int32_t lives = -1,
                      int32_t condition = 2) {
    OruLeaderboardRow row;
    row.mName = KvWString(name);
    row.mScore = score;
    row.mTeam = team;
    row.mLives = lives;
    row.mCondition = condition;
    return row;
}

// A text the board must show, at design pixels of 640 x 480.
struct Shown {
    std::string mText;
    float mX;
    float mY;
    uint32_t mArgb;
};

// Filled by position in the cases: name, board, shown texts, absent texts, empty places.
struct BoardCase {
    const char* mName;
    OruLeaderboardBoard mBoard;
    std::vector<Shown> mShown;
    // Texts that must not appear anywhere.
    std::vector<std::string> mAbsent;
    // Places where nothing may be drawn.
    std::vector<std::pair<float, float>> mEmpty;
};

// Draw() does not sort, so the rows must be passed in board order, highest score first.
OruLeaderboardBoard Ranking(std::vector<OruLeaderboardRow> rows, int32_t respawnMode = 0) {
    OruLeaderboardBoard board;
    board.mLobbyConfig = 3;
    board.mRespawnMode = respawnMode;
    board.mRows = std::move(rows);
    return board;
}

// Each push_back copies the board, so a block can alter one board step by step without touching
// the cases already stored.
std::vector<BoardCase> Cases() {
    EXPECT_FALSE(BoardString(586).empty()) << "a missing text shows a placeholder";
    std::vector<BoardCase> cases;
    {
        OruLeaderboardBoard board = Ranking({Row("Able", 1)});
        // (50, 15) is where the timer would start; with no limit set, nothing may be drawn there.
        cases.push_back({"no time limit, no timer", board, {}, {}, {{50.0f, 15.0f}}});
        board.mHasTimeLimit = true;
        board.mSecondsLeft = 10;
        cases.push_back(
            {"ten seconds left", board, {{BoardString(586) + "  00:10", 50, 15, kWhite}}, {}, {}});
        // 75 seconds played of 60 would be negative and is held at 0, so the clock stays at 00:00.
        board.mSecondsLeft = OruHudLeaderboard::SecondsLeft(60, 75.0f);
        cases.push_back(
            {"the time is over", board, {{BoardString(586) + "  00:00", 50, 15, kWhite}}, {}, {}});
        board.mSecondsLeft = 125;
        cases.push_back({"minutes", board, {{BoardString(586) + "  02:05", 50, 15, kWhite}}, {}, {}});
    }
    // Both fives share rank 1 and carry a "T", and Charlie takes rank 3, not 2. Respawn mode 0
    // brings no lives heading, and rows with -1 lives must leave the spot at x = 250 blank instead
    // of printing "x-1".
    cases.push_back({"scores 5, 5 and 3",
                     Ranking({Row("Able", 5), Row("Baker", 5), Row("Charlie", 3)}),
                     {{"T1", 20, 55, kWhite},
                      {"T1", 20, 69, kWhite},
                      {" 3", 20, 83, kWhite},
                      {"Charlie", 50, 83, kGreen},
                      {"3", 185, 83, kWhite},
                      {BoardString(587), 10, 35, kWhite},
                      {BoardString(588), 170, 35, kWhite}},
                     {BoardString(589), "x-1"},
                     {{250.0f, 55.0f}}});
    {
        std::vector<OruLeaderboardRow> rows;
        for (int i = 0; i < 21; ++i) {
            // Scores fall from 100 to 80 without repeats, so no rank is tied and the last row
            // reads " 21" with score 80.
            rows.push_back(Row(("Soldier " + std::to_string(i)).c_str(), 100 - i, 0, 2));
        }
        // The left column ends with row 19 at y = 55 + 14 x 19 = 321. Row 20 returns to y = 55
        // with 320 added to each x: name 50 to 370, score 185 to 505, lives 250 to 570. The
        // headings are repeated there too.
        cases.push_back({"the 21st row opens the right column",
                         Ranking(rows, 1),
                         {{"Soldier 19", 50, 55 + 14 * 19, kGreen},
                          {"Soldier 20", 370, 55, kGreen},
                          {" 21", 340, 55, kWhite},
                          {"80", 505, 55, kWhite},
                          {"x2", 570, 55, kGreen},
                          {BoardString(587), 330, 35, kWhite},
                          {BoardString(588), 490, 35, kWhite},
                          {BoardString(589), 545, 35, kWhite},
                          {BoardString(589), 225, 35, kWhite}},
                         {},
                         {}});
    }
    {
        // Dog is both the viewed soldier and out of lives, so row 1 at y = 69 must show the marker
        // and a red "x0". Fox is dead (0) and George wounded (1), which gives the red and yellow
        // names below.
        OruLeaderboardRow viewed = Row("Dog", 4, 0, 0);
        viewed.mViewed = 1;
        const std::vector<OruLeaderboardRow> rows = {Row("Easy", 6, 0, 3), viewed, Row("Fox", 2, 0, 1, 0),
                                                     Row("George", 1, 0, 1, 1)};
        cases.push_back({"lives, the marker and the condition colours",
                         Ranking(rows, 2),
                         {{"x3", 250, 55, kGreen},
                          {"x0", 250, 69, kRed},
                          {">", 10, 69, kWhite},
                          {"Easy", 50, 55, kGreen},
                          {"Fox", 50, 83, kRed},
                          {"George", 50, 97, 0xFFFFFF00u}},
                         {},
                         {}});
        // The same rows again with night vision on: the green texts turn white, while red and
        // yellow keep their meaning.
        OruLeaderboardBoard night = Ranking(rows, 2);
        night.mNightVision = true;
        cases.push_back({"night vision whitens the healthy and the living",
                         night,
                         {{"x3", 250, 55, kWhite},
                          {"x0", 250, 69, kRed},
                          {"Easy", 50, 55, kWhite},
                          {"Fox", 50, 83, kRed},
                          {"George", 50, 97, 0xFFFFFF00u}},
                         {},
                         {}});
    }
    {
        OruLeaderboardBoard teams;
        teams.mLobbyConfig = 2;
        teams.mRespawnMode = 0;
        // Team 1 fills the left column at y = 35, 49 and 63 with its heading and two names, team 2
        // opens the right one, and team 3 goes on at 77 on the left. Its score of 2 stands beside
        // its heading. The palette colours of the headings are expected to be white here.
        teams.mRows = {Row("Able", 9, 1), Row("Baker", 9, 1), Row("Charlie", 5, 2), Row("Dog", 2, 3)};
        cases.push_back({"a third team continues the left column",
                         teams,
                         {{BoardString(582), 10, 35, 0xFFFFFFFFu},
                          {"9", 260, 35, 0xFFFFFFFFu},
                          {"Able", 50, 49, kGreen},
                          {"Baker", 50, 63, kGreen},
                          {BoardString(583), 330, 35, 0xFFFFFFFFu},
                          {"Charlie", 370, 49, kGreen},
                          {BoardString(584), 10, 77, 0xFFFFFFFFu},
                          {"2", 260, 77, 0xFFFFFFFFu},
                          {"Dog", 50, 91, kGreen}},
                         {"T1", " 1"},
                         {}});
        // Configuration 1 selects neither list, so the same rows must leave no names behind.
        teams.mLobbyConfig = 1;
        cases.push_back({"another lobby configuration lists nobody", teams, {}, {"Able", "Dog"}, {}});
    }
    return cases;
}

// The string manager's placeholders stand for the tables' texts.
class HudLeaderboardTest : public ::testing::Test {
protected:
    HudLeaderboardTest() {
        // Must be read before CreateStrMgr(), after which a manager exists either way. The
        // destructor then removes the manager only if this fixture brought it in, leaving one made
        // elsewhere in place.
        mOwnsStrings = GetStrMgr() == nullptr;
        CreateStrMgr();
    }
    ~HudLeaderboardTest() override {
        if (mOwnsStrings) {
            DestroyStrMgr();
        }
    }

    bool mOwnsStrings = false;
    TsRecordingFontMgr mFonts;
    HudSizedRenderer mRenderer{640, 480};
    OruHudLeaderboard mBoard;
};

TEST_F(HudLeaderboardTest, EachBoardShowsItsTextsWhereTheyBelong) {
    for (const BoardCase& c : Cases()) {
        SCOPED_TRACE(c.mName);
        // Without this, texts recorded for an earlier case could satisfy this one or break its
        // absent list.
        mFonts.mNormalized.clear();
        mBoard.Draw(c.mBoard);
        for (const Shown& s : c.mShown) {
            bool found = false;
            // The same text can be drawn at several places, as "T1" is in the tie case, so one
            // placement with the right spot and colour is enough. The tolerance of 0.00001 of the
            // screen is under a hundredth of a pixel.
            for (const auto& placed : mFonts.Find(s.mText)) {
                found = found || (std::fabs(placed.mX - s.mX / 640.0f) < 1e-5f &&
                                  std::fabs(placed.mY - s.mY / 480.0f) < 1e-5f && placed.mArgb == s.mArgb);
            }
            EXPECT_TRUE(found) << "\"" << s.mText << "\" at " << s.mX << ", " << s.mY << " in " << std::hex
                               << s.mArgb;
        }
        for (const std::string& text : c.mAbsent) {
            EXPECT_TRUE(mFonts.Find(text).empty()) << "\"" << text << "\" is drawn";
        }
        for (const auto& [x, y] : c.mEmpty) {
            for (const auto& placed : mFonts.mNormalized) {
                EXPECT_FALSE(std::fabs(placed.mX - x / 640.0f) < 1e-5f &&
                             std::fabs(placed.mY - y / 480.0f) < 1e-5f)
                    << "\"" << placed.mText << "\" at " << x << ", " << y;
            }
        }
        for (const auto& placed : mFonts.mNormalized) {
            // The board uses font 1 throughout, and a 640 wide frame gives a scale of 640 / 640 =
            // 1.
            EXPECT_EQ(placed.mFont, &mFonts.mFonts[1]);
            EXPECT_EQ(placed.mScaleX, 1.0f);
        }
    }
}

// The scale comes from the width alone: 1920 / 640 = 3 for both axes, although 1080 / 480 is 2.25.
// The font starts with two different scales, so restoring one into the other's place would be
// noticed.
TEST_F(HudLeaderboardTest, TheGlyphScaleFollowsTheWidthAndIsRestored) {
    HudSizedRenderer wide(1920, 1080);
    mFonts.mFonts[1].mScaleX = 0.5f;
    mFonts.mFonts[1].mScaleY = 0.75f;
    mBoard.Draw(Ranking({Row("Able", 1)}));
    // Stops the test here if nothing was drawn, since front() on an empty list is undefined.
    ASSERT_FALSE(mFonts.mNormalized.empty());
    EXPECT_EQ(mFonts.mNormalized.front().mScaleX, 3.0f);
    EXPECT_EQ(mFonts.mNormalized.front().mScaleY, 3.0f);
    EXPECT_EQ(mFonts.mFonts[1].mScaleX, 0.5f);
    EXPECT_EQ(mFonts.mFonts[1].mScaleY, 0.75f);
}

TEST(HudLeaderboardOrderTest, HigherScoresLeadThenLowerTeamsThenNamesWithoutCase) {
    std::vector<OruLeaderboardRow> rows;
    // Mike leads on score despite the highest team number, and Last trails despite the lowest.
    // Zulu beats the other threes by team 1. "able" arrives after "Able", compares equal to it
    // without case, and so goes behind it.
    for (const OruLeaderboardRow& row : {Row("baker", 3, 2), Row("Able", 3, 2), Row("Zulu", 3, 1),
                                         Row("Mike", 7, 4), Row("able", 3, 2), Row("Last", 0, 0)}) {
        OruHudLeaderboard::Insert(rows, row);
    }
    std::vector<std::string> names;
    for (const OruLeaderboardRow& row : rows) {
        // The narrow string is a temporary; push_back copies its characters before it is destroyed
        // at the end of the statement.
        names.push_back(row.mName.ToKvString().Chars());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mike", "Zulu", "Able", "able", "baker", "Last"}));
    struct Case {
        int32_t mLimit;
        float mElapsed;
        int32_t mLeft;
    };
    // The middle cases sit on either side of the rounding point: 9.6 seconds left count as 10, 9.4
    // as 9. At 90 seconds played the result is held at 0.
    for (const Case& c : {Case{60, 50.0f, 10}, Case{60, 50.4f, 10}, Case{60, 50.6f, 9}, Case{60, 90.0f, 0}}) {
        EXPECT_EQ(OruHudLeaderboard::SecondsLeft(c.mLimit, c.mElapsed), c.mLeft) << c.mElapsed;
    }
}

} // namespace
