/*
 * Drives the debriefing from a mission's end through its panels, its ways out, the campaign
 * commit, the report and the replay. Test managers take the place of the global data, simulation,
 * state and network managers for the life of the fixture and record what the screen asks of them.
 * A test sets the mission's facts on these managers, calls EndAndShow, presses controls, and reads
 * back texts, open screens, messages and files. EndAndShow posts a mission result and so calls for
 * a new evaluation, while Show only opens the screen again.
 */
#include "ui/screens/sp_after_action.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message_handler.h"
#include "framework/options/options.h"
#include "platform/files/rename.h"
#include "platform/window/window.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/ui/after_action_soldier.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/intro_movie.h"
#include "ui/screens/sp_after_action_report.h"

namespace {

// The mission just played as the rules hold it: its result, its times, its objectives ("goal i",
// in state i % 3) and its game type.
class AfterActionRules final : public OruRulesMgr {
public:
    uint32_t GetObjectiveCount() const override { return mCount; }
    KvWString GetObjectiveText(int32_t index) const override {
        return KvWString(("goal " + std::to_string(index)).c_str());
    }
    // Gives three objectives in a row three different states, shown as Open, Done and Failed; the
    // fourth is Open again.
    int32_t GetObjectiveStateAt(int32_t index) const override { return index % 3; }
    int32_t GetMissionResultCode() const override { return mResult; }
    float GetTimeLimitStart() const override { return mStart; }
    float GetMissionEndTime() const override { return mEnd; }
    bool HasGameType() const override { return mTyped; }
    KvWString GetGameTypeName() const override { return KvWString(mTyped ? "Hold the base" : "None"); }
    uint32_t mCount = 2;
    int32_t mResult = 1;
    // Not zero, so a screen that took the end time for the elapsed time would show the wrong
    // figure.
    float mStart = 100.0f;
    float mEnd = 100.0f;
    bool mTyped = false;
};

// The mission, the campaign it may belong to and the player's progress.
class AfterActionData final : public OruDefaultDataMgr {
public:
    // Puts itself into the global pointer and remembers the manager that was there, which the
    // destructor puts back. Code that runs while the object lives therefore reaches this data
    // without being handed it.
    AfterActionData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mMission.mName = "Training Yard";
        mMission.mMapName = "Yard";
        mMission.mFileName = KvFileName("training_yard.mis");
        mMission.mAvailableOutfits.Add(KvFileName("woodland.off"));
        // Two missions, with the one being played in second place. Index 0 thus has a successor,
        // which is training_yard.mis again, and index 1 is the campaign's last. The expected
        // requests and the complete result below rest on this order.
        for (const char* file : {"first.mis", "training_yard.mis"}) {
            CampaignMission mission;
            mission.mFileName = KvFileName(file);
            mCampaign.mMissions.Add(mission);
        }
    }
    ~AfterActionData() { gIOruDataMgr = mPrevious; }
    // A copy would put the remembered manager back a second time, perhaps while the original is
    // still in use.
    AfterActionData(const AfterActionData&) = delete;
    AfterActionData& operator=(const AfterActionData&) = delete;

    MissionFile* GetCurrentMission() override { return &mMission; }
    bool IsCampaignActive() const override { return mCampaignActive; }
    CampaignFile* GetCampaignFile() override { return &mCampaign; }
    // Hands out a writable pointer from a const method, which is why mState is mutable. The
    // screen's commit changes this very object, so the tests can read the outcome straight from
    // it.
    CampaignStateFile* GetCurrentCampaignState() const override { return &mState; }
    // Missions and outfits go into one list, so the cases also check the order: the mission first,
    // then the outfit.
    void UnlockMission(const KvFileName& mission) override { mUnlocked.emplace_back(mission.Chars()); }
    void UnlockOutfit(const KvFileName& outfit) override { mUnlocked.emplace_back(outfit.Chars()); }
    void SetBestTime(const KvString& mission, const BestTimeRecord& record) override {
        mBest[mission.Chars()] = record;
    }
    bool GetBestTime(const KvString& mission, BestTimeRecord& out) const override {
        const auto found = mBest.find(mission.Chars());
        // With no entry the result is false and the caller's record stays untouched, as for a
        // mission that has never been won.
        if (found == mBest.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool SaveBestTimes() override {
        // Only counts. The entries are already in mBest, so a test can tell a time that was
        // recorded from one that was also sent to its file.
        ++mBestTimeSaves;
        return true;
    }
    void GatherShooterStatistics() override { ++mGathers; }
    bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const override {
        const auto found = mShooting.find(objectId);
        // A soldier without an entry reports failure, which the screen must turn into zero figures
        // and not into an empty row.
        if (found == mShooting.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    // The state's bytes as its file would take them.
    bool SaveCampaignStateFile() override {
        // Takes the bytes at the moment of the call, so changes made to the state after the save
        // do not show in them. A save before the campaign moved on would be found out by reading
        // them back.
        KvBinaryWriter out;
        mState.WriteBin(out, true);
        mSavedState.assign(out.Data(), out.Data() + out.Size());
        ++mStateSaves;
        return true;
    }

    MissionFile mMission;
    CampaignFile mCampaign;
    mutable CampaignStateFile mState;
    bool mCampaignActive = false;
    std::vector<std::string> mUnlocked;
    std::map<std::string, BestTimeRecord> mBest;
    int mBestTimeSaves = 0;
    int mGathers = 0;
    std::map<int32_t, ShooterRecord> mShooting;
    std::vector<uint8_t> mSavedState;
    int mStateSaves = 0;

private:
    IOruDataMgr* mPrevious;
};

// Each evaluation earns the soldier 7 one award, which the rules hear as the simulation posts it.
class AfterActionSim final : public OruDefaultSimulationMgr {
public:
    AfterActionSim() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~AfterActionSim() { gIOruSimulationMgr = mPrevious; }
    AfterActionSim(const AfterActionSim&) = delete;
    AfterActionSim& operator=(const AfterActionSim&) = delete;
    // Posts messages instead of writing to the rules directly, so the awards take the registered
    // handler's path and also appear among the recorded messages. The handler relies on the order
    // object, award, level.
    void AwardMissionResults() override {
        ++mEvaluations;
        for (const auto& [id, kind, level] : mAwards) {
            KvGameMessage* award = KvGameMessage::Create(kMsgID_AddTriple);
            award->AddLong(id);
            award->AddInt(kind);
            award->AddInt(level);
            award->SetRecipient(KvLocalPlayerSlot());
            gKvGameMessageMgr->Post(award, 0);
            // Drops the creator's own reference, as the other places here that create and post a
            // message do.
            award->RemoveRef();
        }
    }
    void GetHumans(std::vector<ISimHuman*>& out) const override {
        // Appends without clearing; the callers pass in an empty vector.
        for (TsAfterActionSoldier* human : mHumans) {
            out.push_back(human);
        }
    }
    ISimHuman* GetHuman(int32_t objectId) const override {
        for (TsAfterActionSoldier* human : mHumans) {
            if (human->mId == objectId) {
                return human;
            }
        }
        // An id the simulation no longer holds gives null, which is how a test makes a fire team
        // member lose his soldier.
        return nullptr;
    }
    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override {
        // The cast of a null pointer is null again, so an unknown id needs no check of its own.
        TsAfterActionSoldier* human = dynamic_cast<TsAfterActionSoldier*>(GetHuman(objectId));
        return human ? &human->mPlace : nullptr;
    }
    // Counts the calls whatever the awards are, so a mission evaluated twice shows even when it
    // earns nothing.
    int mEvaluations = 0;
    // Object id, award, level.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> mAwards = {{7, 0, 1}};
    // Borrowed pointers: the soldiers are local variables of the tests and are not deleted here.
    std::vector<TsAfterActionSoldier*> mHumans;

private:
    IOruSimulationMgr* mPrevious;
};

// The player's name and the saves and loads since the mission began.
class AfterActionState final : public OruDefaultStateMgr {
public:
    AfterActionState() : mPrevious(gIOruStateMgr) {
        gIOruStateMgr = this;
        // The name expected beside a best time that this player has set.
        mOptions.SetPlayerName(KvString("Sarge"));
    }
    ~AfterActionState() { gIOruStateMgr = mPrevious; }
    AfterActionState(const AfterActionState&) = delete;
    AfterActionState& operator=(const AfterActionState&) = delete;
    OruOptions* GetOruOptions() const override { return &mOptions; }
    // Two different counts, so that a text with saves and loads exchanged would not pass.
    uint32_t GetSaveCount() const override { return 2; }
    uint32_t GetLoadCount() const override { return 1; }
    mutable OruOptions mOptions;

private:
    IOruStateMgr* mPrevious;
};

class AfterActionNetwork final : public OruDefaultNetworkMgr {
public:
    AfterActionNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~AfterActionNetwork() { gIOruNetworkMgr = mPrevious; }
    AfterActionNetwork(const AfterActionNetwork&) = delete;
    AfterActionNetwork& operator=(const AfterActionNetwork&) = delete;
    bool HasLocalConnection() const override { return mConnected; }
    // The tests change this between mission ends to have the end of a mission met with and without
    // a connection.
    bool mConnected = true;

private:
    IOruNetworkMgr* mPrevious;
};

// The debriefing as the sample lays it out, with the screens it leads to, after a mission.
class SPAfterActionTest : public MenuScreenTest {
protected:
    // The top byte is the part a state change replaces: leaving by a button is expected to give
    // 0x03010A00, with the lower three bytes kept.
    static constexpr uint32_t kAfterActionState = 0x07010A00u;

    // Strings and rules are in place before the screen is made and opened, because the panels take
    // their texts from both. The soldiers and the mission's facts are left to each test.
    void SetUp() override {
        MenuScreenTest::SetUp();
        for (const auto& [name, bytes] : SampleStringFiles()) {
            if (name == "strings.res") {
                mFolder.Write(name, std::string(bytes.begin(), bytes.end()));
            }
        }
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
        gOruRulesMgr = &mRules;
        SampleAfterActionScreen(mRoot, mPalette);
        // Bare screens under the names the debriefing leads to. A test only needs to see which of
        // them is open, so they have no content.
        for (const char* name :
             {"QUICK_MISSION", "CAMPAIGN_MISSION", "SINGLE_BRIEFING", "CREDITS", "LOADING"}) {
            std::unique_ptr<KvComponent> next = UIComponentFactory(kUIType_FirstScreen);
            next->SetStateWord(0x92);
            next->SetName(KvWString(name));
            mRoot.AddChild(std::move(next));
        }
        mScreen = dynamic_cast<SPAfterAction*>(mRoot.FindChildA("AFTER_ACTION"));
        // A null here means the sample holds no such screen or the factory made it with another
        // type; going on would dereference it in every test.
        ASSERT_NE(mScreen, nullptr) << "the factory makes the debriefing of its type";
        // As the UI file's reading does for each component it makes.
        ASSERT_EQ(mScreen->Initialize(), 0);
        ASSERT_EQ(mRoot.Initialize(), 0);
        mScreen->CreateGraphics();
        // Leads posted awards to this fixture's rules. The handler points at a member, so TearDown
        // has to take it off before the fixture goes.
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_AddTriple, new KvGameMessageHandler<OruRulesMgr>(&mRules, &OruRulesMgr::HandleAddTriple),
            0, 1);
        mState.ChangeState(kAfterActionState);
    }
    // Undone in an order that keeps everything usable as long as it is needed: the handler goes
    // first, the screens close while rules and strings still exist, and the global pointer is
    // cleared after that.
    void TearDown() override {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_AddTriple, &mRules);
        mRoot.CloseAllScreens();
        gOruRulesMgr = nullptr;
        DestroyStrMgr();
        MenuScreenTest::TearDown();
    }
    // The mission's end as the script posts it, then the root's opening of the screen.
    void EndAndShow() {
        KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
        // The result code travels in the message and is also what the rules answer, so the two
        // agree for the screen.
        result->AddInt(mRules.mResult);
        result->AddInt(-1);
        result->AddStr("");
        result->SetRecipient(KvLocalPlayerSlot());
        mMessages.Post(result, 0);
        result->RemoveRef();
        // A failed assertion inside a helper leaves only that helper, so the tests wrap these
        // calls in ASSERT_NO_FATAL_FAILURE to stop as well.
        Show();
    }
    void Show() {
        // Forgets the messages of the mission's end, so the counts taken afterwards cover this
        // showing and what follows it.
        mMessages.Clear();
        Open("AFTER_ACTION");
        ASSERT_TRUE(mScreen->HasState(KvComponent::kVisible));
    }
    void Hide() { mRoot.CloseAllScreens(); }
    KvComponent* Control(const char* box, const char* name) const {
        // A null box means the screen itself, for controls that sit outside the panels.
        auto* container = box ? dynamic_cast<KvContainer*>(mScreen->FindChildA(box)) : mScreen;
        return container ? container->FindChildA(name) : nullptr;
    }
    std::string Text(const char* box, const char* name) const {
        const KvComponent* control = Control(box, name);
        // A control that does not exist reads differently from one with an empty text, so an
        // expected empty string cannot pass by a misspelt name.
        return control ? UIScreen::GetControlText(control).ToKvString().Chars() : "<missing>";
    }
    // Expected texts come from the loaded string table by id, so the tests check which entry was
    // chosen and not its wording.
    static std::string Entry(uint32_t id) {
        KvWString text;
        GetStrMgr()->GetString(text, id);
        return text.ToKvString().Chars();
    }
    bool Enabled(const char* name) const {
        const KvComponent* control = Control(nullptr, name);
        return control && control->HasState(KvComponent::kEnabled);
    }
    // The mission 384 asked for: its file, then the game type's when it came with one.
    std::vector<std::string> Requested() const {
        // No such message gives an empty list, which the cases use for a way out that asks for no
        // mission.
        const TsRecordedMessage* lock = mMessages.Find(384);
        if (!lock) {
            return {};
        }
        std::vector<std::string> fields = {lock->Param(0)->GetStr()};
        // The second value says whether a game type file follows; the third is read only then.
        if (lock->Param(1)->GetBool()) {
            fields.emplace_back(lock->Param(2)->GetStr());
        }
        return fields;
    }

    // Registers each soldier twice: with the simulation, which supplies his figures, and by id in
    // the rules' local fire team, which decides his row. The order of the members is the order of
    // the rows.
    void PlaceTeam(const std::vector<TsAfterActionSoldier*>& members) {
        std::vector<int32_t> ids;
        for (TsAfterActionSoldier* member : members) {
            ids.push_back(member->mId);
            mSim.mHumans.push_back(member);
        }
        ASSERT_TRUE(TsPlaceLocalFireTeam(mRules, ids)) << mLog.Text();
    }
    // The row's name, status, missions, shooting and kills.
    std::vector<std::string> Row(int32_t r) const {
        std::vector<std::string> texts;
        for (const char* column :
             {"ACTOR_NAME", "STATUS_VALUE", "MISSIONCOUNT_VALUE", "HITSTATS_VALUE", "KILLSTATS_VALUE"}) {
            texts.push_back(Text("SOLDIER_BOX", (column + std::to_string(r)).c_str()));
        }
        return texts;
    }
    // The frames of the row's shown awards by image, "-" for a hidden one.
    std::string Awards(int32_t r) const {
        // Yields nine characters, one for each image: "-1-------" says that award 1 is shown in
        // frame 1, which stands for level 2, and that the others are hidden.
        const auto* box =
            dynamic_cast<KvContainer*>(Control("SOLDIER_BOX", ("MEDAL_DISPLAY" + std::to_string(r)).c_str()));
        std::string frames;
        for (const char* name : {"MEDALS0", "MEDALS1", "MEDALS2", "MEDALS3", "MEDALS4", "RIBBONS0",
                                 "RIBBONS1", "RIBBONS2", "RIBBONS3"}) {
            const KvComponent* image = box ? box->FindChildA(name) : nullptr;
            frames +=
                image && image->HasState(KvComponent::kVisible) ? std::to_string(image->GetStyle()) : "-";
        }
        return frames;
    }

    AfterActionRules mRules;
    // The managers are members, so they take over the global pointers as the fixture is built and
    // give them back in reverse order as it is destroyed.
    AfterActionData mAfter;
    AfterActionSim mSim;
    AfterActionState mStateOptions;
    AfterActionNetwork mNetwork;
    UIColorPalette mPalette;
    // Belongs to the root's tree; the fixture only looks at it.
    SPAfterAction* mScreen = nullptr;
};

// Each case plays one mission to its end, reads the panel, and then hides and shows the screen
// again to see that nothing is recorded or written a second time.
TEST_F(SPAfterActionTest, TheResultPanelShowsTheResultTimesAndBestTimeAndRecordsOnlyAFasterWin) {
    struct Case {
        const char* what;
        int32_t result;
        float elapsed;
        // The best time held before the mission, or none.
        std::optional<BestTimeRecord> held;
        bool campaign;
        int32_t campaignIndex;
        uint32_t status;
        const char* elapsedText;
        const char* best;
        const char* fastest;
        std::vector<std::string> music;
        // Whether the mission sets a new best time: it has to be won and be faster than the entry
        // held, and an equal time is not enough.
        bool recorded;
        std::vector<std::string> unlocked;
    };
    // The clock drops fractions of a second, so 59.9 s shows as 00:59 and 100.5 s as 01:40. The
    // hours appear from 3600 s on, as 1:00:00, while 3599 s is still 59:59. Results other than won
    // and lost play no music of their own.
    const Case cases[] = {
        {"a first win of 59.9 s records it",
         1,
         59.9f,
         std::nullopt,
         false,
         0,
         SPAfterAction::kResultWon,
         "00:59",
         "00:59",
         "Sarge",
         {"play afteract_vic.wav 0 fade"},
         true,
         {}},
        {"a loss of an hour records nothing",
         2,
         3600.0f,
         std::nullopt,
         false,
         0,
         SPAfterAction::kResultLost,
         "1:00:00",
         "",
         "",
         {"play afteract_loss.wav 0 fade"},
         false,
         {}},
        {"result 0 in 3599 s",
         0,
         3599.0f,
         std::nullopt,
         false,
         0,
         SPAfterAction::kResultNone,
         "59:59",
         "",
         "",
         {},
         false,
         {}},
        {"result 7",
         7,
         10.0f,
         std::nullopt,
         false,
         0,
         SPAfterAction::kResultOther,
         "00:10",
         "",
         "",
         {},
         false,
         {}},
        {"a win equal to the best keeps the entry",
         1,
         120.0f,
         BestTimeRecord{KvString(""), KvString("Hawk"), 120.0f},
         false,
         0,
         SPAfterAction::kResultWon,
         "02:00",
         "02:00",
         "Hawk",
         {"play afteract_vic.wav 0 fade"},
         false,
         {}},
        {"a faster loss records nothing",
         2,
         100.0f,
         BestTimeRecord{KvString(""), KvString("Hawk"), 120.0f},
         false,
         0,
         SPAfterAction::kResultLost,
         "01:40",
         "02:00",
         "Hawk",
         {"play afteract_loss.wav 0 fade"},
         false,
         {}},
        {"a faster win replaces it",
         1,
         100.5f,
         BestTimeRecord{KvString(""), KvString("Hawk"), 120.0f},
         false,
         0,
         SPAfterAction::kResultWon,
         "01:40",
         "01:40",
         "Sarge",
         {"play afteract_vic.wav 0 fade"},
         true,
         {}},
        {"a campaign's first mission won unlocks it",
         1,
         30.0f,
         std::nullopt,
         true,
         0,
         SPAfterAction::kResultWon,
         "00:30",
         "00:30",
         "Sarge",
         {"play afteract_vic.wav 0 fade"},
         true,
         {"training_yard.mis", "woodland.off"}},
        {"a campaign's last mission won completes it",
         1,
         30.0f,
         std::nullopt,
         true,
         1,
         SPAfterAction::kResultCampaignComplete,
         "00:30",
         "00:30",
         "Sarge",
         {"play afteract_vic.wav 0 fade"},
         true,
         {"training_yard.mis", "woodland.off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves all cases, so whatever a case may leave behind is reset here; an old
        // best time or music entry would decide the next one.
        mAfter.mBest.clear();
        if (c.held) {
            mAfter.mBest["training_yard.mis"] = *c.held;
        }
        mAfter.mUnlocked.clear();
        mAfter.mCampaignActive = c.campaign;
        mAfter.mState.mMissionIndex = c.campaignIndex;
        mAfter.mBestTimeSaves = 0;
        mSound.mMusic.clear();
        mSound.mMenuMusicStarts = 0;
        mRules.mResult = c.result;
        // Only the difference to the start counts as elapsed time.
        mRules.mEnd = mRules.mStart + c.elapsed;
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        EXPECT_EQ(Text("STATUS_BOX", "WINSTATUS"), Entry(c.status));
        EXPECT_EQ(Text("INFO_BOX", "ELAPSEDTIME"), "Time: " + std::string(c.elapsedText));
        EXPECT_EQ(Text("INFO_BOX", "BESTELAPSEDTIME"), "Best time: " + std::string(c.best));
        EXPECT_EQ(Text("INFO_BOX", "FASTESTPLAYER"), "Fastest: " + std::string(c.fastest));
        EXPECT_EQ(mSound.mMusic, c.music);
        EXPECT_EQ(mSound.mMenuMusicStarts, c.music.empty() ? 1 : 0) << "the shell music without a result's";
        EXPECT_EQ(mScreen->AreBestTimesDirty(), c.recorded);
        EXPECT_EQ(mScreen->IsMissionWon(), c.result == 1);
        // Progress is pending after a campaign win alone; a lost campaign mission and a won quick
        // mission leave nothing to commit.
        EXPECT_EQ(mScreen->IsProgressPending(), c.campaign && c.result == 1);
        EXPECT_EQ(mAfter.mUnlocked, c.unlocked);
        BestTimeRecord stored;
        const bool held = mAfter.GetBestTime(KvString("training_yard.mis"), stored);
        // An entry exists afterwards if there was one before or if this mission made one; a loss
        // does not remove it.
        EXPECT_EQ(held, c.recorded || c.held.has_value());
        if (c.recorded) {
            EXPECT_EQ(std::string(stored.mPlayer.Chars()), "Sarge");
            // Compared with the same subtraction the rules' times give, not with the case's
            // figure: adding 59.9 to 100 in a float already rounds, so the literal might not
            // match.
            EXPECT_EQ(stored.mTime, mRules.mEnd - mRules.mStart) << "the time itself, not its whole seconds";
        }
        // The best times reach their file once, as the screen goes.
        EXPECT_EQ(mAfter.mBestTimeSaves, 0);
        Hide();
        EXPECT_EQ(mAfter.mBestTimeSaves, c.recorded ? 1 : 0);
        // The win belongs to the showing and is gone once the screen closes, which is why it is
        // checked before hiding.
        EXPECT_FALSE(mScreen->IsMissionWon());
        // A second showing of the same mission has to find nothing new to record or write.
        Show();
        Hide();
        EXPECT_EQ(mAfter.mBestTimeSaves, c.recorded ? 1 : 0) << "never recorded or written twice";
    }
    // The facts of the last showing.
    EXPECT_EQ(Text(nullptr, "MISSIONNAME"), "Mission: Training Yard");
    // These texts do not depend on the case, so they are read once, from what the last showing
    // left in the controls.
    EXPECT_EQ(Text("INFO_BOX", "GAMETYPE"), "Game type: None");
    EXPECT_EQ(Text("INFO_BOX", "MISSIONDIFF"), "Difficulty: Recruit");
    EXPECT_EQ(Text("INFO_BOX", "SAVECOUNT"), "Saved 2 times, loaded 1 times");
}

// The status box has four rows: the objectives past the fourth are not shown.
TEST_F(SPAfterActionTest, TheObjectivesFillTheFourRowsWithTheirStatesAndNoMore) {
    // Three objectives leave the fourth row empty. Six fill all four rows, and the fourth shows
    // Open again because 3 % 3 is 0.
    const struct {
        uint32_t count;
        std::vector<std::string> texts;
        std::vector<std::string> states;
    } cases[] = {
        {3, {"goal 0", "goal 1", "goal 2", ""}, {"Open", "Done", "Failed", ""}},
        {6, {"goal 0", "goal 1", "goal 2", "goal 3"}, {"Open", "Done", "Failed", "Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        mRules.mCount = c.count;
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Text("STATUS_BOX", ("OBJS" + std::to_string(i)).c_str()), c.texts[i]) << i;
            EXPECT_EQ(Text("STATUS_BOX", ("OBJSTATE" + std::to_string(i)).c_str()), c.states[i]) << i;
        }
        Hide();
    }
}

// Where the screen leads, and the mission it asks the server for on the way.
TEST_F(SPAfterActionTest, ContinueBackAndTheQuitChoicesLeadOnByKindOfMissionAndResult) {
    // A game type is set for every case, yet only the quick mission's request is expected to carry
    // its file; the campaign requests name the mission alone.
    mRules.mTyped = true;
    mRules.GetGameTypeFileName() = KvFileName("hold_base.gtf");
    const struct {
        const char* what;
        bool campaign;
        int32_t index;
        int32_t result;
        const char* action; // a control, or "BACK" for the cancel key
        // CONTINUE is closed to the player only after a lost campaign mission, who must leave or
        // pick the team again.
        bool continueEnabled;
        const char* next;
        std::vector<std::string> requested;
    } cases[] = {
        {"a quick mission won", false, 0, 1, "CONTINUE", true, "QUICK_MISSION", {}},
        {"a quick mission lost", false, 0, 2, "CONTINUE", true, "QUICK_MISSION", {}},
        {"a quick mission's team picked again",
         false,
         0,
         2,
         "REPICKTEAM",
         true,
         "SINGLE_BRIEFING",
         {"training_yard.mis", "hold_base.gtf"}},
        {"a quick mission left with the cancel key", false, 0, 1, "BACK", true, "QUICK_MISSION", {}},
        {"a campaign mission lost, left", true, 0, 2, "BACK", false, "CAMPAIGN_MISSION", {}},
        {"a campaign mission lost, its team picked again",
         true,
         0,
         2,
         "REPICKTEAM",
         false,
         "SINGLE_BRIEFING",
         {"training_yard.mis"}},
        {"a campaign mission won leads to the next",
         true,
         0,
         1,
         "CONTINUE",
         true,
         "SINGLE_BRIEFING",
         {"training_yard.mis"}},
        {"the last campaign mission won", true, 1, 1, "CONTINUE", true, "CREDITS", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has left its target screen open and the shell state requested, so each
        // case starts again from the debriefing's own state.
        mRoot.CloseAllScreens();
        mState.ChangeState(kAfterActionState);
        mAfter.mCampaignActive = c.campaign;
        mAfter.mState.mMissionIndex = c.index;
        mRules.mResult = c.result;
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        EXPECT_EQ(Enabled("CONTINUE"), c.continueEnabled);
        // Quick missions have no career to switch to, so their toggle is hidden.
        EXPECT_EQ(Control("SOLDIER_BOX", "STATS_TOGGLE")->HasState(KvComponent::kVisible), c.campaign);
        // Cleared after the showing, so the messages and the music found below come from the way
        // out alone.
        mMessages.Clear();
        mSound.mMusic.clear();
        const std::string action = c.action;
        if (action == "BACK") {
            TsDeliver(*mScreen, KvGameMessage::Create(kMsgID_Back));
        } else if (action == "REPICKTEAM") {
            // Picking the team again is a choice of the quit question, so the question has to open
            // over the debriefing before it can be pressed.
            Activate(*mScreen, Control(nullptr, "QUIT"));
            EXPECT_EQ(OpenNames(), (std::vector<std::string>{"AFTER_ACTION", "DIALOG_AAYESNOCANCEL_LCD"}));
            const auto* dialog = dynamic_cast<KvContainer*>(mRoot.FindChildA("DIALOG_AAYESNOCANCEL_LCD"));
            // A campaign win that is not yet committed gets its own wording, since quitting at
            // this point bears on progress still pending.
            EXPECT_EQ(UIScreen::GetControlText(dialog->FindChildA("TEXT1")).ToKvString().Chars(),
                      Entry(c.campaign && c.result == 1 ? SPAfterAction::kQuitQuestionUncommitted
                                                        : SPAfterAction::kQuitQuestion));
            // Drops what opening the question may have posted.
            mMessages.Clear();
            Activate(*mScreen, dialog->FindChildA("REPICKTEAM"));
        } else {
            Activate(*mScreen, Control(nullptr, action.c_str()));
        }
        // The list names a single screen, so the debriefing and its question must both have
        // closed.
        EXPECT_EQ(OpenNames(), std::vector<std::string>{c.next});
        EXPECT_EQ(Requested(), c.requested);
        // Exactly one entry: the result's music is faded out and no other started by this action.
        EXPECT_EQ(mSound.mMusic, std::vector<std::string>{"stop fade"});
        const TsRecordedMessage* reset = mMessages.Find(kMsgID_ResetManagers);
        ASSERT_NE(reset, nullptr);
        // The reset has to go out on each of the ways, and its flag is false on all of them.
        EXPECT_FALSE(reset->Param(0)->GetBool());
        const TsRecordedMessage* state = mMessages.Find(kMsgID_StateChangeRequest);
        ASSERT_NE(state, nullptr);
        // The shell state of the word held, or, leaving by the cancel key, the fixed one.
        EXPECT_EQ(state->Param(0)->GetULong(), action == "BACK" ? 0x03010000u : 0x03010A00u);
    }
}

// The quit choices' two loads: the screens go, the loading screen shows, the state goes through
// loading to the mission around the load itself.
TEST_F(SPAfterActionTest, RestartAndLoadLastSaveLoadThroughTheLoadingScreen) {
    // The load message and its first value as text; one of the messages carries a file name, the
    // other a flag.
    const struct {
        const char* choice;
        uint16_t load;
        std::string parameter;
    } cases[] = {
        {"RESTARTACTION", kMsgID_LoadGame, "checkpoint.sav"},
        {"LOADLASTSAVE", kMsgID_QuickLoad, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        mRoot.CloseAllScreens();
        mState.ChangeState(kAfterActionState);
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        Activate(*mScreen, Control(nullptr, "QUIT"));
        // The question's own messages are left out, so the steps gathered below start with the
        // choice.
        mMessages.Clear();
        const auto* dialog = dynamic_cast<KvContainer*>(mRoot.FindChildA("DIALOG_AAYESNOCANCEL_LCD"));
        Activate(*mScreen, dialog->FindChildA(c.choice));
        EXPECT_EQ(OpenNames(), std::vector<std::string>{"LOADING"});
        // Keeps only the state requests and the load, in the order they were posted. State
        // requests are reduced to the top byte, so the expected order reads: loading state, the
        // load, mission state.
        std::vector<std::string> steps;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id == kMsgID_StateChangeRequest) {
                steps.push_back("state " + std::to_string(m.Param(0)->GetULong() >> 24));
            } else if (m.id == c.load) {
                // The value's class has to be asked first, because the two loads carry different
                // types and each is read by its own accessor.
                steps.push_back(m.ParamClassId(0) == kClassId_KvBool
                                    ? (m.Param(0)->GetBool() ? "true" : "false")
                                    : m.Param(0)->GetStr());
            }
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"state 5", c.parameter, "state 6"}));
    }
}

// A mission is evaluated once: two showings post each award once, a return from the replay
// keeps the panels and gives the rules back the awards kept before it played, and the next
// mission's end is evaluated anew.
TEST_F(SPAfterActionTest, AMissionIsEvaluatedOnceAndAReturnFromTheReplayKeepsItsPanelsAndAwards) {
    mRules.mResult = 1;
    // The mission is won in 75 s, which gives the panels something to keep through the replay.
    mRules.mEnd = mRules.mStart + 75.0f;
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    EXPECT_EQ(mSim.mEvaluations, 1);
    EXPECT_EQ(mAfter.mGathers, 1) << "the shooting gathered before the awards";
    EXPECT_EQ(mRules.GetTripleCount(), 1u);
    // Available as soon as the mission has ended, before anything was saved under a name.
    EXPECT_TRUE(mScreen->IsReplayAvailable()) << "the journal closed by 51";
    EXPECT_TRUE(Enabled("SAVE"));
    EXPECT_TRUE(Enabled("VIEW"));
    Hide();
    // Opened again without a mission's end in between, so neither the evaluation nor the awards
    // may repeat.
    Show();
    EXPECT_EQ(mSim.mEvaluations, 1);
    EXPECT_EQ(mRules.GetTripleCount(), 1u);
    // The showing cleared the records first, so a zero here means that this showing posted no
    // award, not merely that the rules ignored one.
    EXPECT_EQ(mMessages.Count(kMsgID_AddTriple), 0u);
    EXPECT_TRUE(mSound.mMusic.size() == 1) << "the music started once";

    // Watching the replay plays the mission's messages again, awards among them; its end comes
    // back here with the marker.
    mRules.SaveTriples();
    Hide();
    // Given to the handler directly, as the replay would deliver it. The rules now hold this award
    // besides the one earned, until the return puts the kept set back.
    KvGameMessage* again = KvGameMessage::Create(kMsgID_AddTriple);
    again->AddLong(7);
    again->AddInt(0);
    again->AddInt(1);
    mRules.HandleAddTriple(again);
    again->RemoveRef();
    // Differs from the mission's real result, so panels refilled after the replay would show a
    // loss and be noticed.
    mRules.mResult = 2;
    mRules.SetReturnMarker(SPAfterAction::kReturnFromReplay);
    Show();
    EXPECT_EQ(mRules.GetTripleCount(), 1u) << "the awards as they were before the replay";
    // The marker is used up by this showing; left standing, it would make the next mission's end
    // pass for a return as well.
    EXPECT_EQ(mRules.GetReturnMarker(), 0);
    EXPECT_EQ(Text("STATUS_BOX", "WINSTATUS"), Entry(SPAfterAction::kResultWon)) << "the panels kept";
    EXPECT_EQ(mSim.mEvaluations, 1);
    Hide();

    // A new mission's end after the return: evaluated again, and now the result 2 does reach the
    // panel.
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    EXPECT_EQ(mSim.mEvaluations, 2);
    EXPECT_EQ(Text("STATUS_BOX", "WINSTATUS"), Entry(SPAfterAction::kResultLost));
}

// The mission's end closes the player's own connection, which in single player makes the
// replay available; without a connection nothing is closed and there is no replay.
TEST_F(SPAfterActionTest, TheMissionsEndClosesTheLocalConnectionAndOnlyThenIsTheReplayAvailable) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        mNetwork.mConnected = connected;
        // Posted by hand, not through EndAndShow, because that helper shows the screen at once and
        // showing clears the messages examined here.
        KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
        result->AddInt(1);
        result->AddInt(-1);
        result->AddStr("");
        result->SetRecipient(KvLocalPlayerSlot());
        mMessages.Clear();
        mMessages.Post(result, 0);
        result->RemoveRef();
        const TsRecordedMessage* ended = mMessages.Find(kMsgID_RemoveSlot61);
        EXPECT_EQ(ended != nullptr, connected);
        if (ended) {
            // Addressed to the local player's slot and to no other.
            EXPECT_EQ(ended->recipients, KvSlotBit(KvLocalPlayerSlot()));
        }
        EXPECT_EQ(mScreen->IsReplayAvailable(), connected);
        Show();
        // Saving and viewing both need the recorded journal, so the two buttons follow the
        // connection together.
        EXPECT_EQ(Enabled("SAVE"), connected);
        EXPECT_EQ(Enabled("VIEW"), connected);
        Hide();
    }
}

// The local fire team's first three soldiers by row: the mission's shooting alone, then their
// careers added, and back; awards of the mission in both views, earlier ones in the career view.
TEST_F(SPAfterActionTest, TheSoldierPanelShowsTheTeamsMissionAndCareerFiguresAndAwards) {
    TsAfterActionSoldier idle(7, "Idle");
    // One soldier for each kind of row: no shooting at all, wounded with a career, and fallen
    // without a campaign record. The fourth only exceeds the three rows.
    TsAfterActionSoldier sharp(8, "Sharp");
    TsAfterActionSoldier fallen(9, "Fallen");
    TsAfterActionSoldier spare(10, "Spare");
    sharp.mWounded = true;
    fallen.mDead = true;
    PersistentActor idleCareer;
    idleCareer.mMissions = 3;
    // Award 6 belongs to the career alone, so it may appear at the seventh place of the career
    // view and not in the mission's.
    idleCareer.mDecorations[6] = 1;
    PersistentActor sharpCareer;
    sharpCareer.mShots = 88;
    sharpCareer.mHits = 40;
    sharpCareer.mKills = 4;
    sharpCareer.mMissions = 1;
    // Level 1 in the career against level 2 from this mission: the later one has to win, so the
    // frame is 1 in both views.
    sharpCareer.mDecorations[1] = 1;
    idle.mRecord = &idleCareer;
    sharp.mRecord = &sharpCareer;
    // 0 shots; 12 shots and 5 hits with kills by gun and by charge; more hits than shots.
    mAfter.mShooting[8] = ShooterRecord{{12, 5, 2, 0}, {4, 4, 1, 0}, KvWString()};
    mAfter.mShooting[9] = ShooterRecord{{2, 3, 0, 0}, {}, KvWString()};
    // The spare soldier's award must not turn up in another man's row.
    mSim.mAwards = {{8, 1, 2}, {10, 4, 1}};
    ASSERT_NO_FATAL_FAILURE(PlaceTeam({&idle, &sharp, &fallen, &spare}));
    mAfter.mCampaignActive = true;
    // A loss leaves nothing to commit, so the career records stay as set up while the views are
    // switched.
    mRules.mResult = 2;
    ASSERT_NO_FATAL_FAILURE(EndAndShow());

    using Texts = std::vector<std::string>;
    // Sharp has 5 hits of 12 shots, 41 percent, and 2 + 1 = 3 kills by gun and explosives. Fallen
    // has 3 hits of 2 shots, which would be 150 percent and is held at 100.
    const Texts mission[] = {{"Pvt. Idle", "Ready", "1", "0/0/0%", "0"},
                             {"Pvt. Sharp", "Wounded", "1", "12/5/41%", "3"},
                             {"Pvt. Fallen", "Dead", "1", "2/3/100%", "0"}};
    // Sharp's career adds up to 88 + 12 = 100 shots, 40 + 5 = 45 hits, 4 + 3 = 7 kills and 1 + 1 =
    // 2 missions. Fallen has no record, so his row stays the same.
    const Texts career[] = {{"Pvt. Idle", "Ready", "4", "0/0/0%", "0"},
                            {"Pvt. Sharp", "Wounded", "2", "100/45/45%", "7"},
                            {"Pvt. Fallen", "Dead", "1", "2/3/100%", "0"}};
    const std::string missionAwards[] = {"---------", "-1-------", "---------"};
    const std::string careerAwards[] = {"------0--", "-1-------", "---------"};
    // Switches to the career and back, so the last pass shows that career awards and totals
    // disappear again.
    for (const bool careerView : {false, true, false}) {
        SCOPED_TRACE(careerView ? "career" : "mission");
        EXPECT_EQ(mScreen->IsCareerView(), careerView);
        EXPECT_EQ(Text("SOLDIER_BOX", "STATS_TOGGLE"),
                  Entry(careerView ? SPAfterAction::kToggleCareerView : SPAfterAction::kToggleMissionView));
        for (int32_t r = 0; r < SPAfterAction::kSoldierRows; ++r) {
            EXPECT_EQ(Row(r), careerView ? career[r] : mission[r]) << r;
            EXPECT_EQ(Awards(r), careerView ? careerAwards[r] : missionAwards[r]) << r;
        }
        // Presses the toggle after the checks, which sets up the view the next pass expects.
        Activate(*mScreen, Control("SOLDIER_BOX", "STATS_TOGGLE"));
    }
    EXPECT_EQ(mLog.Text(), "SPAfterAction::FillTeamRows: 1 fire team members past the third have no row\n")
        << "the fourth member logged once over three fillings";
}

// A member whose soldier is gone by the next mission's end shows an empty row, not the soldier
// who held it the mission before.
TEST_F(SPAfterActionTest, AMemberWithoutASoldierShowsAnEmptyRowNotTheLastMissions) {
    TsAfterActionSoldier first(7, "First");
    TsAfterActionSoldier second(8, "Second");
    ASSERT_NO_FATAL_FAILURE(PlaceTeam({&first, &second}));
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    // Shows that the row was in use before, otherwise the empty row below would prove nothing.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"Pvt. Second", "Ready", "1", "0/0/0%", "0"}));
    Hide();
    // Only the simulation loses the second soldier; the fire team still lists his id, so his row
    // is reached with a null soldier.
    mSim.mHumans = {&first};
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    EXPECT_EQ(Row(0)[0], "Pvt. First");
    // All five texts are empty, the name included.
    EXPECT_EQ(Row(1), std::vector<std::string>(5, ""));
}

// Without a local fire team every row is empty and no award shows.
TEST_F(SPAfterActionTest, WithoutALocalFireTeamTheSoldierRowsAreEmpty) {
    TsAfterActionSoldier alone(7, "Alone");
    // Known to the simulation and with shooting of his own, but not in a fire team. He must not
    // appear, since the panel goes by the team and not by who is in the mission.
    mSim.mHumans.push_back(&alone);
    mAfter.mShooting[7] = ShooterRecord{{3, 1, 1, 0}, {}, KvWString()};
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    for (int32_t r = 0; r < SPAfterAction::kSoldierRows; ++r) {
        EXPECT_EQ(Row(r), std::vector<std::string>(5, "")) << r;
        EXPECT_EQ(Awards(r), "---------") << r;
    }
}

// A won campaign mission, committed by CONTINUE: the records take in the mission, marksmen by
// the difficulty's threshold, awards only for soldiers still in action, the survivors made fit,
// and the campaign's next mission kept and written; a second commit changes nothing.
TEST_F(SPAfterActionTest, AWonCampaignMissionIsCommittedOnceAndTheStateMovesOn) {
    CampaignTeamRecord& squad = mAfter.mState.mCurrentRecord;
    TsAfterActionSoldier marksman(7, "Marksman");
    TsAfterActionSoldier close(8, "Close");
    TsAfterActionSoldier fallen(9, "Fallen");
    // Every place starts with the same career, so any difference between them afterwards comes
    // from this mission.
    for (int32_t k = 0; k < CampaignTeamRecord::kPlaceCount; ++k) {
        squad.mActors[k].mInUse = 1;
        squad.mActors[k].mMissions = 2;
        squad.mActors[k].mShots = 100;
        squad.mActors[k].mKills = 5;
    }
    // The first place is wounded and has to be made fit; the third is marked fallen with status 2,
    // which the commit has to leave alone.
    squad.mActors[0].mStatus = 1;
    squad.mActors[0].mWoundFlags[3] = 1;
    squad.mActors[0].mWoundCount = 2;
    squad.mActors[2].mStatus = 2;
    // The soldiers' records are the places of the campaign state itself, so what the commit adds
    // to a soldier is what gets saved.
    marksman.mRecord = &squad.mActors[0];
    close.mRecord = &squad.mActors[1];
    fallen.mRecord = &squad.mActors[2];
    fallen.mDead = true;
    // Has shooting and an award but no campaign record, so both must be passed over without
    // disturbing the squad.
    TsAfterActionSoldier outsider(11, "Outsider");
    // 7 of 10 is 70 percent and 6 of 10 is 60. One is expected to count as an accurate mission and
    // the other not, so the threshold at this difficulty lies above 60 and at most at 70.
    mAfter.mShooting[7] = ShooterRecord{{10, 7, 2, 0}, {1, 1, 1, 0}, KvWString()};
    mAfter.mShooting[8] = ShooterRecord{{10, 6, 0, 0}, {}, KvWString()};
    mAfter.mShooting[9] = ShooterRecord{{4, 4, 1, 0}, {}, KvWString()};
    mAfter.mShooting[11] = ShooterRecord{{9, 9, 9, 0}, {}, KvWString()};
    // Only the first award may be kept: the second goes to a fallen soldier and the third to one
    // without a record.
    mSim.mAwards = {{7, 3, 2}, {9, 0, 1}, {11, 1, 1}};
    ASSERT_NO_FATAL_FAILURE(PlaceTeam({&marksman, &close, &fallen}));
    mSim.mHumans.push_back(&outsider);
    mRules.SetDifficultyLevel(2);
    mAfter.mCampaignActive = true;
    mAfter.mState.mMissionIndex = 0;
    mAfter.mState.StartCampaign();
    mRules.mResult = 1;
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    ASSERT_TRUE(mScreen->IsProgressPending());
    EXPECT_EQ(squad.mActors[0].mMissions, 2) << "nothing taken in before the commit";

    // CONTINUE commits on its way out.
    Activate(*mScreen, Control(nullptr, "CONTINUE"));
    EXPECT_FALSE(mScreen->IsProgressPending());
    // Calls the commit once more directly. A second pass would show as 4 missions or 120 shots in
    // the figures below.
    mScreen->CommitCampaignProgress();
    const struct {
        int32_t hits, shots, kills, missions, marksman, status, woundCount;
        std::vector<int32_t> decorations;
    } expected[] = {{7, 110, 8, 3, 1, 0, 0, {0, 0, 0, 2, 0, 0, 0, 0, 0}},
                    {6, 110, 5, 3, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                    {4, 104, 6, 3, 1, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    for (int32_t k = 0; k < CampaignTeamRecord::kPlaceCount; ++k) {
        SCOPED_TRACE(k);
        const PersistentActor& place = squad.mActors[k];
        EXPECT_EQ(place.mHits, expected[k].hits);
        EXPECT_EQ(place.mShots, expected[k].shots);
        EXPECT_EQ(place.mKills, expected[k].kills);
        EXPECT_EQ(place.mMissions, expected[k].missions);
        EXPECT_EQ(place.mAccurateMissions, expected[k].marksman);
        EXPECT_EQ(place.mStatus, expected[k].status);
        EXPECT_EQ(place.mWoundCount, expected[k].woundCount);
        EXPECT_EQ(std::vector<int32_t>(place.mDecorations, place.mDecorations + 9), expected[k].decorations);
        EXPECT_EQ(place.mWoundFlags[3], 0);
    }
    EXPECT_EQ(mAfter.mState.mMissionIndex, 1);
    EXPECT_EQ(mAfter.mState.mPreviousMissionIndex, 0);
    ASSERT_EQ(mAfter.mState.mHistory.GetCount(), 2);
    // The entry for the next mission holds 3 missions, so it was made after the records had taken
    // this one in.
    EXPECT_EQ(mAfter.mState.mHistory[1].mActors[0].mMissions, 3) << "the squad kept for the next mission";
    EXPECT_EQ(Requested(), std::vector<std::string>{"training_yard.mis"});

    // The written state reads back advanced.
    EXPECT_EQ(mAfter.mStateSaves, 1);
    CampaignStateFile back;
    // Read through the same format as a real file, so the check covers what a later session would
    // load and not just the object in memory.
    KvBinaryReader in(mAfter.mSavedState.data(), mAfter.mSavedState.size(), "saved state");
    ASSERT_TRUE(back.ReadBin(in, true)) << mLog.Text();
    EXPECT_EQ(back.mMissionIndex, 1);
    ASSERT_EQ(back.mHistory.GetCount(), 2);
    EXPECT_EQ(back.mHistory[1].mActors[1].mMissions, 3);
    // The fallen soldier's status survives the file, as the next briefing depends on it.
    EXPECT_EQ(back.mCurrentRecord.mActors[2].mStatus, 2);
}

// The last mission of a campaign is written, not advanced.
TEST_F(SPAfterActionTest, TheCampaignsLastMissionIsWrittenWithoutMovingOn) {
    mAfter.mCampaignActive = true;
    mAfter.mState.StartCampaign();
    // The last of the two missions, so the win completes the campaign and the commit saves without
    // moving the index.
    mAfter.mState.mMissionIndex = 1;
    mRules.mResult = 1;
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    ASSERT_TRUE(mScreen->IsCampaignComplete());
    Activate(*mScreen, Control(nullptr, "CONTINUE"));
    EXPECT_EQ(mAfter.mState.mMissionIndex, 1);
    EXPECT_EQ(mAfter.mStateSaves, 1);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"CREDITS"});
}

// Every showing, one that keeps its panels too, replaces the report in the game's folder with
// each soldier that has actor data, his name escaped.
TEST_F(SPAfterActionTest, EveryShowingReplacesTheReportInTheGameFolder) {
    TsAfterActionSoldier rook(7, "Rook <b>&");
    TsAfterActionSoldier prop(8, "Prop");
    // Without actor data he is no soldier for the report and must not get a row.
    prop.mHasActor = false;
    mSim.mHumans = {&rook, &prop};
    mAfter.mShooting[7] = ShooterRecord{{3, 1, 0, 0}, {}, KvWString()};
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    const std::string first = mFolder.Read(SPAfterActionReport::kFileName);
    EXPECT_NE(first.find("<CAPTION ALIGN=top>Mission Stats ("), std::string::npos) << first;
    // The date brings its own line break, so the mission's name follows at the start of a new
    // line.
    EXPECT_NE(first.find("\r\n) (Training Yard)</CAPTION>\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("<TR>\r\n\r\n<TD>Rook &lt;b&gt;&amp;</TD>\r\n<TD>1</TD>\r\n<TD>Ready</TD>\r\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("<TD>33.3333</TD>\r\n<TD>0</TD>\r\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Prop"), std::string::npos) << "no actor data, no row";

    Hide();
    // Changed between two showings of the same mission. The second report shows it, so the page is
    // built from the soldiers as they are now and not kept from the first showing.
    rook.mDead = true;
    Show();
    const std::string second = mFolder.Read(SPAfterActionReport::kFileName);
    EXPECT_NE(second.find("<TD>Dead</TD>"), std::string::npos) << second;
    // The old status is gone from the file; a report that was added to would hold both.
    EXPECT_EQ(second.find("<TD>Ready</TD>"), std::string::npos) << "replaced, not added to";
}

} // namespace

namespace {

// Refuses every move with the error that the save treats like a name already taken, which lets a
// test reach the question again and again without a real protected folder.
int AfterActionRenameRefused(const char*, const char*) {
    return EACCES;
}

// The debriefing with the root's replay questions, after a mission whose journal was recorded
// in the replay folder.
class SPAfterActionReplayTest : public SPAfterActionTest {
protected:
    void SetUp() override {
        SPAfterActionTest::SetUp();
        SampleReplayScreens(mRoot, mPalette);
        // The question whether to replace a replay is the escape menus'.
        SampleEscapeMenus(mRoot, mPalette);
        // The two questions are made after the base fixture initialised its tree, so they have to
        // be set up here by hand.
        for (const char* name : {"DIALOG_EDIT_LCD_SHORT", "DIALOG_YESNO_LCD"}) {
            KvComponent* dialog = mRoot.FindChildA(name);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(dialog->Initialize(), 0);
            static_cast<KvContainer*>(dialog)->CreateGraphics();
        }
        mReplays = mFolder.File("data/save/replay");
    }
    void TearDown() override {
        // The rename call is global, so it goes back to the system's here, even when a test has
        // stopped halfway.
        PlatSetRenameCall(nullptr);
        SPAfterActionTest::TearDown();
    }
    // A cast to a reference throws when the dialog is absent or of another type, so a wrong name
    // ends the test instead of yielding a null pointer.
    UIDialogBox& Dialog(const char* name) { return dynamic_cast<UIDialogBox&>(*mRoot.FindChildA(name)); }
    // SAVE, then the name typed a character at a time into the question's field, or put there
    // whole, as a field that takes any character would hold it.
    void AskAndType(const std::string& typed, bool keyed = true) {
        Activate(*mScreen, Control(nullptr, "SAVE"));
        UIDialogBox& question = Dialog("DIALOG_EDIT_LCD_SHORT");
        auto& field = dynamic_cast<UITextField&>(*question.FindChild(u"EDIT"));
        // Empties the field before typing; text from an earlier question would otherwise stand in
        // front of the new name.
        field.SetText(keyed ? KvWString() : KvWString(typed.c_str()));
        for (const char c : keyed ? typed : std::string()) {
            field.HandleChar(c);
        }
    }
    // The button of whichever question is up.
    void Answer(const char* button) {
        const std::vector<std::string> open = OpenNames();
        ASSERT_FALSE(open.empty());
        // The last open screen is the one on top, so the answer goes to the question the player
        // would see.
        UIDialogBox& dialog = Dialog(open.back().c_str());
        ASSERT_TRUE(open.back().rfind("DIALOG_", 0) == 0) << open.back();
        Activate(dialog, dialog.FindChildA(button));
    }
    // The question up, by its first line: 0 for none.
    uint32_t Asked() {
        const std::vector<std::string> open = OpenNames();
        if (open.empty() || open.back().rfind("DIALOG_", 0) != 0) {
            return 0;
        }
        const std::string line =
            UIScreen::GetControlText(Dialog(open.back().c_str()).FindChild(u"TEXT1")).ToKvString().Chars();
        for (const uint32_t id : {SPAfterAction::kReplayNameQuestion, SPAfterAction::kReplayOverwriteQuestion,
                                  SPAfterAction::kReplayNameRejected, SPAfterAction::kReplayNameMissing}) {
            if (line == Entry(id)) {
                return id;
            }
        }
        // A question with an unexpected text gives 1, which differs from no question and from the
        // ids expected here.
        return 1;
    }
    std::string Replay(const std::string& name) const {
        // Tells a file that is absent from one that is empty.
        return std::filesystem::exists(mReplays + "/" + name) ? mFolder.Read("data/save/replay/" + name)
                                                              : "<none>";
    }

    std::string mReplays;
};

TEST_F(SPAfterActionReplayTest, TheJournalIsSavedUnderTheTypedNameAndANameTakenAsksFirst) {
    struct Case {
        const char* what;
        std::string typed;
        bool keyed;
        const char* existing; // a replay of the folder first, or null
        PlatRenameCall move;  // the move, null for the system's
        bool journal;         // the mission's journal is there
        std::vector<const char*> answers;
        // One entry longer than the answers, as the first is noted before any answer is given.
        std::vector<uint32_t> asked; // the question up after SAVE and after each answer
        std::vector<std::pair<std::string, std::string>> after;
        bool saved;
        const char* logged; // a line of the log, or null for none of the save's
    };
    const uint32_t name = SPAfterAction::kReplayNameQuestion;
    const uint32_t replace = SPAfterAction::kReplayOverwriteQuestion;
    const char* const failed = "SPAfterAction::SaveReplay: could not move ";
    // The moves are real ones in the temporary folder unless a case sets its own. The logged
    // numbers are the system's error codes: 17 for a name that exists, 13 for access refused, 2
    // for no such file. A name in capitals is stored in lower case and still meets the existing
    // Patrol.rpf. The twenty letters are typed singly, so the field stops at fourteen.
    const Case cases[] = {
        {"a name",
         "Patrol",
         true,
         nullptr,
         nullptr,
         true,
         {"YES"},
         {name, 0},
         {{"patrol.rpf", "journal"}, {"defaultreplay.rpf", "<none>"}},
         true,
         nullptr},
        {"a name with an extension takes the replays'",
         "raid.txt",
         true,
         nullptr,
         nullptr,
         true,
         {"YES"},
         {name, 0},
         {{"raid.rpf", "journal"}, {"raid.txt", "<none>"}},
         true,
         nullptr},
        {"no name",
         "",
         true,
         nullptr,
         nullptr,
         true,
         {"YES"},
         {name, 0},
         {{"defaultreplay.rpf", "journal"}},
         false,
         nullptr},
        {"NO",
         "Patrol",
         true,
         nullptr,
         nullptr,
         true,
         {"NO"},
         {name, 0},
         {{"defaultreplay.rpf", "journal"}, {"patrol.rpf", "<none>"}},
         false,
         nullptr},
        {"a name taken, replaced",
         "Patrol",
         true,
         "patrol.rpf",
         nullptr,
         true,
         {"YES", "YES"},
         {name, replace, 0},
         {{"patrol.rpf", "journal"}, {"defaultreplay.rpf", "<none>"}},
         true,
         "patrol.rpf: error 17"},
        {"a name taken in capitals, kept",
         "PATROL",
         true,
         "Patrol.rpf",
         nullptr,
         true,
         {"YES", "NO"},
         {name, replace, 0},
         {{"Patrol.rpf", "old"}, {"defaultreplay.rpf", "journal"}},
         false,
         failed},
        {"a folder that may not be changed asks, and asks again after its delete",
         "Patrol",
         true,
         nullptr,
         &AfterActionRenameRefused,
         true,
         {"YES", "YES", "NO"},
         {name, replace, replace, 0},
         {{"defaultreplay.rpf", "journal"}},
         false,
         "patrol.rpf: error 13"},
        {"a name with a folder is refused before the move",
         "../up",
         false,
         nullptr,
         nullptr,
         true,
         {"YES", "NO"},
         {name, SPAfterAction::kReplayNameRejected, 0},
         {{"defaultreplay.rpf", "journal"}},
         false,
         "SPAfterAction::SaveReplay: refused the replay name ../up"},
        {"no journal asks for another name",
         "Patrol",
         true,
         nullptr,
         nullptr,
         false,
         {"YES", "NO"},
         {name, SPAfterAction::kReplayNameMissing, 0},
         {{"patrol.rpf", "<none>"}},
         false,
         "patrol.rpf: error 2"},
        {"fourteen characters at most",
         "abcdefghijklmnopqrst",
         true,
         nullptr,
         nullptr,
         true,
         {"YES"},
         {name, 0},
         {{"abcdefghijklmn.rpf", "journal"}},
         true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, since a replay left by the last one would count as a name already
        // taken.
        std::filesystem::remove_all(mReplays);
        if (c.journal) {
            mFolder.Write("data/save/replay/defaultreplay.rpf", "journal");
        } else {
            // The folder has to exist even without a journal, so that the move fails for the lack
            // of its source and not of the folder.
            std::filesystem::create_directories(mReplays);
        }
        if (c.existing) {
            mFolder.Write(std::string("data/save/replay/") + c.existing, "old");
        }
        // Set for each case, null included, which takes back the refusing call of an earlier one.
        PlatSetRenameCall(c.move);
        mRoot.CloseAllScreens();
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        ASSERT_TRUE(Enabled("SAVE"));
        // Leaves only what the save itself logs.
        mLog.Clear();
        AskAndType(c.typed, c.keyed);
        // The question after SAVE, before any answer.
        std::vector<uint32_t> asked = {Asked()};
        for (const char* answer : c.answers) {
            ASSERT_NO_FATAL_FAILURE(Answer(answer));
            asked.push_back(Asked());
        }
        EXPECT_EQ(asked, c.asked);
        for (const auto& [file, contents] : c.after) {
            EXPECT_EQ(Replay(file), contents) << file;
        }
        EXPECT_EQ(mScreen->IsReplaySaved(), c.saved);
        // SAVE closes after a success and stays open after a failure or a NO, so the player can
        // try again.
        EXPECT_EQ(Enabled("SAVE"), !c.saved);
        EXPECT_TRUE(Enabled("VIEW"));
        if (c.logged) {
            EXPECT_TRUE(mLog.Contains(c.logged)) << mLog.Text();
        } else {
            EXPECT_FALSE(mLog.Contains("SPAfterAction::SaveReplay")) << mLog.Text();
        }
    }
    // The screen takes over the name of the last save with its extension, and that is the file
    // VIEW will play.
    EXPECT_EQ(mScreen->GetReplayName(), KvString("abcdefghijklmn.rpf"));
}

TEST_F(SPAfterActionReplayTest, WatchingTheSavedReplayComesBackWithSaveDisabledAndViewEnabled) {
    mFolder.Write("data/save/replay/defaultreplay.rpf", "journal");
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    EXPECT_EQ(mScreen->GetReplayName(), KvString("defaultreplay.rpf")) << "before a save, the journal";
    AskAndType("Patrol");
    ASSERT_NO_FATAL_FAILURE(Answer("YES"));
    ASSERT_TRUE(mScreen->IsReplaySaved());
    // Counted before viewing, to compare once the replay has added awards of its own.
    const size_t triples = mRules.GetTripleCount();

    mMessages.Clear();
    const uint32_t before = mState.GetState();
    Activate(*mScreen, Control(nullptr, "VIEW"));
    EXPECT_EQ(mRules.GetReturnMarker(), SPAfterAction::kReturnFromReplay);
    EXPECT_EQ(mState.GetReplayFileName(), KvString("patrol.rpf")) << "the saved replay, not the journal";
    // The debriefing's state lies on the stack beneath the current one, ready to be returned to
    // after the replay.
    EXPECT_EQ(mState.PeekState(1), before);
    const TsRecordedMessage* load = mMessages.Find(kMsgID_StateChangeRequest);
    ASSERT_NE(load, nullptr);
    // The top byte becomes 4, the loading state, and the lower three bytes stay as they were.
    EXPECT_EQ(load->Param(0)->GetULong(), (before & 0x00FFFFFFu) | 0x04000000u);
    EXPECT_TRUE(mScreen->IsViewingReplay());

    // The replay plays the mission's end again, awards and all; it comes back to the screen.
    Hide();
    KvGameMessage* award = KvGameMessage::Create(kMsgID_AddTriple);
    // Award 2 was not earned in the mission, so it would raise the count if the return did not
    // bring back the kept awards.
    award->AddLong(7);
    award->AddInt(2);
    award->AddInt(1);
    mRules.HandleAddTriple(award);
    award->RemoveRef();
    mRules.mResult = 2;
    // This time the replay posts the mission's end as well. Because the screen is viewing a
    // replay, that end must not count as a new mission: the panels, the evaluation count and the
    // saved name all stay.
    ASSERT_NO_FATAL_FAILURE(EndAndShow());
    EXPECT_FALSE(mScreen->IsViewingReplay());
    EXPECT_FALSE(Enabled("SAVE")) << "saved once";
    EXPECT_TRUE(Enabled("VIEW"));
    EXPECT_EQ(Text("STATUS_BOX", "WINSTATUS"), Entry(SPAfterAction::kResultWon)) << "the mission's panels";
    EXPECT_EQ(mRules.GetTripleCount(), triples);
    EXPECT_EQ(mSim.mEvaluations, 1);
    EXPECT_EQ(mScreen->GetReplayName(), KvString("patrol.rpf"));
}

// A won campaign mission plays its movie on the intro screen and starts its music when the
// movie ends; without a movie, or with its file missing, the music starts at once.
TEST_F(SPAfterActionReplayTest, AWonCampaignMissionsMovieComesBeforeItsMusic) {
    std::unique_ptr<KvComponent> intro = UIComponentFactory(kUIType_IntroMovie);
    intro->SetStateWord(0x92);
    intro->SetName(KvWString("INTRO_MOVIE"));
    // Taken before the pointer is moved into the tree. The component itself does not move, so the
    // reference stays valid.
    auto& movie = dynamic_cast<UIIntroMovie&>(*intro);
    mRoot.AddChild(std::move(intro));
    ASSERT_EQ(mRoot.Initialize(), 0);
    char start[4096] = {};
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    // The movies are named without a folder, so the working directory is switched to the temporary
    // one that holds them.
    ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
    const struct {
        const char* what;
        bool campaign;
        // Index 1 is the last mission and may play the outro; index 0 can only play a movie of its
        // own.
        int32_t index;     // of the campaign's two missions
        const char* named; // the mission's own movie, or null
        const char* present;
        const char* played; // the movie, or null for the music at once
    } cases[] = {
        {"the campaign's last, its outro", true, 1, nullptr, "outro.avi", "outro.avi"},
        {"the campaign's last without its outro file", true, 1, nullptr, nullptr, nullptr},
        {"a mission's own movie", true, 0, "bridge.avi", "bridge.avi", "bridge.avi"},
        {"a campaign mission without one", true, 0, nullptr, "outro.avi", nullptr},
        {"a quick mission", false, 1, "bridge.avi", "bridge.avi", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"outro.avi", "bridge.avi"}) {
            // Each case begins with no movie on disk and then writes the one it needs, so a file
            // from the case before cannot be played.
            std::remove(mFolder.File(file).c_str());
        }
        if (c.present) {
            mFolder.Write(c.present, "movie");
        }
        mRoot.CloseAllScreens();
        mAfter.mCampaignActive = c.campaign;
        mAfter.mState.mMissionIndex = c.index;
        // An empty file name stands for a mission that brings no movie.
        mRules.SetAfterActionMovie(KvFileName(c.named ? c.named : ""));
        mRules.mResult = 1;
        movie.SetSequenceDone(true);
        mSound.mMusic.clear();
        ASSERT_NO_FATAL_FAILURE(EndAndShow());
        PlatClearEvents();
        if (!c.played) {
            EXPECT_FALSE(mScreen->IsMoviePlaying());
            EXPECT_FALSE(mRoot.IsScreenOpen(u"INTRO_MOVIE"));
            // The music starts at once, and only one time, when there is nothing to play.
            EXPECT_EQ(mSound.mMusic, std::vector<std::string>{"play afteract_vic.wav 0 fade"});
            continue;
        }
        EXPECT_TRUE(mScreen->IsMoviePlaying());
        EXPECT_EQ(OpenNames().back(), "INTRO_MOVIE");
        EXPECT_EQ(std::string(movie.GetMovie().GetFileName().Chars()), c.played);
        EXPECT_TRUE(mSound.mMusic.empty()) << "no music under the movie";
        // Ends the movie by calling the screen's own notification, so the test does not have to
        // play a file.
        mScreen->OnMovieFinished();
        EXPECT_FALSE(mScreen->IsMoviePlaying());
        EXPECT_EQ(mSound.mMusic, std::vector<std::string>{"play afteract_vic.wav 0 fade"});
    }
    // The working directory belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    EXPECT_EQ(chdir(start), 0);
}

} // namespace
