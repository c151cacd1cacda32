#include "ui/screens/sp_training.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/game_message_handler.h"
#include "testsupport/foundation/text.h"
#include "testsupport/ui/campaign_test_fixture.h"

namespace {

constexpr const char* kTrainingSquad =
    "<TOEFile>\n\t<VersionNumber>2.000000</VersionNumber>\n"
    "\t<Company VaskId = \"1\" ScriptId = \"0\" Name = \"Drill Company\" Allied = \"1\">\n"
    "\t\t<Platoon VaskId = \"10\" ScriptId = \"0\" Name = \"Drill Platoon\">\n"
    "\t\t\t<Team VaskId = \"20\" ScriptId = \"0\" Name = \"_Alpha\">\n"
    "\t\t\t\t<Actor VaskId = \"30\" ScriptId = \"0\" Name = \"Trainee\" File = \"a.atr\" Kit = \"a.kit\" "
    "Owner = \"0\" PlatoonLeader = \"1\"/>\n"
    "\t\t\t</Team>\n\t\t</Platoon>\n\t</Company>\n</TOEFile>\n";

// Whether the squad file was there when a message of the id was posted.
class SquadProbe final : public IKvGameMessageHandler {
public:
    explicit SquadProbe(std::string path) : mPath(std::move(path)) {}
    void Invoke(KvGameMessage*) override {
        mSeen = true;
        mSquadThere = mSquadThere || std::filesystem::exists(mPath);
    }
    bool IsBoundTo(const void* object) const override { return object == this; }
    const void* GetObject() const override { return this; }

    std::string mPath;
    bool mSeen = false;
    bool mSquadThere = false;
};

class SPTrainingTest : public CampaignScreenTest {
protected:
    void SetUp() override {
        CampaignScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(SPTraining::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("TRAINING"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        box->AddChild(Line("TEXT"));
        box->AddChild(PictureBox());
        for (uint32_t i = 0; i < SPTraining::kMissions; ++i) {
            std::unique_ptr<KvComponent> row = Button(("TRAINING" + std::to_string(i)).c_str());
            row->SetStyle(i);
            box->AddChild(std::move(row));
        }
        screen->AddChild(std::move(box));
        screen->AddChild(Button("ACCEPT"));
        screen->AddChild(Button("BACK"));
        mTraining = &AddScreen<SPTraining>(std::move(screen));
        ASSERT_EQ(mRoot.Initialize(), 0);
        mTraining->CreateGraphics();
        // Five of the seven drills: the third and the seventh are not in the data.
        for (int32_t i : {1, 2, 4, 5, 6}) {
            const std::string n = std::to_string(i);
            WriteMission("t0" + n + ".mis", ("Drill " + n).c_str(), ("drill" + n + ".kvb").c_str());
            mFolder.Write("data/shell/drill" + n + ".kvb", "a picture");
        }
        mFolder.Write("data/mission/training.toe", kTrainingSquad);
    }
    KvComponent* InBox(const std::string& name) const {
        return mTraining->FindChildA("BOX")->AsContainer()->FindChildA(name.c_str());
    }
    std::string Shown() const { return TextOf(InBox("TEXT")); }
    std::string Picture() const {
        return TsText(static_cast<const UIImageBox*>(InBox("MAP_SHOTS"))->GetImageFile().ToKvString());
    }
    std::string SquadFile() const { return mFolder.File("data/temp/avatar.toe"); }

    SPTraining* mTraining = nullptr;
    std::unique_ptr<SquadProbe> mProbe;
};

// Shown, each row names its drill and the first is selected with its name and picture; a drill
// the data lacks leaves its row off, all such named in one line. The fifth row selects
// "t05.mis".
TEST_F(SPTrainingTest, TheRowsNameTheDrillsTheFirstSelectedAndAMissingOneIsOff) {
    StartData();
    mLog.Clear();
    Open("TRAINING");
    const std::vector<std::string> names{"Drill 1", "Drill 2", "", "Drill 4", "Drill 5", "Drill 6", ""};
    for (int32_t i = 0; i < SPTraining::kMissions; ++i) {
        EXPECT_EQ(TextOf(InBox("TRAINING" + std::to_string(i))), names[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(InBox("TRAINING" + std::to_string(i))->HasState(KvComponent::kEnabled),
                  !names[static_cast<size_t>(i)].empty());
    }
    int32_t lines = 0;
    for (const std::string& line : mLog.Messages()) {
        lines += line.rfind("SPTraining::", 0) == 0;
    }
    EXPECT_EQ(lines, 1) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("SPTraining::SetVisible: not in the data, their rows are off: t03.mis t07.mis"))
        << mLog.Text();
    EXPECT_EQ(mTraining->GetSelectedTraining(), 0);
    EXPECT_EQ(Shown(), "Drill 1");
    EXPECT_EQ(Picture(), "drill1.kvb");

    Activate(*mTraining, InBox("TRAINING4"));
    EXPECT_EQ(mTraining->GetSelectedTraining(), 4);
    EXPECT_EQ(Shown(), "Drill 5");
    EXPECT_EQ(Picture(), "drill5.kvb");

    // Shown again, the first drill is selected again.
    mTraining->CloseSelf();
    Open("TRAINING");
    EXPECT_EQ(mTraining->GetSelectedTraining(), 0);
    EXPECT_EQ(Shown(), "Drill 1");
}

// ACCEPT puts the training squad in place as the player's team before it asks for anything, then
// locks the drill and asks for the loading state with the rest of the state word kept; BACK
// closes and asks for the menu.
TEST_F(SPTrainingTest, AcceptWritesTheSquadFirstThenLocksTheDrillAndAsksForTheLoading) {
    StartData();
    Open("TRAINING");
    Activate(*mTraining, InBox("TRAINING4"));
    // Kept by the fixture: the data manager's teardown walks the handlers of the id.
    mProbe = std::make_unique<SquadProbe>(SquadFile());
    SquadProbe& probe = *mProbe;
    mMessages.RegisterProcessor(kMsgID_LoadMission, &probe, 0, 0);
    mMessages.Clear();
    Activate(*mTraining, mTraining->FindChildA("ACCEPT"));
    EXPECT_TRUE(probe.mSeen);
    EXPECT_TRUE(probe.mSquadThere) << "the squad is written before the drill is locked";
    EXPECT_EQ(PostedIds().front(), kMsgID_LoadMission);
    const TsRecordedMessage* lock = mMessages.Find(kMsgID_LoadMission);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->ParamCount(), 2);
    EXPECT_EQ(std::string(lock->Param(0)->GetStr()), "t05.mis");
    EXPECT_FALSE(lock->Param(1)->GetBool());
    const TsRecordedMessage* change = mMessages.Find(kMsgID_StateChangeRequest);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->Param(0)->GetULong(), 0x04010A00u) << "top byte 4, the lower three kept";
    EXPECT_EQ(mGameState.PeekState(1), kShellState) << "the shell's state pushed to come back to";
    EXPECT_TRUE(mGameState.IsTrainingSession());
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"TRAINING"}) << "the screen stays until the loading";
    // The squad as the TOE writer writes the file it was read from.
    EXPECT_EQ(mFolder.Read("data/temp/avatar.toe"), kTrainingSquad);

    mMessages.Clear();
    Activate(*mTraining, mTraining->FindChildA("BACK"));
    EXPECT_TRUE(OpenNames().empty());
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 1u);
}

// Without a squad to play with nothing is asked for: the drill is not locked, the state stays.
TEST_F(SPTrainingTest, WithoutTheTrainingSquadTheDrillDoesNotStart) {
    std::filesystem::remove(mFolder.File("data/mission/training.toe"));
    StartData();
    Open("TRAINING");
    mMessages.Clear();
    mLog.Clear();
    Activate(*mTraining, mTraining->FindChildA("ACCEPT"));
    EXPECT_TRUE(PostedIds().empty());
    EXPECT_FALSE(mGameState.IsTrainingSession());
    EXPECT_FALSE(std::filesystem::exists(SquadFile()));
    EXPECT_TRUE(
        mLog.Contains("SPTraining::Accept: no training squad in training.toe, the drill does not start"))
        << mLog.Text();
}

} // namespace
