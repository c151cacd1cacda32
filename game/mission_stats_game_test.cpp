// The multiplayer statistics in the running game: the sample mission on a dedicated server ends,
// its statistics screen opens, the report lands in the game's folder, and the after-action time
// sends the players on.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/mission_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/net/joining_peer.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mission_stats.h"

namespace {

// Keeps only the ids of the messages handed to it, in arrival order, so a test can check what was
// sent, how often and in which stretch of frames.
class StatsGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    std::vector<uint16_t> mIds;
};

// Runs the sample mission on a server over the sample field, with one tap listening on the message
// manager. Tests compare whole screen lists and the report's text, so the helpers return copies
// that stay valid while frames go on.
class MissionStatsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        // The handlers registered in the test point at mTap, a member of this fixture, so they are
        // taken out while the manager still exists. The check covers a start that failed before
        // there was a manager.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Names come in the root container's order, so comparing with a one-element list demands that
    // this screen is open and no other is.
    std::vector<std::string> OpenScreens() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : gOruUIMgr->GetRootContainer()->GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    // Binary mode keeps the "\r\n" pairs that the test searches for. A missing file yields an
    // empty string, which the caller's emptiness check turns into a failure.
    std::string Report() const {
        std::ifstream in(mRoot.File(MPPCMissionStats::kReportFile), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    StatsGameTap mTap;
};

TEST_F(MissionStatsGameTest, TheSampleMissionsEndShowsItsStatisticsWritesTheReportAndMovesOnInTime) {
    LoadMission();
    ASSERT_TRUE(gOruStateMgr->IsMultiplayer()) << mLog.Text();
    ASSERT_FALSE(Soldiers().empty()) << mLog.Text();
    // Set before the mission ends, so the wait on the statistics screen is short enough for the
    // bounded frame loop further down.
    gOruStateMgr->GetOruGameInfo()->mAfterActionTime = 2.0f;
    for (uint16_t id : {kMsgID_AutoContinue, kMsgID_OpenScreen, kMsgID_CloseAllScreens}) {
        // Each id gets its own handler object, but all three deliver to the same mTap, so mIds
        // shows the order across the different messages.
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<StatsGameTap>(&mTap, &StatsGameTap::OnMessage), 0, 1);
    }

    PostAndRun(KvGameMessage::Create(kMsgID_EndMissionA));
    // Stops as soon as the statistics screen is the only one open and gives up after four frames.
    // The loop itself never fails; the assertion after it decides.
    for (int frame = 0; frame < 4 && OpenScreens() != std::vector<std::string>{"MPAFTER_ACTION"}; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(OpenScreens(), std::vector<std::string>{"MPAFTER_ACTION"}) << mLog.Text();
    auto* stats =
        dynamic_cast<MPPCMissionStats*>(gOruUIMgr->GetRootContainer()->FindChildA("MPAFTER_ACTION"));
    ASSERT_NE(stats, nullptr) << "the sample's screen is the statistics screen";
    // Forgets the messages that opened this screen, so later checks see only what happens from
    // here on.
    mTap.mIds.clear();
    const std::string report = Report();
    ASSERT_FALSE(report.empty()) << "missionstats.htm in the game's folder\n" << mLog.Text();
    // With a start position of 0, rfind can match only at the very beginning, so the result is 0
    // or npos.
    EXPECT_EQ(report.rfind("<HTML>\r\n", 0), 0u);
    size_t rows = 0;
    // Counts the row openings that are followed by an empty line. The search resumes one character
    // past each hit: matches at 100 and 250 give two rows, then npos ends the loop.
    for (size_t at = report.find("<TR>\r\n\r\n"); at != std::string::npos;
         at = report.find("<TR>\r\n\r\n", at + 1)) {
        ++rows;
    }
    EXPECT_GE(rows, 1u) << "the mission's soldiers with actor records have rows\n" << report;
    RunFrame();
    EXPECT_EQ(mTap.mIds, std::vector<uint16_t>{}) << "nothing moves on before the after-action time";

    // Two seconds of frames: the server queues the continue and everyone goes back.
    for (int frame = 0; frame < 60 && OpenScreens() == std::vector<std::string>{"MPAFTER_ACTION"}; ++frame) {
        RunFrame();
    }
    // Exactly one continue is expected; a server that queued it again on each later frame would
    // raise the count.
    EXPECT_EQ(std::count(mTap.mIds.begin(), mTap.mIds.end(), kMsgID_AutoContinue), 1) << mLog.Text();
    EXPECT_NE(std::find(mTap.mIds.begin(), mTap.mIds.end(), kMsgID_CloseAllScreens), mTap.mIds.end());
    EXPECT_EQ(OpenScreens(), std::vector<std::string>{"CLIENT_JOIN"}) << "a dedicated server's own screen";
    EXPECT_EQ(gOruStateMgr->GetState() >> 24, 3u) << "the shell again";
    // The state packs several values into one word: 0x03001000, for example, gives 3 in its top
    // byte and 16 in the byte tested here.
    EXPECT_EQ((gOruStateMgr->GetState() >> 8) & 0xFFu, 16u);
}

} // namespace

namespace {

using Names = std::vector<std::string>;
// The sample font's glyphs.
constexpr uint32_t kStatsWhite = 0xFFFFFFu;

// A host started with "-server" drawing off-screen, with a scripted player joined to it.
class MissionStatsHostGameTest : public TsRunningGameTest {
protected:
    // Both helpers work against the running game, so they are released before the base class ends
    // it. Left to the fixture's destructor, they would go only after TearDown had finished.
    void TearDown() override {
        mPeer.reset();
        mDriver.reset();
        TsRunningGameTest::TearDown();
    }
    // Frames with the peer heard between them, until `done`; bounded.
    template <class F> bool Until(F done, int32_t frames = 400) {
        // The condition is tested after a frame, so at least one frame always runs. The peer is
        // serviced only once it exists, which lets the same helper wait for the host's own start.
        for (int32_t i = 0; i < frames; ++i) {
            mDriver->Frame(20);
            if (mPeer) {
                mPeer->Update();
                mPeer->Poll();
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }
    // Counts font-white pixels inside the component's rectangle; a component that was not found
    // counts as 0.
    int32_t GlyphsIn(const KvComponent* c) const {
        return c ? mDriver->CountPixels(c->GetX(), c->GetY(), c->GetX() + c->GetWidth(),
                                        c->GetY() + c->GetHeight(), kStatsWhite)
                 : 0;
    }
    uint32_t TopByte() const { return gOruStateMgr ? gOruStateMgr->GetState() >> 24 : 0; }

    std::unique_ptr<TsScreenDriver> mDriver;
    std::unique_ptr<TsJoiningPeer> mPeer;
};

TEST_F(MissionStatsHostGameTest, TheHostsStatisticsShowTheRowsAndContinueTakesBothPlayersToThePregame) {
    TsCopySampleData(mRoot);
    EnterFolder();
    // A fatal assertion inside the helper only leaves the helper, so this wrapper is what stops
    // the test here.
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-server"));
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    mDriver = std::make_unique<TsScreenDriver>(mClock);
    ASSERT_TRUE(mDriver->IsReady());
    ASSERT_TRUE(Until([] {
        // Polled from the first frames on, when there may be no current mission yet, hence the
        // null test before mLoaded.
        const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
        return gOruUIMgr->IsRootChildVisible("MULTI_PREGAME") && mission && mission->mLoaded;
    })) << mLog.Text();
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();

    mPeer = std::make_unique<TsJoiningPeer>("Pia", "");
    mPeer->mAnswerSynchs = true;
    ASSERT_TRUE(mPeer->Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
    // Both ends must agree: the peer thinks it is in, and the server has its slot connected. The
    // slot is read only after the first half holds.
    ASSERT_TRUE(Until([this] { return mPeer->IsIn() && gOruNetworkMgr->IsConnected(mPeer->mSlot); }))
        << mLog.Text();

    // The host's launch takes it into the mission.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "CONTINUE"}));
    // Entering the mission gets 1500 frames instead of the usual 400.
    ASSERT_TRUE(Until([this] { return TopByte() == 6; }, 1500)) << mLog.Text();
    // Long enough that the wait cannot run out during the pixel checks, so the later move to the
    // pregame comes from the click.
    gOruStateMgr->GetOruGameInfo()->mAfterActionTime = 600.0f;
    KvGameMessage* end = KvGameMessage::Create(kMsgID_EndMissionA);
    end->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(end, 0);
    // Gives up the test's own reference after posting; the pointer is not used again.
    end->RemoveRef();
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MPAFTER_ACTION"}; })) << mLog.Text();
    ASSERT_TRUE(mDriver->MoveTo(630, 470));
    mDriver->Frame();
    mDriver->Frame();
    mDriver->WritePng("mission_stats_host");

    auto* stats = dynamic_cast<MPPCMissionStats*>(mDriver->Find({"MPAFTER_ACTION"}));
    ASSERT_NE(stats, nullptr);
    std::string shown;
    // Joins all name cells for the failure messages; an empty row adds just a semicolon.
    for (int32_t r = 0; r < MPPCMissionStats::kRows; ++r) {
        shown += TsScreenDriver::TextOf(stats->GetCell(MPPCMissionStats::kNames, r)) + ";";
    }
    const KvComponent* firstName = stats->GetCell(MPPCMissionStats::kNames, 0);
    EXPECT_FALSE(TsScreenDriver::TextOf(firstName).empty()) << shown << "\n" << mLog.Text();
    EXPECT_GT(GlyphsIn(firstName), 10) << "the first soldier's name drawn: " << shown;
    EXPECT_GT(GlyphsIn(stats->GetCell(MPPCMissionStats::kShots, 0)), 3) << "his shots drawn";
    EXPECT_GT(GlyphsIn(stats->GetTotal(0)), 20) << "the kills total drawn";
    EXPECT_EQ(GlyphsIn(stats->GetCell(MPPCMissionStats::kNames, MPPCMissionStats::kRows - 1)), 0)
        << "an empty row draws nothing: " << shown;
    EXPECT_GT(GlyphsIn(mDriver->Find({"MPAFTER_ACTION", "STATUS_BOX", "WINSTATUS"})), 20);

    // The decorations by the colours of their skin's pieces: the chart's frame and the panel below
    // it, the titled panel with its top tab, and one pip for the one soldier shown.
    const auto piece = [](const char* skin, size_t k) { return SampleMpStatsPieceArgb(skin, k) & 0xFFFFFFu; };
    const KvComponent* chart = mDriver->Find({"MPAFTER_ACTION", "CHART"});
    const KvComponent* panel = mDriver->Find({"MPAFTER_ACTION", "STATS_PANEL"});
    const KvComponent* pips = mDriver->Find({"MPAFTER_ACTION", "STATS_PANEL", "PIPS"});
    ASSERT_TRUE(chart && panel && pips);
    // The casts are needed because braces in the table below do not allow a signed variable to
    // narrow to uint32_t.
    const auto cx = static_cast<uint32_t>(chart->GetX());
    const auto cy = static_cast<uint32_t>(chart->GetY());
    // The lower panel starts four pixels under the chart: a chart at y 100 with height 50 puts it
    // at 154, and its corner sample at 156.
    const auto below = cy + static_cast<uint32_t>(chart->GetHeight()) + 4;
    const auto px = static_cast<uint32_t>(panel->GetX());
    const auto py = static_cast<uint32_t>(panel->GetY());
    const auto ix = static_cast<uint32_t>(pips->GetX());
    const auto iy = static_cast<uint32_t>(pips->GetY());
    // Each entry is a point a little inside a skin piece and the colour expected there, alpha
    // masked off. Offsets count from the component's top left corner.
    const struct {
        const char* what;
        uint32_t x, y, rgb;
    } looks[] = {
        {"the chart's corner", cx + 2, cy + 2, piece("CHART", 0)},
        {"the chart's top edge", cx + 60, cy + 2, piece("CHART", 1)},
        {"its panel's corner", cx + 2, below + 2, piece("CHART", 0)},
        {"its panel's far corner", cx + 165, below + 109, piece("CHART", 0)},
        {"its panel's left edge", cx + 2, below + 50, piece("CHART", 2)},
        {"the titled panel's corner", px + 2, py + 2, piece("STATS_PANEL", 0)},
        {"its top tab", px + 66, py + 2, piece("STATS_PANEL", 12)},
        {"its bottom-right corner", px + 169, py + 41, piece("STATS_PANEL", 3)},
        {"its right tab", px + 166, py + 28, piece("STATS_PANEL", 14)},
        {"the soldier's pip", ix + 2, iy + 8, piece("PIPS", 0)},
    };
    for (const auto& look : looks) {
        EXPECT_EQ(mDriver->Pixel(look.x, look.y), look.rgb) << look.what << " at " << look.x << "," << look.y;
    }
    // Seven pixels right of the first pip's sample, at the same height, a second pip's colour must
    // not appear.
    EXPECT_NE(mDriver->Pixel(ix + 9, iy + 8), piece("PIPS", 0)) << "one soldier, one pip";

    // Taken before the click, because the peer joined during the pregame and may already have been
    // told to open it. Only a higher count afterwards proves a new message.
    const int32_t opensBefore = mPeer->CountMessages(kMsgID_OpenScreen);
    ASSERT_TRUE(mDriver->Click({"MPAFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << mLog.Text();
    ASSERT_TRUE(Until([&] { return mPeer->CountMessages(kMsgID_OpenScreen, "MULTI_PREGAME") > 0; }, 100))
        << "the peer is sent to the pregame too\n"
        << mLog.Text();
    EXPECT_GT(mPeer->CountMessages(kMsgID_OpenScreen), opensBefore);
    EXPECT_EQ(TopByte(), 3u);
    mDriver->WritePng("mission_stats_continued");
}

} // namespace
