/*
 * Checks the report class apart from the screen: the exact page, the form of the percentages, the
 * date line and the replacement on disk. The constants hold the fixed pieces of the page, and each
 * case joins them around its own caption and rows. The disk test works in a temporary folder and
 * captures the log, because a failed write shows itself only by a false result and one log line.
 */
#include "ui/screens/sp_after_action_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Ends in a bare line feed, which the expected caption shows as carriage return and line feed.
constexpr const char* kDate = "Sat Dec 19 17:38:08 2026\n";

const std::string kHead = "<HTML>\r\n"
                          "<BODY BGCOLOR=\"#BBBBBB\">\r\n"
                          "<TABLE COLSPEC=\"L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20\" BORDER=4 "
                          "CELLSPACING=2>\r\n";
const std::string kHeadings = "<TR>\r\n"
                              "<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot Kills</TD><TD>Exp Kills</TD>"
                              "<TD>Gunshots</TD><TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp Hits</TD>"
                              "<TD>Shot Hit %</TD><TD>Exp Hit %</TD><TD>Friendly Kills</TD>\r\n";
const std::string kTail = "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";

TEST(SPAfterActionReportTest, TheReportIsItsExactTextWithEachSoldiersRowAndEscapedNames) {
    SPReportSoldier rook;
    rook.mName = KvString("Rook <b>&");
    rook.mCompany = 1;
    rook.mStatus = KvWString("Ready");
    // The counts stand in the order shots, hits, kills, friendly kills. The row therefore shows 2
    // gun kills, 3 shots, 1 hit, 33.3333 percent, and 1 + 2 = 3 friendly kills from both weapons.
    rook.mShooting.mGunfire = {3, 1, 2, 1};
    rook.mShooting.mExplosives = {0, 0, 1, 2};
    SPReportSoldier fallen;
    // Mixes a lone Latin-1 byte, C9, with a proper UTF-8 pair, C3 AB. The first has to be
    // re-encoded as C3 89 and the second has to pass through unchanged.
    fallen.mName = KvString("\xC9mile Zo\xC3\xAB");
    fallen.mStatus = KvWString("Dead");
    fallen.mShooting.mGunfire = {8, 1, 0, 0};
    fallen.mShooting.mExplosives = {2, 2, 0, 0};
    // The empty lines after the opening and before the closing row tag belong to the format and
    // are compared too.
    const std::string rookRow =
        "<TR>\r\n\r\n"
        "<TD>Rook &lt;b&gt;&amp;</TD>\r\n<TD>1</TD>\r\n<TD>Ready</TD>\r\n<TD>2</TD>\r\n"
        "<TD>1</TD>\r\n<TD>3</TD>\r\n<TD>0</TD>\r\n<TD>1</TD>\r\n<TD>0</TD>\r\n"
        "<TD>33.3333</TD>\r\n<TD>0</TD>\r\n<TD>3</TD>\r\n\r\n</TR>\r\n";
    const std::string fallenRow =
        "<TR>\r\n\r\n"
        "<TD>\xC3\x89mile Zo\xC3\xAB</TD>\r\n<TD>0</TD>\r\n<TD>Dead</TD>\r\n<TD>0</TD>\r\n"
        "<TD>0</TD>\r\n<TD>8</TD>\r\n<TD>2</TD>\r\n<TD>1</TD>\r\n<TD>2</TD>\r\n"
        "<TD>12.5</TD>\r\n<TD>100</TD>\r\n<TD>0</TD>\r\n\r\n</TR>\r\n";
    const std::string caption = "<CAPTION ALIGN=top>Mission Stats (Sat Dec 19 17:38:08 2026\r\n) (";
    const struct {
        const char* what;
        std::vector<SPReportSoldier> soldiers;
        KvWString mission;
        std::string text;
    } cases[] = {
        {"no soldier",
         {},
         KvWString("Training Yard"),
         kHead + caption + "Training Yard)</CAPTION>\r\n" + kHeadings + kTail},
        {"an empty mission name", {}, KvWString(""), kHead + caption + ")</CAPTION>\r\n" + kHeadings + kTail},
        {"a mission name to escape",
         {},
         KvWString("A&B \"C\""),
         kHead + caption + "A&amp;B &quot;C&quot;)</CAPTION>\r\n" + kHeadings + kTail},
        {"two soldiers in their order",
         {rook, fallen},
         KvWString("Yard"),
         kHead + caption + "Yard)</CAPTION>\r\n" + kHeadings + rookRow + fallenRow + kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SPAfterActionReport::Text(c.soldiers, c.mission, kDate), c.text);
    }
}

// Besides rounding, the cases cover hits without shots, more hits than shots, and the largest
// 16-bit counts, whose product with 100 needs more than 16 bits.
TEST(SPAfterActionReportTest, HitPercentagesTakeTheStreamsDefaultForm) {
    const struct {
        uint16_t hits, shots;
        const char* text;
    } cases[] = {{1, 3, "33.3333"}, {2, 3, "66.6667"}, {1, 8, "12.5"}, {5, 5, "100"},
                 {0, 0, "0"},       {4, 0, "0"},       {7, 2, "350"},  {65535, 65535, "100"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SPAfterActionReport::HitPercent(c.hits, c.shots), c.text) << c.hits << "/" << c.shots;
    }
}

TEST(SPAfterActionReportTest, TheDateIsTheCalendarLineWithItsOwnBreak) {
    const std::string date = SPAfterActionReport::Date(0);
    // Twenty-four characters of calendar text and the line feed.
    ASSERT_EQ(date.size(), 25u) << date;
    EXPECT_EQ(date.back(), '\n');
    EXPECT_NE(date.find("1970"), std::string::npos) << date;
}

TEST(SPAfterActionReportTest, AWriteReplacesTheReportAndAnUnwritableFolderKeepsItWithOneLine) {
    TsTempDir folder;
    TsLogCapture log;
    const std::string game = PlatGamePath(folder.Path());
    ASSERT_TRUE(SPAfterActionReport::Write(game, "first\r\n"));
    ASSERT_TRUE(SPAfterActionReport::Write(game, "second\r\n"));
    EXPECT_EQ(folder.Read("spmissionstats.htm"), "second\r\n");
    // Two writes that succeed leave the log silent, so the single message counted below comes from
    // the blocked one.
    EXPECT_TRUE(log.Messages().empty()) << log.Text();

    // A file where the folder should be: nothing can be made under it.
    folder.Write("blocked", "not a folder");
    EXPECT_FALSE(SPAfterActionReport::Write(PlatGamePath(folder.File("blocked")), "third\r\n"));
    ASSERT_EQ(log.Messages().size(), 1u) << log.Text();
    // A search limited to position 0 makes this a test of how the line begins; the path in the
    // middle varies with the temporary folder.
    EXPECT_EQ(log.Messages()[0].rfind("SPAfterAction::WriteReport: could not open ", 0), 0u) << log.Text();
    EXPECT_NE(log.Messages()[0].find("spmissionstats.htm, no report written\n"), std::string::npos);
    EXPECT_EQ(folder.Read("blocked"), "not a folder");
    // The failed write has touched neither the blocking file nor the earlier report.
    EXPECT_EQ(folder.Read("spmissionstats.htm"), "second\r\n");
}

} // namespace
