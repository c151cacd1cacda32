/*
 * Checks how OruSimulationMgr turns lobby players into mission setup entries. AddPlayersToPlatoon
 * looks up players, game info and kit restrictions through three global managers, then writes
 * actors and teams into a SetupFile and team ids into a platoon entry. The fixture points those
 * globals at small fakes before a test body runs and restores them afterwards. A test fills the
 * lobby, makes the call and reads the entries back; the platoon index test needs no fixture, as it
 * calls a static function on plain file names.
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
    // An empty lobby gives -1, so a loop from 0 up to and including this position does nothing.
    int32_t GetHighestPosition() const override { return static_cast<int32_t>(mPlayers.size()) - 1; }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return position >= 0 && position < static_cast<int32_t>(mPlayers.size())
                   ? mPlayers[static_cast<size_t>(position)].get()
                   : nullptr;
    }
    // The slot becomes the system id, which the tests expect back as the actor's owner; team is
    // what AddPlayersToPlatoon matches against its first argument.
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
    // Held by pointer so that a player's address stays the same when the vector grows.
    std::vector<std::unique_ptr<OruPlayerInfo>> mPlayers;
};

class PlatoonGame final : public OruDefaultStateMgr {
public:
    KvGameInfo* GetGameInfo() const override { return const_cast<OruGameInfo*>(&mInfo); }
    OruGameInfo mInfo;
};

class PlatoonKits final : public OruDefaultDataMgr {
public:
    // Restricts only the company 3 male actor, and fills only list 3. A team mapped to another
    // company therefore finds no kit here and ends up with default.kit.
    PlatoonKits() {
        KitRestrictionEntry entry;
        entry.mActorName = "mp_plt3_male.atr";
        entry.mKits.Add(KvString("rifle.kit"));
        mRestriction.mEntries.Add(entry);
        mRestriction.mPlatoonLists[3].Add(0);
    }
    KitRestriction* GetKitRestrictionByName(const KvString& name) const override {
        return name.EqualsChars("league.kil") ? const_cast<KitRestriction*>(&mRestriction) : nullptr;
    }
    KitRestriction mRestriction;
};

class PlatoonSetupTest : public ::testing::Test {
protected:
    // The old pointers must be saved before the fakes replace them. The fakes are members of the
    // fixture and die with it, so TearDown has to put the old pointers back.
    void SetUp() override {
        mPrevious = {gIOruNetworkMgr, gIOruStateMgr, gIOruDataMgr};
        gIOruNetworkMgr = &mLobby;
        gIOruStateMgr = &mGame;
        gIOruDataMgr = &mKits;
        // Team 1 plays as company 3, so its players' mp_plt1_male.atr has to come out as
        // mp_plt3_male.atr.
        mGame.mInfo.mPlatoonCompany[1] = 3;
        mGame.mInfo.mKitRestriction = "league.kil";
    }
    void TearDown() override {
        gIOruNetworkMgr = mPrevious.mNetwork;
        gIOruStateMgr = mPrevious.mState;
        gIOruDataMgr = mPrevious.mData;
    }
    // SetUp fills this from a braced list, so the order of the fields has to match the order
    // there.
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

TEST_F(PlatoonSetupTest, LobbyPlayersOfTheTeamBecomeActorsOfItsFireTeams) {
    mLobby.Add(1, "ann", 1, 2, "mp_plt1_male.atr", "");
    mLobby.Add(2, "bob", 1, 2, "mp_plt1_male.atr", "sniper.kit");
    // On team 2, so a call for team 1 has to pass over this player.
    mLobby.Add(3, "cat", 2, 1, "mp_plt1_male.atr", "");
    // Already assigned, so skipped although the team matches; no team entry appears for fire team
    // 1 either.
    mLobby.Add(4, "dan", 1, 1, "mp_plt1_male.atr", "", true);
    // Becomes an actor, but fire team 4 yields no team entry.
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
    // Actors come in lobby order with ids counted from 1. An empty kit is filled from the
    // restriction, while a kit the player chose is kept.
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
    ASSERT_EQ(mSetup.mTeams.GetCount(), 1);
    EXPECT_STREQ(mSetup.mTeams[0].mName.Chars(), "_Bravo");
    // Teams draw ids from the same count as actors: four actors take 1 to 4, so the first team
    // gets 5.
    EXPECT_EQ(mSetup.mTeams[0].mVaskId, 5);
    ASSERT_EQ(mSetup.mTeams[0].mActorIds.GetCount(), 3);
    // Fire team 2 holds ann, bob and fay with ids 1, 2 and 4; id 3 went to eve, who is in no team.
    EXPECT_EQ(mSetup.mTeams[0].mActorIds[2], 4);
    ASSERT_EQ(mPlatoon.mTeamIds.GetCount(), 1);
    EXPECT_EQ(mPlatoon.mTeamIds[0], 5);
    EXPECT_TRUE(mLobby.mPlayers[0]->mAssigned);
    EXPECT_FALSE(mLobby.mPlayers[2]->mAssigned);

    // Placed players are not placed again.
    mSim.AddPlayersToPlatoon(1, mSetup, mPlatoon);
    // The mAssigned flag set by the first call keeps the second from adding duplicates, and a call
    // that places nobody adds no empty team.
    EXPECT_EQ(mSetup.mActors.GetCount(), 4);
    EXPECT_EQ(mPlatoon.mTeamIds.GetCount(), 1);
}

TEST_F(PlatoonSetupTest, AnActorMissingFromTheRestrictionGetsTheDefaultKit) {
    // Overrides the mapping from SetUp, so the digit becomes 2 and the resulting actor name
    // matches no restriction entry.
    mGame.mInfo.mPlatoonCompany[1] = 2;
    mLobby.Add(1, "ann", 1, 1, "mp_plt1_male.atr", "");
    mSim.AddPlayersToPlatoon(1, mSetup, mPlatoon);
    ASSERT_EQ(mSetup.mActors.GetCount(), 1);
    EXPECT_STREQ(mSetup.mActors[0].mFile.Chars(), "mp_plt2_male.atr");
    EXPECT_STREQ(mSetup.mActors[0].mKit.Chars(), "default.kit");
    EXPECT_STREQ(mSetup.mTeams[0].mName.Chars(), "_Alpha");
}

TEST(PlatoonIndexTest, NamesThePlatoonOfAnActorFile) {
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt1_a.atr")), 1);
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt3")), 3);
    // With no digit after the prefix, or no name at all, the answer is 4.
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("mp_plt")), 4);
    EXPECT_EQ(OruSimulationMgr::GetMultiplayerPlatoonIndex(KvString("")), 4);
}

} // namespace
