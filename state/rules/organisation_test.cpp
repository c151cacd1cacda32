/*
 * Drives the rules manager through posted messages and checks the organisation records, respawn
 * decisions, recipient masks and fire-team lookups that result. The fixture builds a small mission
 * of two companies in SetUp, and the tests then change the fake world or post casualties and
 * respawns against it. Soldiers exist twice, as members in the rules manager's records and as
 * objects in the fake world, and their indices must agree for a handler to find the right record.
 * Expected values in the tests follow from the layout drawn above the fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/state/rules_test_world.h"

namespace {

// The one is 64 bits wide before the shift, so slots from 31 upwards also give a correct mask.
uint64_t OrgBit(int slot) {
    return uint64_t{1} << slot;
}

// Parameters are read by position, so the order of these calls is part of the message. Passing
// true for addToPlatoon is what puts the player's slot into the recipient masks; the slot alone
// does not.
KvGameMessage* OrgPlace(int32_t object, uint32_t c, uint32_t p, uint32_t t, int8_t slot, bool addToPlatoon) {
    KvGameMessage* m = KvGameMessage::Create(144);
    m->AddLong(object);
    m->AddULong(c);
    m->AddULong(p);
    m->AddULong(t);
    // Stays 0 even for soldier 101, who still becomes member 1 of its team because it is placed
    // after 100.
    m->AddULong(0);
    m->AddBool(false);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddBool(addToPlatoon);
    m->AddBool(false);
    return m;
}

// The handlers do not read the second parameter, so 0 merely holds its place. The state must have
// the type its handler reads: KvUChar for soldiers and KvUShort for vehicles.
KvGameMessage* OrgCasualty(uint16_t id, int32_t object, KvObject* state) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddLong(object);
    m->AddLong(0);
    m->AddParam(state);
    return m;
}

// Separate from OrgOneLong because the handlers read company numbers as unsigned and object ids as
// signed values.
KvGameMessage* OrgOneULong(uint16_t id, uint32_t value) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddULong(value);
    return m;
}

KvGameMessage* OrgOneLong(uint16_t id, int32_t value) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddLong(value);
    return m;
}

} // namespace

// The game mode as the state manager would answer it; 0 until a test picks one.
class OrganisationGameMode final : public OruDefaultStateMgr {
public:
    // The object stays attached for its whole life, and the destructor puts null back so that the
    // router keeps no pointer to a destroyed object.
    OrganisationGameMode() { TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, this); }
    ~OrganisationGameMode() override {
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, nullptr);
    }
    // A copy's destructor would detach the original while it is still in use, so copying is ruled
    // out.
    OrganisationGameMode(const OrganisationGameMode&) = delete;
    OrganisationGameMode& operator=(const OrganisationGameMode&) = delete;
    bool IsMissionPlaying() const override { return false; }
    bool IsMultiplayer() const override { return mGameMode == 2 || mGameMode == 3; }
    bool IsGameMode1() const override { return mGameMode == 1; }
    bool IsGameMode2() const override { return mGameMode == 2; }
    float GetGameTimeLimit() const override { return 0.0f; }
    uint8_t mGameMode = 0;
};

// The server (slot 0) with player 3 in its game and a mission of two companies:
//   company 0: platoon 0 "_Platoon1" {"_Alpha": 100, 101; "_Bravo": 102; "_Charlie"},
//              platoon 1 "Support" {"_alpha": 150}
//   company 1: platoon 0 "_Platoon2" {"_Alpha": 200}
// Player 3 drives 100 and plays in company 0, platoon 0; slot 0 plays in company 1.
class OrganisationTest : public ::testing::Test {
protected:
    // Builds the mission from the top down: companies, platoons, fire teams, then members. Each
    // message names its parent by index, so the parent has to exist first.
    void SetUp() override {
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        mRules.AddToGroup(3, 1, 1);
        mRules.AddToGroup(3, 1, 3);

        for (const char* name : {"Alpha Co", "Bravo Co"}) {
            KvGameMessage* company = RulesTestNamed(141, name, {0});
            company->AddBool(true);
            Local(company);
        }
        Local(RulesTestNamed(142, "_Platoon1", {0, 0}));
        Local(RulesTestNamed(142, "Support", {0, 1}));
        Local(RulesTestNamed(142, "_Platoon2", {1, 0}));
        Local(RulesTestNamed(143, "_Alpha", {0, 0, 0}));
        Local(RulesTestNamed(143, "_Bravo", {0, 0, 1}));
        Local(RulesTestNamed(143, "_Charlie", {0, 0, 2}));
        Local(RulesTestNamed(143, "_alpha", {0, 1, 0}));
        Local(RulesTestNamed(143, "_Alpha", {1, 0, 0}));
        Local(OrgPlace(100, 0, 0, 0, 3, true));
        Local(OrgPlace(101, 0, 0, 0, 3, false));
        // Slot 0 is given here without joining the platoon. If it joined, slot 0 would be found in
        // company 0 first, and the tests that expect it in company 1 would fail.
        Local(OrgPlace(102, 0, 0, 1, 0, false));
        Local(OrgPlace(150, 0, 1, 0, 0, false));
        Local(OrgPlace(200, 1, 0, 0, 0, true));
        // The indices repeat the placements above, with the member index and the owner at the end.
        // Handlers ask these objects for their position, so a mismatch here would send a casualty
        // to the wrong member.
        mWorld.AddSoldier(100, 0, 0, 0, 0, 3);
        mWorld.AddSoldier(101, 0, 0, 0, 1, 0);
        mWorld.AddSoldier(102, 0, 0, 1, 0, 0);
        mWorld.AddSoldier(150, 0, 1, 0, 0, 0);
        mWorld.AddSoldier(200, 1, 0, 0, 0, 0);
        mWorld.mAIDriven[101] = true;
        mWorld.mAIDriven[102] = true;
        mWorld.mAIDriven[150] = true;
        mMessages.Clear();
    }
    void TearDown() override { gKvRecipientGroups = nullptr; }

    // Posts as the local player, which is the server unless a test changes the group owner. The
    // reference is released afterwards, so a test creates a new message for every post.
    void Local(KvGameMessage* message) {
        message->SetSender(mRules.GetLocalPlayer());
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // Differs from Local in its sender and network mark, which lets a test check that a handler
    // turns down a player who is not the owner.
    void FromPeer(KvGameMessage* message, int8_t sender) {
        message->SetSender(sender);
        message->SetFromNetwork(true);
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }

    // Members are destroyed in reverse order, so the rules manager goes first, while the fakes
    // declared before it still exist.
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    TsRulesWorld mWorld;
    OrganisationGameMode mGameMode;
    OruRulesMgr mRules;
};

TEST_F(OrganisationTest, PositionsThatDoNotExistAnswerTheirEmptyValues) {
    struct Case {
        int32_t c, p, t, m;
    };
    const Case missing[] = {{-1, 0, 0, 0}, {2, 0, 0, 0},  {0, 2, 0, 0}, {0, -1, 0, 0},
                            {0, 0, 3, 0},  {0, 0, -1, 0}, {0, 0, 0, 2}, {0, 0, 0, -1}};
    for (const Case& k : missing) {
        SCOPED_TRACE(testing::Message() << k.c << "/" << k.p << "/" << k.t << "/" << k.m);
        EXPECT_EQ(mRules.GetMemberObjectId(k.c, k.p, k.t, k.m), -1);
        EXPECT_FALSE(mRules.IsMemberAlive(k.c, k.p, k.t, k.m));
        // The last two cases have a valid fire team and only a bad member index, so the
        // expectations of a null team and no members apply to the first six alone.
        if (k.m == 0) {
            EXPECT_EQ(mRules.GetFireTeam(k.c, k.p, k.t), nullptr);
            EXPECT_EQ(mRules.GetMemberCount(k.c, k.p, k.t), 0u);
        }
    }
    EXPECT_EQ(mRules.GetPlatoon(0, 2), nullptr);
    EXPECT_EQ(mRules.GetPlatoon(-1, 0), nullptr);
    EXPECT_EQ(mRules.GetFireTeamCount(0, 5), 0u);
    EXPECT_EQ(mRules.GetCompanyEntryCount(7), 0u);

    // Real positions follow as a counterpart, so that lookups answering empty for everything would
    // not pass.
    EXPECT_EQ(mRules.GetFireTeamCount(0, 0), 3u);
    EXPECT_EQ(mRules.GetMemberCount(0, 0, 0), 2u);
    EXPECT_EQ(mRules.GetMemberObjectId(0, 0, 0, 1), 101);
    EXPECT_TRUE(mRules.IsMemberAlive(0, 0, 0, 1));
}

TEST_F(OrganisationTest, SoldierCasualtyClearsTheAliveFlagOfItsOwnMemberOnly) {
    // The member record must hold the soldier's id: a stale index changes nothing.
    mWorld.AddSoldier(999, 0, 0, 0, 1, 0);
    Local(OrgCasualty(411, 999, KvUChar::CreateWith(2)));
    EXPECT_TRUE(mRules.IsMemberAlive(0, 0, 0, 1));

    // The soldier may refuse the report.
    mWorld.mSoldiers[101]->mAccepts = false;
    Local(OrgCasualty(411, 101, KvUChar::CreateWith(2)));
    EXPECT_TRUE(mRules.IsMemberAlive(0, 0, 0, 1));
    // The state arrived although the alive flag did not change, which shows that the soldier was
    // asked and refused, not that the message was lost.
    EXPECT_EQ(mWorld.mSoldiers[101]->mLastState, 2);

    mWorld.mSoldiers[101]->mAccepts = true;
    Local(OrgCasualty(411, 101, KvUChar::CreateWith(4)));
    EXPECT_FALSE(mRules.IsMemberAlive(0, 0, 0, 1));
    EXPECT_TRUE(mRules.IsMemberAlive(0, 0, 0, 0));

    // Indices beyond the records and soldiers unknown to the object manager change nothing.
    mWorld.AddSoldier(998, 5, 9, 9, 9, 0);
    Local(OrgCasualty(411, 998, KvUChar::CreateWith(4)));
    Local(OrgCasualty(411, 12345, KvUChar::CreateWith(4)));
    // One parameter where three are needed: the handler ignores the message, and soldier 100 stays
    // alive.
    Local(OrgOneLong(411, 100));
    EXPECT_TRUE(mRules.IsMemberAlive(0, 0, 0, 0));
}

TEST_F(OrganisationTest, VehicleCasualtyClearsItsEntryAndTheActiveCountOnce) {
    // Places vehicle 300 in company 1, where it becomes entry 0. The world's vehicle is added with
    // the same two indices.
    KvGameMessage* entry = KvGameMessage::Create(145);
    entry->AddLong(300);
    entry->AddULong(1);
    entry->AddULong(0);
    Local(entry);
    mWorld.AddVehicle(300, 1, 0);
    MPCompanyRecord* company = mRules.GetCompany(1);
    ASSERT_NE(company, nullptr);
    ASSERT_EQ(mRules.GetCompanyEntryCount(1), 1u);
    EXPECT_EQ(company->mPendingEntries, 1u);

    Local(OrgCasualty(443, 300, KvUShort::CreateWith(7)));
    EXPECT_EQ(company->mEntries[0].mFlag, 0);
    EXPECT_EQ(company->mPendingEntries, 0u);
    EXPECT_EQ(mWorld.mVehicles[300]->mLastState, 7);

    // A repeated report finds the flag already cleared, so the count must stay at 0 and not be
    // lowered again.
    Local(OrgCasualty(443, 300, KvUShort::CreateWith(7)));
    EXPECT_EQ(company->mPendingEntries, 0u);
}

TEST_F(OrganisationTest, FledSoldierMarksItsMember) {
    // Soldier 102 is the sole member of "_Bravo", so its mark belongs in slot 0 of team 1, and
    // team 0 must remain unmarked.
    Local(OrgOneLong(430, 102));
    EXPECT_EQ(mRules.GetFireTeam(0, 0, 1)->mSlots[0].mMarked, 1);
    EXPECT_EQ(mRules.GetFireTeam(0, 0, 0)->mSlots[0].mMarked, 0);
}

TEST_F(OrganisationTest, RespawnsCountOnlyFromTheServer) {
    TsLogCapture log;
    FromPeer(OrgOneULong(343, 0), 3);
    EXPECT_EQ(mRules.GetCompany(0)->mRespawnsUsed, 0);
    EXPECT_TRUE(
        log.Contains("OruRulesMgr::HandleIncCompanyRespawns - message received from invalid source\n"));

    Local(OrgOneULong(343, 0));
    // Comes from the accepted sender but names no existing company, so the total below is 1 and
    // not 2.
    Local(OrgOneULong(343, 77));
    EXPECT_EQ(mRules.GetCompany(0)->mRespawnsUsed, 1);
    EXPECT_EQ(mRules.GetCompany(1)->mRespawnsUsed, 0);

    // A local game without network play takes it from anyone.
    mWorld.mLocalGame = true;
    FromPeer(OrgOneULong(343, 1), 3);
    EXPECT_EQ(mRules.GetCompany(1)->mRespawnsUsed, 1);
}

TEST_F(OrganisationTest, MayRespawnFollowsModeOwnerPlatoonAndRespawnType) {
    OruGameInfo& info = *mWorld.mGameInfo;
    info.mRespawnCount = 2;
    TsRulesSoldier& soldier = *mWorld.mSoldiers[100];
    struct Case {
        const char* what;
        int32_t type;
        int32_t ownRespawns;
        bool expected;
    };
    const Case cases[] = {
        {"none", 0, 0, false},
        {"per soldier, below", 1, 1, true},
        {"per soldier, used up", 1, 2, false},
        {"per company", 2, 5, true},
        {"unlimited", 3, 99, true},
        {"unknown type", 4, 0, false},
    };
    // The limit is 2. The per-company row passes with 5 respawns of the soldier's own because type
    // 2 looks at the company's count, which is still 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        info.mRespawnType = k.type;
        soldier.mRespawns = k.ownRespawns;
        EXPECT_EQ(mRules.CanRespawn(&soldier), k.expected);
    }

    // Unlimited respawns are switched on so that each refusal below must come from the one
    // condition changed for it, not from a used-up limit.
    info.mRespawnType = 3;
    mGameMode.mGameMode = 1;
    EXPECT_FALSE(mRules.CanRespawn(&soldier));
    mGameMode.mGameMode = 0;
    EXPECT_FALSE(mRules.CanRespawn(nullptr));
    soldier.mBarred = true;
    EXPECT_FALSE(mRules.CanRespawn(&soldier));
    soldier.mBarred = false;
    // Owned by a slot outside the game.
    mWorld.mOwners[100] = 9;
    EXPECT_FALSE(mRules.CanRespawn(&soldier));
    mWorld.mOwners[100] = 3;
    // A platoon not named "_Platoon..." never respawns.
    EXPECT_FALSE(mRules.CanRespawn(mWorld.mSoldiers[150].get()));
    // The same soldier may respawn again once everything is restored, which confirms that the
    // refusals had no other cause.
    EXPECT_TRUE(mRules.CanRespawn(&soldier));
}

TEST_F(OrganisationTest, CompanyRespawnsRunOutPerCompany) {
    mWorld.mGameInfo->mRespawnType = 2;
    mWorld.mGameInfo->mRespawnCount = 3;
    // The company's count is 0, 1 and 2 at the three checks, each below 3. After the third message
    // 3 is no longer below 3, while company 1 still stands at 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(mRules.CanRespawn(mWorld.mSoldiers[100].get())) << i;
        Local(OrgOneULong(343, 0));
    }
    EXPECT_FALSE(mRules.CanRespawn(mWorld.mSoldiers[100].get()));
    EXPECT_TRUE(mRules.CanRespawn(mWorld.mSoldiers[200].get()));
}

TEST_F(OrganisationTest, InPlayCountsLivingMembersAndThoseWhoMayRespawn) {
    // Type 0 allows no respawn, so the counts cover living members alone: 100, 101, 102, 150 and
    // 200.
    mWorld.mGameInfo->mRespawnType = 0;
    EXPECT_EQ(mRules.CountMembersInPlay(), 5);
    EXPECT_EQ(mRules.CountCompaniesInPlay(), 2);
    // A fire team that does not exist counts as in play; a missing member of an existing one
    // does not.
    EXPECT_TRUE(mRules.IsMemberInPlay(0, 0, 9, 0));
    EXPECT_FALSE(mRules.IsMemberInPlay(0, 0, 2, 0));

    // Soldier 200 is the only member of company 1, so its death takes one from the members and
    // also removes the whole company from the count.
    Local(OrgCasualty(411, 200, KvUChar::CreateWith(1)));
    EXPECT_FALSE(mRules.IsMemberInPlay(1, 0, 0, 0));
    EXPECT_EQ(mRules.CountCompaniesInPlay(), 1);
    EXPECT_EQ(mRules.CountCompanyMembersInPlay(1), 0);
    EXPECT_EQ(mRules.CountMembersInPlay(), 4);

    // Soldier 200 plays in "_Platoon2" for slot 0, a player of the game: with unlimited respawns
    // it stays in play.
    mWorld.mGameInfo->mRespawnType = 3;
    EXPECT_TRUE(mRules.IsMemberInPlay(1, 0, 0, 0));
    EXPECT_EQ(mRules.CountCompaniesInPlay(), 2);
}

TEST_F(OrganisationTest, KilledPlayerSoldierMakesItsPlayerFallenOnTheServer) {
    KvGameMessage* killed = KvGameMessage::Create(451);
    killed->AddLong(100);
    killed->AddLong(200);
    Local(killed);
    EXPECT_TRUE(mRules.IsFallenPlayer(3));

    // An AI soldier's death makes nobody fallen.
    killed = KvGameMessage::Create(451);
    // Soldier 101 belongs to slot 0 but is marked as driven by the AI in SetUp, so slot 0 must not
    // become fallen.
    killed->AddLong(101);
    killed->AddLong(200);
    Local(killed);
    EXPECT_FALSE(mRules.IsFallenPlayer(0));

    // The fallen player and the observers reach only group 3.
    mRules.AddToGroup(7, 5, 1);
    const uint64_t fallenAndWaiting = OrgBit(3) | OrgBit(7);
    EXPECT_EQ(mRules.GetRecipientsFor(3, 3, 3), fallenAndWaiting);
    EXPECT_EQ(mRules.GetRecipientsForSender(3, 1, 1), 0u);
    EXPECT_EQ(mRules.GetRecipientsForSender(3, 2, 1), 0u);
    // Group 0 is redirected to group 3 for a fallen sender, so this mask equals the one for group
    // 3 on the next line.
    EXPECT_EQ(mRules.GetRecipientsForSender(3, 0, 1), fallenAndWaiting);
    EXPECT_EQ(mRules.GetRecipientsForSender(3, 3, 1), fallenAndWaiting);
    // A living player reaches its company.
    EXPECT_EQ(mRules.GetRecipientsForSender(0, 1, 1), mRules.GetCompanyMask(1, 3));

    // After message 122 the player is no longer fallen.
    Local(KvGameMessage::Create(122));
    EXPECT_FALSE(mRules.IsFallenPlayer(3));
}

TEST_F(OrganisationTest, KilledMessageOnAClientChangesNothing) {
    // Giving group 5 to slot 1 makes the local player a client. The message is the same as in the
    // previous test, so the different result comes from the owner alone.
    mRules.SetGroupOwner(5, 1);
    KvGameMessage* killed = KvGameMessage::Create(451);
    killed->AddLong(100);
    killed->AddLong(200);
    Local(killed);
    EXPECT_FALSE(mRules.IsFallenPlayer(3));
}

TEST_F(OrganisationTest, RecipientsByCompanyAndPlatoon) {
    EXPECT_EQ(mRules.FindCompanyOfPlayer(3, 1), 0);
    EXPECT_EQ(mRules.FindCompanyOfPlayer(0, 1), 1);
    EXPECT_EQ(mRules.FindCompanyOfPlayer(9, 1), -1);
    // Player 3 is the only one who joined company 0, so the company and platoon masks are the same
    // single bit.
    EXPECT_EQ(mRules.GetRecipientsFor(3, 1, 1), OrgBit(3));
    EXPECT_EQ(mRules.GetRecipientsFor(3, 2, 1), OrgBit(3));
    EXPECT_EQ(mRules.GetRecipientsFor(9, 2, 1), 0u);
    EXPECT_EQ(mRules.GetAllCompaniesMask(), OrgBit(0) | OrgBit(3));
    // Other groups take the base's answer.
    EXPECT_EQ(mRules.GetRecipientsFor(3, 0, 1), mRules.GetGroupMembersMask(1));

    // With the records gone, the player belongs to no company and the mask is empty, though the
    // player is still in the game.
    mRules.ClearOrganisation();
    EXPECT_EQ(mRules.FindCompanyOfPlayer(3, 1), -1);
    EXPECT_EQ(mRules.GetRecipientsFor(3, 1, 1), 0u);
}

TEST_F(OrganisationTest, LocalFireTeamsAreFoundByExactName) {
    // The unusual start value shows that a failed search leaves the output alone.
    int32_t t = 42;
    EXPECT_FALSE(mRules.FindAlphaTeam(0, 1, &t)); // "_alpha"
    EXPECT_EQ(t, 42);
    EXPECT_TRUE(mRules.FindCharlieTeam(0, 0, &t));
    EXPECT_EQ(t, 2);

    // Takes the route through the message handler; the calls further down go to
    // EstablishLocalFireTeamIndices directly.
    Local(OrgOneLong(29, 100));
    int32_t c = -1;
    int32_t p = -1;
    ASSERT_TRUE(mRules.GetBravoTeam(&c, &p, &t));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(t, 1);
    EXPECT_TRUE(mRules.GetAlphaTeam(&c, &p, &t));

    TsLogCapture log;
    // The platoon of soldier 150 has only "_alpha", so nothing matches. The references found for
    // soldier 100 must be gone as well, as the check of the alpha team shows.
    EXPECT_FALSE(mRules.EstablishLocalFireTeamIndices(150));
    EXPECT_TRUE(log.Contains("OruRulesMgr::EstablishLocalFireTeamIndices - no fireteam found\n"));
    EXPECT_FALSE(mRules.GetAlphaTeam(&c, &p, &t));
    mWorld.mSoldiers[100]->mHuman = false;
    EXPECT_FALSE(mRules.EstablishLocalFireTeamIndices(100));
    EXPECT_TRUE(log.Contains("OruRulesMgr::EstablishLocalFireTeamIndices - controller not a SimHuman\n"));

    // A dedicated server has no local soldier and no fire teams.
    mWorld.mModeFlags = 0x20;
    // Soldier 100 is still marked as not human here, so success also proves that the mode flag is
    // tested before the soldier.
    EXPECT_TRUE(mRules.EstablishLocalFireTeamIndices(100));
    EXPECT_FALSE(mRules.GetAlphaTeam(&c, &p, &t));

    mWorld.mModeFlags = 0;
    mWorld.mSoldiers[100]->mHuman = true;
    // Fills the references again, so that message 122 has something to clear.
    EXPECT_TRUE(mRules.EstablishLocalFireTeamIndices(100));
    Local(KvGameMessage::Create(122));
    EXPECT_FALSE(mRules.GetAlphaTeam(&c, &p, &t));
}

TEST_F(OrganisationTest, ChosenCompaniesLeadToTheirPlatoons) {
    // The values are company 1, platoon 0, setting 2 and chosen company 1. The last is the number
    // the searches below match against the platoon.
    KvGameMessage* values = KvGameMessage::Create(296);
    values->AddULong(1);
    values->AddULong(0);
    values->AddInt(2);
    values->AddInt(1);
    Local(values);
    mRules.GetPlatoon(1, 0)->mLeader = 0;
    mRules.GetPlatoon(1, 0)->mValueA = 200;

    // Chosen company 1 has setting 2 in the lobby.
    int32_t c = -1;
    int32_t p = -1;
    int32_t t = -1;
    ASSERT_TRUE(mRules.FindAlphaTeamOfChosenCompany(1, &c, &p, &t));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(t, 0);
    // Company 1 has no "_Bravo", so the search fails at the team even though the platoon is found.
    EXPECT_FALSE(mRules.FindBravoTeamOfChosenCompany(1, &c, &p, &t));
    int32_t id = 0;
    EXPECT_TRUE(mRules.GetLeaderObjectOfChosenCompany(1, &id));
    EXPECT_EQ(id, 200);
    uint8_t slot = 0;
    EXPECT_TRUE(mRules.GetLeaderOfChosenCompany(1, &slot));
    EXPECT_EQ(slot, 0);
    int32_t setting = 0;
    EXPECT_TRUE(mRules.GetCompanySettingOfChosenCompany(1, &setting));
    EXPECT_EQ(setting, 2);
    int32_t chosen = 0;
    EXPECT_TRUE(mRules.GetChosenCompanyOfSoldier(200, &chosen));
    EXPECT_EQ(chosen, 1);
    // The platoon of soldier 100 was given no chosen company, so its number is 0 and the lookup
    // reports false.
    EXPECT_FALSE(mRules.GetChosenCompanyOfSoldier(100, &chosen));
    EXPECT_EQ(chosen, 0);

    // Chosen company 0 is closed (setting 5); numbers outside the lobby's table find nothing.
    for (int32_t n : {0, 5, -1, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(mRules.GetLeaderObjectOfChosenCompany(n, &id));
        EXPECT_EQ(id, -1);
        EXPECT_FALSE(mRules.GetLeaderOfChosenCompany(n, &slot));
        EXPECT_EQ(slot, 0xFF);
        EXPECT_FALSE(mRules.GetCompanySettingOfChosenCompany(n, &setting));
        EXPECT_EQ(setting, 5);
    }
}

TEST_F(OrganisationTest, CompanyValueFromTheScript) {
    // The value is sent as a signed integer and stored unsigned, hence the 42u in the check.
    KvGameMessage* value = KvGameMessage::Create(460);
    value->AddULong(1);
    value->AddInt(42);
    Local(value);
    EXPECT_EQ(mRules.GetCompany(1)->mValueB, 42u);
}

// No fixture is needed, because the answer depends on the player record alone. The fields are
// filled one after another, and two out of three are still not enough.
TEST(OrganisationTeamAssignment, NeedsAllThreeChoices) {
    OruRulesMgr rules;
    OruPlayerInfo player;
    EXPECT_FALSE(rules.HasTeamAssignment(nullptr));
    EXPECT_FALSE(rules.HasTeamAssignment(&player));
    player.mPlatoon = 1;
    player.mFireTeam = 2;
    EXPECT_FALSE(rules.HasTeamAssignment(&player));
    player.mPosition = 1;
    EXPECT_TRUE(rules.HasTeamAssignment(&player));
}
