/*
 * Drives the rules through posted messages and checks what they store and send. The fixture builds
 * two small companies by message, then clears the recording, so each test sees just its own
 * traffic. Posts pass through the recording manager to the rules, which means that a leader
 * announced by the server also lands in the platoon record within the same call. Tests that need a
 * client change the local slot or the group owner first. Message ids are written as numbers here,
 * so a changed id shows up as a failure.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/state/rules_test_progress.h"
#include "testsupport/state/rules_test_world.h"

namespace {

// The one is widened before the shift, since shifting a plain int would be undefined for the
// higher of the 64 slots.
uint64_t ObsTestBit(int slot) {
    return uint64_t{1} << slot;
}

// Only the object, company, slot and leader flag vary, because the fixture has a single platoon
// and fire team in each company.
KvGameMessage* ObsTestPlace(int32_t object, uint32_t c, int8_t slot, bool leader) {
    KvGameMessage* m = KvGameMessage::Create(144);
    m->AddLong(object);
    m->AddULong(c);
    m->AddULong(0);
    m->AddULong(0);
    m->AddULong(0);
    m->AddBool(false);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddBool(true);
    m->AddBool(leader);
    return m;
}

// Uses the parameter order that HandleUpdatePlatoonLeader reads: company, platoon, slot, object.
KvGameMessage* ObsTestLeader(uint32_t c, uint32_t p, int8_t slot, int32_t object) {
    KvGameMessage* m = KvGameMessage::Create(241);
    m->AddULong(c);
    m->AddULong(p);
    m->AddParam(KvChar::CreateWith(slot));
    m->AddLong(object);
    return m;
}

// Serves the soldier-killed message, where the first number is the victim and the second the
// killer.
KvGameMessage* ObsTestTwoLongs(uint16_t id, int32_t a, int32_t b) {
    KvGameMessage* m = KvGameMessage::Create(id);
    m->AddLong(a);
    m->AddLong(b);
    return m;
}

// One announced leader in comparable form; the defaulted equality lets whole vectors of them be
// checked in one expectation, which covers count and order too.
struct ObsLeader {
    uint32_t company;
    uint32_t platoon;
    int slot;
    int32_t object;
    bool operator==(const ObsLeader&) const = default;
};

} // namespace

// The server (slot 0) with players 3 and 4 and the observer 7 in its game:
//   company 0 "Alpha Co": platoon 0 {"_Alpha": 100 (player 3), 101 (player 4), 102 (AI)}
//   company 1 "Bravo Co": platoon 0 {"_Alpha": 200 (the host, its leader)}
class ObserveeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this the posts would be recorded but not reach the rules, and neither the setup
        // messages nor the leader updates would change a record.
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        for (int8_t slot : std::initializer_list<int8_t>{3, 4, 7}) {
            mRules.AddToGroup(slot, 1, 1);
            mRules.AddToGroup(slot, 1, 3);
        }
        // Companies come first, then platoons, fire teams and soldiers, as each message names its
        // parent by index and the parent has to exist by then.
        for (const char* name : {"Alpha Co", "Bravo Co"}) {
            KvGameMessage* company = RulesTestNamed(141, name, {0});
            company->AddBool(true);
            Local(company);
        }
        Local(RulesTestNamed(142, "_Platoon1", {0, 0}));
        Local(RulesTestNamed(142, "_Platoon2", {1, 0}));
        Local(RulesTestNamed(143, "_Alpha", {0, 0, 0}));
        Local(RulesTestNamed(143, "_Alpha", {1, 0, 0}));
        Local(ObsTestPlace(100, 0, 3, false));
        Local(ObsTestPlace(101, 0, 4, false));
        Local(ObsTestPlace(102, 0, 0, false));
        Local(ObsTestPlace(200, 1, 0, true));

        // The numbers are the lobby choices that AssignChosenCompanies uses to index the table:
        // the host chose 1, Ann and Bob chose 2.
        mWorld.AddPlayer(0, "Host").mPlatoon = 1;
        mWorld.AddPlayer(3, "Ann").mPlatoon = 2;
        mWorld.AddPlayer(4, "Bob").mPlatoon = 2;
        mWorld.AddPlayer(7, "Eve").mObserver = true;
        mWorld.AddSoldier(100, 0, 0, 0, 0, 3);
        mWorld.AddSoldier(101, 0, 0, 0, 1, 4);
        mWorld.AddSoldier(102, 0, 0, 0, 2, 0);
        // Soldier 102 has owner slot 0 just like the host's soldier, and this entry alone marks it
        // as not player-driven. It shows that AI soldiers are neither observed nor made leader.
        mWorld.mAIDriven[102] = true;
        mWorld.AddSoldier(200, 1, 0, 0, 0, 0);
        mProgress.mNames = {{100, "Ann's man"}, {101, "Bob's man"}, {200, "Hank"}};
        // Drops the messages of the setup, so that the counts in the tests start at zero.
        mMessages.Clear();
        mNetwork.Clear();
    }
    // The global points at a member of this fixture and would dangle once the test object is
    // destroyed.
    void TearDown() override { gKvRecipientGroups = nullptr; }

    // Takes over the caller's reference: the message is released after the post, so a message can
    // be handed in once and not used again.
    void Local(KvGameMessage* message) {
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // Sets both the sender and the network mark, as HandleMissionLoaded compares the sender for
    // messages marked as coming from the network.
    void FromPeer(KvGameMessage* message, int8_t sender) {
        message->SetSender(sender);
        message->SetFromNetwork(true);
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // The leading short fills index 0; the handler reads the observee at index 1.
    KvGameMessage* MissionLoaded(int32_t observee) {
        KvGameMessage* m = KvGameMessage::Create(376);
        m->AddUShort(0);
        m->AddLong(observee);
        return m;
    }
    // Lists the announcements in the order they were recorded, so a test can tie the first entry
    // to company 0 and the second to company 1.
    std::vector<ObsLeader> Leaders() const {
        std::vector<ObsLeader> out;
        for (const TsRecordedMessage* m : mMessages.WithId(241)) {
            out.push_back({m->Param(0)->GetULong(), m->Param(1)->GetULong(), m->Param(2)->GetChar(),
                           m->Param(3)->GetLong()});
        }
        return out;
    }
    // Goes through the real handler instead of writing the record, then clears the recording so
    // that this message isn't mistaken for one the test provokes.
    void SetLeader(uint32_t c, int8_t slot, int32_t object) {
        Local(ObsTestLeader(c, 0, slot, object));
        mMessages.Clear();
        mNetwork.Clear();
    }

    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    TsRulesWorld mWorld;
    TsRulesProgress mProgress;
    // Declared last, so it is built after the fakes and destroyed before them; the managers it
    // works with outlive it.
    OruRulesMgr mRules;
};

// Covers the whole mission start on the server: leaders first, then companies, then the observer
// mask.
TEST_F(ObserveeTest, MissionStartOnTheServerEstablishesLeadersAndHandsOutCompanies) {
    EXPECT_EQ(mRules.DetermineInitialObservee(), 100);
    Local(MissionLoaded(100));

    // Company 0 had no leader: one of its two players is chosen; the host keeps company 1 with
    // its soldier. Every 241 goes to the whole game.
    const std::vector<ObsLeader> leaders = Leaders();
    ASSERT_EQ(leaders.size(), 2u);
    // The draw between players 3 and 4 is random, so either is accepted, but slot and object have
    // to belong together.
    EXPECT_TRUE(leaders[0] == (ObsLeader{0, 0, 3, 100}) || leaders[0] == (ObsLeader{0, 0, 4, 101}));
    EXPECT_EQ(leaders[1], (ObsLeader{1, 0, 0, 200}));
    // Slots 0, 3, 4 and 7 give 1 + 8 + 16 + 128 = 153; the server is among them, as it updates its
    // own record by this message.
    EXPECT_EQ(mMessages.Find(241)->recipients, ObsTestBit(0) | ObsTestBit(3) | ObsTestBit(4) | ObsTestBit(7));
    EXPECT_EQ(mRules.GetPlatoon(0, 0)->mLeader, leaders[0].slot);
    EXPECT_EQ(mRules.GetPlatoon(0, 0)->mValueA, leaders[0].object);

    // Companies: the chosen company of the first player found, its setting from the lobby's
    // table {5, 2, 4, 5, 5}; 296 goes to everyone but the server.
    EXPECT_EQ(mRules.GetPlatoon(0, 0)->mValueB, 2);
    EXPECT_EQ(mRules.GetCompany(0)->mValueC, 4u);
    EXPECT_EQ(mRules.GetCompany(1)->mValueC, 2u);
    const std::vector<const TsRecordedMessage*> values = mMessages.WithId(296);
    ASSERT_EQ(values.size(), 2u);
    // Each row holds company, platoon, company setting and lobby choice. Choice 2 picks 4 from the
    // table, and the host's choice 1 picks 2.
    const int32_t expected[2][4] = {{0, 0, 4, 2}, {1, 0, 2, 1}};
    for (int i = 0; i < 2; ++i) {
        // The two indices travel as unsigned longs and the two values as ints, so they need
        // different accessors.
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(static_cast<int32_t>(values[i]->Param(k)->GetULong()), expected[i][k]);
        }
        EXPECT_EQ(values[i]->Param(2)->GetInt(), expected[i][2]);
        EXPECT_EQ(values[i]->Param(3)->GetInt(), expected[i][3]);
        EXPECT_EQ(values[i]->recipients, ObsTestBit(3) | ObsTestBit(4) | ObsTestBit(7));
    }
    EXPECT_EQ(mRules.GetObserverPlayers(), ObsTestBit(7));
    // The host plays: it is not sent to watch anyone.
    EXPECT_EQ(mMessages.Count(24), 0u);
    EXPECT_EQ(mProgress.mObserverCalls, 0);
}

// Slot 7 plays the client here and slot 0 stays the server, so the message passes the sender check
// and the observer branch runs.
TEST_F(ObserveeTest, EachMachineSendsTheObserveeToItsObserver) {
    mRules.SetLocalPlayer(7);
    mRules.SetGroupOwner(0, 1);
    mRules.AddToGroup(7, 1, 1);
    mProgress.mLocal.mObserver = true;
    FromPeer(MissionLoaded(101), 0);
    ASSERT_EQ(mProgress.mCalls.size(), 1u);
    EXPECT_EQ(mProgress.mCalls[0], "BecomeObserver");
    const TsRecordedMessage* observe = mMessages.Find(24);
    ASSERT_NE(observe, nullptr);
    EXPECT_EQ(observe->ParamClassId(0), kClassId_KvLong);
    EXPECT_EQ(observe->Param(0)->GetLong(), 101);
    EXPECT_EQ(observe->recipients, ObsTestBit(7));
    // A client neither chooses leaders nor hands out companies.
    EXPECT_EQ(mMessages.Count(241) + mMessages.Count(296), 0u);
    // The observer mask is built on a client too, from its own player table.
    EXPECT_EQ(mRules.GetObserverPlayers(), ObsTestBit(7));
}

// Player 3 isn't the group's owner. Both the missing leaders and the empty observer mask show that
// the handler returned before any of its steps.
TEST_F(ObserveeTest, MissionStartFromAClientIsRefused) {
    TsLogCapture log;
    FromPeer(MissionLoaded(100), 3);
    EXPECT_EQ(mMessages.Count(241), 0u);
    EXPECT_EQ(mRules.GetObserverPlayers(), 0u);
    EXPECT_TRUE(log.Contains("OruRulesMgr::HandleMissionLoaded - message received from invalid source"));
}

// Soldier 102 is AI-driven from the setup; with the other three switched over as well, the search
// runs through the whole roster and finds no player.
TEST_F(ObserveeTest, NobodyToObserveLogsAndAnswersMinusOne) {
    for (int32_t id : {100, 101, 200}) {
        mWorld.mAIDriven[id] = true;
    }
    TsLogCapture log;
    EXPECT_EQ(mRules.DetermineInitialObservee(), -1);
    // The whole log is compared, so the exact wording counts, including the class name, which is
    // spelled differently here than in the other log lines.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "OruRulesManager::DetermineInitialObservee: Could not figure out who to observe\n"});
}

// With player 3 fallen and 102 driven by the AI, Bob is the one candidate left and the result
// doesn't depend on the draw.
TEST_F(ObserveeTest, AFallenLeaderIsReplacedByAnotherLivingPlayer) {
    SetLeader(0, 3, 100);
    Local(ObsTestTwoLongs(451, 100, 200));
    EXPECT_TRUE(mRules.IsFallenPlayer(3));
    EXPECT_EQ(Leaders(), (std::vector<ObsLeader>{{0, 0, 4, 101}}));
    const TsRecordedMessage* chat = mMessages.Find(89);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->recipients, ObsTestBit(0));
    EXPECT_EQ(chat->Param(1)->GetChar(), 0);
    // The S346 and S345 parts stand where the string entries go, so the check covers the order of
    // names and entries.
    EXPECT_EQ(TsRulesNarrow(chat->Param(2)->GetUIStr()), "HankS346Ann's manS345");

    // The last player falls too: nobody is left, nothing is sent and the record stays.
    mMessages.Clear();
    Local(ObsTestTwoLongs(451, 101, 200));
    EXPECT_TRUE(mRules.IsFallenPlayer(4));
    EXPECT_TRUE(Leaders().empty());
    EXPECT_EQ(mRules.GetPlatoon(0, 0)->mLeader, 4);

    // Taking a new soldier ends the fall, and a leader's new soldier is announced.
    KvGameMessage* took = KvGameMessage::Create(22);
    took->AddParam(KvChar::CreateWith(4));
    // Object 150 isn't in the roster: the announcement carries the object from the message itself
    // and doesn't look it up.
    took->AddLong(150);
    Local(took);
    EXPECT_FALSE(mRules.IsFallenPlayer(4));
    EXPECT_EQ(Leaders(), (std::vector<ObsLeader>{{0, 0, 4, 150}}));
}

// The current leader isn't excluded, so each round draws again between slots 3 and 4. With a fair
// draw, 64 rounds that all give the same slot have a chance of 1 in 2^63.
TEST_F(ObserveeTest, WithTwoCandidatesBothGetChosenOverManyDraws) {
    std::set<int> chosen;
    for (int i = 0; i < 64 && chosen.size() < 2; ++i) {
        mMessages.Clear();
        EXPECT_TRUE(mRules.ReassignPlatoonLeader(0, 0, -1));
        ASSERT_EQ(Leaders().size(), 1u);
        chosen.insert(Leaders()[0].slot);
    }
    EXPECT_EQ(chosen, (std::set<int>{3, 4}));
    // With one candidate it is always that one; a client never chooses.
    mMessages.Clear();
    EXPECT_TRUE(mRules.ReassignPlatoonLeader(0, 0, 3));
    EXPECT_EQ(Leaders(), (std::vector<ObsLeader>{{0, 0, 4, 101}}));
    // Makes slot 5 the owner of group 1, which turns the local slot 0 into a client; the call then
    // answers false before it looks for candidates.
    mRules.SetGroupOwner(5, 1);
    mMessages.Clear();
    EXPECT_FALSE(mRules.ReassignPlatoonLeader(0, 0, -1));
    EXPECT_TRUE(Leaders().empty());
}

// Bob still drives soldier 101 in the world while he leaves, so the new leader comes out as Ann
// only because his slot is excluded.
TEST_F(ObserveeTest, ALeavingLeaderHandsOverAndGivesUpServerAccess) {
    SetLeader(0, 4, 101);
    mWorld.mGameInfo->mServerAccessHolder = 4;
    KvGameMessage* leave = KvGameMessage::Create(138);
    leave->AddParam(KvChar::CreateWith(4));
    leave->AddUChar(1);
    leave->AddUChar(3);
    Local(leave);

    std::vector<uint16_t> order;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        // The leave message is recorded as well, as the test posts it through the same manager; it
        // is skipped to keep just the messages sent in answer.
        if (m.id != 138) {
            order.push_back(m.id);
        }
    }
    // Chat line, release and assignment come before the new leader, because server access is given
    // up before the platoons are searched.
    EXPECT_EQ(order, (std::vector<uint16_t>{90, 304, 302, 241}));
    const TsRecordedMessage* chat = mMessages.Find(90);
    EXPECT_EQ(chat->Param(0)->GetChar(), 0);
    EXPECT_EQ(TsRulesNarrow(chat->Param(2)->GetUIStr()), "S471Bob");
    const TsRecordedMessage* access = mMessages.Find(302);
    ASSERT_EQ(access->ParamCount(), 2);
    EXPECT_EQ(access->Param(0)->GetChar(), 4);
    EXPECT_FALSE(access->Param(1)->GetBool());
    EXPECT_EQ(Leaders(), (std::vector<ObsLeader>{{0, 0, 3, 100}}));
    EXPECT_EQ(mRules.GetGroupMembersMask(1) & ObsTestBit(4), 0u);

    // A reason travels behind a true flag.
    mMessages.Clear();
    mRules.ReleaseServerAccess(3, 5);
    const TsRecordedMessage* withReason = mMessages.Find(302);
    ASSERT_EQ(withReason->ParamCount(), 3);
    EXPECT_TRUE(withReason->Param(1)->GetBool());
    EXPECT_EQ(withReason->Param(2)->GetInt(), 5);
}

// Slot 3 plays the client and slot 0 the server. The update from player 4 is refused, so the
// leader is still -1 when the first valid one arrives.
TEST_F(ObserveeTest, LeaderUpdatesComeOnlyFromTheServerAndGreetTheNewLeaderOnce) {
    mRules.SetLocalPlayer(3);
    mRules.SetGroupOwner(0, 1);
    mProgress.mLocal.mUserName = "Ann";
    {
        TsLogCapture log;
        FromPeer(ObsTestLeader(0, 0, 4, 101), 4);
        EXPECT_EQ(mRules.GetPlatoon(0, 0)->mLeader, -1);
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{
                      "OruRulesMgr::HandleUpdatePlatoonLeader - message received from invalid source\n"});
    }
    FromPeer(ObsTestLeader(0, 0, 3, 100), 0);
    // The same leader again: the record is written once more, but nothing has changed, so the
    // count below stays at one greeting.
    FromPeer(ObsTestLeader(0, 0, 3, 100), 0);
    FromPeer(ObsTestLeader(9, 0, 3, 100), 0); // no such company: ignored
    EXPECT_TRUE(mRules.IsLocalPlatoonLeader(0, 0));
    EXPECT_EQ(mRules.GetPlatoon(0, 0)->mValueA, 100);
    ASSERT_EQ(mMessages.Count(89), 1u);
    const TsRecordedMessage* chat = mMessages.Find(89);
    EXPECT_EQ(chat->Param(0)->GetChar(), 3);
    EXPECT_EQ(chat->Param(1)->GetChar(), 1);
    EXPECT_EQ(TsRulesNarrow(chat->Param(2)->GetUIStr()), "S347Ann");
    EXPECT_EQ(chat->recipients, ObsTestBit(3));
}

// The cases cover a majority, a tie that goes to the first vote met, and no vote at all, where -1
// is skipped and 0xFF comes back.
TEST_F(ObserveeTest, LeaderVotesAndTeamAssignments) {
    struct Case {
        const char* name;
        std::vector<int8_t> votes; // of the players of chosen company 2
        int expected;
    };
    const Case cases[] = {{"A, B, B", {3, 4, 4}, 4}, {"A, B", {3, 4}, 3}, {"nobody", {-1, -1}, 0xFF}};
    for (const Case& c : cases) {
        mWorld.mPlayers.clear();
        // The host chose company 1, so it stands in the table without adding to the count for
        // company 2.
        mWorld.AddPlayer(0, "Host").mPlatoon = 1;
        for (size_t i = 0; i < c.votes.size(); ++i) {
            // The voters sit in slots 10 and up while the votes name 3 and 4, slots missing from
            // this table: votes are counted without looking up the player they name.
            OruPlayerInfo& p = mWorld.AddPlayer(static_cast<int8_t>(10 + i), "P");
            p.mPlatoon = 2;
            p.mPlatoonLeaderVote = c.votes[i];
        }
        EXPECT_EQ(mRules.GetPlatoonLeaderVote(2), c.expected) << c.name;
    }
    mProgress.mGameMode = 1;
    EXPECT_EQ(mRules.GetPlatoonLeaderVote(2), 0);
    // Has to be set back before the next checks, since in single player IsTeamAssignmentTaken
    // answers false for each place.
    mProgress.mGameMode = 2;

    // The last case leaves its players in the table; this is its second one, in slot 11, with
    // company choice 2.
    OruPlayerInfo& taken = *mWorld.mPlayers.back();
    taken.mFireTeam = 1;
    taken.mPosition = 3;
    // Slot 5 asks for the place held by slot 11 and finds it taken; the holder itself, or a
    // different fire team number, gets false.
    EXPECT_TRUE(mRules.IsTeamAssignmentTaken(2, 1, 3, 5));
    EXPECT_FALSE(mRules.IsTeamAssignmentTaken(2, 1, 3, taken.mSystemId));
    EXPECT_FALSE(mRules.IsTeamAssignmentTaken(2, 1, 2, 5));
    EXPECT_TRUE(mRules.HasNonObserverPlayer());
    // Includes the host, as a single player left without the observer mark would keep the answer
    // true.
    for (auto& p : mWorld.mPlayers) {
        p->mObserver = true;
    }
    EXPECT_FALSE(mRules.HasNonObserverPlayer());
}
