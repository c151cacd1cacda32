/*
 * Checks the title menu in two ways: the version and date text as plain static calls on a
 * temporary file, and the screen itself inside a root container with recorded messages, sound and
 * data. The fixture builds the menu with its eight buttons, a quick-mission screen and just two of
 * the screens the buttons lead to, so that a button without a target can be tried as well. The
 * tests then show, hide and activate, and compare button states, posted message ids and the names
 * of the open screens.
 */
#include "ui/screens/main_menu.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/memory/class_ids.h"
#include "framework/messages/recipient_groups.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/screens/quick_mission.h"

namespace {

// The local time of the tests is fixed, so a file's date reads the same on every machine.
class FixedTimeZone {
public:
    // Remembers whether TZ was set at all as well as its value, since an unset variable and an
    // empty one must be put back differently.
    FixedTimeZone() {
        const char* old = std::getenv("TZ");
        mHad = old != nullptr;
        mOld = old ? old : "";
        setenv("TZ", "UTC0", 1);
        // localtime_r need not read TZ again by itself, so the C library is told of each change,
        // here and in the destructor.
        tzset();
    }
    ~FixedTimeZone() {
        if (mHad) {
            setenv("TZ", mOld.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool mHad = false;
    std::string mOld;
};

TEST(UIMainMenuTest, TheVersionLineShowsThreeOfTheVersionBytesTwoBlanksAndTheFilesLastWrite) {
    FixedTimeZone zone;
    TsTempDir folder;
    folder.Write("game", "program");
    std::tm written{};
    // The fields count from 1900 and from month 0, so this is 5 March 2003, 9:07, shown as
    // "3/5/2003 9:07".
    written.tm_year = 2003 - 1900;
    written.tm_mon = 2;
    written.tm_mday = 5;
    written.tm_hour = 9;
    written.tm_min = 7;
    // timegm reads the fields as UTC, which is also the fixed local zone, so the text shows the
    // same hour. The second entry is the modification time, the one the menu prints.
    const timespec times[2] = {{timegm(&written), 0}, {timegm(&written), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.File("game").c_str(), times, 0), 0);
    // The second case differs from the first only in bits 8 to 15 and must read the same. The
    // third has the largest top byte and a low byte of 0x10, shown as 16. The last two have no
    // date to show.
    const struct {
        uint32_t version;
        const char* file;
        const char16_t* shown;
    } cases[] = {
        {0x01020003u, "game", u"v1.1.2.3  3/5/2003 9:07"},
        {0x0102FF03u, "game", u"v1.1.2.3  3/5/2003 9:07"},
        {0xFF000010u, "game", u"v1.255.0.16  3/5/2003 9:07"},
        {0x01020003u, "missing", u"v1.1.2.3  "},
        {0x01020003u, "", u"v1.1.2.3  "},
    };
    for (const auto& k : cases) {
        // An empty name is passed on as an empty path instead of being joined to the folder, which
        // would name the folder itself. So "missing" tries the failed file query and "" tries the
        // early return.
        const std::string path = k.file[0] ? PlatGamePath(folder.File(k.file)) : std::string();
        const KvWString shown = UIMainMenu::VersionText(k.version, UIMainMenu::FileDateText(path));
        EXPECT_EQ(std::u16string(shown.Units()), std::u16string(k.shown))
            << std::hex << k.version << " " << k.file;
    }
}

class UIMainMenuScreenTest : public MenuScreenTest {
protected:
    // The base fixture is set up first because the root, the folder and the recorders used below
    // belong to it.
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::unique_ptr<KvComponent> main = UIComponentFactory(kUIType_MainMenu);
        main->SetStateWord(0x92);
        main->SetName(KvWString("MAIN"));
        for (const char* name : {"TRAINING", "CAMPAIGN", "CUSTOM_MISSION", "MULTI_PLAYER", "REPLAYS",
                                 "OPTIONS", "CREDITS", "QUIT"}) {
            main->AddChild(Button(name));
        }
        // Ownership moves into AddScreen, so the test keeps the plain pointer to the menu that it
        // returns.
        mMain = &AddScreen<UIMainMenu>(std::move(main));
        std::unique_ptr<KvComponent> quick = UIComponentFactory(kUIType_QuickMission);
        quick->SetStateWord(0x92);
        quick->SetName(KvWString("QUICK_MISSION"));
        AddScreen<SPQuickMission>(std::move(quick));
        // CREDITS is left out on purpose of this list: its button is there but its screen is not,
        // which is the case the log check below relies on.
        for (const char* name : {"TRAINING", "MULTI_SETUP"}) {
            std::unique_ptr<KvComponent> other = UIComponentFactory(kUIType_FirstScreen);
            other->SetStateWord(0x92);
            other->SetName(KvWString(name));
            mRoot.AddChild(std::move(other));
        }
        // Initialization comes last, when the whole tree of screens and buttons is in place.
        ASSERT_EQ(mRoot.Initialize(), 0);
    }
    bool Enabled(const char* name) const { return mMain->FindChildA(name)->HasState(KvComponent::kEnabled); }

    UIMainMenu* mMain = nullptr;
};

// Each showing asks again for a replay and a quick mission; showing a shown menu asks nothing and
// starts no music.
TEST_F(UIMainMenuScreenTest, ReplaysAndQuickMissionFollowWhatExistsEachTimeTheMenuIsShown) {
    // Starts at 1 so that the 0 expected below can only come from showing the menu.
    mData.mCampaignMode = 1;
    mMain->SetVisible(true);
    EXPECT_FALSE(Enabled("REPLAYS")) << "no replay yet";
    EXPECT_FALSE(Enabled("CUSTOM_MISSION")) << "no mission yet";
    EXPECT_EQ(mSound.mMenuMusicStarts, 1);
    EXPECT_EQ(mData.mCampaignMode, 0) << "no campaign goes on from the title screen";

    // The replay and the mission appear while the menu is already shown, so the next call must
    // leave the buttons as they were.
    mFolder.Write("data/save/replay/last.rpf", "journal");
    mData.AddMission("Ridge", "\\data\\mission\\ridge.mis", 1);
    mMain->SetVisible(true);
    EXPECT_FALSE(Enabled("REPLAYS")) << "a second show asks nothing";
    EXPECT_EQ(mSound.mMenuMusicStarts, 1) << "nor restarts the music";

    // Hiding first makes the following call a real change from hidden to shown, which searches
    // again and starts the music a second time.
    mMain->SetVisible(false);
    mMain->SetVisible(true);
    EXPECT_TRUE(Enabled("REPLAYS"));
    EXPECT_TRUE(Enabled("CUSTOM_MISSION"));
    EXPECT_EQ(mSound.mMenuMusicStarts, 2);
}

// Ids are compared in order, so a close posted after its open would fail. An empty list with
// "MAIN" still open means the button did nothing but log; an empty list with another screen open
// means the switch went through the root's queue.
TEST_F(UIMainMenuScreenTest, EachButtonPostsWhatItAsksAndOnlyTheQuickMissionSwitchesAtOnce) {
    const struct {
        const char* button;
        std::vector<uint16_t> posted;
        std::vector<std::string> openAfter;
    } cases[] = {
        {"TRAINING", {kMsgID_CloseScreen, kMsgID_OpenScreen}, {"TRAINING"}},
        {"MULTI_PLAYER",
         {kMsgID_Disconnect, kMsgID_StateChangeRequest, kMsgID_CloseScreen, kMsgID_OpenScreen},
         {"MULTI_SETUP"}},
        {"QUIT", {kMsgID_QuitGame}, {"MAIN"}},
        {"CREDITS", {}, {"MAIN"}},
        {"CUSTOM_MISSION", {}, {"QUICK_MISSION"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.button);
        // Each case starts from the menu alone, and the record is cleared after opening it so that
        // the opening's own messages do not count.
        mRoot.CloseAllScreens();
        Open("MAIN");
        ASSERT_EQ(OpenNames(), std::vector<std::string>{"MAIN"});
        if (std::string(k.button) == "CUSTOM_MISSION") {
            // Switched before the activation returns, without a message through the manager.
            mMessages.SetPassThrough(false);
        }
        mMessages.Clear();
        Activate(*mMain, mMain->FindChildA(k.button));
        std::vector<uint16_t> posted;
        for (uint16_t id : PostedIds()) {
            // The quick mission's own start-up (its music, its lists) is not the menu's.
            if (id != kMsgID_ComponentState && id != kMsgID_Click) {
                posted.push_back(id);
            }
        }
        EXPECT_EQ(posted, k.posted);
        EXPECT_EQ(OpenNames(), k.openAfter);
        // Turned back on for the next case, whose posted messages have to be delivered for its
        // screen to open.
        mMessages.SetPassThrough(true);
    }
    // Multiplayer: the state word with bits 8 to 11 set and the rest kept, to the local player.
    const TsRecordedMessage* change = nullptr;
    // The loop ended on the quick-mission screen, so the menu is opened again before its buttons
    // are pressed.
    mRoot.CloseAllScreens();
    Open("MAIN");
    mMessages.Clear();
    Activate(*mMain, mMain->FindChildA("MULTI_PLAYER"));
    change = mMessages.Find(kMsgID_StateChangeRequest);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->Param(0)->GetULong(), kShellState | 0xF00u);
    // Recipients are a bit mask, one bit for each player slot; only the local player's may be set.
    EXPECT_EQ(change->recipients, uint64_t{1} << KvLocalPlayerSlot());
    // Quit: one true flag.
    mMessages.Clear();
    Activate(*mMain, mMain->FindChildA("QUIT"));
    const TsRecordedMessage* quit = mMessages.Find(kMsgID_QuitGame);
    ASSERT_NE(quit, nullptr);
    ASSERT_EQ(quit->ParamCount(), 1);
    EXPECT_EQ(quit->ParamClassId(0), kClassId_KvBool);
    EXPECT_TRUE(quit->Param(0)->GetBool());
    EXPECT_TRUE(mLog.Contains("UIMainMenu::ProcessMessage: no screen CREDITS to open, the menu stays\n"))
        << mLog.Text();
    // Back is swallowed: the title screen has nothing to go back to.
    mMessages.Clear();
    TsDeliver(*mMain, KvGameMessage::Create(kMsgID_Back));
    EXPECT_TRUE(mMessages.Messages().empty());
}

} // namespace
