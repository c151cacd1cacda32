#include "ui/screens/options_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "testsupport/ui/options_test_fixture.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/framed_container.h"

namespace {

class OptionsScreenTest : public ::testing::Test {
protected:
    OptionsWorld mWorld;
    OptTestSound mSound;
};

// Where the screen opens from decides what it offers: the main menu may reset and choose mods and
// edits the multiplayer settings; any other screen may not. During a mission the gameplay and
// sound settings are covered, ACCEPT changes the display mode at once, and closing gives the game
// back instead of opening another screen.
TEST_F(OptionsScreenTest, WhereItOpensDecidesWhatItOffersAndWhereItGoesBack) {
    const struct {
        const char* label;
        const char* from;
        uint32_t word;
        uint32_t flags;
        bool reset, mods, mpCovered, playCovered, soundTab, record;
        std::vector<std::string> afterAccept;
        std::vector<std::string> modes;
    } cases[] = {
        {"from the main menu", "MAIN", kOptShellWord, 0, true, true, false, false, true, true, {"MAIN"}, {}},
        {"from the quick mission",
         "QUICK_MISSION",
         kOptShellWord,
         0,
         false,
         false,
         true,
         false,
         true,
         true,
         {"QUICK_MISSION"},
         {}},
        {"from a screen not in the tree",
         "NO_SUCH_SCREEN",
         kOptShellWord,
         0,
         false,
         false,
         true,
         false,
         true,
         true,
         {"MAIN"},
         {}},
        {"in a mission, from its menu",
         "ACTION_INFO",
         kOptMissionWord,
         0,
         false,
         false,
         true,
         true,
         true,
         true,
         {},
         {"800x600"}},
        {"on a dedicated server",
         "MAIN",
         kOptShellWord,
         kStateFlag_AutoServe,
         true,
         true,
         false,
         false,
         false,
         false,
         {"MAIN"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mWorld.mState.mWord = c.word;
        mWorld.mState.mFlags = c.flags;
        mWorld.mGame.mPaused = c.word == kOptMissionWord;
        mWorld.mInput.mNotes.clear();
        mWorld.mDisplay.mModes.clear();
        mWorld.Live().mVideoWidth = 800;
        mWorld.Live().mVideoHeight = 600;
        mWorld.Open(c.from);
        ASSERT_EQ(mWorld.OpenNames(), std::vector<std::string>{"OPTIONS"});
        EXPECT_EQ(mWorld.Enabled({u"RESET"}), c.reset);
        EXPECT_EQ(mWorld.Visible({u"TAB_MODS"}), c.mods);
        EXPECT_EQ(mWorld.Visible({u"MULTIPLAYER", u"HIDE_BOX"}), c.mpCovered);
        EXPECT_EQ(mWorld.Visible({u"GAMEPLAY", u"HIDE_BOX"}), c.playCovered);
        EXPECT_EQ(mWorld.Visible({u"SOUND", u"HIDE_BOX"}), c.playCovered);
        EXPECT_EQ(mWorld.Visible({u"TAB_SOUND"}), c.soundTab);
        EXPECT_EQ(mWorld.Enabled({u"GAMEPLAY", u"RECORD"}), c.record);
        EXPECT_FALSE(mWorld.mDisplay.mHudShown) << "no HUD under the options";
        EXPECT_EQ(mWorld.mInput.mNotes, (std::vector<std::string>{"let go", "menu keys"}));
        // The controls page opens first, whichever was shown the last time.
        ASSERT_NE(mWorld.mScreen->GetCurrentPage(), nullptr);
        EXPECT_TRUE(mWorld.mScreen->GetCurrentPage()->GetName().EqualsUnits(u"INPUT"));

        // A covered page takes no clicks: the cover is on top of its controls.
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_MULTIPLAYER"}));
        EXPECT_EQ(mWorld.Reachable({u"MULTIPLAYER", u"FIREWALL"}), !c.mpCovered);
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GAMEPLAY"}));
        EXPECT_EQ(mWorld.Reachable({u"GAMEPLAY", u"ALWAYSRUN"}), !c.playCovered);

        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        EXPECT_EQ(mWorld.OpenNames(), c.afterAccept);
        EXPECT_EQ(mWorld.mDisplay.mModes, c.modes) << "the mode changes at once in a mission only";
        EXPECT_TRUE(mWorld.mDisplay.mHudShown);
        EXPECT_EQ(mWorld.mScreen->GetEditOptions(), nullptr);
        if (c.word == kOptMissionWord) {
            EXPECT_FALSE(mWorld.mGame.mPaused) << "the game goes on";
            EXPECT_EQ(mWorld.mInput.mNotes.back(), "game keys");
        }
        mWorld.mRoot.CloseAllScreens();
    }
}

// Back puts the live gamma back, whatever a preview set; with the key dialog up it closes only the
// dialog, and the options stay open with the player's edits.
TEST_F(OptionsScreenTest, BackRestoresTheGammaAndWithTheKeyDialogUpClosesOnlyIt) {
    mWorld.mRoot.AddChild(SampleUIDialog("DIALOG_KEYMAP", 100, 80));
    mWorld.mScreen->CreateGraphics();
    mWorld.Live().mGamma = 0.3f;
    mWorld.OpenFromMain();
    EXPECT_EQ(mWorld.mDisplay.mGammas, std::vector<float>{0.3f}) << "the display shows the copy's gamma";
    mWorld.mDisplay.mGammas.clear();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GAMEPLAY"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"ALWAYSRUN"}));
    mWorld.mScreen->OpenScreenA("DIALOG_KEYMAP", true);
    ASSERT_EQ(mWorld.OpenNames(), (std::vector<std::string>{"OPTIONS", "DIALOG_KEYMAP"}));

    mWorld.mScreen->Back();
    EXPECT_EQ(mWorld.OpenNames(), std::vector<std::string>{"OPTIONS"});
    EXPECT_EQ(mWorld.mDisplay.mGammas, std::vector<float>{0.3f});
    ASSERT_NE(mWorld.mScreen->GetEditOptions(), nullptr);
    EXPECT_EQ(mWorld.mScreen->GetEditOptions()->mAlwaysRun, 1) << "the edit is kept";

    mWorld.mScreen->Back();
    EXPECT_EQ(mWorld.OpenNames(), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(mWorld.mDisplay.mGammas, (std::vector<float>{0.3f, 0.3f}));
    EXPECT_EQ(mWorld.Live().mAlwaysRun, 0);
}

// RESET shows the defaults (and empties the chat lines) in a working copy only: Back leaves the
// options and their file as they were. ACCEPT then commits what was shown, not the file's
// address book, which no page shows.
TEST_F(OptionsScreenTest, ResetShowsTheDefaultsAndBackAfterItChangesNothing) {
    OruOptions& live = mWorld.Live();
    live.SetPlayerName(KvString("Hollis"));
    live.mChatMessages[0].mText = KvWString("Cover me");
    live.mAlwaysRun = 1;
    live.mAddresses[0] = KvString("10.9.8.7:2346");
    live.mAddressCountUsed = 1;
    ASSERT_TRUE(live.Save());
    const std::string before = mWorld.SavedFile();

    mWorld.OpenFromMain();
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"PLAYER_NAME"}), "Hollis");
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"RESET"}));
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"PLAYER_NAME"}), "defPlayr");
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT0"}), "");
    EXPECT_FALSE(mWorld.On({u"GAMEPLAY", u"ALWAYSRUN"}));
    EXPECT_FALSE(mWorld.mScreen->IsResetting());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
    EXPECT_EQ(mWorld.SavedFile(), before);
    EXPECT_STREQ(live.mPlayerName.Chars(), "Hollis");
    EXPECT_EQ(live.mAlwaysRun, 1);

    mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"RESET"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_STREQ(live.mPlayerName.Chars(), "defPlayr");
    EXPECT_EQ(live.mAlwaysRun, 0);
    EXPECT_EQ(live.mAddressCountUsed, 1);
    EXPECT_STREQ(live.mAddresses[0].Chars(), "10.9.8.7:2346");
    EXPECT_NE(mWorld.SavedFile().find("<IPAddress>10.9.8.7:2346</IPAddress>"), std::string::npos);
}

// The server hears of a new name only in a multiplayer game (phase 2 or 3), and the lobby of a
// changed game name only from the machine hosting it (phase 2).
TEST_F(OptionsScreenTest, OnlyAMultiplayerGameHearsOfTheNewNameAndOnlyItsHostOfTheGameName) {
    const struct {
        const char* label;
        uint32_t word;
        size_t names, infos;
    } cases[] = {
        {"single player", kOptShellWord, 0, 0},
        {"hosting", kOptHostingWord, 1, 1},
        {"joined", kOptJoinedWord, 1, 0},
        {"a mission in single player", kOptMissionWord, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mWorld.mState.mWord = c.word;
        mWorld.Live().SetPlayerName(KvString("Before"));
        mWorld.Live().mMPGameName = KvString("Old game");
        mWorld.OpenFromMain();
        mWorld.Type({u"MULTIPLAYER", u"PLAYER_NAME"}, "After");
        mWorld.Type({u"MULTIPLAYER", u"SERVER_NAME"}, "New game");
        mWorld.mMessages.Clear();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        const auto names = mWorld.mMessages.WithId(315);
        ASSERT_EQ(names.size(), c.names);
        EXPECT_EQ(mWorld.mMessages.Count(kMsgID_ServerSettings), c.infos);
        if (!names.empty()) {
            EXPECT_EQ(names[0]->Param(0)->GetChar(), 2) << "the local player's slot";
            EXPECT_STREQ(names[0]->Param(1)->GetStr(), "After");
        }
        mWorld.mRoot.CloseAllScreens();
    }
}

// On a display larger than the screen, bars cover what lies outside its 640 x 480, each pair only
// where the display is larger; the screen stands in the middle.
TEST_F(OptionsScreenTest, FillBarsCoverTheDisplayOutsideTheScreenOnlyWhereItIsLarger) {
    const struct {
        int32_t width, height;
        // x, y, width, height of each bar shown; hidden ones are empty.
        std::vector<std::vector<int32_t>> bars;
    } cases[] = {
        {640, 480, {{}, {}, {}, {}}},
        {800, 600, {{0, 0, 80, 600}, {720, 0, 80, 600}, {80, 0, 640, 60}, {80, 540, 640, 60}}},
        {1024, 480, {{0, 0, 192, 480}, {832, 0, 192, 480}, {}, {}}},
        {640, 600, {{}, {}, {0, 0, 640, 60}, {0, 540, 640, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        mWorld.mDisplay.mWidth = c.width;
        mWorld.mDisplay.mHeight = c.height;
        mWorld.OpenFromMain();
        EXPECT_EQ(mWorld.mScreen->GetX(), (c.width - 640) / 2);
        EXPECT_EQ(mWorld.mScreen->GetY(), (c.height - 480) / 2);
        EXPECT_EQ(mWorld.Find({u"TITLE"})->GetX(), (c.width - 640) / 2 + 20) << "the controls go with it";
        for (int32_t i = 0; i < 4; ++i) {
            const KvComponent* bar = mWorld.Find({KvWString(("FILL" + std::to_string(i)).c_str()).Units()});
            ASSERT_NE(bar, nullptr);
            const std::vector<int32_t>& want = c.bars[static_cast<size_t>(i)];
            EXPECT_EQ(bar->HasState(KvComponent::kVisible), !want.empty()) << i;
            if (!want.empty()) {
                EXPECT_EQ((std::vector<int32_t>{bar->GetX(), bar->GetY(), bar->GetWidth(), bar->GetHeight()}),
                          want)
                    << i;
            }
        }
        mWorld.mRoot.CloseAllScreens();
    }
}

// A tab shows the page its name gives after its first "_"; a name that gives none leaves no page
// up. The screen never edits without a working copy, so a hidden one commits nothing.
TEST_F(OptionsScreenTest, TabsShowThePageTheirNameGivesAndAHiddenScreenCommitsNothing) {
    mWorld.OpenFromMain();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_SOUND"}));
    EXPECT_TRUE(mWorld.Visible({u"SOUND"}));
    EXPECT_FALSE(mWorld.Visible({u"INPUT"}));
    auto stray = std::unique_ptr<KvComponent>(UIComponentFactory(kUIType_TextButton));
    stray->SetStateWord(KvComponent::kDefaultState);
    stray->SetName(KvWString("TAB_NOWHERE"));
    mWorld.mScreen->AddChild(std::move(stray));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_NOWHERE"}));
    EXPECT_FALSE(mWorld.Visible({u"SOUND"}));
    EXPECT_EQ(mWorld.mScreen->GetCurrentPage(), nullptr);

    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
    mWorld.Live().mAlwaysRun = 0;
    KvGameMessage* accept = KvGameMessage::Create(kMsgID_Accept);
    TsDeliver(*mWorld.mScreen, accept);
    EXPECT_TRUE(mWorld.SavedFile().empty()) << "nothing saved by a screen that is not up";
    EXPECT_EQ(mSound.mNotes, (std::vector<std::string>{"begin", "end"}));
}

} // namespace
