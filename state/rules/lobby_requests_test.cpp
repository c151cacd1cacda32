/*
 * Posts lobby requests to a real rules manager and checks what comes back: assignments, chat
 * lines, private refusals and log text. A test sets the game up through Info() and Player(), and
 * Request() builds a message, stamps its sender and posts it through the recording message
 * manager, which hands it on to the handlers and also keeps what they post. The tests then look
 * records up by message id. Records pile up until mMessages.Clear(), so a test with several steps
 * clears between them whenever an earlier step's output could be mistaken for the next one's. A
 * table-driven sweep covers role and right to ask for the whole set of requests, and the later
 * tests cover the rules of single handlers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/state/rules_test_world.h"

namespace {

// Recipients are recorded as a mask with one bit per slot: slots 0, 3 and 5 give 1 + 8 + 32 = 41.
// The one is widened to 64 bits before the shift, so slots from 32 up work too; the slot must lie
// in 0 to 63.
uint64_t LobbyBit(int slot) {
    return uint64_t{1} << slot;
}

// The text the string manager shows for 38/n while no table is loaded: enough to tell which
// entries a chat line was built from.
std::string T(int n) {
    return "NULL table=38, idx=" + std::to_string(n);
}

// Cuts each UTF-16 unit down to one char, which keeps the text intact only for ASCII, all that
// these tests expect in chat lines. A null pointer gives an empty string.
std::string Narrow(const char16_t* units) {
    std::string text;
    for (; units && *units; ++units) {
        text += static_cast<char>(*units);
    }
    return text;
}

// A request's parameters, appended in order.
using LobbyParams = std::function<void(KvGameMessage*)>;

// The new message comes with a reference that the caller has to drop; From() does so after
// posting. An empty params function leaves the message without parameters, which
// RequestsWithoutTheirParametersAreDroppedWithALine depends on.
KvGameMessage* LobbyRequest(uint16_t id, const LobbyParams& params) {
    KvGameMessage* m = KvGameMessage::Create(id);
    if (params) {
        params(m);
    }
    return m;
}

// Slots travel as a char parameter, not as an int, and are read back with GetChar(). Adding one
// with AddInt() would give the handler a parameter of another type.
void AddSlot(KvGameMessage* m, int8_t slot) {
    m->AddParam(KvChar::CreateWith(slot));
}

} // namespace

// A multiplayer game, as far as the rules manager asks the state manager.
class LobbyRequestsState final : public OruDefaultStateMgr {
public:
    // The state stands in the router's mSession entry for as long as it lives. The destructor puts
    // null there, so the router does not keep a pointer to a destroyed object when the next test
    // builds its own state.
    LobbyRequestsState() { TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, this); }
    ~LobbyRequestsState() override {
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, nullptr);
    }
    bool IsMissionPlaying() const override { return false; }
    bool IsMultiplayer() const override { return true; }
    bool IsGameMode1() const override { return false; }
    bool IsGameMode2() const override { return true; }
    // TimeLimitAssignsEvenWhenUnchanged asks for exactly this value to get the unchanged case, so
    // the two must be altered together.
    float GetGameTimeLimit() const override { return 900.0f; }
};

// The server is slot 0 ("Host"); players "Ann" in slot 3, who holds server access, and "Bob" in
// slot 5 are in its game. One rules manager plays both roles: the singletons of the message
// manager and the recipient groups make one machine per process, so the client role is the
// same manager after another slot has become the owner of group 1.
class LobbyRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A string manager may already exist in the process. Only one created here is destroyed in
        // TearDown(), which is what mOwnsStrings remembers.
        if (!GetStrMgr()) {
            CreateStrMgr();
            mOwnsStrings = true;
        }
        // Without passing messages on, requests would only be recorded and the handlers would
        // never run.
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // against a manager that failed to start.
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        // Only the two remote players are added by hand. The masks expected for messages to the
        // whole game contain slot 0 as well.
        for (int8_t slot : std::initializer_list<int8_t>{3, 5}) {
            mRules.AddToGroup(slot, 1, 1);
            mRules.AddToGroup(slot, 1, 3);
        }
        mWorld.AddPlayer(0, "Host");
        mWorld.AddPlayer(3, "Ann");
        mWorld.AddPlayer(5, "Bob");
        // Ann holds access at the start, so requests from slot 3 pass the access check unless a
        // test changes the holder. A holder of -1 stands for nobody.
        Info().mServerAccessHolder = 3;
        Info().mServerAccessPasswordRequired = true;
        mRules.SetPassword(kPasswordEntry_ServerAccess, KvString("secret"));
        // Comes last, so that nothing posted during the setup is counted by a test.
        mMessages.Clear();
    }
    void TearDown() override {
        // The global points at a member of this fixture and would outlive it, so it has to be
        // reset before the fixture is destroyed.
        gKvRecipientGroups = nullptr;
        if (mOwnsStrings) {
            DestroyStrMgr();
        }
    }

    OruGameInfo& Info() { return *mWorld.mGameInfo; }
    OruPlayerInfo& Player(int8_t slot) { return *mWorld.GetPlayerBySlot(slot); }

    // Posts a message as if the given slot had sent it. The network flag follows from the sender:
    // with the server in slot 0, a request from slot 5 counts as coming from the network and one
    // from slot 0 as local. The reference from creation is dropped at the end, so the caller must
    // not touch the message afterwards.
    void From(int8_t sender, KvGameMessage* message) {
        message->SetSender(sender);
        message->SetFromNetwork(sender != mRules.GetLocalPlayer());
        message->SetRecipient(mRules.GetLocalPlayer());
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    void Request(int8_t sender, uint16_t id, const LobbyParams& params = nullptr) {
        From(sender, LobbyRequest(id, params));
    }

    // The messages the handler produced, the request itself left out.
    std::vector<const TsRecordedMessage*> Produced(uint16_t request) const {
        std::vector<const TsRecordedMessage*> out;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id != request) {
                // The pointers lead into the recorder's own list, so they are of use only until
                // the recorder is cleared or records more.
                out.push_back(&m);
            }
        }
        return out;
    }
    // The texts of the chat lines produced, in order.
    std::vector<std::string> ChatTexts() const {
        std::vector<std::string> texts;
        // Message 90 is a chat line and its third parameter is the text. Private lines are
        // collected together with public ones; a test that cares about the difference checks the
        // recipients itself.
        for (const TsRecordedMessage* m : mMessages.WithId(90)) {
            texts.push_back(Narrow(m->Param(2)->GetUIStr()));
        }
        return texts;
    }

    bool mOwnsStrings = false;
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mNetwork;
    TsRulesWorld mWorld;
    LobbyRequestsState mState;
    // Declared last on purpose to be kept so: members are built in order of declaration and
    // destroyed in reverse, so the manager starts after the fakes it works with and goes before
    // them.
    OruRulesMgr mRules;
};

namespace {

// Says who passes the check, and so how the sweep tests a row. Holder and ServerOrHolder rows are
// refused to Bob and granted to Ann. ThePlayer and Voter rows are refused when Bob asks about Ann
// and granted when he asks about himself. AnyPlayer rows skip the refusal step.
enum class LobbyWho { Holder, ServerOrHolder, AnyPlayer, ThePlayer, Voter };

// One row of the sweep. The params function receives the slot the request is about, which in the
// refusal step can differ from the sender.
struct LobbyCase {
    uint16_t request;
    // Becomes part of the expected log text, so it must be spelled exactly as the handler logs it.
    const char* handler;
    LobbyWho who;
    // Id of the message that must follow a granted request. 0 skips that step, as for 299, whose
    // grant and refusals have a test of their own.
    uint16_t assignment;
    // Parameters for a request from `slot` about itself.
    std::function<void(KvGameMessage*, int8_t slot)> params;
};

// Rows run in order on one fixture, so a row must not rely on a fresh state. The values also have
// to lead to an assignment: a player limit of 16 is answered with nothing, as
// MaxPlayersUpToThirtySix shows, while 20 works. The list is built on first use and lives until
// the process ends.
const std::vector<LobbyCase>& LobbyCases() {
    static const std::vector<LobbyCase> cases = {
        {233, "HandleMaxPlayersRequest", LobbyWho::Holder, 234,
         [](KvGameMessage* m, int8_t) { m->AddUShort(20); }},
        {235, "HandlePasswdReqdRequest", LobbyWho::Holder, 236,
         [](KvGameMessage* m, int8_t) {
             // The flag comes before the password. A request that switches the requirement off can
             // leave the password out, as JoinPasswordStaysOnTheServer does.
             m->AddBool(true);
             m->AddStr("join");
         }},
        {237, "HandleThreatIndicatorRequest", LobbyWho::Holder, 238,
         [](KvGameMessage* m, int8_t) { m->AddBool(false); }},
        {243, "HandleLobbyConfigRequest", LobbyWho::Holder, 244,
         [](KvGameMessage* m, int8_t) { m->AddInt(3); }},
        {245, "HandleActiveModRequest", LobbyWho::AnyPlayer, 246,
         [](KvGameMessage* m, int8_t) { m->AddStr("mod"); }},
        {247, "HandleGameTimeLimitRequest", LobbyWho::Holder, 248,
         [](KvGameMessage* m, int8_t) { m->AddInt(600); }},
        {249, "HandleRespawnTypeRequest", LobbyWho::Holder, 250,
         [](KvGameMessage* m, int8_t) { m->AddInt(1); }},
        {251, "HandlePlatoonCompanyRequest", LobbyWho::Holder, 252,
         [](KvGameMessage* m, int8_t) {
             // The value comes before the company: this sets company 3 to 2.
             m->AddInt(2);
             m->AddInt(3);
         }},
        {278, "HandlePlayerVotingRequest", LobbyWho::Holder, 279,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {384, "HandleRequestToLockMission", LobbyWho::ServerOrHolder, 242,
         [](KvGameMessage* m, int8_t) {
             // The flag tells whether a game type file follows as a third parameter; here none
             // does.
             m->AddStr("raid.mis");
             m->AddBool(false);
         }},
        {290, "HandleIFFRequest", LobbyWho::Holder, 291, [](KvGameMessage* m, int8_t) { m->AddInt(2); }},
        {292, "HandlePlayerReadyRequest", LobbyWho::Voter, 293,
         [](KvGameMessage* m, int8_t slot) {
             AddSlot(m, slot);
             m->AddBool(true);
         }},
        {260, "HandleAutoStartRequest", LobbyWho::Holder, 261,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {262, "HandleSetupTimeRequest", LobbyWho::Holder, 263,
         [](KvGameMessage* m, int8_t) { m->AddFloat(30.0f); }},
        {324, "HandleAfterActionTimeRequest", LobbyWho::Holder, 325,
         [](KvGameMessage* m, int8_t) { m->AddFloat(20.0f); }},
        {264, "HandleDifficultyRequest", LobbyWho::Holder, 265,
         [](KvGameMessage* m, int8_t) { m->AddInt(2); }},
        {266, "HandleRespawnCountRequest", LobbyWho::Holder, 267,
         [](KvGameMessage* m, int8_t) { m->AddInt(3); }},
        {268, "HandleRandomZonesRequest", LobbyWho::Holder, 269,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {270, "HandleAllowObserversRequest", LobbyWho::Holder, 271,
         [](KvGameMessage* m, int8_t) { m->AddBool(false); }},
        {320, "HandleAllowAutoTargetRequest", LobbyWho::Holder, 321,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {322, "HandleHeartbeatOnRequest", LobbyWho::Holder, 323,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {272, "HandleArcadeModeRequest", LobbyWho::Holder, 273,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {274, "HandleAIBackupRequest", LobbyWho::Holder, 275,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {276, "HandleRandomTeamsRequest", LobbyWho::Holder, 277,
         [](KvGameMessage* m, int8_t) { m->AddBool(true); }},
        {288, "HandleKitRestrictRequest", LobbyWho::Holder, 289,
         [](KvGameMessage* m, int8_t) { m->AddStr("tight.kil"); }},
        {298, "HandleCallVoteRequest", LobbyWho::AnyPlayer, 310,
         [](KvGameMessage* m, int8_t) { m->AddStr("Ann"); }},
        {308, "HandleMapScriptModsRequest", LobbyWho::Holder, 309,
         [](KvGameMessage* m, int8_t) {
             m->AddInt(1);
             m->AddInt(1);
         }},
        {299, "HandleRequestServerAccess", LobbyWho::AnyPlayer, 0,
         [](KvGameMessage* m, int8_t) { m->AddStr("x"); }},
        {301, "HandleReleaseServerAccess", LobbyWho::Holder, 302, nullptr},
        {255, "HandleRequestKit", LobbyWho::ThePlayer, 256,
         [](KvGameMessage* m, int8_t slot) {
             AddSlot(m, slot);
             m->AddStr("sniper.kit");
         }},
        {257, "HandleRequestActor", LobbyWho::ThePlayer, 258,
         [](KvGameMessage* m, int8_t slot) {
             AddSlot(m, slot);
             m->AddStr("mp_plt2_female.atr");
         }},
        {253, "HandleRequestTeamAssignment", LobbyWho::ThePlayer, 254,
         [](KvGameMessage* m, int8_t slot) {
             // After the slot come company, platoon and fire team. Using the slot as the last
             // number keeps players apart: Bob asks for 1, 1, 5 and Ann would get 1, 1, 3.
             AddSlot(m, slot);
             m->AddInt(1);
             m->AddInt(1);
             m->AddInt(slot);
         }},
        {282, "HandleRequestPlatoonLeaderVote", LobbyWho::ThePlayer, 283,
         [](KvGameMessage* m, int8_t slot) {
             // The voter comes first, then the player voted for, here the server's own in slot 0.
             AddSlot(m, slot);
             AddSlot(m, 0);
         }},
        {284, "HandleRequestObserverMode", LobbyWho::ThePlayer, 285,
         [](KvGameMessage* m, int8_t slot) {
             AddSlot(m, slot);
             m->AddBool(true);
         }},
        {315, "HandleRequestPlayerNameUpdate", LobbyWho::ThePlayer, 316,
         [](KvGameMessage* m, int8_t slot) {
             AddSlot(m, slot);
             m->AddStr("Robert");
         }},
        {313, "HandleRegisterVoteRequest", LobbyWho::Voter, 314,
         [](KvGameMessage* m, int8_t slot) {
             // The vote itself: 1 is a vote to keep and 0 a vote to kick, the same values a
             // player's mVote holds.
             AddSlot(m, slot);
             m->AddInt(1);
         }},
    };
    return cases;
}

} // namespace

// Takes each row through up to three steps: as a client, where the role alone must stop it; as the
// server with a sender who lacks the right; and as the server with one who has it. A new request
// handler gets the same checks by adding a row to LobbyCases().
TEST_F(LobbyRequestsTest, EveryRequestIsDecidedByTheServerAloneAndByWhoAsks) {
    // Bob and Ann may vote.
    Player(5).mEligible = true;
    Player(3).mEligible = true;

    for (const LobbyCase& c : LobbyCases()) {
        SCOPED_TRACE(c.handler);
        // Votes are counted while one runs, and only then; none is called meanwhile.
        Info().mVoteKickActive = c.request == 313;
        // Clears the records first, so each step sees only its own output. Sender and subject are
        // separate so that Bob can ask about Ann.
        const auto request = [&](int8_t sender, int8_t about) {
            mMessages.Clear();
            From(sender, LobbyRequest(c.request, [&](KvGameMessage* m) {
                     if (c.params) {
                         c.params(m, about);
                     }
                 }));
        };

        // As a client: logged, nothing produced, whoever asks.
        mRules.SetGroupOwner(9, 1);
        {
            TsLogCapture log;
            // Ann holds server access and asks about herself, so nothing but the client role can
            // be what stops the request.
            request(3, 3);
            EXPECT_TRUE(Produced(c.request).empty());
            EXPECT_TRUE(log.Contains(std::string("OruRulesMgr::") + c.handler +
                                     " - Only server should handle this\n"));
        }
        // Hands group 1 back to slot 0, which makes the manager the server again. Otherwise the
        // next two steps would end at the client check.
        mRules.SetGroupOwner(0, 1);

        // Someone without the right to ask: Bob for the holder's rows, Bob about Ann for the
        // rows about one player.
        if (c.who != LobbyWho::AnyPlayer) {
            TsLogCapture log;
            const bool aboutOther = c.who == LobbyWho::ThePlayer || c.who == LobbyWho::Voter;
            request(5, aboutOther ? 3 : 5);
            EXPECT_EQ(mMessages.Count(c.assignment), 0u);
            // Holder rows must be refused without a chat line. Handlers for a single player may
            // answer with one, so there it is tolerated.
            EXPECT_TRUE(mMessages.WithId(90).empty() || aboutOther);
            if (!aboutOther) {
                EXPECT_TRUE(log.Contains(std::string("OruRulesMgr::") + c.handler +
                                         " - Server access not granted\n"));
            } else {
                // These handlers each have their own wording, such as the ready request's
                // "received from another system", so only the presence of some log output is
                // checked here.
                EXPECT_FALSE(log.Text().empty());
            }
        }

        // Someone with the right: the assignment goes to every player of the game.
        if (c.assignment != 0) {
            const int8_t asker = c.who == LobbyWho::Holder || c.who == LobbyWho::ServerOrHolder ? 3 : 5;
            request(asker, asker);
            const TsRecordedMessage* assignment = mMessages.Find(c.assignment);
            // Has to be a fatal check, since the pointer is used right after it. It also ends the
            // sweep, leaving the remaining rows untested.
            ASSERT_NE(assignment, nullptr);
            // An accepted vote goes only to the voter and the server, which
            // VotesCountOnlyFromTheVoterWithTheRightToVote checks.
            if (c.assignment != 314) {
                EXPECT_EQ(assignment->recipients, LobbyBit(0) | LobbyBit(3) | LobbyBit(5));
            }
        }
        // Ann released her access above; give it back for the next row.
        Info().mServerAccessHolder = 3;
    }
}

// With nobody holding access, even the server's own user is refused a setting. Slot 0 gets through
// without access only for particular requests, such as 299 and 384.
TEST_F(LobbyRequestsTest, ServerOwnSlotNeedsAccessLikeEveryoneElse) {
    Info().mServerAccessHolder = -1;
    TsLogCapture log;
    Request(0, 233, [](KvGameMessage* m) { m->AddUShort(20); });
    EXPECT_EQ(mMessages.Count(234), 0u);
    EXPECT_TRUE(log.Contains("OruRulesMgr::HandleMaxPlayersRequest - Server access not granted\n"));
}

// 36 is the highest limit accepted. 37 gets no assignment, only a chat line that names the limit:
// the text of entry 393 followed by "36". 16 gets neither.
TEST_F(LobbyRequestsTest, MaxPlayersUpToThirtySix) {
    Request(3, 233, [](KvGameMessage* m) { m->AddUShort(36); });
    ASSERT_EQ(mMessages.Count(234), 1u);
    EXPECT_EQ(mMessages.Find(234)->Param(0)->GetUShort(), 36);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(543) + "36"}));
    // The announcement comes first, from the server, to everyone.
    const TsRecordedMessage* line = mMessages.Find(90);
    EXPECT_EQ(line->Param(0)->GetChar(), 0);
    EXPECT_EQ(line->Param(1)->GetChar(), 0);
    EXPECT_EQ(line->Param(3)->GetChar(), 0);
    EXPECT_EQ(line->recipients, LobbyBit(0) | LobbyBit(3) | LobbyBit(5));
    // Both pointers lead into the recorder's storage, so the lower address is the earlier record.
    // This relies on the records lying in one contiguous block.
    EXPECT_LT(line, mMessages.Find(234));

    mMessages.Clear();
    Request(3, 233, [](KvGameMessage* m) { m->AddUShort(37); });
    EXPECT_EQ(mMessages.Count(234), 0u);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(393) + "36"}));

    mMessages.Clear();
    Request(3, 233, [](KvGameMessage* m) { m->AddUShort(16); });
    EXPECT_EQ(Produced(233).size(), 0u);
}

TEST_F(LobbyRequestsTest, JoinPasswordStaysOnTheServer) {
    // With the requirement on and "old" already set, the first request below asks for what is
    // there and must produce nothing. That also means no clearing is needed before the second one.
    Info().mPlayerPasswordRequired = true;
    mRules.SetPassword(kPasswordEntry_Join, KvString("old"));
    Request(3, 235, [](KvGameMessage* m) {
        m->AddBool(true);
        m->AddStr("old");
    });
    EXPECT_TRUE(Produced(235).empty());

    Request(3, 235, [](KvGameMessage* m) {
        m->AddBool(true);
        m->AddStr("new");
    });
    EXPECT_STREQ(mRules.GetPassword(kPasswordEntry_Join)->Chars(), "new");
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(544) + T(547)}));
    const TsRecordedMessage* assignment = mMessages.Find(236);
    ASSERT_NE(assignment, nullptr);
    // The flag is the only parameter, so clients learn that a password is needed but not which
    // one.
    ASSERT_EQ(assignment->ParamCount(), 1);
    EXPECT_TRUE(assignment->Param(0)->GetBool());

    mMessages.Clear();
    // Switching off sends no password at all and still counts as a complete request.
    Request(3, 235, [](KvGameMessage* m) { m->AddBool(false); });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(544) + T(546)}));
    EXPECT_EQ(mRules.IsPasswordRequired(kPasswordEntry_Join), 0);
}

TEST_F(LobbyRequestsTest, ServerAccessIsGrantedOnceAndRefusedWithItsReason) {
    // Each row breaks one condition of a grant and leaves the others met, so the reason code can
    // come only from that one. "Secret" against "secret" shows that the comparison minds upper and
    // lower case, and a missing password has its own reason, 0, apart from a wrong one, 1.
    struct Case {
        const char* what;
        bool enabled;
        int8_t holder;
        const char* password; // null: none sent
        int32_t reason;
    };
    const Case cases[] = {
        {"not enabled", false, -1, "secret", 3},
        {"someone holds it", true, 3, "secret", 2},
        {"wrong password", true, -1, "Secret", 1},
        {"no password", true, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        Info().mServerAccessPasswordRequired = c.enabled;
        Info().mServerAccessHolder = c.holder;
        Request(5, 299, [&](KvGameMessage* m) {
            if (c.password) {
                m->AddStr(c.password);
            }
        });
        const TsRecordedMessage* refused = mMessages.Find(303);
        ASSERT_NE(refused, nullptr);
        // The refusal goes to the asker alone, with the reason code as its first parameter.
        EXPECT_EQ(refused->recipients, LobbyBit(5));
        EXPECT_EQ(refused->Param(0)->GetInt(), c.reason);
        EXPECT_EQ(mMessages.Count(300), 0u);
    }

    mMessages.Clear();
    // Only the holder needs changing: the last row above left the password access enabled.
    Info().mServerAccessHolder = -1;
    Request(5, 299, [](KvGameMessage* m) { m->AddStr("secret"); });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(470) + "Bob"}));
    ASSERT_EQ(mMessages.Count(305), 1u);
    ASSERT_EQ(mMessages.Count(300), 1u);
    EXPECT_EQ(mMessages.Find(300)->Param(0)->GetChar(), 5);

    // A connection that holds no player of the lobby gets nothing, not even a refusal.
    {
        TsLogCapture log;
        mMessages.Clear();
        Info().mServerAccessHolder = -1;
        // The password is right and nobody holds access, so the missing player in slot 7 is the
        // only thing that can stop this request.
        Request(7, 299, [](KvGameMessage* m) { m->AddStr("secret"); });
        EXPECT_TRUE(Produced(299).empty());
        EXPECT_TRUE(log.Contains("OruRulesMgr::HandleRequestServerAccess - request from slot 7, which holds "
                                 "no player - ignoring\n"))
            << log.Text();
    }

    // The server's own user gets it whatever it sends, even while Bob holds it.
    mMessages.Clear();
    Info().mServerAccessHolder = 5;
    Request(0, 299, [](KvGameMessage* m) { m->AddStr("nonsense"); });
    ASSERT_EQ(mMessages.Count(300), 1u);
    EXPECT_EQ(mMessages.Find(300)->Param(0)->GetChar(), 0);
}

TEST_F(LobbyRequestsTest, OnlyTheHolderReleasesServerAccess) {
    TsLogCapture log;
    // Bob is in the game but does not hold access. His attempt must leave no message behind, so
    // the records need no clearing before Ann's request.
    Request(5, 301);
    EXPECT_TRUE(Produced(301).empty());
    EXPECT_TRUE(log.Contains("OruRulesMgr::HandleReleaseServerAccess - Server access not granted\n"));

    Request(3, 301);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(471) + "Ann"}));
    ASSERT_EQ(mMessages.Count(304), 1u);
    const TsRecordedMessage* assignment = mMessages.Find(302);
    ASSERT_NE(assignment, nullptr);
    // A release by request carries the former holder's slot and a false flag, nothing more.
    ASSERT_EQ(assignment->ParamCount(), 2);
    EXPECT_EQ(assignment->Param(0)->GetChar(), 3);
    EXPECT_FALSE(assignment->Param(1)->GetBool());

    mMessages.Clear();
    // Called directly with a second argument, the manager sets the flag to true and sends that
    // number as a third parameter: 4 here comes back as Param(2).
    mRules.ReleaseServerAccess(3, 4);
    assignment = mMessages.Find(302);
    ASSERT_EQ(assignment->ParamCount(), 3);
    EXPECT_TRUE(assignment->Param(1)->GetBool());
    EXPECT_EQ(assignment->Param(2)->GetInt(), 4);
}

// Each row must give exactly one private line, entry 341 followed by the reason, and no
// assignment. Bob asks for himself, so the right to ask is never the cause.
TEST_F(LobbyRequestsTest, TeamAssignmentRefusalsAreTheFirstThatApplies) {
    // The names of a player's fields are shifted against those in a request: mPlatoon holds the
    // company, mFireTeam the platoon and mPosition the fire team. Ann therefore sits at company 1,
    // platoon 2, fire team 1, the very place that the "position taken" row asks for.
    Player(3).mPlatoon = 1;
    Player(3).mFireTeam = 2;
    Player(3).mPosition = 1;
    struct Case {
        const char* what;
        std::function<void(OruGameInfo&, OruPlayerInfo&)> set;
        int32_t company, platoon, fireTeam;
        int refusal;
    };
    const Case cases[] = {
        {"observer in an open company", [](OruGameInfo&, OruPlayerInfo& p) { p.mObserver = true; }, 1, 1, 1,
         407},
        {"position taken", nullptr, 1, 2, 1, 342},
        {"random teams", [](OruGameInfo& i, OruPlayerInfo&) { i.mRandomTeams = true; }, 1, 1, 1, 343},
        {"company closed", nullptr, 0, 1, 1, 408},
        {"third platoon without game type in configuration 2",
         [](OruGameInfo& i, OruPlayerInfo&) { i.mLobbyConfig = 2; }, 1, 3, 1, 409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        // Undoes what an earlier row set in the game info, such as random teams or configuration
        // 2. The observer flag lives in the player's record and is reset separately.
        Info().Reset();
        Player(5).mObserver = false;
        if (c.set) {
            c.set(Info(), Player(5));
        }
        Request(5, 253, [&](KvGameMessage* m) {
            AddSlot(m, 5);
            m->AddInt(c.company);
            m->AddInt(c.platoon);
            m->AddInt(c.fireTeam);
        });
        EXPECT_EQ(mMessages.Count(254), 0u);
        ASSERT_EQ(mMessages.Count(90), 1u);
        const TsRecordedMessage* line = mMessages.Find(90);
        EXPECT_EQ(line->recipients, LobbyBit(5));
        // This parameter is 1 here, whereas the public announcement of the player limit has 0 in
        // the same place.
        EXPECT_EQ(line->Param(1)->GetChar(), 1);
        EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(341) + T(c.refusal)}));
    }
}

// Tries a company above the range, one below it and the largest int32, to which not even 1 could
// be added without overflow. Both handlers that take a company must drop the request with a log
// line, with no chat refusal.
TEST_F(LobbyRequestsTest, CompanyIndexFromTheNetworkIsCheckedFirst) {
    for (int32_t company : {5, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(company);
        TsLogCapture log;
        mMessages.Clear();
        Request(5, 253, [&](KvGameMessage* m) {
            AddSlot(m, 5);
            m->AddInt(company);
            m->AddInt(1);
            m->AddInt(1);
        });
        Request(3, 251, [&](KvGameMessage* m) {
            m->AddInt(2);
            m->AddInt(company);
        });
        // The counts are unsigned and cannot cancel out, so a sum of zero means that each one is
        // zero.
        EXPECT_EQ(mMessages.Count(254) + mMessages.Count(252) + mMessages.Count(90), 0u);
        EXPECT_TRUE(log.Contains("OruRulesMgr::HandleRequestTeamAssignment - company "));
        EXPECT_TRUE(log.Contains("OruRulesMgr::HandlePlatoonCompanyRequest - company "));
    }
}

// The value 5 closes a company. Ann is in company 2, kept in mPlatoon, and must be moved out; Bob
// in company 1 must be left alone, hence exactly one reset.
TEST_F(LobbyRequestsTest, ClosingACompanyResetsItsPlayersFirst) {
    Player(3).mPlatoon = 2;
    Player(5).mPlatoon = 1;
    Request(3, 251, [](KvGameMessage* m) {
        m->AddInt(5);
        m->AddInt(2);
    });
    const auto resets = mMessages.WithId(254);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0]->Param(0)->GetChar(), 3);
    // Company, platoon and fire team all go to 0, which leaves the player without a place.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(resets[0]->Param(i)->GetInt(), 0);
    }
    const TsRecordedMessage* assignment = mMessages.Find(252);
    ASSERT_NE(assignment, nullptr);
    // The reset has to be posted before the company closes, so that no client sees a closed
    // company that still has players in it.
    EXPECT_LT(resets[0], assignment);
    // Company 2's text and no value text for "closed".
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(401)}));
}

// Some values are not available to a company under a given configuration. In the first row
// configuration 2 refuses the value 3 for company 2: the chat line puts the company number after
// entry 461 and then names the configuration, entry 395 for 2 and 396 for 3.
TEST_F(LobbyRequestsTest, PlatoonCompanyCombinationsRefusedByConfiguration) {
    struct Case {
        int32_t config, value, company;
        std::string text;
    };
    const Case cases[] = {
        {2, 3, 2, T(461) + "2" + T(386) + T(395)},
        {2, 5, 1, T(461) + "1" + T(386) + T(395) + T(462)},
        {3, 1, 3, T(461) + "3" + T(386) + T(396) + T(463)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mMessages.Clear();
        Info().mLobbyConfig = c.config;
        Info().mGameTypeId = 4; // a game type is chosen: no team resets
        Request(3, 251, [&](KvGameMessage* m) {
            m->AddInt(c.value);
            m->AddInt(c.company);
        });
        EXPECT_EQ(mMessages.Count(252), 0u);
        EXPECT_EQ(ChatTexts(), (std::vector<std::string>{c.text}));
    }
}

// Unlike the player limit, the time limit is assigned again even if it stays at 900; only the
// announcement is left out. A limit of 0 is announced with a text of its own, entry 556, in place
// of a number.
TEST_F(LobbyRequestsTest, TimeLimitAssignsEvenWhenUnchanged) {
    Request(3, 247, [](KvGameMessage* m) { m->AddInt(900); });
    EXPECT_EQ(mMessages.Count(248), 1u);
    EXPECT_TRUE(ChatTexts().empty());

    mMessages.Clear();
    Request(3, 247, [](KvGameMessage* m) { m->AddInt(0); });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(555) + T(556)}));
}

TEST_F(LobbyRequestsTest, UnknownKitRestrictionBecomesNoRestrictions) {
    auto known = std::make_unique<TsRulesWorld::KitRestriction>();
    known->mFile = "no_restrictions.kil";
    known->mName = "KIT_NONE";
    mWorld.mKitRestrictions.push_back(std::move(known));
    mWorld.mTexts["KIT_NONE"] = "No restrictions";
    // The game starts from another restriction, so falling back to no_restrictions.kil is a real
    // change and gets announced.
    Info().mKitRestriction = "tight.kil";

    Request(3, 288, [](KvGameMessage* m) { m->AddStr("nowhere.kil"); });
    const TsRecordedMessage* assignment = mMessages.Find(289);
    ASSERT_NE(assignment, nullptr);
    ASSERT_EQ(assignment->ParamCount(), 1);
    // The assignment carries the file of the record that was found, not the unknown name that was
    // asked for.
    EXPECT_STREQ(assignment->Param(0)->GetStr(), "no_restrictions.kil");
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(574) + "No restrictions"}));

    // A key without a text shows the record's name itself.
    mWorld.mTexts.clear();
    mMessages.Clear();
    Request(3, 288, [](KvGameMessage* m) { m->AddStr("no_restrictions.kil"); });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(574) + "KIT_NONE"}));
}

// A single kit request can produce two assignments. Bob's current actor and the kit he asks for
// are both banned, so each is replaced by the restriction's default, the actor first.
TEST_F(LobbyRequestsTest, KitAndActorFollowTheRestriction) {
    auto tight = std::make_unique<TsRulesWorld::KitRestriction>();
    tight->mFile = "no_restrictions.kil";
    tight->mBannedActor = "mp_plt1_male.atr";
    tight->mBannedKit = "rocket.kit";
    tight->mDefaultActor = "mp_plt3_male.atr";
    tight->mDefaultKit = "rifle.kit";
    mWorld.mKitRestrictions.push_back(std::move(tight));
    // Bob's request names no actor. The handler has to look at the one he already has, which is
    // why it is set to the banned one.
    Player(5).mActorFile = "mp_plt1_male.atr";

    Request(5, 255, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddStr("rocket.kit");
    });
    const TsRecordedMessage* actor = mMessages.Find(258);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Param(0)->GetChar(), 5);
    EXPECT_STREQ(actor->Param(1)->GetStr(), "mp_plt3_male.atr");
    const TsRecordedMessage* kit = mMessages.Find(256);
    ASSERT_NE(kit, nullptr);
    EXPECT_STREQ(kit->Param(1)->GetStr(), "rifle.kit");
    EXPECT_LT(actor, kit);

    // The holder may set another player's kit; a player may not.
    mMessages.Clear();
    Request(3, 255, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddStr("pistol.kit");
    });
    EXPECT_EQ(mMessages.Count(256), 1u);
    mMessages.Clear();
    Request(5, 255, [](KvGameMessage* m) {
        AddSlot(m, 3);
        m->AddStr("pistol.kit");
    });
    EXPECT_EQ(mMessages.Count(256), 0u);
}

// The prefix is compared with regard to case, so MP_PLT1 does not count as mp_plt and the request
// ends in the log.
TEST_F(LobbyRequestsTest, ActorPrefixIsExact) {
    TsLogCapture log;
    Request(5, 257, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddStr("MP_PLT1_male.atr");
    });
    EXPECT_EQ(mMessages.Count(258), 0u);
    EXPECT_TRUE(
        log.Contains("OruRulesMgr::HandleRequestActor - Ignoring actor file MP_PLT1_male.atr Does not match "
                     "multiplayer filename format mp_plt*\n"));
}

// Ann holds server access and still cannot declare Bob ready. This differs from the kit request,
// where the holder may act for another player.
TEST_F(LobbyRequestsTest, ReadyOnlyForTheSendersOwnSlot) {
    TsLogCapture log;
    Request(3, 292, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddBool(true);
    });
    EXPECT_EQ(mMessages.Count(293), 0u);
    EXPECT_TRUE(log.Contains(
        "OruRulesMgr::HandlePlayerReadyRequest - Ready request received from another system - ignoring\n"));
}

TEST_F(LobbyRequestsTest, VotesCountOnlyFromTheVoterWithTheRightToVote) {
    Player(5).mEligible = true;
    Info().mVoteKickActive = true;
    struct Case {
        const char* what;
        int8_t sender;
        int8_t voter;
        bool running;
        bool eligible;
        int32_t held; // the vote the voter's record holds already (2: none)
        bool accepted;
    };
    // The first row meets all the conditions; the others each fail for the reason they are named
    // after. Both a kick, 0, and a keep, 1, count as a vote already given, and only 2 leaves the
    // voter free to vote.
    const Case cases[] = {
        {"the voter itself", 5, 5, true, true, 2, true},
        {"a vote in another's name", 3, 5, true, true, 2, false},
        {"no vote running", 5, 5, false, true, 2, false},
        {"no right to vote", 5, 5, true, false, 2, false},
        {"a voter the network does not know", 7, 7, true, true, 2, false},
        {"a second vote after a kick", 5, 5, true, true, 0, false},
        {"a second vote after a keep", 5, 5, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsLogCapture log;
        mMessages.Clear();
        // Vote state, right to vote and held vote are set again for each row, so an accepted vote
        // cannot turn the next row into a second vote.
        Info().mVoteKickActive = c.running;
        Player(5).mEligible = c.eligible;
        Player(5).mVote = c.held;
        Request(c.sender, 313, [&](KvGameMessage* m) {
            AddSlot(m, c.voter);
            m->AddInt(1);
        });
        EXPECT_EQ(mMessages.Count(314), c.accepted ? 1u : 0u);
        // The refusals share one log text, so it must appear exactly when the vote is not
        // accepted.
        EXPECT_EQ(log.Contains("OruRulesMgr::HandleRegisterVoteRequest - Cannot accept vote - ignoring\n"),
                  !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(mMessages.Find(314)->recipients, LobbyBit(5) | LobbyBit(0));
        }
    }
}

TEST_F(LobbyRequestsTest, CallingAVoteStartsItUnlessTheHolderKicksAtOnce) {
    Request(5, 298, [](KvGameMessage* m) { m->AddStr("Ann"); });
    const auto mayVote = mMessages.WithId(312);
    // Message 312 goes out once for each of the three players. The second one is about Ann in slot
    // 3 and goes to her and the server only.
    ASSERT_EQ(mayVote.size(), 3u);
    EXPECT_EQ(mayVote[1]->Param(0)->GetChar(), 3);
    EXPECT_EQ(mayVote[1]->recipients, LobbyBit(3) | LobbyBit(0));
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(469) + "Ann"}));
    const TsRecordedMessage* start = mMessages.Find(310);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Param(0)->GetChar(), 3);
    EXPECT_STREQ(start->Param(1)->GetStr(), "Ann");

    // The server itself is never a target; an unknown name, or a caller the lobby does not hold,
    // changes nothing and is said.
    const struct {
        int8_t sender;
        const char* target;
        const char* line;
    } ignored[] = {
        {5, "Host", "OruRulesMgr::HandleCallVoteRequest - no player named Host to vote on - ignoring\n"},
        {5, "Nobody", "OruRulesMgr::HandleCallVoteRequest - no player named Nobody to vote on - ignoring\n"},
        {7, "Ann",
         "OruRulesMgr::HandleCallVoteRequest - request from slot 7, which holds no player - ignoring\n"},
    };
    // The server's player is reported like an unknown name. In the last row Ann would be a valid
    // target, so it is the caller in slot 7 who is turned down.
    for (const auto& c : ignored) {
        TsLogCapture log;
        mMessages.Clear();
        Request(c.sender, 298, [&](KvGameMessage* m) { m->AddStr(c.target); });
        EXPECT_TRUE(Produced(298).empty()) << c.target;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }

    mMessages.Clear();
    // Ann holds access, so her request kicks Bob directly: message 307 goes to him and the server,
    // and no vote is started.
    Request(3, 298, [](KvGameMessage* m) { m->AddStr("Bob"); });
    const TsRecordedMessage* kick = mMessages.Find(307);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(kick->Param(0)->GetChar(), 5);
    EXPECT_EQ(kick->recipients, LobbyBit(5) | LobbyBit(0));
    EXPECT_EQ(mMessages.Count(310), 0u);

    // While a vote runs, no other is called.
    mMessages.Clear();
    Info().mVoteKickActive = true;
    Request(5, 298, [](KvGameMessage* m) { m->AddStr("Ann"); });
    EXPECT_TRUE(Produced(298).empty());
}

// Bob and the server's player are in companies 1 and 2, so the vote is refused. The line goes to
// Bob alone and also carries his slot as its first parameter, where public announcements carry 0.
TEST_F(LobbyRequestsTest, PlatoonLeaderVoteAcrossCompaniesIsRefusedPrivately) {
    Player(5).mPlatoon = 1;
    Player(0).mPlatoon = 2;
    Request(5, 282, [](KvGameMessage* m) {
        AddSlot(m, 5);
        AddSlot(m, 0);
    });
    EXPECT_EQ(mMessages.Count(283), 0u);
    const TsRecordedMessage* line = mMessages.Find(90);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->recipients, LobbyBit(5));
    EXPECT_EQ(line->Param(0)->GetChar(), 5);
    EXPECT_EQ(line->Param(1)->GetChar(), 0);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(410)}));
}

// The same request is sent twice. It is first refused because observers are not allowed, then
// granted. As Bob has a place by then, the grant also posts a 254 for him next to the 285.
TEST_F(LobbyRequestsTest, ObserverModeResetsAnAssignedPlayer) {
    Info().mAllowObservers = false;
    Request(5, 284, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddBool(true);
    });
    EXPECT_EQ(mMessages.Count(285), 0u);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(344)}));

    mMessages.Clear();
    Info().mAllowObservers = true;
    Player(5).mAssigned = true;
    Request(5, 284, [](KvGameMessage* m) {
        AddSlot(m, 5);
        m->AddBool(true);
    });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(411)}));
    ASSERT_EQ(mMessages.Count(254), 1u);
    EXPECT_EQ(mMessages.Count(285), 1u);
}

// Bob is observing when the setting is switched off, so he gets a 285 with false. Two chat lines
// are expected in this order: entry 404, then the announcement of the setting itself.
TEST_F(LobbyRequestsTest, DisallowingObserversSendsThemBack) {
    Player(5).mObserver = true;
    Request(3, 270, [](KvGameMessage* m) { m->AddBool(false); });
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(404), T(570) + T(550)}));
    const auto back = mMessages.WithId(285);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Param(0)->GetChar(), 5);
    EXPECT_FALSE(back[0]->Param(1)->GetBool());
    EXPECT_EQ(mMessages.Count(271), 1u);
}

TEST_F(LobbyRequestsTest, LockingAMissionLoadsItOnTheServerAndAnnouncesNames) {
    // A file's place in its list is its id: raid.mis is the second mission and gets 1, ctf.gt is
    // the first game type and gets 0. The assignments carry these ids, while the request carries
    // file names.
    mWorld.mMissionFiles = {"first.mis", "raid.mis"};
    mWorld.mGameTypeFiles = {"ctf.gt"};
    Request(3, 384, [](KvGameMessage* m) {
        m->AddStr("raid.mis");
        m->AddBool(true);
        m->AddStr("ctf.gt");
    });
    const TsRecordedMessage* load = mMessages.Find(383);
    ASSERT_NE(load, nullptr);
    // Only the server is told to load; the others learn of the choice through the assignments.
    EXPECT_EQ(load->recipients, LobbyBit(0));
    ASSERT_EQ(load->ParamCount(), 3);
    EXPECT_STREQ(load->Param(2)->GetStr(), "ctf.gt");
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(576) + "map raid.mis", T(575) + "type ctf.gt"}));
    EXPECT_EQ(mMessages.Find(242)->Param(0)->GetUShort(), 1);
    EXPECT_EQ(mMessages.Find(240)->Param(0)->GetUShort(), 0);

    // Unchanged ids still assign, silently.
    mMessages.Clear();
    Info().mMissionId = 1;
    Info().mGameTypeId = 0;
    // The server's user sends this while Ann still holds access. For this request slot 0 is
    // accepted as well as the holder, unlike for the settings.
    Request(0, 384, [](KvGameMessage* m) {
        m->AddStr("raid.mis");
        m->AddBool(true);
        m->AddStr("ctf.gt");
    });
    EXPECT_TRUE(ChatTexts().empty());
    EXPECT_EQ(mMessages.Count(242), 1u);
    EXPECT_EQ(mMessages.Count(240), 1u);
}

TEST_F(LobbyRequestsTest, SettingAnnouncementsNameTheNewValue) {
    struct Case {
        uint16_t request;
        LobbyParams params;
        std::vector<std::string> texts;
        uint16_t assignment; // 0: refused
    };
    // Entries 549 and 550 serve as the texts for on and off in several rows. One request can also
    // give two lines: lowering the difficulty to 0 adds a line that refers to the configuration,
    // and 308 announces each of its two numbers separately.
    const Case cases[] = {
        {237, [](KvGameMessage* m) { m->AddBool(false); }, {T(548) + T(550)}, 238},
        {290, [](KvGameMessage* m) { m->AddInt(0); }, {T(551) + T(550)}, 291},
        {243, [](KvGameMessage* m) { m->AddInt(2); }, {T(394) + T(395)}, 244},
        {260, [](KvGameMessage* m) { m->AddBool(true); }, {T(563) + T(557)}, 261},
        {264, [](KvGameMessage* m) { m->AddInt(0); }, {T(464) + T(386) + T(397), T(564) + T(565)}, 265},
        {266, [](KvGameMessage* m) { m->AddInt(4); }, {T(465) + T(466) + T(316)}, 267},
        {268, [](KvGameMessage* m) { m->AddBool(true); }, {T(569) + T(549)}, 269},
        {272, [](KvGameMessage* m) { m->AddBool(true); }, {T(571) + T(549)}, 273},
        {276, [](KvGameMessage* m) { m->AddBool(true); }, {T(573) + T(549)}, 277},
        {308,
         [](KvGameMessage* m) {
             m->AddInt(3);
             m->AddInt(4);
         },
         {T(554) + T(267), T(542) + "4"},
         309},
        {249, [](KvGameMessage* m) { m->AddInt(2); }, {T(558) + T(318)}, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        mMessages.Clear();
        Request(3, c.request, c.params);
        EXPECT_EQ(ChatTexts(), c.texts);
        EXPECT_EQ(mMessages.Count(c.assignment), 1u);
    }
}

// Random zones and random teams cannot be switched on in configuration 2, and AI backup is refused
// in configuration 4 with respawn type 2. The refusal in chat names the setting that stands in the
// way: entry 318 is also the text with which respawn type 2 is announced.
TEST_F(LobbyRequestsTest, RefusalsThatDependOnTheConfiguration) {
    Info().mLobbyConfig = 2;
    Request(3, 268, [](KvGameMessage* m) { m->AddBool(true); });
    EXPECT_EQ(mMessages.Count(269), 0u);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(467) + T(386) + T(395)}));

    mMessages.Clear();
    Request(3, 276, [](KvGameMessage* m) { m->AddBool(true); });
    EXPECT_EQ(mMessages.Count(277), 0u);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(468) + T(386) + T(395)}));

    // AI backup refusals are private lines to the requester.
    mMessages.Clear();
    Info().mLobbyConfig = 4;
    Info().mRespawnType = 2;
    Request(3, 274, [](KvGameMessage* m) { m->AddBool(true); });
    EXPECT_EQ(mMessages.Count(275), 0u);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{T(387) + T(466) + T(318)}));
    EXPECT_EQ(mMessages.Find(90)->recipients, LobbyBit(3));
}

TEST_F(LobbyRequestsTest, RequestsWithoutTheirParametersAreDroppedWithALine) {
    // Ann sends these, so the access check cannot be what stops them. Requests that are valid
    // without parameters do not belong here: 301 takes none, and 299 without a password is
    // answered with reason 0.
    for (uint16_t id : std::initializer_list<uint16_t>{233, 251, 253, 255, 282, 284, 313, 384}) {
        SCOPED_TRACE(id);
        TsLogCapture log;
        mMessages.Clear();
        Request(3, id);
        EXPECT_TRUE(Produced(id).empty());
        EXPECT_TRUE(log.Contains("lacks its parameters, ignored"));
    }
}
