#include "ui/screens/mission_stats.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/files/actor_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "platform/files/path.h"
#include "platform/files/rename.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/platform/full_disk.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/icon_rows.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/framed_container.h"

namespace {

// Its contents do not matter: the report asks only whether a soldier's actor data pointer is null.
const ActorFile kStatsActor;

// A soldier as the statistics read him.
class StatsHuman final : public ISimHuman {
public:
    StatsHuman(int32_t id, const char* name, int32_t company) : mId(id), mName(name), mCompany(company) {}
    int32_t GetControllerId() const override { return mId; }
    KvWString GetDisplayName() const override { return mName; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    const ActorFile* GetActorData() const override { return mActor ? &kStatsActor : nullptr; }
    bool IsDead() const override { return mDead; }
    bool IsWounded() const override { return mWounded; }
    int32_t GetDeathCount() override { return mDeaths; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    // Left empty because the tests keep shooting in StatsData under the soldier's object id, and
    // the report looks it up there.
    ShooterRecord GetShooterRecord() const override { return {}; }

    int32_t mId;
    KvWString mName;
    int32_t mCompany;
    bool mActor = true;
    bool mDead = false;
    bool mWounded = false;
    // Deaths before the present one; the screen and the report add one more while mDead is set.
    int32_t mDeaths = 0;
};

// The soldiers of the controller list, by object id as well.
class StatsSim final : public OruDefaultSimulationMgr {
public:
    // The constructor takes over the global pointer and the destructor puts the former manager
    // back. Copying is deleted because a second owner would restore the pointer a second time.
    StatsSim() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~StatsSim() { gIOruSimulationMgr = mPrevious; }
    StatsSim(const StatsSim&) = delete;
    StatsSim& operator=(const StatsSim&) = delete;
    // Appends in list order, which becomes the order of the report's rows.
    void GetHumans(std::vector<ISimHuman*>& out) const override {
        for (StatsHuman* human : mList) {
            out.push_back(human);
        }
    }
    // Finds by object id and not by list position; an unknown id gives null.
    ISimHuman* GetHuman(int32_t objectId) const override {
        for (StatsHuman* human : mList) {
            if (human->mId == objectId) {
                return human;
            }
        }
        return nullptr;
    }
    std::vector<StatsHuman*> mList;

private:
    IOruSimulationMgr* mPrevious;
};

// Serves shooting records from a map and a mission the test can name, in place of the global data
// manager for as long as it lives.
class StatsData final : public OruDefaultDataMgr {
public:
    StatsData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~StatsData() { gIOruDataMgr = mPrevious; }
    StatsData(const StatsData&) = delete;
    StatsData& operator=(const StatsData&) = delete;
    // An id without an entry returns false and leaves the output untouched, which is the case
    // where the report falls back to zeros.
    bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const override {
        const auto found = mShooting.find(objectId);
        if (found == mShooting.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    MissionFile* GetCurrentMission() override { return &mMission; }
    std::map<int32_t, ShooterRecord> mShooting;
    MissionFile mMission;

private:
    IOruDataMgr* mPrevious;
};

// A multiplayer game's machine: its lobby settings, whether it observes, its command line.
class StatsState final : public OruDefaultStateMgr {
public:
    StatsState() : mPrevious(gIOruStateMgr), mInfo(new OruGameInfo()) { gIOruStateMgr = this; }
    ~StatsState() override {
        gIOruStateMgr = mPrevious;
        // The game info is reference counted, so the reference held since construction is released
        // instead of the object being deleted.
        mInfo->RemoveRef();
    }
    StatsState(const StatsState&) = delete;
    StatsState& operator=(const StatsState&) = delete;
    OruGameInfo* GetOruGameInfo() const override { return mInfo; }
    bool IsMultiplayer() const override { return true; }
    // Together with the multiplayer answer above, this is the condition under which the end of the
    // journal makes SAVE available.
    bool IsGameMode1() const override { return false; }
    bool IsObserverFlagSet() const override { return mObserver; }
    // True only if all the asked bits are set, not just one of them.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) == bits; }
    IOruStateMgr* mPrevious;
    OruGameInfo* mInfo;
    bool mObserver = false;
    uint32_t mFlags = 0;
};

// Reports a local connection, which the screen needs before it closes the journal at the end of a
// mission.
class StatsNetwork final : public OruDefaultNetworkMgr {
public:
    StatsNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~StatsNetwork() { gIOruNetworkMgr = mPrevious; }
    StatsNetwork(const StatsNetwork&) = delete;
    StatsNetwork& operator=(const StatsNetwork&) = delete;
    bool HasLocalConnection() const override { return true; }

private:
    IOruNetworkMgr* mPrevious;
};

// Rules with a result the test chooses. The start is fixed at 100 and the end lies mElapsed later,
// so the time on the screen comes from the difference and not from the end time alone.
class StatsRules final : public OruRulesMgr {
public:
    int32_t GetMissionResultCode() const override { return mKind; }
    int32_t GetMissionResultValue() const override { return mWinner; }
    const KvString& GetMissionResultText() const override { return mWinnerName; }
    float GetTimeLimitStart() const override { return 100.0f; }
    float GetMissionEndTime() const override { return 100.0f + mElapsed; }
    int32_t mKind = 0;
    // Index of the winning company, or -1 for a mission nobody won.
    int32_t mWinner = -1;
    KvString mWinnerName{"Pia"};
    float mElapsed = 0.0f;
};

// The arguments follow the order of the count structure: shots, hits, kills, friendly kills. They
// fill gunfire alone, so the explosives columns of a report made from this record show zero.
ShooterRecord Shooting(uint16_t shots, uint16_t hits, uint16_t kills = 0, uint16_t friendly = 0,
                       const char* hitBy = "") {
    ShooterRecord record;
    record.mGunfire = {shots, hits, kills, friendly};
    record.mName = KvWString(hitBy);
    return record;
}

// The sample's "MPAFTER_ACTION" under a root with the sample's texts, on the server of a game of
// four teams, in a game folder whose current folder the report goes to.
class MPPCMissionStatsTest : public MenuScreenTest {
protected:
    // Builds the world in the order the screen needs it: current folder, string table, clock and
    // rules first, then the sample screen, then initialization and graphics. The screen takes its
    // texts and its server role from what was set before.
    void SetUp() override {
        MenuScreenTest::SetUp();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        // The report is opened by its bare name, so the current folder decides where it lands.
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        // Of the sample's string files just the one loaded below is written to the folder.
        for (const auto& [name, bytes] : SampleStringFiles()) {
            if (name == "strings.res") {
                mFolder.Write(name, std::string(bytes.begin(), bytes.end()));
            }
        }
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
        mClock.Initialize();
        gKvClock = &mClock;
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        gOruRulesMgr = &mRules;
        // Slot 0 is the local player and owns group 1, which makes this machine the server. A
        // later test gives the group to slot 2 to turn the same machine into a client.
        mRules.SetLocalPlayer(0);
        mRules.SetGroupOwner(0, 1);
        // Group 1's members (mode 1) and every player but the server (mode 3).
        for (const auto& [slot, mode] : {std::pair{0, 1}, std::pair{2, 1}, std::pair{2, 3}}) {
            mRules.AddToGroup(static_cast<int8_t>(slot), 1, static_cast<uint8_t>(mode));
        }
        SampleMpStatsScreen(mRoot, mPalette);
        // The two screens are where CONTINUE can lead, and the dialog asks the replace question.
        // The first letter picks the component type, and only the dialog gets a text and its YES
        // and NO buttons.
        for (const char* name : {"MULTI_PREGAME", "CLIENT_JOIN", "DIALOG_YESNO_LCD"}) {
            std::unique_ptr<KvComponent> next =
                UIComponentFactory(name[0] == 'D' ? kUIType_DialogBox : kUIType_FirstScreen);
            next->SetStateWord(0x92);
            next->SetName(KvWString(name));
            if (name[0] == 'D') {
                auto& dialog = static_cast<KvContainer&>(*next);
                dialog.AddChild(SampleUITextBox(kUIType_TextBox, "TEXT1", "", 0, 0, 200, 14));
                dialog.AddChild(Button("YES"));
                dialog.AddChild(Button("NO"));
            }
            mRoot.AddChild(std::move(next));
        }
        // The cast checks that the factory built the real statistics screen for its type number; a
        // plain component under the same name would give null.
        mScreen = dynamic_cast<MPPCMissionStats*>(mRoot.FindChildA("MPAFTER_ACTION"));
        ASSERT_NE(mScreen, nullptr) << "the factory makes the statistics screen of its type";
        // As the UI file's reading does for each component it makes.
        ASSERT_EQ(mScreen->Initialize(), 0);
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.CreateGraphics();
        Info().mLobbyConfig = MPPCMissionStats::kTeams;
        Info().mAfterActionTime = 30.0f;
        // With a frame time of zero a drawn frame adds nothing to the automatic continue, so tests
        // that ignore the timer are not moved on.
        SetFrameTime(0.0f);
    }
    // Screens close first, while the rules, clock and strings they may use still exist. The global
    // pointers are then cleared because the objects behind them are members that die with the
    // fixture, and the start folder is restored before the base class tears down.
    void TearDown() override {
        mRoot.CloseAllScreens();
        gOruRulesMgr = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvClock = nullptr;
        DestroyStrMgr();
        EXPECT_EQ(chdir(mStartFolder), 0);
        MenuScreenTest::TearDown();
    }
    OruGameInfo& Info() { return *mLobby.mInfo; }
    // Company `company` with one platoon playing for `team`, its fire teams named as given.
    void AddCompany(int32_t team, std::initializer_list<const char*> fireTeams, int32_t score = 0) {
        // Adds the company through the message handler the game uses and then picks it up as the
        // last one. Its number is the count before the call, so the first company is 0.
        KvGameMessage* add = KvGameMessage::Create(kMsgID_AddCompany);
        add->AddStr("side");
        add->AddULong(static_cast<uint32_t>(mRules.GetCompanyCount()));
        add->AddBool(true);
        mRules.HandleAddCompany(add);
        add->RemoveRef();
        MPCompanyRecord* company = mRules.GetCompany(mRules.GetCompanyCount() - 1);
        company->mScore = score;
        // The team is noted on the company here and again on its platoon below, so the two agree.
        company->mTeamNumber = team;
        company->AddPlatoon(KvString("_Platoon1"));
        MPPlatoonRecord* platoon = company->GetPlatoon(0);
        platoon->mValueB = team;
        for (const char* name : fireTeams) {
            platoon->AddTeam(KvString(name));
        }
    }
    // A soldier of the last company's fire team, with his shooting.
    StatsHuman& Soldier(int32_t fireTeam, const char* name, const ShooterRecord& shooting = {}) {
        const int32_t company = mRules.GetCompanyCount() - 1;
        // Ids start at 100, so a mix-up between an object id and a list index cannot pass
        // unnoticed: the first soldier is 100 at index 0.
        const int32_t id = 100 + static_cast<int32_t>(mHumans.size());
        // The same id goes into the fire team's slot, the human, the simulation's list and the
        // shooting map. A soldier missing from one of them would lose his row or his numbers.
        mRules.GetCompany(company)->GetPlatoon(0)->GetTeam(fireTeam)->AppendSlot(id);
        mHumans.push_back(std::make_unique<StatsHuman>(id, name, company));
        mSim.mList.push_back(mHumans.back().get());
        mStats.mShooting[id] = shooting;
        // The reference stays valid when more soldiers are added, because the vector moves the
        // owning pointers and not the soldiers.
        return *mHumans.back();
    }
    // The clock is set by reading a saved state: six zero integers, six floats with the frame time
    // as the fourth, and a closing byte. The order and widths have to match what the clock's
    // reader expects.
    void SetFrameTime(float seconds) {
        KvBinaryWriter state;
        for (int i = 0; i < 6; ++i) {
            state.WriteU32(0);
        }
        for (float value : {0.0f, 0.0f, 100.0f, seconds, 0.0f, 1.0f}) {
            state.WriteF32(value);
        }
        state.WriteU8(0);
        KvBinaryReader in(state.Data(), state.Size(), "clock");
        mClock.Read(in);
    }
    // Closes whatever is open and clears the records before opening, so that each call is a new
    // showing and writes a new report. Its assertions leave just this helper, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    void Show() {
        mRoot.CloseAllScreens();
        mMessages.Clear();
        mSound.mMusic.clear();
        Open("MPAFTER_ACTION");
        ASSERT_TRUE(mScreen->HasState(KvComponent::kVisible));
    }
    std::string Cell(int32_t column, int32_t row) const {
        return UIScreen::GetControlText(mScreen->GetCell(column, row)).ToKvString().Chars();
    }
    std::string Total(int32_t i) const {
        return UIScreen::GetControlText(mScreen->GetTotal(i)).ToKvString().Chars();
    }
    // A null box searches the screen itself. A control that cannot be found gives a marker text,
    // so it is not mistaken for one that is empty.
    std::string Text(const char* box, const char* name) const {
        auto* container = box ? dynamic_cast<KvContainer*>(mScreen->FindChildA(box)) : mScreen;
        KvComponent* control = container ? container->FindChildA(name) : nullptr;
        return control ? UIScreen::GetControlText(control).ToKvString().Chars() : "<missing>";
    }
    // Expected texts come from the same string table as the screen's, so the tests hold whatever
    // the wording is.
    static std::string Entry(uint32_t id) {
        KvWString text;
        GetStrMgr()->GetString(text, id);
        return text.ToKvString().Chars();
    }
    // A control that does not exist reads as not enabled.
    bool Enabled(const char* name) const {
        const KvComponent* control = mScreen->FindChildA(name);
        return control && control->HasState(KvComponent::kEnabled);
    }
    void Press(const char* name) { Activate(*mScreen, mScreen->FindChildA(name)); }
    // Reads from the fixture's folder, so it finds the report while that is the current folder.
    std::string Report() const { return mFolder.Read(MPPCMissionStats::kReportFile); }

    char mStartFolder[4096] = {};
    StatsState mLobby;
    StatsRules mRules;
    StatsSim mSim;
    StatsData mStats;
    StatsNetwork mNetwork;
    KvClock mClock;
    UIColorPalette mPalette;
    std::vector<std::unique_ptr<StatsHuman>> mHumans;
    // Owned by mRoot; this is a borrowed pointer.
    MPPCMissionStats* mScreen = nullptr;
};

// The report's bytes: a name from a peer with markup in it, a wounded soldier whose hand grenades
// hit more than they were thrown, a dead soldier who came back twice before, and one without an
// actor record, who has no row.
TEST(MPPCMissionStatsReportTest, TheReportHoldsEveryActorsRowByteForByte) {
    std::vector<MPPCMissionStats::Soldier> soldiers(3);
    soldiers[0] = {7, true, KvWString("Ann <b>&\"x'"), 1, false, true, 0};
    soldiers[1] = {8, false, KvWString("ghost"), 0, false, false, 0};
    soldiers[2] = {9, true, KvWString("Bo"), 2, true, false, 2};
    ShooterRecord ann;
    // Shots, hits, kills, friendly kills. 1 hit of 3 gives 33.3333, the explosives' 5 of 4 give
    // 125 uncapped, and the friendly kills add up to 1 + 1 = 2.
    ann.mGunfire = {3, 1, 2, 1};
    ann.mExplosives = {4, 5, 1, 1};
    // One record per soldier, the one without a row included, because soldiers and records are
    // paired by index.
    const std::vector<ShooterRecord> shooting = {ann, ShooterRecord(), ShooterRecord()};
    const std::string text = MPPCMissionStats::ReportText(soldiers, shooting, 3, KvWString("Valley"),
                                                          "Tue Mar  5 07:08:09 2024\n");
    const std::string head =
        "<HTML>\r\n"
        "<BODY BGCOLOR=\"#BBBBBB\">\r\n"
        "<TABLE COLSPEC=\"L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20 L20\" BORDER=4 "
        "CELLSPACING=2>\r\n"
        "<CAPTION ALIGN=top>Mission Stats (Tue Mar  5 07:08:09 2024\r\n"
        ")</CAPTION>\r\n"
        "<TR>\r\n"
        "<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot Kills</TD><TD>Exp Kills</TD><TD>Gunshots</TD>"
        "<TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp Hits</TD><TD>Shot Hit %</TD><TD>Exp Hit %</TD>"
        "<TD>Friendly Kills</TD><TD>Deaths</TD><TD>Map #</TD><TD>Map Name</TD>\r\n";
    // No string table here: the status texts are empty.
    const std::string rows =
        "<TR>\r\n\r\n"
        "<TD>Ann &lt;b&gt;&amp;&quot;x&#39;</TD>\r\n<TD>1</TD>\r\n<TD></TD>\r\n"
        "<TD>2</TD>\r\n<TD>1</TD>\r\n<TD>3</TD>\r\n<TD>4</TD>\r\n<TD>1</TD>\r\n<TD>5</TD>\r\n"
        "<TD>33.3333</TD>\r\n<TD>125</TD>\r\n<TD>2</TD>\r\n<TD>0</TD>\r\n<TD>3</TD>\r\n"
        "<TD>Valley</TD>\r\n</TR>\r\n"
        "<TR>\r\n\r\n"
        "<TD>Bo</TD>\r\n<TD>2</TD>\r\n<TD></TD>\r\n"
        "<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>0</TD>\r\n"
        "<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>3</TD>\r\n<TD>3</TD>\r\n"
        "<TD>Valley</TD>\r\n</TR>\r\n";
    // Bo's deaths are 2 + 1 = 3 since he is dead now; the next 3 in his row is the report number
    // passed in.
    const std::string tail = "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(text, head + rows + tail);
    // With no soldiers the table still has its caption and headings, directly followed by the
    // closing lines.
    EXPECT_EQ(MPPCMissionStats::ReportText({}, {}, 1, KvWString("Valley"), "Tue Mar  5 07:08:09 2024\n"),
              head + tail)
        << "seven head lines on disk and the closing three";
}

TEST(MPPCMissionStatsReportTest, WideTextsGoOutAsUtf8AndTheDateIsTheLocalTime) {
    // One case for each length: A is one byte, 0xE9 two, 0x20AC three and the pair D83D DE00 four.
    // The lone D800 before z becomes a question mark and z itself survives.
    const char16_t units[] = {u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'z', 0};
    EXPECT_EQ(MPPCMissionStats::HtmlText(KvWString::KvWStringUnits(units)),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80?z");
    const char* previous = std::getenv("TZ");
    // Copied before setenv, which may overwrite the text getenv returned. The pointer is used
    // later just to tell an unset variable from an empty one.
    const std::string kept = previous ? previous : "";
    setenv("TZ", "UTC", 1);
    // localtime_r need not look at the variable again by itself, so the zone is applied by hand,
    // here and after restoring it.
    tzset();
    // The two spaces before the 5 are the padding of a one-digit day.
    EXPECT_EQ(MPPCMissionStats::ReportDate(1709622489), "Tue Mar  5 07:08:09 2024\n");
    if (previous) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(MPPCMissionStatsTest, EachShowingWritesTheReportNumberedAndAFullDiskKeepsThePreviousOne) {
    AddCompany(1, {"_Alpha"});
    Soldier(0, "Ann", Shooting(3, 1)).mDead = true;
    mHumans.back()->mDeaths = 2;
    mStats.mMission.mName = "Training Yard";
    // The count is static and runs on through the whole process, so the test compares against its
    // value at the start instead of expecting 3.
    const int32_t before = MPPCMissionStats::GetReportCount();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(Show());
    }
    EXPECT_EQ(MPPCMissionStats::GetReportCount(), before + 3);
    const std::string report = Report();
    // The number and map name are neighbouring cells, so finding them as one piece also proves
    // their order.
    const std::string number = "<TD>" + std::to_string(before + 3) + "</TD>\r\n<TD>Training Yard</TD>";
    EXPECT_NE(report.find(number), std::string::npos) << report;
    EXPECT_NE(report.find("<TD>" + Entry(MPPCMissionStats::kStatusDead) + "</TD>"), std::string::npos);
    EXPECT_NE(report.find("<TD>0</TD>\r\n<TD>0</TD>\r\n<TD>3</TD>\r\n<TD>" + std::to_string(before + 3)),
              std::string::npos)
        << "33.3333 per cent is the shot column's, 0 the explosives', 0 friendly kills, 3 deaths";

    // On a full disk the old report stays whole, with one log line.
    TsFullDisk disk;
    ASSERT_EQ(chdir(disk.Path().c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Taken while the disk still has room: this is the report that the failing showing must leave
    // unchanged.
    const std::string whole = disk.Read(MPPCMissionStats::kReportFile);
    ASSERT_FALSE(whole.empty());
    disk.Fill();
    // Cleared so that the message found below comes from the showing on the full disk.
    mLog.Clear();
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(disk.Read(MPPCMissionStats::kReportFile), whole);
    // Matches the start shared by both log lines, since the disk may refuse the opening or the
    // writing.
    EXPECT_NE(mLog.Text().find("MPPCMissionStats::WriteReport: could"), std::string::npos) << mLog.Text();
    ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
}

TEST_F(MPPCMissionStatsTest, ATeamsRowsShowItsSoldiersShootingDeathsAndTotals) {
    // Bravo is added first, so fire team 0 is Bravo and 1 is Alpha. The rows still start with
    // Alpha, which shows that they follow rank and not the order of adding.
    AddCompany(1, {"_Bravo", "_Alpha"}, 1000000);
    Soldier(1, "Ann", Shooting(4, 3, 2, 0, "Pia"));
    Soldier(1, "Bo", Shooting(4, 5, 1, 1)).mWounded = true;
    StatsHuman& dead = Soldier(0, "Cy");
    dead.mDead = true;
    dead.mDeaths = 1;
    AddCompany(2, {"_Alpha"});
    // Belongs to the other team and must not appear among the first tab's rows or in its totals.
    Soldier(0, "Other");
    ASSERT_NO_FATAL_FAILURE(Show());

    using C = MPPCMissionStats::Column;
    // Alpha first, then Bravo: each team's fire teams in their order of rank.
    const struct {
        const char* name;
        const char* kills;
        const char* shots;
        const char* hits;
        const char* percent;
        const char* deaths;
        uint32_t status;
    } rows[] = {
        {"Ann", "2", "4", "3", "75.0", "0", MPPCMissionStats::kStatusUnhurt},
        {"Bo", "1", "4", "5", "100.0", "0", MPPCMissionStats::kStatusWounded},
        {"Cy", "0", "0", "0", "0.0", "2", MPPCMissionStats::kStatusDead},
    };
    // Ann's 3 of 4 give 75.0, Bo's 5 of 4 are held at 100.0, and Cy without a shot gets 0.0. Cy
    // died once before and is dead now, hence 2 deaths.
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(C::kNames, r), rows[r].name) << r;
        EXPECT_EQ(Cell(C::kKills, r), rows[r].kills) << r;
        EXPECT_EQ(Cell(C::kShots, r), rows[r].shots) << r;
        EXPECT_EQ(Cell(C::kHits, r), rows[r].hits) << r;
        EXPECT_EQ(Cell(C::kHitPercent, r), rows[r].percent) << r;
        EXPECT_EQ(Cell(C::kDeaths, r), rows[r].deaths) << r;
        EXPECT_EQ(Cell(C::kStatus, r), Entry(rows[r].status)) << r;
        EXPECT_EQ(Cell(C::kScore, r), "-") << "a team's score is in the totals";
    }
    EXPECT_EQ(Cell(C::kHitBy, 0), "Pia");
    EXPECT_EQ(Cell(C::kFriendly, 1), "1");
    EXPECT_EQ(Cell(C::kNames, 3), "") << "the rows past the team are emptied";
    // Sums over the three soldiers: kills 2 + 1 + 0 = 3, shots 4 + 4 + 0 = 8, hits 3 + 5 + 0 = 8.
    // The percentage is worked out from the sums, 8 of 8, and is not an average of the rows.
    EXPECT_EQ(Total(0), Entry(MPPCMissionStats::kTotalKills) + "3");
    EXPECT_EQ(Total(1), Entry(MPPCMissionStats::kTotalShots) + "8");
    EXPECT_EQ(Total(2), Entry(MPPCMissionStats::kTotalHits) + "8");
    EXPECT_EQ(Total(3), Entry(MPPCMissionStats::kTotalHitPercent) + "100.0");
    // The company's score of 1000000 has reached the limit at which a word replaces the number.
    EXPECT_EQ(Total(4), Entry(MPPCMissionStats::kTotalScore) + Entry(MPPCMissionStats::kScoreMaximum));
    ASSERT_NE(mScreen->GetPips(), nullptr);
    EXPECT_EQ(mScreen->GetPips()->GetRowCount(0), 3) << "a pip for each soldier shown";

    // The second team's tab shows its one soldier and its score.
    mRules.GetCompany(1)->mScore = 250;
    Press("TAB2");
    EXPECT_EQ(mScreen->GetPage(), 2);
    EXPECT_EQ(Cell(C::kNames, 0), "Other");
    EXPECT_EQ(Cell(C::kNames, 1), "");
    EXPECT_EQ(Total(4), Entry(MPPCMissionStats::kTotalScore) + "250");
    EXPECT_EQ(mScreen->GetPips()->GetRowCount(0), 1);
}

TEST_F(MPPCMissionStatsTest, RowsNeverReachPastTheNinthSoldierLine) {
    AddCompany(1, {"_Alpha", "_Bravo"});
    // Six soldiers in each fire team, so the ninth row falls in the middle of the second one: six
    // from Alpha, then S6, S7 and S8 from Bravo.
    for (int i = 0; i < 12; ++i) {
        Soldier(i < 6 ? 0 : 1, ("S" + std::to_string(i)).c_str(), Shooting(1, 1, 1));
    }
    ASSERT_NO_FATAL_FAILURE(Show());
    using C = MPPCMissionStats::Column;
    EXPECT_EQ(Cell(C::kNames, 8), "S8");
    // The child after the ninth name is the first status cell: it holds the first soldier's.
    EXPECT_EQ(Cell(C::kStatus, 0), Entry(MPPCMissionStats::kStatusUnhurt));
    // Each soldier has one kill, so the total of 9 equals the number of rows filled.
    EXPECT_EQ(Total(0), Entry(MPPCMissionStats::kTotalKills) + "9")
        << "the soldiers past the box not counted";
}

TEST_F(MPPCMissionStatsTest, ASoloGamesSecondPageBeginsWithTheTenthCompany) {
    Info().mLobbyConfig = MPPCMissionStats::kSolo;
    // Eleven companies of one player each: nine fit on the first page and two are left for the
    // second. The tenth, index 9, gets the score that shows as a word.
    for (int32_t c = 0; c < 11; ++c) {
        AddCompany(0, {"_Alpha"}, c == 9 ? 1000000 : c);
        // The third company's fire team has nobody: its row is passed over unwritten.
        if (c != 2) {
            Soldier(0, ("P" + std::to_string(c)).c_str(), Shooting(2, 1, 1));
        }
    }
    ASSERT_NO_FATAL_FAILURE(Show());
    using C = MPPCMissionStats::Column;
    EXPECT_EQ(Cell(C::kNames, 1), "P1");
    EXPECT_EQ(Cell(C::kScore, 1), "1");
    // P8 stands in row 8 although the third company is empty, so a row follows the company's index
    // and the gap is not closed up.
    EXPECT_EQ(Cell(C::kNames, 8), "P8");
    Press("TAB2");
    EXPECT_EQ(Cell(C::kNames, 0), "P9");
    EXPECT_EQ(Cell(C::kScore, 0), Entry(MPPCMissionStats::kScoreMaximum));
    EXPECT_EQ(Cell(C::kNames, 1), "P10");
    EXPECT_EQ(Cell(C::kNames, 2), "");
    EXPECT_EQ(Total(0), Entry(MPPCMissionStats::kTotalKills) + "0");
    EXPECT_EQ(Total(1), Entry(MPPCMissionStats::kTotalShots) + "0");
    EXPECT_EQ(Total(2), Entry(MPPCMissionStats::kTotalHits) + "0");
    EXPECT_EQ(Total(3), Entry(MPPCMissionStats::kTotalHitPercent) + "0.0");
    EXPECT_EQ(Total(4), "") << "no score total outside a team game";
}

TEST_F(MPPCMissionStatsTest, TheResultElapsedTimeAndMusicFollowTheLobbysConfiguration) {
    AddCompany(1, {"_Alpha"});
    AddCompany(2, {"_Alpha"});
    // Puts the local player into company 0, so a winner of 0 means that this machine's side won.
    mRules.AddToCompany(0, 0, 1);
    // Each entry sets up one mission's end. Team and solo games decide by the winner, while the
    // cooperative game goes by the kind: 1 is won and 2 is lost. A configuration outside these
    // three shows no result.
    const struct {
        int32_t config, kind, winner;
        // In the team game an observer hears the menu's music instead of a loss; in the
        // cooperative game he still hears the loss.
        bool observer;
        // Seconds are cut and not rounded: 3599.9 shows as 59:59. From an hour on the hours
        // appear, and 3605 becomes 1:00:05.
        float elapsed;
        std::string result;
        const char* time;
        const char* music; // null for the menu's
    } cases[] = {
        {MPPCMissionStats::kTeams, 0, 0, false, 3599.9f, Entry(MPPCMissionStats::kTeamWon), "59:59",
         MPPCMissionStats::kVictoryMusic},
        {MPPCMissionStats::kTeams, 0, 1, false, 3605.0f, Entry(MPPCMissionStats::kTeamWinners + 1), "1:00:05",
         MPPCMissionStats::kLossMusic},
        {MPPCMissionStats::kTeams, 0, 1, true, 5.0f, Entry(MPPCMissionStats::kTeamWinners + 1), "00:05",
         nullptr},
        {MPPCMissionStats::kTeams, 0, -1, false, 5.0f, Entry(MPPCMissionStats::kResultNone), "00:05",
         nullptr},
        {MPPCMissionStats::kCoop, 1, -1, false, 5.0f, Entry(MPPCMissionStats::kCoopWon), "00:05",
         MPPCMissionStats::kVictoryMusic},
        {MPPCMissionStats::kCoop, 2, -1, true, 5.0f, Entry(MPPCMissionStats::kCoopLost), "00:05",
         MPPCMissionStats::kLossMusic},
        {MPPCMissionStats::kSolo, 0, 0, false, 5.0f, Entry(MPPCMissionStats::kSoloWon), "00:05",
         MPPCMissionStats::kVictoryMusic},
        {MPPCMissionStats::kSolo, 0, 1, false, 5.0f, "Pia" + Entry(MPPCMissionStats::kSoloWinnerSuffix),
         "00:05", MPPCMissionStats::kLossMusic},
        {1, 1, 0, false, 5.0f, Entry(MPPCMissionStats::kResultNone), "00:05", nullptr},
    };
    for (const auto& c : cases) {
        Info().mLobbyConfig = c.config;
        mRules.mKind = c.kind;
        mRules.mWinner = c.winner;
        mRules.mElapsed = c.elapsed;
        mLobby.mObserver = c.observer;
        // Showing clears the list of played music but not this counter, so the start is noted
        // before each round.
        const int menuBefore = mSound.mMenuMusicStarts;
        ASSERT_NO_FATAL_FAILURE(Show());
        EXPECT_EQ(Text("STATUS_BOX", "WINSTATUS"), Entry(MPPCMissionStats::kResultLabel) + c.result)
            << c.result;
        EXPECT_EQ(Text("STATUS_BOX", "ELAPSEDTIME"), Entry(MPPCMissionStats::kElapsedLabel) + c.time);
        if (c.music) {
            // Comparing the whole list also rules out a second piece being started in the same
            // showing.
            EXPECT_EQ(mSound.mMusic, std::vector<std::string>{std::string("play ") + c.music + " 0 fade"})
                << c.result;
        } else {
            EXPECT_TRUE(mSound.mMusic.empty()) << c.result;
            EXPECT_EQ(mSound.mMenuMusicStarts, menuBefore + 1) << c.result;
        }
    }
}

TEST_F(MPPCMissionStatsTest, HitByTwiceReturnsToTheStatusAndScoreColumns) {
    AddCompany(1, {"_Alpha"});
    Soldier(0, "Ann", Shooting(1, 0, 0, 0, "Pia"));
    ASSERT_NO_FATAL_FAILURE(Show());
    // Looks at the column headings in the soldier box; the row cells are checked separately, since
    // both have to change together.
    const auto shown = [this](const char* name) {
        const KvComponent* c =
            dynamic_cast<KvContainer*>(mScreen->FindChildA("SOLDIER_BOX"))->FindChildA(name);
        return c && c->HasState(KvComponent::kVisible);
    };
    using C = MPPCMissionStats::Column;
    EXPECT_TRUE(shown("STATUS"));
    EXPECT_FALSE(shown("HITBYTEXT"));
    EXPECT_FALSE(mScreen->GetCell(C::kHitBy, 0)->HasState(KvComponent::kVisible));
    // The button names what the next press will show, not what is visible now.
    EXPECT_EQ(Text(nullptr, "HITBY"), Entry(MPPCMissionStats::kShowHitBy));
    Press("HITBY");
    EXPECT_FALSE(shown("STATUS"));
    EXPECT_FALSE(shown("SCORE"));
    EXPECT_TRUE(shown("HITBYTEXT"));
    EXPECT_TRUE(mScreen->GetCell(C::kHitBy, 0)->HasState(KvComponent::kVisible));
    EXPECT_FALSE(mScreen->GetCell(C::kStatus, 0)->HasState(KvComponent::kVisible));
    EXPECT_EQ(Text(nullptr, "HITBY"), Entry(MPPCMissionStats::kShowStatus));
    Press("HITBY");
    EXPECT_TRUE(shown("STATUS"));
    EXPECT_TRUE(shown("SCORE"));
    EXPECT_FALSE(shown("HITBYTEXT"));
    EXPECT_TRUE(mScreen->GetCell(C::kScore, 0)->HasState(KvComponent::kVisible));
    EXPECT_EQ(Text(nullptr, "HITBY"), Entry(MPPCMissionStats::kShowHitBy));
}

TEST_F(MPPCMissionStatsTest, TheServerContinuesByHandOrOnceTheTimeIsUpAndAClientNever) {
    AddCompany(1, {"_Alpha"});
    mState.ChangeState(0x07020A00u);
    // The message that closes the journal. Without it SAVE would stay disabled in this showing,
    // because there would be no finished recording to keep.
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_RemoveSlot61);
    ended->SetRecipient(0);
    mMessages.Post(ended, 0);
    ended->RemoveRef();
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_TRUE(Enabled("CONTINUE"));
    EXPECT_TRUE(Enabled("SAVE")) << "the journal closed outside game mode 1";
    EXPECT_TRUE(Enabled("BACK"));

    mMessages.Clear();
    Press("CONTINUE");
    // The whole list in order: resets and state changes come before the screens open. The screen
    // is opened twice, once for the clients and once for the server.
    EXPECT_EQ(PostedIds(), (std::vector<uint16_t>{
                               kMsgID_ResetManagers, kMsgID_CloseAllScreens, kMsgID_StateChangeRequest,
                               kMsgID_GroupStateRequest, kMsgID_AccessGranted, kMsgID_SetupTimeAssignment,
                               kMsgID_ServerAccessReleased, kMsgID_OpenScreen, kMsgID_OpenScreen}))
        << "nothing but the continue's messages";
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x03021000u)
        << "the shell with 16 in bits 8 to 15";
    const std::vector<const TsRecordedMessage*> opens = mMessages.WithId(kMsgID_OpenScreen);
    ASSERT_EQ(opens.size(), 2u);
    // Slot 0 is the server and slot 2 the client. Each of the two messages has its own recipients,
    // and OpenNames afterwards shows the screen opened on this machine.
    EXPECT_EQ(opens[0]->recipients & KvSlotBit(0), 0u) << "the clients, not the server";
    EXPECT_NE(opens[0]->recipients & KvSlotBit(2), 0u);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MULTI_PREGAME"});

    // Shown again: nothing happens before the after-action time, then the server moves on.
    ASSERT_NO_FATAL_FAILURE(Show());
    // Frames of 10 seconds against an after-action time of 30: two draws reach 20 and nothing
    // happens, the third reaches 30 and asks to continue.
    SetFrameTime(10.0f);
    for (int i = 0; i < 2; ++i) {
        mScreen->Draw();
    }
    EXPECT_EQ(mMessages.Count(kMsgID_AutoContinue), 0u);
    mScreen->Draw();
    EXPECT_EQ(mMessages.Count(kMsgID_AutoContinue), 1u);
    // The request waits in the frame queue instead of acting inside Draw, so the pregame opens
    // once the queue is drained.
    EXPECT_EQ(mMessages.Find(kMsgID_AutoContinue)->operation, "Queue");
    gKvGameMessageMgr->DrainFrameQueue();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MULTI_PREGAME"});
    // The timer starts from zero again for the next showing.
    EXPECT_EQ(mScreen->GetAutoContinueTimer(), 0.0f);

    // A dedicated server goes back to its join screen.
    mLobby.mFlags = kStateFlag_AutoServe;
    ASSERT_NO_FATAL_FAILURE(Show());
    Press("CONTINUE");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"CLIENT_JOIN"});
    mLobby.mFlags = 0;

    // A player joining the server's access group takes BACK away, and leaving it gives it back.
    for (uint8_t mode = 0; mode < 4; ++mode) {
        mRules.AddToGroup(2, 5, mode);
    }
    // Names the player's slot 2, the group 5 and a mode.
    KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
    joined->AddChar(2);
    joined->AddUChar(5);
    joined->AddUChar(1);
    joined->SetRecipient(0);
    mMessages.Post(joined, 0);
    joined->RemoveRef();
    EXPECT_FALSE(Enabled("BACK"));

    // On a client nothing goes on from this screen.
    mRules.SetGroupOwner(2, 1);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_FALSE(Enabled("CONTINUE"));
    EXPECT_FALSE(Enabled("SAVE"));
    EXPECT_FALSE(Enabled("BACK"));
    // The frame time is still 10 seconds, so this runs to 100, well past the 30 at which a server
    // would have moved on.
    for (int i = 0; i < 10; ++i) {
        mScreen->Draw();
    }
    EXPECT_EQ(mMessages.Count(kMsgID_AutoContinue), 0u);
}

TEST_F(MPPCMissionStatsTest, QuitLeavesForTheMenusAndAMissionsEndClosesTheJournalOnce) {
    // No company has been added, so this also shows the screen with nobody to list.
    ASSERT_NO_FATAL_FAILURE(Show());
    Press("QUIT");
    EXPECT_EQ(mMessages.Count(kMsgID_ResetManagers), 1u);
    ASSERT_NE(mMessages.Find(kMsgID_StateChangeRequest), nullptr);
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x03010000u);
    EXPECT_EQ(mMessages.Count(kMsgID_CloseAllScreens), 1u);
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 1u);

    // The multiplayer end is this screen's; the single-player screen's shared answer stays out.
    mMessages.Clear();
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(1);
    result->AddInt(0);
    result->AddStr("");
    result->SetRecipient(0);
    // The screen's own handler answers the posted result with one journal stop.
    mMessages.Post(result, 0);
    // Called directly with the same message. In a multiplayer game it has to add nothing, so the
    // count below stays at 1 instead of 2.
    MPPCMissionStats::OnMissionResult(result);
    result->RemoveRef();
    EXPECT_EQ(mMessages.Count(kMsgID_RemoveSlot61), 1u);
}

// A move that may not change the folder, as a read-only replay folder refuses it.
int StatsRefused(const char*, const char*) {
    return EACCES;
}

TEST_F(MPPCMissionStatsTest, TheTypedNameMovesTheJournalIntoTheReplayFolderAndNeverReplacesOne) {
    const std::string replays = mState.GetReplayFolder().Chars();
    // The state manager gives the folder as the game writes it; the file calls in this test need
    // the host's form.
    const std::string folder = PlatHostPath(replays);
    std::filesystem::create_directories(folder);
    mState.SetJournalFileName(KvFileName("journal.rpf"));
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(folder + "/" + name) << text;
    };
    const auto read = [&](const char* name) {
        const std::vector<uint8_t> bytes = TsReadFileBytes(folder + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    };
    // The contents tell the two files apart: after each step they show which recording lies under
    // which name.
    write("journal.rpf", "recorded");
    write("kept.rpf", "older");
    // SAVE needs a closed journal, as after a real mission.
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_RemoveSlot61);
    ended->SetRecipient(0);
    mMessages.Post(ended, 0);
    ended->RemoveRef();
    ASSERT_NO_FATAL_FAILURE(Show());
    auto* nameDialog = dynamic_cast<UIDialogBox*>(mRoot.FindChildA("DIALOG_EDIT_LCD"));
    ASSERT_NE(nameDialog, nullptr);
    const auto type = [&](const char* name) {
        UIScreen::SetControlText(nameDialog->FindChild(u"EDIT"), KvWString(name));
    };
    const auto dialogText = [&](const char* dialog) {
        auto* box = dynamic_cast<KvContainer*>(mRoot.FindChildA(dialog));
        return box ? UIScreen::GetControlText(box->FindChild(u"TEXT1")).ToKvString().Chars() : std::string();
    };
    // Presses a button in a named dialog the way a player would. Its assertion leaves just the
    // lambda, so the test goes on after a missing dialog.
    const auto answer = [&](const char* dialog, const char* button) {
        auto* box = dynamic_cast<KvContainer*>(mRoot.FindChildA(dialog));
        ASSERT_NE(box, nullptr);
        Activate(*box, box->FindChildA(button));
    };

    Press("SAVE");
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MPAFTER_ACTION", "DIALOG_EDIT_LCD"}));
    EXPECT_EQ(dialogText("DIALOG_EDIT_LCD"), Entry(MPPCMissionStats::kReplayNamePrompt));

    // Nothing typed: nothing saved, nothing said.
    type("");
    answer("DIALOG_EDIT_LCD", "YES");
    EXPECT_EQ(read("journal.rpf"), "recorded");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MPAFTER_ACTION"});

    // Names that lead out of the replay folder are refused, on the dialog that opens again.
    for (const char* name : {"..\\escape", "sub/x", "..", "c:x"}) {
        Press("SAVE");
        type(name);
        answer("DIALOG_EDIT_LCD", "YES");
        EXPECT_EQ(dialogText("DIALOG_EDIT_LCD"), Entry(MPPCMissionStats::kReplayNameRefused)) << name;
        EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MPAFTER_ACTION", "DIALOG_EDIT_LCD"})) << name;
        answer("DIALOG_EDIT_LCD", "NO");
        EXPECT_EQ(read("journal.rpf"), "recorded") << name;
    }

    // A name taken: the older replay stays, the notice says so, SAVE stays for another name.
    Press("SAVE");
    // Typed in capitals without an extension, it still meets kept.rpf, because the name is put in
    // lower case and given the replay extension before the check.
    type("KEPT");
    answer("DIALOG_EDIT_LCD", "YES");
    EXPECT_EQ(read("kept.rpf"), "older");
    EXPECT_EQ(read("journal.rpf"), "recorded");
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MPAFTER_ACTION", "DIALOG_INFO_LCD"}));
    EXPECT_EQ(dialogText("DIALOG_INFO_LCD"), Entry(MPPCMissionStats::kReplayNameTaken));
    EXPECT_TRUE(Enabled("SAVE"));
    // The notice has to be closed before SAVE can be pressed for the next case.
    answer("DIALOG_INFO_LCD", "OK");

    // A folder that may not change: the question, and YES tries once more.
    const PlatRenameCall system = PlatSetRenameCall(&StatsRefused);
    Press("SAVE");
    type("Patrol");
    answer("DIALOG_EDIT_LCD", "YES");
    EXPECT_TRUE(mScreen->IsOverwriteAsked());
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MPAFTER_ACTION", "DIALOG_YESNO_LCD"}));
    EXPECT_EQ(dialogText("DIALOG_YESNO_LCD"), Entry(MPPCMissionStats::kReplayReplaceQuestion));
    // Put back before YES is pressed, so that the second try runs against a folder that accepts
    // the move.
    PlatSetRenameCall(system);
    answer("DIALOG_YESNO_LCD", "YES");
    EXPECT_FALSE(mScreen->IsOverwriteAsked());
    EXPECT_EQ(read("patrol.rpf"), "recorded") << "the name in lower case with the replay extension";
    // The recording was moved and not copied: the journal's old name is gone.
    EXPECT_NE(access((folder + "/journal.rpf").c_str(), F_OK), 0);
    EXPECT_FALSE(Enabled("SAVE"));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MPAFTER_ACTION"});

    // The journal gone: the name dialog asks again and says why.
    mScreen->SetState(KvComponent::kVisible, false);
    ASSERT_NO_FATAL_FAILURE(Show());
    Press("SAVE");
    type("again");
    answer("DIALOG_EDIT_LCD", "YES");
    EXPECT_EQ(dialogText("DIALOG_EDIT_LCD"), Entry(MPPCMissionStats::kReplayMissing));
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MPAFTER_ACTION", "DIALOG_EDIT_LCD"}));
}

} // namespace
