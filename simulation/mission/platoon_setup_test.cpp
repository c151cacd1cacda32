/*
 * Checks how lobby players and backup actors end up in a mission setup. Test doubles for the
 * network, state and data managers replace the global pointers while a fixture test runs, so a
 * test shapes its input through mLobby, mGame and mKits and reads the results from the setup and
 * platoon entries. The default game puts platoon 1 on team 3, whose digit leads to the one
 * restriction list that is filled. The last test needs none of this and calls a static method
 * directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/files/kit_restriction.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"

namespace {

class PlatoonLobby final : public OruDefaultNetworkMgr {
public:
    // An empty lobby gives -1, so loops that run up to and including this value do nothing.
    int32_t GetHighestPosition() const override { return static_cast<int32_t>(mPlayers.size()) - 1; }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return position >= 0 && position < static_cast<int32_t>(mPlayers.size())
                   ? mPlayers[static_cast<size_t>(position)].get()
                   : nullptr;
    }
    void Add(int8_t slot, const char* name, int32_t team, int32_t fireTeam, const char* actor,
             const char* kit, bool assigned = false) {
        auto player = std::make_unique<OruPlayerInfo>();
        player->mSystemId = slot;
        player->mUserName = name;
        player->mPlatoon = team;
        player->mFireTeam = fireTeam;
        player->mActorFile = KvFileName(actor);
        player->mKitFile = KvFileName(kit);
        player->mAssigned = assigned;
        mPlayers.push_back(std::move(player));
    }
    // Held by pointer, so a player's address stays the same when the vector grows.
    std::vector<std::unique_ptr<OruPlayerInfo>> mPlayers;
};

class PlatoonGame final : public OruDefaultStateMgr {
public:
    KvGameInfo* GetGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    OruGameInfo mInfo;
};

// Holds one restriction entry, stored at index 0 and named by list 3 alone, so a search through
// another list finds nothing.
class PlatoonKits final : public OruDefaultDataMgr {
public:
    PlatoonKits() {
        KitRestrictionEntry entry;
        entry.mActorName = "mp_plt3_male.atr";
        entry.mKits.Add(KvString("rifle.kit"));
        mRestriction.mEntries.Add(entry);
        mRestriction.mPlatoonLists[3].Add(0);
    }
    KitRestriction* GetKitRestrictionByName(const KvString& name) const override {
        if (!name.EqualsChars("league.kil")) {
            return nullptr;
        }
        return mOther ? mOther : const_cast<KitRestriction*>(&mRestriction);
    }
    KitRestriction mRestriction;
    // A test's own restriction in place of the one above.
    KitRestriction* mOther = nullptr;
};

class PlatoonSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so that TearDown can put the managers back; the fixture's own ones die with it and
        // must not stay reachable through the globals.
        mPrevious = {gIOruNetworkMgr, gIOruStateMgr, gIOruDataMgr};
        gIOruNetworkMgr = &mLobby;
        gIOruStateMgr = &mGame;
        gIOruDataMgr = &mKits;
        // Team 3 gives digit 3, so "mp_plt1_male.atr" becomes "mp_plt3_male.atr" and finds its kit
        // in list 3.
        mGame.mInfo.mPlatoonCompany[1] = 3;
        mGame.mInfo.mKitRestriction = "league.kil";
    }
    void TearDown() override {
        gIOruNetworkMgr = mPrevious.mNetwork;
        gIOruStateMgr = mPrevious.mState;
        gIOruDataMgr = mPrevious.mData;
    }
    struct {
        IOruNetworkMgr* mNetwork;
        IOruStateMgr* mState;
        IOruDataMgr* mData;
    } mPrevious{};
    PlatoonLobby mLobby;
    PlatoonGame mGame;
    PlatoonKits mKits;
    OruSimulationMgr mSim;
    SetupFile mSetup;
    SetupFilePlatoonEntry mPlatoon;
};

// Six players cover the filters: cat is in another platoon and dan is already assigned, so four
// actors remain. The kit bob brings wins over the restriction, and fire team 4 leaves eve an actor
// without a fire team entry.
TEST_F(PlatoonSetupTest, LobbyPlayersOfTheTeamBecomeActorsOfItsFireTeams) {
    mLobby.Add(1, "ann", 1, 2, "mp_plt1_male.atr", "");
    mLobby.Add(2, "bob", 1, 2, "mp_plt1_male.atr", "sniper.kit");
    mLobby.Add(3, "cat", 2, 1, "mp_plt1_male.atr", "");
    mLobby.Add(4, "dan", 1, 1, "mp_plt1_male.atr", "", true);
    mLobby.Add(5, "eve", 1, 4, "mp_plt2_male.atr", "");
    mLobby.Add(6, "fay", 1, 2, "abc", "");
    mSim.AddPlayersToPlatoon(1, mSetup, mPlatoon);

    struct Expected {
        const char* name;
        const char* actor;
        const char* kit;
        int32_t owner;
        int32_t id;
    };
    const Expected expected[] = {
        {"_ann", "mp_plt3_male.atr", "rifle.kit", 1, 1},
        {"_bob", "mp_plt3_male.atr", "sniper.kit", 2, 2},
        {"_eve", "mp_plt3_male.atr", "rifle.kit", 5, 3},
        // Too short to carry the platoon digit: left as it is.
        {"_fay", "abc", "default.kit", 6, 4},
    };
    ASSERT_EQ(mSetup.mActors.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SetupFileActorEntry& actor = mSetup.mActors[i];
        EXPECT_STREQ(actor.mName.Chars(), expected[i].name);
        EXPECT_STREQ(actor.mFile.Chars(), expected[i].actor);
        EXPECT_STREQ(actor.mKit.Chars(), expected[i].kit);
        EXPECT_EQ(actor.mOwner, expected[i].owner);
        EXPECT_EQ(actor.mVaskId, expected[i].id);
    }
    // The players ann, bob and fay share fire team 2, so _Bravo is the one entry. Its id follows
    // the four actor ids, and index 2 of its members is fay's actor 4.
    ASSERT_EQ(mSetup.mTeams.GetCount(), 1);
    EXPECT_STREQ(mSetup.mTeams[0].mName.Chars(), "_Bravo");
    EXPECT_EQ(mSetup.mTeams[0].mVaskId, 5);
    ASSERT_EQ(mSetup.mTeams[0].mActorIds.GetCount(), 3);
    EXPECT_EQ(mSetup.mTeams[0].mActorIds[2], 4);
    ASSERT_EQ(mPlatoon.mTeamIds.GetCount(), 1);
    EXPECT_EQ(mPlatoon.mTeamIds[0], 5);
    EXPECT_TRUE(mLobby.mPlayers[0]->mAssigned);
    EXPECT_FALSE(mLobby.mPlayers[2]->mAssigned);

    // Placed players are not placed again.
    mSim.AddPlayersToPlatoon(1, mSetup, mPlatoon);
    EXPECT_EQ(mSetup.mActors.GetCount(), 4);
    EXPECT_EQ(mPlatoon.mTeamIds.GetCount(), 1);
}

// The actor file starts as set 1 in each case and the team alone decides the digit. Teams 4 and 5
// both get digit 4 through the default branch.
TEST_F(PlatoonSetupTest, EachTeamWearsItsActorSetAndAnActorMissingFromTheRestrictionGetsTheDefaultKit) {
    struct Case {
        int32_t team;
        const char* actor;
    };
    const Case cases[] = {{1, "mp_plt2_male.atr"},
                          {2, "mp_plt1_male.atr"},
                          {3, "mp_plt3_male.atr"},
                          {4, "mp_plt4_male.atr"},
                          {5, "mp_plt4_male.atr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        mGame.mInfo.mPlatoonCompany[1] = c.team;
        // The previous round marked its player as assigned, so a new one is needed.
        mLobby.mPlayers.clear();
        mLobby.Add(1, "ann", 1, 1, "mp_plt1_male.atr", "");
        SetupFile setup;
        SetupFilePlatoonEntry platoon;
        mSim.AddPlayersToPlatoon(1, setup, platoon);
        ASSERT_EQ(setup.mActors.GetCount(), 1);
        EXPECT_STREQ(setup.mActors[0].mFile.Chars(), c.actor);
        // Team 3 alone yields digit 3 and with it the filled list; the other digits end at the
        // default kit.
        const bool restricted = c.team == 3;
        EXPECT_STREQ(setup.mActors[0].mKit.Chars(), restricted ? "rifle.kit" : "default.kit");
        EXPECT_STREQ(setup.mTeams[0].mName.Chars(), "_Alpha");
    }
}

// Platoon 1 has one player in fire team 1, so two backups join ann there and the other two fire
// teams get three each. The player bob belongs to platoon 2 and does not show up.
TEST_F(PlatoonSetupTest, WithAIBackupEveryFireTeamOfAPlatoonWithAPlayerIsFilledToThree) {
    mGame.mInfo.mAIBackup = true;
    mLobby.Add(1, "ann", 1, 1, "mp_plt1_male.atr", "");
    mLobby.Add(2, "bob", 2, 1, "mp_plt1_male.atr", "");
    mSim.AddPlayersToPlatoon(1, mSetup, mPlatoon);

    ASSERT_EQ(mPlatoon.mTeamIds.GetCount(), 3) << "the empty fire teams are all backup";
    // Each fire team becomes one line of text, so a single comparison covers the order, names and
    // actor files.
    std::vector<std::string> members;
    for (int32_t t : mPlatoon.mTeamIds) {
        const SetupFileTeamEntry* team = mSetup.FindTeam(t);
        ASSERT_NE(team, nullptr);
        std::string line = team->mName.Chars();
        for (int32_t a : team->mActorIds) {
            const SetupFileActorEntry* actor = mSetup.FindActor(a);
            ASSERT_NE(actor, nullptr);
            line += std::string(" ") + actor->mName.Chars() + ":" + actor->mFile.Chars();
        }
        members.push_back(line);
    }
    // The restriction lists nobody of the first set, so the backup wear the standard actor.
    EXPECT_EQ(members, (std::vector<std::string>{
                           "_Alpha _ann:mp_plt3_male.atr _Actor:mp_plt3_male.atr _Actor:mp_plt3_male.atr",
                           "_Bravo _Actor:mp_plt3_male.atr _Actor:mp_plt3_male.atr _Actor:mp_plt3_male.atr",
                           "_Charlie _Actor:mp_plt3_male.atr _Actor:mp_plt3_male.atr _Actor:mp_plt3_male.atr",
                       }));

    SetupFile empty;
    SetupFilePlatoonEntry nobody;
    mSim.AddPlayersToPlatoon(3, empty, nobody);
    EXPECT_EQ(empty.mActors.GetCount(), 0) << "a platoon without players gets no backup";
}

// Calls AddBackupActors directly with list 4 and a separate digit, which shows that the list comes
// from the platoon and the digit from the caller.
TEST_F(PlatoonSetupTest, BackupActorsComeFromThePlatoonsRestrictedActorsWithTheDigit) {
    struct Case {
        const char* what;
        const char* listed;
        std::vector<const char*> kits;
        char digit;
        const char* actor;
        // Null where either listed kit may be drawn at random.
        const char* kit;
    };
    // "soldier.atr" lacks the mp_plt prefix, so the standard actor takes its place, but the kit of
    // the drawn entry stays. "mp_plt" has the prefix and is kept, yet has no seventh character to
    // replace.
    const Case cases[] = {
        {"not a multiplayer actor", "soldier.atr", {"a.kit"}, '2', "mp_plt2_male.atr", "a.kit"},
        // File names keep no case.
        {"a multiplayer actor of any case",
         "MP_PLT4_medic.atr",
         {"m.kit", "n.kit"},
         '1',
         "mp_plt1_medic.atr",
         nullptr},
        {"too short for the digit", "mp_plt", {}, '3', "mp_plt", "default.kit"},
        {"nobody listed", nullptr, {}, '2', "mp_plt2_male.atr", "default.kit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitRestriction restriction;
        // Points at a local of this round, so it is cleared again at the end of the loop body.
        mKits.mOther = &restriction;
        if (c.listed) {
            KitRestrictionEntry entry;
            entry.mActorName = c.listed;
            for (const char* kit : c.kits) {
                entry.mKits.Add(KvString(kit));
            }
            restriction.mPlatoonLists[4].Add(restriction.mEntries.Add(entry));
        }
        SetupFile setup;
        SetupFileTeamEntry team;
        // One member is already present, so two are missing. The id 99 needs no matching actor,
        // since AddBackupActors looks at the number of ids alone.
        team.mActorIds.Add(99);
        mSim.AddBackupActors(4, team, setup, c.digit);
        ASSERT_EQ(team.mActorIds.GetCount(), 3) << "a fire team of one gets two";
        ASSERT_EQ(setup.mActors.GetCount(), 2);
        for (const SetupFileActorEntry& actor : setup.mActors) {
            EXPECT_STREQ(actor.mName.Chars(), "_Actor");
            EXPECT_STREQ(actor.mFile.Chars(), c.actor);
            if (c.kit) {
                EXPECT_STREQ(actor.mKit.Chars(), c.kit);
            } else {
                EXPECT_TRUE(actor.mKit.EqualsChars("m.kit") || actor.mKit.EqualsChars("n.kit"))
                    << actor.mKit.Chars();
            }
        }
        // Index 0 still holds the 99, so the first new actor stands at index 1.
        EXPECT_EQ(team.mActorIds[1], setup.mActors[0].mVaskId);
        mKits.mOther = nullptr;
    }
}

// A name that ends before the digit falls to 4, as does an empty one.
TEST(PlatoonIndexTest, NamesThePlatoonOfAnActorFile) {
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt1_a.atr")), 1);
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt3")), 3);
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt")), 4);
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("")), 4);
}

} // namespace
