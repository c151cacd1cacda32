// A dedicated server of the real managers starting on the sample data: it runs its server script,
// which locks the first mission of the rotation, and says where it listens and what it runs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

class DedicatedStartGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    // The game's own options file, naming the preferred address.
    void WriteOptions(const char* preferred) {
        OruOptions options(KvMachineClass{1200, 512ull * 1024 * 1024});
        options.mPreferredIP = KvString(preferred);
        KvDirectories directories;
        directories.SetRoot(KvString(mRoot.Path().c_str()));
        options.SetDirectories(&directories);
        ASSERT_TRUE(options.Save());
    }
    // The ready line, its ports read as the test harness let the system choose them; the query
    // port is the machine's default, which a test beside this one may hold.
    bool LogsReadyLine(const std::string& host, const std::string& where, const std::string& mission) const {
        const std::string address = "(" + host + ":\\d+|not open)";
        // The LAN is told on the address its target lies on: the loopback, in a test's own network.
        const std::string lan = "([0-9.]+:\\d+|not open)";
        const std::regex line("OruNetworkMgr: server ready " + where + ": TCP " + host +
                              ":(\\d+) \\(joining\\), UDP " + host + ":\\1 \\(game\\), UDP " + address +
                              " \\(queries\\), UDP " + lan + " \\(LAN announcements\\); mission " + mission +
                              "\n");
        return std::regex_search(mLog.Text(), line);
    }
    // A server script of the rotation's maps in the script folder.
    void WriteScript(const char* name, const char* options, const char* maps) {
        std::ofstream(mRoot.File(std::string("data/save/script/") + name))
            << "<DedServerScript>\n\t<Block RepeatCount = \"-1\">\n\t\t<Options " << options << "/>\n\t\t"
            << maps << "\n\t</Block>\n</DedServerScript>\n";
    }
    void Serve(const char* commandLine) {
        ASSERT_EQ(StartGame(commandLine), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        for (int frame = 0; frame < 5; ++frame) {
            mClock.AdvanceMs(50);
            gOruGameMgr->Update();
        }
    }
    static std::string CurrentMission() {
        const KvString name = gIOruDataMgr->GetCurrentMissionFileName();
        return name.Chars() ? name.Chars() : "";
    }
};

TEST_F(DedicatedStartGameTest,
       TheNamedScriptElseTheDefaultOneLocksTheFirstMissionAndTheServerSaysWhereItListens) {
    WriteScript("duel.ass", "AutoStart = \"0\"",
                "<Map MapName = \"training_yard.mis\" GameType = \"hold_base.gtf\"/>");
    const struct {
        const char* what;
        const char* commandLine;
        const char* mission;
        const char* ready;
    } cases[] = {
        {"the script named", "-autoserve -serverscript duel.ass", "training_yard.mis",
         "training_yard\\.mis \\(game type Hold the Base\\)"},
        {"a name without a file", "-autoserve -serverscript none.ass", "hill_patrol.mis",
         "hill_patrol\\.mis \\(game type Team Elimination\\)"},
        {"no name", "-autoserve", "hill_patrol.mis", "hill_patrol\\.mis \\(game type Team Elimination\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.Clear();
        ASSERT_NO_FATAL_FAILURE(Serve(c.commandLine));
        EXPECT_EQ(CurrentMission(), c.mission) << mLog.Text();
        EXPECT_TRUE(LogsReadyLine("0\\.0\\.0\\.0", "on every address of this machine", c.ready))
            << mLog.Text();
        // A server draws nothing, so it has no textures to miss.
        EXPECT_FALSE(mLog.Contains("no texture [")) << mLog.Text();
        TsStopGame();
    }
}

TEST_F(DedicatedStartGameTest, AServerBoundToOneAddressSaysSoAndAScriptWithoutAPasswordKeepsTheHosts) {
    // The sample script names an empty password.
    ASSERT_NO_FATAL_FAILURE(WriteOptions("127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(Serve("-autoserve -password heron"));
    EXPECT_EQ(CurrentMission(), "hill_patrol.mis");
    EXPECT_TRUE(LogsReadyLine("127\\.0\\.0\\.1", "on 127\\.0\\.0\\.1 alone",
                              "hill_patrol\\.mis \\(game type Team Elimination\\)"))
        << mLog.Text();
    EXPECT_FALSE(mLog.Contains("heron")) << mLog.Text();
    EXPECT_EQ(gKvGameRulesMgr->IsPasswordRequired(kPasswordEntry_Join), 1);
}

} // namespace
