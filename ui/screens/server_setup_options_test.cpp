/*
 * Drives the multiplayer server setup screen through its controls and checks what it shows and
 * what it posts. The tests write a game record through Info(), call Show() so the screen takes its
 * state from it, then press named controls and read texts, colours and states back from the four
 * panels. A value changed in one panel is often read in another, which proves that the summary
 * follows the controls. The first test is table driven, the second covers rules that depend on the
 * mode, and the third compares the whole message sequence of applying the settings. Records and
 * test data must be in place before Show().
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/ui/server_setup_test_fixture.h"
#include "ui/screens/mp_server_setup.h"

namespace {

using ServerSetupOptionsTest = ServerSetupTest;

// What a text shows: "#N" stands for entry N of table 38.
std::string SsExpected(const std::string& expected) {
    // The size test lets an empty string or a lone "#" through as literal text, so std::stoul gets
    // at least one character. What follows "#" must start with a digit, or std::stoul throws.
    return expected.size() > 1 && expected[0] == '#'
               ? ServerSetupTest::Entry(static_cast<uint32_t>(std::stoul(expected.substr(1))))
               : expected;
}

// Each case fills the record, shows the screen, presses one control a few times and reads one
// text after each press; the first text is read before any press.
TEST_F(ServerSetupOptionsTest, EveryControlStepsThroughItsTableFromWhatTheRecordHolds) {
    // The values index the views array in the loop below, so both must keep the same order:
    // gameplay, summary, server, map.
    enum View { kG, kS, kV, kM };
    const struct {
        const char* name;
        // Runs after the record is reset and the kit restrictions are cleared, so a case sets only
        // what it needs and otherwise relies on the defaults.
        std::function<void(OruGameInfo&, MenuTestData&)> record;
        View pressIn;
        const char16_t* control;
        View readIn;
        const char16_t* text;
        // Element 0 is the text before any press and element i the text after press i, so the
        // length also sets the number of presses: three entries mean two presses.
        std::vector<std::string> shown;
    } cases[] = {
        {"max players up past 36",
         [](OruGameInfo& r, MenuTestData&) { r.mMaxPlayers = 35; },
         kV,
         u"MAXPLAYERSRIGHT",
         kS,
         u"MAXPLAYERSTEXT",
         {"35", "36", "2"}},
        {"max players down past 2",
         [](OruGameInfo& r, MenuTestData&) { r.mMaxPlayers = 3; },
         kV,
         u"MAXPLAYERSLEFT",
         kV,
         u"MAXPLAYERSTEXT",
         {"3", "2", "36", "35"}},
        {"a record beyond 36 players starts at 36",
         [](OruGameInfo& r, MenuTestData&) { r.mMaxPlayers = 0x10040; },
         kV,
         u"MAXPLAYERSRIGHT",
         kV,
         u"MAXPLAYERSTEXT",
         {"36", "2"}},
        {"map repetitions up past 10",
         [](OruGameInfo& r, MenuTestData&) { r.mMapScriptMods[1] = 9; },
         kM,
         u"MAPREPSRIGHT",
         kM,
         u"MAPREPSTEXT",
         {"9", "10", "1"}},
        {"map repetitions down past 1",
         [](OruGameInfo& r, MenuTestData&) { r.mMapScriptMods[1] = 2; },
         kM,
         u"MAPREPSLEFT",
         kM,
         u"MAPREPSTEXT",
         {"2", "1", "10"}},
        {"setup time 300 s steps to no auto start, then to 30 s",
         [](OruGameInfo& r, MenuTestData&) {
             // The setup time counts only with auto start on. The entries run from 279 for 30 s to
             // 285 for 300 s, and 286, no auto start, is the last step before the wrap.
             r.mAutoStart = true;
             r.mSetupTime = 300.0f;
         },
         kV,
         u"PRERIGHT",
         kV,
         u"PRETEXT",
         {"#285", "#286", "#279"}},
        {"a setup time above 300 s shows the longest",
         [](OruGameInfo& r, MenuTestData&) {
             // 4000 s is held at entry 285, the longest time, so one step right lands on 286 just
             // as it does from 300 s.
             r.mAutoStart = true;
             r.mSetupTime = 4000.0f;
         },
         kV,
         u"PRERIGHT",
         kV,
         u"PRETEXT",
         {"#285", "#286"}},
        {"no auto start shows its entry",
         [](OruGameInfo& r, MenuTestData&) { r.mAutoStart = false; },
         kV,
         u"PRELEFT",
         kV,
         u"PRETEXT",
         {"#286", "#285"}},
        {"an after-action time above 120 s shows the longest",
         [](OruGameInfo& r, MenuTestData&) { r.mAfterActionTime = 500.0f; },
         kV,
         u"POSTRIGHT",
         kV,
         u"POSTTEXT",
         {"#292", "#287"}},
        {"a time limit of 450 s is kept as shown, at the index of 600 s",
         [](OruGameInfo& r, MenuTestData&) { r.mGameTimeLimit = 450.0f; },
         kG,
         u"TIMERIGHT",
         kS,
         u"TIMELIMITTEXT",
         {"07:30", "15:00", "20:00"}},
        {"no time limit",
         [](OruGameInfo& r, MenuTestData&) { r.mGameTimeLimit = 0.0f; },
         kG,
         u"TIMELEFT",
         kG,
         u"TIMETEXT",
         {"#316", "60:00", "45:00"}},
        {"difficulty in mode 2 wraps",
         [](OruGameInfo& r, MenuTestData&) {
             // In mode 2 the difficulties 0 to 2 show entries 201 to 203, so 2 starts at 203 and
             // the next press wraps to 201.
             r.mLobbyConfig = 2;
             r.mDifficulty = 2;
         },
         kG,
         u"DIFFICULTYRIGHT",
         kS,
         u"DIFFICULTYTEXT",
         {"#203", "#201", "#202"}},
        {"difficulty in mode 4 is fixed",
         [](OruGameInfo& r, MenuTestData&) { r.mDifficulty = 2; },
         kG,
         u"DIFFICULTYRIGHT",
         kG,
         u"DIFFICULTYTEXT",
         {"#202", "#202"}},
        {"the mode wraps",
         [](OruGameInfo& r, MenuTestData&) { r.mLobbyConfig = 3; },
         kG,
         u"MODERIGHT",
         kS,
         u"MODETEXT",
         {"#303", "#304", "#302"}},
        {"a mode of no table shows the nearest",
         [](OruGameInfo& r, MenuTestData&) { r.mLobbyConfig = 9; },
         kG,
         u"MODELEFT",
         kG,
         u"MODETEXT",
         {"#304", "#303"}},
        {"IFF wraps, and a record beyond it starts at its last",
         [](OruGameInfo& r, MenuTestData&) { r.mIFF = 7; },
         kG,
         u"IFFRIGHT",
         kS,
         u"IFFTEXT",
         {"#541", "#539"}},
        {"the respawn count steps for type 1",
         [](OruGameInfo& r, MenuTestData&) {
             // Type 1 counts end at 20: 19 steps to 20 and then wraps to 1. The summary joins the
             // type's entry and the count in one text, hence "#317 19".
             r.mRespawnType = 1;
             r.mRespawnCount = 19;
         },
         kG,
         u"RESPAWNNUMBERRIGHT",
         kS,
         u"RESPAWNTEXT",
         {"#317 19", "#317 20", "#317 1"}},
        {"a respawn count of no table keeps the index",
         [](OruGameInfo& r, MenuTestData&) {
             // 50 matches no count, so the index is not moved and the text shows the first count,
             // 1. The case before this one also ends on count 1, which matters if cases are
             // reordered.
             r.mRespawnType = 2;
             r.mRespawnCount = 50;
         },
         kG,
         u"RESPAWNNUMBERRIGHT",
         kG,
         u"RESPAWNNUMBERTEXT",
         {"1", "2"}},
        {"the respawn count of type 0 does not step",
         [](OruGameInfo& r, MenuTestData&) { r.mRespawnCount = 5; },
         kG,
         u"RESPAWNNUMBERRIGHT",
         kG,
         u"RESPAWNNUMBERTEXT",
         {"#1", "#1"}},
        {"kit restrictions wrap",
         [](OruGameInfo& r, MenuTestData& d) {
             // The record names a restriction by its file while the text shows its title. With two
             // entries, the second is the last, so a step right wraps to the first and another
             // returns to "Night kits".
             d.AddKitRestriction("standard.kil", "KIT_STANDARD");
             d.AddKitRestriction("night.kil", "Night kits");
             r.mKitRestriction = "night.kil";
         },
         kG,
         u"KITRESTRICTIONRIGHT",
         kS,
         u"KITRESTRICTIONTEXT",
         {"Night kits", "KIT_STANDARD", "Night kits"}},
        {"a kit restriction of no table shows the first",
         [](OruGameInfo& r, MenuTestData& d) {
             // The record's file is not in the list, so the first entry is shown. As it is the
             // only one, a step right wraps onto itself and the text stays.
             d.AddKitRestriction("standard.kil", "KIT_STANDARD");
             r.mKitRestriction = "desert.kil";
         },
         kG,
         u"KITRESTRICTIONRIGHT",
         kG,
         u"KITTEXT",
         {"KIT_STANDARD", "KIT_STANDARD"}},
        {"without kit restrictions the arrows do nothing",
         [](OruGameInfo&, MenuTestData&) {},
         kG,
         u"KITRESTRICTIONLEFT",
         kG,
         u"KITTEXT",
         {"", ""}},
        {"next map type wraps",
         [](OruGameInfo& r, MenuTestData&) { r.mMapScriptMods[0] = 2; },
         kM,
         u"NEXTMAPRIGHT",
         kM,
         u"NEXTMAPTEXT",
         {"#266", "#264"}},
    };
    // All cases run in one test body, so state outside the record and the kit list is not reset
    // here between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases add their own kit restrictions, so leftovers would change both the wrap point and
        // the case that expects an empty list.
        mData.mKitRestrictions.clear();
        Info().Reset();
        // The record must be filled before Show(), because the first expected text is what the
        // screen derives from it without any press.
        c.record(Info(), mData);
        Show();
        KvContainer* views[] = {Gameplay(), Summary(), Server(), Map()};
        KvComponent* text = In(views[c.readIn], c.text);
        // A failed ASSERT leaves the whole test, so a misspelt text name also stops the cases
        // after it. The EXPECT checks below let the loop go on.
        ASSERT_NE(text, nullptr);
        // The respawn texts read "#N count": the entry's text, a space and the count.
        const auto expected = [](const std::string& e) {
            // Only a text starting with "#" is split: "#317 19" becomes entry 317 followed by "
            // 19", while "Night kits" also holds a space but is compared as it stands.
            const size_t space = e.find(' ');
            return space != std::string::npos && e[0] == '#'
                       ? SsExpected(e.substr(0, space)) + e.substr(space)
                       : SsExpected(e);
        };
        EXPECT_EQ(Text(text), expected(c.shown[0])) << "as shown";
        for (size_t i = 1; i < c.shown.size(); ++i) {
            Press(views[c.pressIn], c.control);
            EXPECT_EQ(Text(text), expected(c.shown[i])) << "after press " << i;
        }
        // Whatever the record held and however often a control was pressed, the indices must stay
        // inside their tables. The lower bound matters most for the empty kit list, where a step
        // left must not reach -1.
        EXPECT_GE(mScreen->GetKitRestrictionIndex(), 0);
        EXPECT_LT(mScreen->GetIFFIndex(), 3);
        EXPECT_LT(mScreen->GetTimeLimitIndex(), 9);
        EXPECT_LT(mScreen->GetRespawnCountIndex(), MPPCServerSetup::kRespawnCounts);
    }
}

// In mode 2 respawning and AI backup exclude each other; in mode 3 no square can change; in mode
// 4 each button steps its square through the five colours.
TEST_F(ServerSetupOptionsTest, TheModeDecidesRespawnAIBackupAndTheTeamSquares) {
    // The respawn type is left at its default 0, which is why AI backup may start ticked and the
    // arrow for the respawn count starts disabled.
    Info().mLobbyConfig = 2;
    Info().mAIBackup = true;
    Show();
    KvComponent* backup = In(Gameplay(), u"AIBACKUP");
    EXPECT_EQ(backup->GetVariant(), UITextComponent::kSelected);
    EXPECT_TRUE(backup->HasState(KvComponent::kEnabled));
    EXPECT_FALSE(In(Gameplay(), u"RESPAWNNUMBERRIGHT")->HasState(KvComponent::kEnabled));
    // One step takes the type from 0 (entry 316) to 1 (entry 317). That must untick and disable AI
    // backup in the same press, untick the summary's box and enable the count arrow.
    Press(Gameplay(), u"RESPAWNRIGHT");
    EXPECT_EQ(Text(In(Gameplay(), u"RESPAWNTEXT")), Entry(317));
    EXPECT_NE(backup->GetVariant(), UITextComponent::kSelected);
    EXPECT_FALSE(backup->HasState(KvComponent::kEnabled));
    EXPECT_NE(In(Summary(), u"AIBACKUP")->GetVariant(), UITextComponent::kSelected);
    EXPECT_TRUE(In(Gameplay(), u"RESPAWNNUMBERRIGHT")->HasState(KvComponent::kEnabled));
    EXPECT_FALSE(In(Gameplay(), u"TEAMBTN0")->HasState(KvComponent::kEnabled));
    EXPECT_EQ(In(Gameplay(), u"SQUARE0")->GetColorRef(), 18u);
    EXPECT_EQ(In(Gameplay(), u"SQUARE3")->GetColorRef(), 21u);

    // Ticking AI backup again (the mode's refresh enables it) takes the respawn type back to 0.
    mScreen->ApplyMode(2);
    Press(Gameplay(), u"RESPAWNRIGHT");
    mScreen->ApplyMode(2);
    // The press below is meaningful only on an enabled box, so the test stops here if the refresh
    // did not enable it.
    ASSERT_TRUE(backup->HasState(KvComponent::kEnabled));
    // Clears the tick first, so that the press is certain to start from an unticked box and has to
    // tick it.
    backup->SetVariant(UITextComponent::kNormal);
    Press(Gameplay(), u"AIBACKUP");
    EXPECT_EQ(Text(In(Gameplay(), u"RESPAWNTEXT")), Entry(316));
    EXPECT_EQ(In(Summary(), u"AIBACKUP")->GetVariant(), UITextComponent::kSelected) << "both boxes alike";

    Info().mLobbyConfig = 3;
    Show();
    for (const char16_t* name : {u"SQUARE0", u"SQUARE1", u"SQUARE2", u"SQUARE3"}) {
        EXPECT_EQ(In(Gameplay(), name)->GetColorRef(), 21u);
        EXPECT_FALSE(In(Gameplay(), name)->HasState(KvComponent::kEnabled));
    }
    EXPECT_FALSE(In(Gameplay(), u"TEAMBTN0")->HasState(KvComponent::kEnabled));

    Info().mLobbyConfig = 4;
    // The array is used from index 1: SQUARE0 shows element 1 and SQUARE1 element 2. The colour is
    // 16 plus the value, so 1 gives 17 and 4 gives 20.
    Info().mPlatoonCompany[1] = 1;
    Info().mPlatoonCompany[2] = 4;
    Show();
    EXPECT_EQ(In(Gameplay(), u"SQUARE0")->GetColorRef(), 17u);
    EXPECT_EQ(In(Gameplay(), u"SQUARE1")->GetColorRef(), 20u);
    std::vector<uint32_t> steps;
    // Five presses make a full circle: from 17 through 18, 19, 20 and 21 back to 17.
    for (int i = 0; i < 5; ++i) {
        Press(Gameplay(), u"TEAMBTN0");
        steps.push_back(In(Gameplay(), u"SQUARE0")->GetColorRef());
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{18, 19, 20, 21, 17}));
    EXPECT_EQ(In(Gameplay(), u"SQUARE1")->GetColorRef(), 20u) << "its neighbour stays";
}

// "OK" asks for every setting in the fixed order, then commits and gives access back; the empty
// password is its false alone, the mode-dependent values follow the controls, and texts longer
// than their fields are cut.
TEST_F(ServerSetupOptionsTest, OkPostsEveryRequestInItsOrderThenCommitsAndReleases) {
    // The host's own screen: the server name goes to the players too.
    mRules.SetLocalPlayer(kServer);
    mData.AddMission("Hill Patrol", "hill_patrol.mis", 1).mCoop = 1;
    mData.AddKitRestriction("standard.kil", "Standard");
    Info().mLobbyConfig = 2;
    // A type other than 0 makes the count part of the sequence: 249(2) is followed by 266(3). The
    // second half uses type 0, and there 249(0) has no 266 after it.
    Info().mRespawnType = 2;
    Info().mRespawnCount = 3;
    Info().mAutoStart = true;
    Info().mSetupTime = 60.0f;
    Info().mAfterActionTime = 30.0f;
    Info().mGameTimeLimit = 1200.0f;
    Info().mMaxPlayers = 12;
    Info().mMapScriptMods[0] = 1;
    Info().mMapScriptMods[1] = 3;
    Info().mMissionId = 0;
    Info().mGameName = "A name longer than twenty";
    Show();
    // Drops whatever was posted before this point, so the comparison covers only what "OK" sends.
    mMessages.Clear();
    Activate(mScreen->FindChild(u"OK"));
    // The comparison is exact, so a missing, extra or reordered message fails it. The team squares
    // appear as 251(value, slot) with slots from 1: colour 18 of the first square in mode 2 is
    // posted as 251(2,1).
    EXPECT_EQ(Posted(),
              "243(2) 274(f) 249(2) 266(3) 251(2,1) 251(5,2) 251(5,3) 251(5,4) 276(f) 268(f) 264(1) "
              "384('hill_patrol.mis',f) 270(t) 320(f) 322(f) 272(f) 237(t) 290(1) 233(u12) 247(1200) "
              "260(t) 262(f60) 324(f30) 235(f) 288('standard.kil') 308(1,3) "
              "231(u1,'A name longer than t') 317 301");
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        // Message 231 carries the server name and is exempt because it goes to the players as
        // well. The others must have the recipient mask 1, the server's bit alone.
        if (m.id != 231) {
            EXPECT_EQ(m.recipients, uint64_t{1}) << m.id << " goes to the server";
        }
    }
    // The test never sets a kit restriction, so the record's default is looked up, not found and
    // replaced by the only one known. That is why 288 posts 'standard.kil'.
    EXPECT_TRUE(mLog.Contains("kit restriction no_restrictions.kil is not known here, the first is shown\n"));
    // The name is cut to 20 characters in the lobby's options too, matching the text posted in
    // 231.
    EXPECT_EQ(TsText(mLobby.mOptions.mMPGameName), "A name longer than t");
    EXPECT_TRUE(mScreen->FindChild(u"SUB2")->HasState(KvComponent::kVisible)) << "auto start on";

    // A client's, in mode 4 with AI backup off, a typed password past its field, no auto start and
    // no mission to lock.
    mRules.SetLocalPlayer(kLocal);
    // Without a mission, 384 drops out of the sequence. The record is not reset, so player limit
    // 12, time limit 1200 and map values 1 and 3 carry over from the first half.
    mData.mMissions.clear();
    Info().mLobbyConfig = 4;
    Info().mRespawnType = 0;
    Info().mAutoStart = false;
    Info().mPlatoonCompany[1] = 3;
    mLobby.mGameMode2 = false;
    Show();
    UIScreen::SetControlText(In(Server(), u"PWRD"), KvWString("secret-password-too-long"));
    mMessages.Clear();
    mScreen->ApplySettings();
    // With auto start off, 260(f) is sent without the 262 that carried the setup time. The typed
    // password makes 235 true and adds the text, cut to 15 characters, and a client posts no 231.
    EXPECT_EQ(Posted(), "243(4) 274(f) 249(0) 251(3,1) 251(4,2) 251(5,3) 251(5,4) 276(f) 268(f) 264(1) "
                        "270(t) 320(f) 322(f) 272(f) 237(t) 290(1) 233(u12) 247(1200) 260(f) 324(f30) "
                        "235(t,'secret-password') 288('standard.kil') 308(1,3) 317 301");
    EXPECT_FALSE(mScreen->FindChild(u"SUB2")->HasState(KvComponent::kVisible)) << "auto start off";
}

} // namespace
