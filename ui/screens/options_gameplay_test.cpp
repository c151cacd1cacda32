/*
 * Exercises the options screen's gameplay page by real clicks and compares three places: what the
 * controls show, what the screen's working copy holds, and what ACCEPT writes to the live options
 * or the campaign. Each round stores its values first and opens the page afterwards, since opening
 * is what loads them into the controls. Several rounds share one fixture, so each closes all
 * screens at its end, and values left by one round carry into the next unless they are set again.
 */
#include "ui/screens/options_gameplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/rules/rules_mgr.h"
#include "testsupport/ui/options_test_fixture.h"

namespace {

// Puts its own rules manager behind the global pointer for the length of a test. The old pointer
// has to come back in TearDown, because mRules dies with the fixture and the global would
// otherwise point at a destroyed object.
class OptionsGameplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPreviousRules = gOruRulesMgr;
        gOruRulesMgr = &mRules;
    }
    void TearDown() override { gOruRulesMgr = mPreviousRules; }
    // A failed ASSERT returns only from the function it stands in, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void OpenOnGameplay() {
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_GAMEPLAY"}));
    }
    bool Chosen(const char16_t* radio) const { return mWorld.On({u"GAMEPLAY", radio}); }

    OptTestCampaign mCampaign;
    OptionsWorld mWorld;
    OptTestSound mSound;
    OruRulesMgr mRules;
    OruRulesMgr* mPreviousRules = nullptr;
};

// While a campaign is played the page shows and edits the campaign's five settings; ACCEPT writes
// them into the campaign, which is saved, and the options keep their own. At a difficulty above
// the lowest the heartbeat cannot be changed and the campaign stores it off.
TEST_F(OptionsGameplayTest, ACampaignShowsAndKeepsItsOwnFiveSettings) {
    // The first row starts with the heartbeat off and clicks it on, so 1 is stored. The other two
    // rows put 1 in the working copy and still expect 0.
    const struct {
        int32_t difficulty;
        bool heartbeatChangeable;
        uint8_t heartbeatStored;
    } cases[] = {{0, true, 1}, {1, false, 0}, {2, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        mCampaign.mActive = true;
        // Counted afresh each round, so that the single save expected below can only come from
        // this round's ACCEPT.
        mCampaign.mSaves = 0;
        CampaignStateFile& campaign = mCampaign.mState;
        campaign.mDifficulty = c.difficulty;
        // The level goes to both the campaign and the global rules, so the two agree whichever one
        // is consulted.
        mRules.SetDifficultyLevel(c.difficulty);
        // Each of the five differs from its counterpart in the live options below, for example
        // automatic targeting 2 against 0. A page reading or writing the wrong side therefore
        // fails a check.
        campaign.mAutoReloadOn = 0;
        campaign.mUseDefaultPlan = 0;
        campaign.mThreatIndicatorEnabled = 1;
        campaign.mHeartbeatAlwaysOn = 0;
        campaign.mAutoTarget = 2;
        OruOptions& live = mWorld.Live();
        live.mAutoReloadOn = 1;
        live.mUseDefaultPlan = 1;
        live.mThreatIndicatorEnabled = 0;
        live.mHeartbeatAlwaysOn = 1;
        live.mAutoTarget = 0;
        // Set back each round, because the click below flips it and the previous round's ACCEPT
        // left it at 1.
        live.mAlwaysRun = 0;

        ASSERT_NO_FATAL_FAILURE(OpenOnGameplay());
        EXPECT_EQ(mWorld.Text({u"GAMEPLAY", u"CAMPAIGN_BOX", u"BOX_TITLE"}), "Campaign settings");
        EXPECT_FALSE(mWorld.On({u"GAMEPLAY", u"AUTORELOAD"}));
        EXPECT_FALSE(mWorld.On({u"GAMEPLAY", u"DEFAULTPLAN"}));
        EXPECT_TRUE(mWorld.On({u"GAMEPLAY", u"THREATINDICATOR"}));
        EXPECT_TRUE(Chosen(u"AUTOTARGET2"));
        EXPECT_EQ(mWorld.Enabled({u"GAMEPLAY", u"HEARTBEATON"}), c.heartbeatChangeable);

        // Automatic reload goes from 0 to 1 and targeting from 2 to 1. The default plan and the
        // threat indicator are not clicked, which checks that ACCEPT also hands untouched campaign
        // values back unchanged.
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"AUTORELOAD"}));
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"AUTOTARGET1"}));
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"ALWAYSRUN"}));
        if (c.heartbeatChangeable) {
            ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"HEARTBEATON"}));
        } else {
            // Whatever the copy holds, a campaign above the lowest difficulty stores it off.
            mWorld.mScreen->GetEditOptions()->mHeartbeatAlwaysOn = 1;
        }
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));

        EXPECT_EQ(campaign.mAutoReloadOn, 1);
        EXPECT_EQ(campaign.mUseDefaultPlan, 0);
        EXPECT_EQ(campaign.mThreatIndicatorEnabled, 1);
        EXPECT_EQ(campaign.mHeartbeatAlwaysOn, c.heartbeatStored);
        EXPECT_EQ(campaign.mAutoTarget, 1);
        EXPECT_EQ(mCampaign.mSaves, 1);
        EXPECT_EQ(live.mAutoReloadOn, 1) << "the options keep their own";
        EXPECT_EQ(live.mUseDefaultPlan, 1);
        EXPECT_EQ(live.mThreatIndicatorEnabled, 0);
        EXPECT_EQ(live.mHeartbeatAlwaysOn, 1);
        EXPECT_EQ(live.mAutoTarget, 0);
        EXPECT_EQ(live.mAlwaysRun, 1) << "the other settings are the options'";
        mWorld.mRoot.CloseAllScreens();
    }
    // Outside a campaign the five are the options' own, under the box's other title.
    mCampaign.mActive = false;
    // The live automatic reload is still 1 from the last round, so the toggle opens on and one
    // click leaves 0. The save counter is not reset here: it must stay at the 1 of that round.
    ASSERT_NO_FATAL_FAILURE(OpenOnGameplay());
    EXPECT_EQ(mWorld.Text({u"GAMEPLAY", u"CAMPAIGN_BOX", u"BOX_TITLE"}), "Mission settings");
    EXPECT_TRUE(mWorld.On({u"GAMEPLAY", u"AUTORELOAD"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", u"AUTORELOAD"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(mWorld.Live().mAutoReloadOn, 0);
    EXPECT_EQ(mCampaign.mSaves, 1) << "no campaign saved without one";
}

// A stored value outside a radio group picks the group's nearest end, which the working copy then
// holds; one inside picks its radio.
TEST_F(OptionsGameplayTest, AStoredChoiceOutsideItsRadiosPicksTheNearestEnd) {
    // With three radios numbered 0 to 2, a stored 5 ends at 2 and a stored -1 at 0.
    const struct {
        int32_t stored;
        const char16_t* rate;
        const char16_t* aim;
        int32_t kept;
    } cases[] = {
        {5, u"ROF_2", u"AUTOTARGET2", 2},
        {-1, u"ROF_0", u"AUTOTARGET0", 0},
        {1, u"ROF_1", u"AUTOTARGET1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        mWorld.Live().mInitialRateOfFire = c.stored;
        mWorld.Live().mAutoTarget = c.stored;
        ASSERT_NO_FATAL_FAILURE(OpenOnGameplay());
        EXPECT_TRUE(Chosen(c.rate));
        EXPECT_TRUE(Chosen(c.aim));
        // Exactly one radio of the group may be on. The names are compared as strings, since
        // comparing the bare pointers would compare addresses.
        for (const char16_t* other : {u"ROF_0", u"ROF_1", u"ROF_2"}) {
            EXPECT_EQ(Chosen(other), std::u16string(other) == c.rate);
        }
        // No radio was clicked by the test, so a corrected value here comes from opening the page
        // alone.
        EXPECT_EQ(mWorld.mScreen->GetEditOptions()->mInitialRateOfFire, c.kept);
        EXPECT_EQ(mWorld.mScreen->GetEditOptions()->mAutoTarget, c.kept);
        mWorld.mRoot.CloseAllScreens();
    }
}

// IFF_PREV and IFF_NEXT step round the three modes with their names; a stored mode outside them
// stays, and so does whatever the line showed.
TEST_F(OptionsGameplayTest, IdentificationStepsRoundItsThreeModesAndLeavesAnOtherAlone) {
    // Going on from 2 wraps to 0 and going back from 0 wraps to 2. The value 3 is the first one
    // past the modes, and neither button may move it.
    const struct {
        int32_t stored;
        const char16_t* button;
        int32_t after;
        const char* shown;
    } cases[] = {
        {0, u"IFF_NEXT", 1, "Reticle"}, {2, u"IFF_NEXT", 0, "Off"},    {0, u"IFF_PREV", 2, "Names"},
        {1, u"IFF_PREV", 0, "Off"},     {3, u"IFF_NEXT", 3, "before"}, {3, u"IFF_PREV", 3, "before"},
    };
    for (const auto& c : cases) {
        // Index 4 is the first letter after "IFF_": N for next, P for previous.
        SCOPED_TRACE(std::to_string(c.stored) + (c.button[4] == u'N' ? " next" : " previous"));
        // Written before the page opens, so the rounds with mode 3 show that neither the opening
        // nor the click replaced the text.
        mWorld.Type({u"GAMEPLAY", u"IFF_TEXT"}, "before");
        mWorld.Live().mIFFType = c.stored;
        ASSERT_NO_FATAL_FAILURE(OpenOnGameplay());
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", c.button}));
        EXPECT_EQ(mWorld.mScreen->GetEditOptions()->mIFFType, c.after);
        EXPECT_EQ(mWorld.Text({u"GAMEPLAY", u"IFF_TEXT"}), c.shown);
        mWorld.mRoot.CloseAllScreens();
    }
}

// Each toggle shows its option and flips it with itself; ACCEPT takes what they show.
TEST_F(OptionsGameplayTest, EachToggleShowsItsOptionAndFlipsItWithItself) {
    // Pointers to members let one loop read and check each option beside the name of its control.
    const struct {
        const char16_t* name;
        uint8_t OruOptions::*option;
    } toggles[] = {
        {u"RECORD", &OruOptions::mRecordGame},
        {u"SHOWINTRO", &OruOptions::mShowIntro},
        {u"ALWAYSRUN", &OruOptions::mAlwaysRun},
        {u"DEAD_BODIES", &OruOptions::mShowDeadBodies},
        {u"AUTORELOAD", &OruOptions::mAutoReloadOn},
        {u"DEFAULTPLAN", &OruOptions::mUseDefaultPlan},
        {u"THREATINDICATOR", &OruOptions::mThreatIndicatorEnabled},
        {u"HEARTBEATON", &OruOptions::mHeartbeatAlwaysOn},
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(KvWString::KvWStringUnits(t.name).ToKvString().Chars());
        // The starting value is read rather than assumed, so the expectations hold for options
        // that begin on as well as for those that begin off.
        const uint8_t stored = mWorld.Live().*t.option;
        ASSERT_NO_FATAL_FAILURE(OpenOnGameplay());
        EXPECT_EQ(mWorld.On({u"GAMEPLAY", t.name}), stored != 0);
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"GAMEPLAY", t.name}));
        EXPECT_EQ(mWorld.On({u"GAMEPLAY", t.name}), stored == 0);
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        EXPECT_EQ(mWorld.Live().*t.option, stored ? 0 : 1);
        mWorld.mRoot.CloseAllScreens();
    }
}

} // namespace
