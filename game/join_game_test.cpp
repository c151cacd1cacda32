/*
 * Plays the join handshake over a loopback stream, first between the real server and scripted
 * peers, then between the real client and a scripted host. The table kJnJoin lists the packets of
 * a join with the state each side has after them, and both step-by-step tests walk it, sending the
 * rows of the scripted side and waiting for the rows of the real one. Scripted sides note what
 * they hear, and the tests compare those notes, the network manager's slot states and the log with
 * what is expected. The tests drive both ends themselves, pumping the game and the scripted side
 * in turn until a condition holds or the turns run out. The remaining tests cover refusals,
 * password waits, limits on one address and timeouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_client.h"
#include "net/game/game_info_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/game/oru_connections.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/control_packets.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/host_query.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/fake_data_port.h"
#include "testsupport/net/scripted_client.h"

namespace {

// What a scripted side heard from the real one: the packet type and its one value.
struct JnHeard {
    uint16_t mType;
    int32_t mValue;
};

// Nothing in a version packet is checked by value here, so it yields a constant 0 and only its
// type counts.
int32_t JnValueOf(const KvVersionPacket&) {
    return 0;
}
int32_t JnValueOf(const KvEntryGrantedPacket& p) {
    return p.mSlot;
}
int32_t JnValueOf(const KvDisconnectPacket& p) {
    return p.mReason;
}
int32_t JnValueOf(const KvPasswordRequestPacket& p) {
    return p.mPasswordKind;
}
int32_t JnValueOf(const KvClientInfoPacket& p) {
    return p.mGameId;
}
int32_t JnValueOf(const KvPasswordPacket& p) {
    return p.mPasswordKind;
}
// An entry packet yields the class id of the record it carries, which tells the test what kind of
// record was sent; -1 stands for a packet without one.
int32_t JnValueOf(const KvEntryPacket& p) {
    return p.GetRecord() ? p.GetRecord()->GetClassId() : -1;
}

// Where a scripted side notes what it heard.
class JnEar {
public:
    virtual ~JnEar() = default;
    // Kept in the order of arrival, as the tests walk it with a running index.
    std::vector<JnHeard> mHeardPackets;
    // Filled by password packets alone, so it stays empty on a side that registers no reader for
    // them.
    std::vector<std::string> mPasswords;
};

// The real side's handshake packets as a scripted side reads them: noted, never acted on, since
// the real handlers would act on this process's own network manager.
template <class P> class JnHeardPacket final : public P {
public:
    using P::P;
    // The copy has to be of this type too: a copy made as a plain P would run P's own Handle.
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<JnHeardPacket>(*this); }
    // The receiver is seen here as a dispatcher, and JnPeer and JnHost are a JnEar through their
    // other base, so the cast goes sideways between the two. A receiver that is no JnEar gives
    // null and the packet is dropped unnoted.
    void Handle(KvPacketDispatcher* receiver) override {
        if (auto* ear = dynamic_cast<JnEar*>(receiver)) {
            ear->mHeardPackets.push_back({this->GetType(), JnValueOf(*this)});
            // Decided at compile time, so that the other packet types need no mPassword member for
            // this template to build.
            if constexpr (std::is_same_v<P, KvPasswordPacket>) {
                ear->mPasswords.emplace_back(this->mPassword.Chars());
            }
        }
    }
};

// A scripted player joining the real server.
class JnPeer final : public TsScriptedClient, public JnEar {
public:
    JnPeer() : TsScriptedClient(KvTcpIpProtocol("127.0.0.1", true)) {
        // These four are the types the server sends during a join; each is read as its noting
        // version. A type that a test waits for must be registered here, or it does not reach
        // mHeardPackets.
        Register(kPacketType_Version, &KvStreamPacketFactory<JnHeardPacket<KvVersionPacket>>);
        Register(kPacketType_EntryGranted, &KvStreamPacketFactory<JnHeardPacket<KvEntryGrantedPacket>>);
        Register(kPacketType_Disconnect, &KvStreamPacketFactory<JnHeardPacket<KvDisconnectPacket>>);
        Register(kPacketType_PasswordRequest, &KvStreamPacketFactory<JnHeardPacket<KvPasswordRequestPacket>>);
    }
};

// A scripted server on the loopback that the real client joins.
class JnHost final : public TsRecordingServer, public JnEar {
public:
    JnHost() : TsRecordingServer(KvTcpIpProtocol("127.0.0.1", false)) {
        // The other direction: the three types a client sends during a join.
        Register(kPacketType_ClientInfo, &KvStreamPacketFactory<JnHeardPacket<KvClientInfoPacket>>);
        Register(kPacketType_Password, &KvStreamPacketFactory<JnHeardPacket<KvPasswordPacket>>);
        Register(kPacketType_Entry, &KvStreamPacketFactory<JnHeardPacket<KvEntryPacket>>);
    }
};

// One packet of a join on the wire, in order, and both sides' connect states once it was handled:
// the server's for the joining slot, the client's for the server.
enum class JnWhen { kAlways, kWithPassword, kWithoutPassword };
// The states are those after the packet was handled, not before it was sent. A row may repeat the
// state of the row before, and waiting for such a row ends at once.
struct JnStep {
    bool mFromServer;
    uint16_t mType;
    uint16_t mServerState;
    uint16_t mClientState;
    // Picks the rows of one kind of join; JnApplies reads it.
    JnWhen mWhen;
};
// A join without a password takes four of these rows: version, client info, entry granted, entry.
// One with a password takes six, with the request and the password in between. The client info has
// two rows because the server goes on to PendingPassword in one case and straight to PendingEntry
// in the other. The order matters, as the tests send and await the packets row by row.
const JnStep kJnJoin[] = {
    {true, kPacketType_Version, kUserConnectState_PendingInfo, kUserConnectState_PendingEntry,
     JnWhen::kAlways},
    {false, kPacketType_ClientInfo, kUserConnectState_PendingPassword, kUserConnectState_PendingEntry,
     JnWhen::kWithPassword},
    // The client answers at once with the join password the rules manager holds.
    {true, kPacketType_PasswordRequest, kUserConnectState_PendingPassword, kUserConnectState_PendingEntry,
     JnWhen::kWithPassword},
    {false, kPacketType_Password, kUserConnectState_PendingEntry, kUserConnectState_PendingEntry,
     JnWhen::kWithPassword},
    {false, kPacketType_ClientInfo, kUserConnectState_PendingEntry, kUserConnectState_PendingEntry,
     JnWhen::kWithoutPassword},
    {true, kPacketType_EntryGranted, kUserConnectState_PendingEntry, kUserConnectState_Connected,
     JnWhen::kAlways},
    {false, kPacketType_Entry, kUserConnectState_Connected, kUserConnectState_Connected, JnWhen::kAlways},
};

bool JnApplies(const JnStep& step, bool password) {
    // Comparing two truths covers both special kinds: a kWithoutPassword row with password false
    // gives false == false and applies, while the same row with password true gives false == true
    // and is skipped.
    return step.mWhen == JnWhen::kAlways || (step.mWhen == JnWhen::kWithPassword) == password;
}

// The messages the running game posts that a test looks at: the id and its first two values.
class JnNotes final : public IKvGameMessageHandler {
public:
    struct Note {
        uint16_t mId;
        int32_t mFirst;
        int32_t mSecond;
    };
    // The manager calls this object from now on without owning it, so the object has to take
    // itself off again in its destructor.
    explicit JnNotes(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessorUnowned(id, this, 100000);
        }
    }
    ~JnNotes() override {
        // The manager may be gone already if the notes outlive the game, and then there is nothing
        // left to unregister from.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(this);
        }
    }
    void Invoke(KvGameMessage* message) override {
        const KvObject* first = message->GetParam(0);
        const KvObject* second = message->GetParam(1);
        // A missing parameter is noted as -1. The first is read as a short and the second as an
        // int, so the numbers mean something only for messages that carry those types.
        mNotes.push_back({message->GetId(), first ? first->GetShort() : -1, second ? second->GetInt() : -1});
    }
    // The handler is its own object: this is the pointer that the destructor hands to
    // UnregisterObject.
    bool IsBoundTo(const void* object) const override { return object == this; }
    const void* GetObject() const override { return this; }
    size_t Count(uint16_t id) const {
        return static_cast<size_t>(
            std::count_if(mNotes.begin(), mNotes.end(), [&](const Note& n) { return n.mId == id; }));
    }
    std::vector<Note> mNotes;
};

// A dedicated server of the real managers on the loopback, joined by scripted peers.
class JoinGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
    }
    // Null when the current connection is not a server's, so a test first checks that the server
    // runs.
    KvServerConnection* Connection() const {
        return dynamic_cast<KvServerConnection*>(gOruNetworkMgr->GetConnection());
    }
    // Runs both sides until `done` holds or the turns run out.
    template <class F> void PumpUntil(JnPeer& peer, F done) {
        // The condition is tested before each turn, so one that holds already costs none. Running
        // out of turns is not reported, which is why callers check the condition again afterwards.
        // A condition that is constantly false runs exactly 300 turns and serves to let things
        // settle. The loop leaves mClock alone.
        for (int i = 0; i < 300 && !done(); ++i) {
            gOruGameMgr->Update();
            peer.Update();
        }
    }
    void Join(JnPeer& peer) {
        ASSERT_TRUE(peer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
        // The first packet heard is the server's welcome, and by then the peer should know its
        // slot. Slot 1 is expected, so an earlier peer must have freed it before the next one
        // calls Join.
        PumpUntil(peer, [&] { return !peer.mHeardPackets.empty(); });
        ASSERT_EQ(peer.GetLocalId(), 1) << mLog.Text();
    }
    void SendInfo(JnPeer& peer, uint8_t gameId) {
        // The version sent is the network manager's own, so that only the game id can be at fault.
        const KvClientInfoPacket info(gameId, gKvNetworkMgr->GetVersion());
        ASSERT_TRUE(peer.Send(&info, kKvClientServer));
    }
    void SendEntry(JnPeer& peer) {
        OruPlayerInfo* record = new OruPlayerInfo();
        record->mUserName = KvString("Ann");
        const KvEntryPacket entry(record);
        // Drops the reference held since new; from here on the record lives through the packet,
        // which is sent only afterwards.
        record->RemoveRef();
        ASSERT_TRUE(peer.Send(&entry, kKvClientServer));
    }
    static uint16_t SlotState(int8_t slot) { return gKvNetworkMgr->GetState(slot); }
    // Counts repeats as well, which the password rounds need, since one connection is asked
    // several times.
    static size_t Heard(const JnPeer& peer, uint16_t type) {
        return static_cast<size_t>(std::count_if(peer.mHeardPackets.begin(), peer.mHeardPackets.end(),
                                                 [&](const JnHeard& heard) { return heard.mType == type; }));
    }
};

TEST_F(JoinGameTest, APlayerJoinsTheRealServerStepByStepWithAndWithoutAPassword) {
    // The connection has to be the game's own server class, not just the engine's, for the test to
    // say anything about the game.
    ASSERT_NE(dynamic_cast<OruServerConnection*>(gOruNetworkMgr->GetConnection()), nullptr) << mLog.Text();
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    EXPECT_EQ(SlotState(0), kUserConnectState_Connected) << "the host's own player";
    EXPECT_EQ(gKvNetworkMgr->GetSlotValue(0), 5) << "a dedicated server's own player only watches";

    // Both passes run on the same server, so the second also shows that the slot the first peer
    // left can be used again.
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "with a password" : "without a password");
        // Set in both passes, since the setting stays in the rules manager from one pass to the
        // next.
        gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, password ? 1 : 0);
        if (password) {
            gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("open sesame"));
        }
        // A new peer for each pass starts with nothing heard, which lets heard count from 0 again.
        JnPeer peer;
        Join(peer);
        // The peer has been welcomed but has not introduced itself yet, so the server has no name
        // to show.
        EXPECT_EQ(gOruNetworkMgr->GetServer()->GetClientText(1), "[CONNECTING]");
        // The peer plays the client's rows; the server's rows are what the peer hears.
        size_t heard = 0;
        for (const JnStep& step : kJnJoin) {
            if (!JnApplies(step, password)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "packet " << step.mType);
            if (step.mFromServer) {
                // heard is the index of the next packet not yet looked at, so a longer list means
                // that it arrived. The version is at index 0, heard during Join; the grant is at
                // index 1 without a password and at 2 with one, after the request.
                PumpUntil(peer, [&] { return peer.mHeardPackets.size() > heard; });
                ASSERT_GT(peer.mHeardPackets.size(), heard) << mLog.Text();
                EXPECT_EQ(peer.mHeardPackets[heard].mType, step.mType);
                if (step.mType == kPacketType_EntryGranted) {
                    // The slot granted must be the one Join saw, as the checks below all look at
                    // slot 1.
                    EXPECT_EQ(peer.mHeardPackets[heard].mValue, 1) << "the slot given";
                }
                if (step.mType == kPacketType_PasswordRequest) {
                    EXPECT_EQ(peer.mHeardPackets[heard].mValue, kPasswordEntry_Join);
                }
                ++heard;
            } else if (step.mType == kPacketType_ClientInfo) {
                SendInfo(peer, gKvGameRulesMgr->GetGameId());
            } else if (step.mType == kPacketType_Password) {
                const KvPasswordPacket reply(kPasswordEntry_Join, KvString("open sesame"));
                ASSERT_TRUE(peer.Send(&reply, kKvClientServer));
            } else {
                SendEntry(peer);
            }
            // Done for the server's rows too: having sent a packet, the server must also be in the
            // state the row names. After EntryGranted it still waits for the entry record and is
            // not Connected.
            PumpUntil(peer, [&] { return SlotState(1) == step.mServerState; });
            EXPECT_EQ(SlotState(1), step.mServerState) << mLog.Text();
        }
        EXPECT_FALSE(mLog.Contains("open sesame")) << "a password is never logged";
        // Announced to everybody: its slot is filled and named, as a player of the lobby.
        PumpUntil(peer, [&] { return gKvNetworkMgr->IsSlotFilled(1); });
        EXPECT_TRUE(gKvNetworkMgr->IsSlotFilled(1));
        EXPECT_EQ(gKvNetworkMgr->GetSlotValue(1), 1);
        EXPECT_EQ(gOruNetworkMgr->GetServer()->GetClientText(1), "Ann");

        // Leaving closes the slot and frees it for the next player.
        peer.Close();
        // The server learns of the closed stream only while it is pumped, so the slot is not free
        // at once.
        PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_Unconnected; });
        EXPECT_EQ(SlotState(1), kUserConnectState_Unconnected) << mLog.Text();
        EXPECT_FALSE(Connection()->IsPendingSlot(1));
        EXPECT_FALSE(gKvNetworkMgr->IsSlotFilled(1)) << "its leaving was announced";
        EXPECT_EQ(gOruNetworkMgr->GetServer()->GetClientText(1), "[DISCONNECTING/UNCONNECTED]");
    }
}

TEST_F(JoinGameTest, TheServerRefusesAPlayerWithTheReasonAndClosesTheSlot) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    enum class Fault { kGameId, kPassword, kFull, kNotAccepting };
    struct Case {
        Fault fault;
        uint16_t reason;
        const char* text;
    };
    // Each case spoils one thing and leaves the others good, so the reason heard can come from
    // that one alone.
    const Case cases[] = {
        {Fault::kGameId, kDisconnectReason_Version, "another game's id"},
        {Fault::kPassword, kDisconnectReason_Password, "a wrong password"},
        {Fault::kFull, kDisconnectReason_Full, "no room in the game record"},
        {Fault::kNotAccepting, 5, "the server takes no players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // These settings outlast a case, so each case sets all of them again. The password, for
        // instance, is required in the kPassword case alone, and room for 16 players comes back
        // after the case that allows 1.
        gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, c.fault == Fault::kPassword ? 1 : 0);
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("right one"));
        gIOruStateMgr->GetOruGameInfo()->mMaxPlayers = c.fault == Fault::kFull ? 1 : 16;
        Connection()->SetAccepting(c.fault == Fault::kNotAccepting ? 0 : 1);

        JnPeer peer;
        Join(peer);
        // The addition yields an int, hence the cast. An id of 255 would wrap to 0, which still
        // differs from the real one.
        SendInfo(peer, c.fault == Fault::kGameId ? uint8_t(gKvGameRulesMgr->GetGameId() + 1)
                                                 : gKvGameRulesMgr->GetGameId());
        if (c.fault == Fault::kPassword) {
            // Asked again after each wrong try but the last.
            for (uint8_t tries = 0; tries < KvServerConnection::kPasswordTries; ++tries) {
                // The request for this try must come before the answer to it. With tries at 0 one
                // request is awaited, with tries at 2 the third. After the last wrong answer no
                // further request is awaited here, but the disconnect below.
                PumpUntil(peer, [&] { return Heard(peer, kPacketType_PasswordRequest) > tries; });
                ASSERT_EQ(Heard(peer, kPacketType_PasswordRequest), tries + 1u) << mLog.Text();
                const KvPasswordPacket reply(kPasswordEntry_Join, KvString("wrong one"));
                ASSERT_TRUE(peer.Send(&reply, kKvClientServer));
            }
        }
        if (c.fault == Fault::kNotAccepting) {
            // This refusal falls later than the others: the server takes the client info and goes
            // on to PendingEntry, and only the entry record brings the disconnect.
            PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_PendingEntry; });
            SendEntry(peer);
        }
        // Join has waited for a first packet, so there is a last one to look at. The disconnect
        // has to be that last one: a packet after it fails the check below.
        PumpUntil(peer, [&] { return peer.mHeardPackets.back().mType == kPacketType_Disconnect; });
        ASSERT_EQ(peer.mHeardPackets.back().mType, kPacketType_Disconnect) << mLog.Text();
        EXPECT_EQ(peer.mHeardPackets.back().mValue, c.reason);
        // The server may still be closing the slot here, so only Connected is ruled out; that the
        // slot becomes free is checked once the peer has closed.
        EXPECT_NE(SlotState(1), kUserConnectState_Connected);
        EXPECT_FALSE(mLog.Contains("right one") || mLog.Contains("wrong one"));

        // The refused peer goes; its slot is free again.
        peer.Close();
        PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_Unconnected; });
        EXPECT_EQ(SlotState(1), kUserConnectState_Unconnected) << mLog.Text();
    }
}

TEST_F(JoinGameTest, PasswordGuessesAreThreeAConnectionAndTheAddressWaitsLongerEachTime) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, 1);
    gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("right one"));
    // Three tries of a connection, then the address waits: the right password is not even
    // checked while it does.
    struct Round {
        const char* mTried;
        // What the server reports for the address right after the round.
        uint32_t mWaitAfter;
    };
    // The wait doubles with each refused connection, from 1000 to 64000 ms, and the eighth round
    // shows that it stops there. The second round tries the right password and is refused like the
    // rest, because the clock stands still between rounds and the first wait is still running.
    const Round rounds[] = {{"wrong one", 1000},  {"right one", 2000},  {"wrong one", 4000},
                            {"wrong one", 8000},  {"wrong one", 16000}, {"wrong one", 32000},
                            {"wrong one", 64000}, {"wrong one", 64000}};
    // Goes through one whole connection and gives the state its slot reached, or
    // kUserConnectState_Closed if it was refused for its password. It uses EXPECT checks
    // throughout, since the ASSERT ones return without a value and do not compile in a function
    // that returns one.
    auto tryToJoin = [&](const char* password, uint8_t tries) {
        JnPeer peer;
        EXPECT_TRUE(peer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
        PumpUntil(peer, [&] { return !peer.mHeardPackets.empty(); });
        const int8_t slot = peer.GetLocalId();
        EXPECT_GT(slot, 0) << mLog.Text();
        SendInfo(peer, gKvGameRulesMgr->GetGameId());
        for (uint8_t t = 0; t < tries; ++t) {
            PumpUntil(peer, [&] { return Heard(peer, kPacketType_PasswordRequest) > t; });
            EXPECT_EQ(Heard(peer, kPacketType_PasswordRequest), t + 1u) << mLog.Text();
            const KvPasswordPacket reply(kPasswordEntry_Join, KvString(password));
            EXPECT_TRUE(peer.Send(&reply, kKvClientServer));
        }
        // Either end will do: the refusal after the last try, or the state after an accepted
        // password.
        PumpUntil(peer, [&] {
            return peer.mHeardPackets.back().mType == kPacketType_Disconnect ||
                   SlotState(slot) == kUserConnectState_PendingEntry;
        });
        // Read before the peer closes, since closing takes the slot back to unconnected.
        const uint16_t reached = SlotState(slot);
        // A disconnect for another reason does not count as refused; the slot's own state is
        // returned then.
        const bool refused = peer.mHeardPackets.back().mType == kPacketType_Disconnect &&
                             peer.mHeardPackets.back().mValue == kDisconnectReason_Password;
        peer.Close();
        // The slot must be free before the next round connects, or joins would pile up and the
        // slot numbers in the log would change.
        PumpUntil(peer, [&] { return SlotState(slot) == kUserConnectState_Unconnected; });
        return refused ? uint16_t{kUserConnectState_Closed} : reached;
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(testing::Message() << round.mTried << ", then " << round.mWaitAfter << " ms");
        EXPECT_EQ(tryToJoin(round.mTried, KvServerConnection::kPasswordTries), kUserConnectState_Closed);
        EXPECT_EQ(Connection()->GetPasswordWaitMs("127.0.0.1"), round.mWaitAfter);
    }
    // The first three lines come from the first round. The last comes from the second, where the
    // first wait has all of its 1000 ms left since no time has passed. The newline at the end of
    // each makes the match cover the line to its end.
    for (const char* line :
         {"KvServerConnection: wrong password from 127.0.0.1 in slot 1, try 1 of 3\n",
          "KvServerConnection: wrong password from 127.0.0.1 in slot 1, try 3 of 3\n",
          "KvServerConnection: slot 1 of 127.0.0.1 is closed after 3 refused passwords; its "
          "address waits 1000 ms before its next try\n",
          "KvServerConnection: password from 127.0.0.1 in slot 1 not checked, its address "
          "waits 1000 ms more, try 1 of 3\n"}) {
        EXPECT_TRUE(mLog.Contains(line)) << line << mLog.Text();
    }
    EXPECT_FALSE(mLog.Contains("right one") || mLog.Contains("wrong one"))
        << "the text tried is never logged";

    // Once the wait is over, the right password lets the player in and the address starts afresh.
    mClock.AdvanceMs(64001);
    // The clock has passed the longest wait, 64000 ms, by 1 ms. One try is enough now, and
    // PendingEntry is as far as this peer gets, as it sends no entry record.
    EXPECT_EQ(tryToJoin("right one", 1), kUserConnectState_PendingEntry) << mLog.Text();
    EXPECT_EQ(Connection()->GetPasswordWaitMs("127.0.0.1"), 0u);
}

TEST_F(JoinGameTest, SilentPeersOfOneAddressHoldNoMoreThanItsShareAndTheRestWaitUnwelcomed) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    KvServer* server = gOruNetworkMgr->GetServer();
    const KvAddress joinAt = server->GetListenAddress();
    // Converted once, to compare with the server's counts without mixing signed and unsigned.
    const auto share = static_cast<size_t>(KvServerConnection::kMaxJoiningPerAddress);
    std::vector<std::unique_ptr<JnPeer>> peers;
    // Runs a fixed number of turns for the game and each peer connected so far. It refers to the
    // vector itself, so peers added later are pumped as well.
    auto pump = [&](int turns) {
        for (int i = 0; i < turns; ++i) {
            gOruGameMgr->Update();
            for (auto& peer : peers) {
                peer->Update();
            }
        }
    };
    // One after the other, so that none waits in the kernel's backlog instead.
    for (size_t i = 0; i < share + KvServer::kMaxWaitingPerHost + 1; ++i) {
        peers.push_back(std::make_unique<JnPeer>());
        ASSERT_TRUE(peers.back()->Connect(joinAt));
        pump(20);
    }
    pump(300);
    // None of the peers sends its client info, so those let in stay in the joining count for the
    // whole test.
    EXPECT_EQ(Connection()->CountJoining(), KvServerConnection::kMaxJoiningPerAddress);
    EXPECT_EQ(server->GetClientCount(), share);
    EXPECT_EQ(server->GetWaitingCount(), KvServer::kMaxWaitingPerHost);
    EXPECT_TRUE(
        mLog.Contains("KvServer: 127.0.0.1 already has 4 streams waiting among 4; its new stream is closed"))
        << mLog.Text();

    // One that goes makes room for one that waited.
    peers[0]->Close();
    pump(300);
    EXPECT_EQ(Connection()->CountJoining(), KvServerConnection::kMaxJoiningPerAddress) << mLog.Text();
    EXPECT_EQ(server->GetWaitingCount(), KvServer::kMaxWaitingPerHost - 1);
    size_t welcomed = 0;
    // Leaves out the peer that closed. Of the share let in at first, one less remains, and the one
    // moved up from the queue makes up the number.
    for (size_t i = 1; i < peers.size(); ++i) {
        welcomed += peers[i]->GetLocalId() > 0 ? 1 : 0;
    }
    EXPECT_EQ(welcomed, share);
}

TEST_F(JoinGameTest, HalfOpenJoinsOfOneAddressNeitherHoldTheDoorNorStayLong) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    KvServer* server = gOruNetworkMgr->GetServer();
    const std::string silent = "10.4.4.4";
    std::vector<TsFakeDataPort*> streams;
    // As many streams as the server takes joins in total, yet from a single address, so the share
    // of an address has to stop them before the total does.
    for (uint16_t i = 0; i < KvServerConnection::kMaxJoining; ++i) {
        // Each stream gets a port of its own, from 5000 upwards. The server owns it after
        // TakeStream.
        auto port =
            std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, silent.c_str(), 5000 + i));
        streams.push_back(port.get());
        server->TakeStream(std::move(port));
    }
    JnPeer peer;
    // Runs through all the turns to let the server sort the streams. The peer is updated as well
    // but has not connected yet.
    PumpUntil(peer, [] { return false; });
    EXPECT_EQ(Connection()->CountJoiningFrom(silent), KvServerConnection::kMaxJoiningPerAddress);
    EXPECT_EQ(server->GetWaitingCount(), static_cast<size_t>(KvServerConnection::kMaxJoining -
                                                             KvServerConnection::kMaxJoiningPerAddress))
        << "the rest of that address wait";

    // A player of another address walks in at once and plays.
    ASSERT_TRUE(peer.Connect(server->GetListenAddress()));
    PumpUntil(peer, [&] { return !peer.mHeardPackets.empty(); });
    // Taken from the peer and not assumed to be 1, since the silent streams got their slots before
    // it.
    const int8_t slot = peer.GetLocalId();
    ASSERT_GT(slot, 0) << mLog.Text();
    SendInfo(peer, gKvGameRulesMgr->GetGameId());
    PumpUntil(peer, [&] { return SlotState(slot) == kUserConnectState_PendingEntry; });
    SendEntry(peer);
    PumpUntil(peer, [&] { return SlotState(slot) == kUserConnectState_Connected; });
    // The player must be fully in before the clock moves, because a join still under way would be
    // timed out like the silent ones.
    ASSERT_EQ(SlotState(slot), kUserConnectState_Connected) << mLog.Text();

    // The half-open joins go after ten seconds; those that waited have their turn and go as well.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Just over the ten seconds, by 10 ms, so a join let in before the step is overdue after
        // it, while one let in afterwards starts its own time.
        mClock.AdvanceMs(10010);
        PumpUntil(peer, [] { return false; });
        EXPECT_EQ(Connection()->CountJoiningFrom(silent),
                  round == 0 ? KvServerConnection::kMaxJoiningPerAddress : 0)
            << mLog.Text();
        EXPECT_EQ(server->GetWaitingCount(), 0u);
    }
    EXPECT_TRUE(mLog.Contains("[NETWORKING] Timed out in connection state 2\n"));
    EXPECT_EQ(SlotState(slot), kUserConnectState_Connected) << "the player stays";
}

// What a client connection posts when it installed its end point of the lobby or the play phase.
constexpr uint16_t kJnLobbyClientReady = 348;
constexpr uint16_t kJnPlayClientReady = 350;

// The real game joining a scripted server on the loopback: started with the server's address on
// its command line, it enters the client's lobby phase as the connect screen has it do.
class ClientJoinGameTest : public TsRunningGameTest {
protected:
    // The host has to listen before the game starts, because its port is part of the game's
    // command line.
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        // Port 0 lets the system choose a free one, so the actual port is read back below from the
        // listening address.
        ASSERT_TRUE(mHost.Start(KvAddress(KvAddress::kTcpIp, "127.0.0.1", 0)));
        mHost.StartListening();
        ASSERT_TRUE(mHost.IsListening());
        mHostText = "127.0.0.1:" + std::to_string(mHost.GetListenAddress().GetPort());
        ASSERT_EQ(StartGame(("-client " + mHostText).c_str()), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        gOruGameMgr->Update();
        // Made only after the game has started, since its constructor registers with the message
        // manager.
        mNotes = std::make_unique<JnNotes>(
            std::initializer_list<uint16_t>{kMsgID_QuitRequestA, kMsgID_QuitRequestB, kMsgID_PasswordQuery,
                                            kJnLobbyClientReady, kJnPlayClientReady});
    }
    void TearDown() override {
        // Goes first, while the message manager is still there to unregister from.
        mNotes.reset();
        TsRunningGameTest::TearDown();
    }
    OruClientConnection* Client() const {
        return dynamic_cast<OruClientConnection*>(gOruNetworkMgr->GetConnection());
    }
    // Slot -1 stands for the server, as seen from a client.
    static uint16_t ClientState() { return gKvNetworkMgr->GetState(-1); }
    template <class F> void PumpUntil(F done) {
        // Bounded like the server tests' loop: callers check the condition again, since running
        // out of turns is silent.
        for (int i = 0; i < 300 && !done(); ++i) {
            gOruGameMgr->Update();
            mHost.Update();
        }
    }
    // Into the client's lobby phase; the client connects and the host welcomes it. Going back to
    // the menus forgets the host, so it is chosen again as the connect screen does.
    void Connect() {
        ASSERT_TRUE(gKvGameInfoMgr->SelectHost(mHostText.c_str()));
        KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
        request->AddULong(0x03031000u);
        KvPostToLocalPlayer(request);
        // The stream is up and the client now waits for the host's versions, which is why these
        // are the first packet of a join.
        PumpUntil([&] { return ClientState() == kUserConnectState_PendingVersion; });
        ASSERT_NE(Client(), nullptr) << mLog.Text();
        ASSERT_EQ(ClientState(), kUserConnectState_PendingVersion) << mLog.Text();
        ASSERT_NE(dynamic_cast<OruBasicClient*>(Client()->GetEndPoint()), nullptr);
        // One note and one connection exactly: a test that connects again must first clear
        // mNotes->mNotes and the host's lists.
        EXPECT_EQ(mNotes->Count(kJnLobbyClientReady), 1u) << mLog.Text();
        ASSERT_EQ(mHost.mConnected, std::vector<int8_t>{1});
    }
    // The client is number 1 at the host, as Connect has checked.
    void Send(const KvPacket& packet) { ASSERT_TRUE(mHost.Send(&packet, 1)); }
    void SendVersions(const KvVersion& own, const KvVersion& lowest) {
        Send(KvGameVersionPacket(own, lowest));
    }
    // The client is gone from the host and back to unconnected, having posted `ended` once.
    void ExpectClosed(uint16_t ended) {
        // Both ends are awaited, since the host notices the closed stream in its own turns and not
        // at the moment the client closes it.
        PumpUntil(
            [&] { return !mHost.mDisconnected.empty() && ClientState() == kUserConnectState_Unconnected; });
        EXPECT_EQ(mHost.mDisconnected, std::vector<int8_t>{1}) << "the client closed its stream";
        EXPECT_EQ(ClientState(), kUserConnectState_Unconnected);
        EXPECT_EQ(mNotes->Count(ended), 1u) << mLog.Text();
        // The two quit messages must not be mixed up: A is expected where a join is refused, B
        // where a player already connected is let go.
        EXPECT_EQ(mNotes->Count(ended == kMsgID_QuitRequestA ? kMsgID_QuitRequestB : kMsgID_QuitRequestA),
                  0u);
    }

    JnHost mHost;
    std::string mHostText;
    // Held by pointer so that it can be made after the game starts and dropped before it ends.
    std::unique_ptr<JnNotes> mNotes;
};

TEST_F(ClientJoinGameTest, TheRealClientJoinsStepByStepWithAndWithoutAPassword) {
    EXPECT_GE(gOruNetworkMgr->FindConnectionClass(3), 0) << "the game's client connection";
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "with a password" : "without a password");
        // One host serves both passes, so what it noted in the first has to be cleared by hand.
        mHost.mHeardPackets.clear();
        mHost.mConnected.clear();
        mHost.mDisconnected.clear();
        // Set in both passes on purpose for the check below: without a request from the host, the
        // password must stay with the client although it has one.
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("open sesame"));
        Connect();
        // The host plays the server's rows; the client's rows are what the host hears.
        size_t heard = 0;
        for (const JnStep& step : kJnJoin) {
            if (!JnApplies(step, password)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "packet " << step.mType);
            if (!step.mFromServer) {
                // The password packet is the rules manager's answer to the query, which the
                // engine network manager sent on by itself.
                PumpUntil([&] { return mHost.mHeardPackets.size() > heard; });
                ASSERT_GT(mHost.mHeardPackets.size(), heard) << mLog.Text();
                EXPECT_EQ(mHost.mHeardPackets[heard].mType, step.mType);
                if (step.mType == kPacketType_ClientInfo) {
                    EXPECT_EQ(mHost.mHeardPackets[heard].mValue, gKvGameRulesMgr->GetGameId());
                }
                if (step.mType == kPacketType_Entry) {
                    EXPECT_EQ(mHost.mHeardPackets[heard].mValue, kClassId_OruPlayerInfo)
                        << "the player's record";
                }
                ++heard;
            } else if (step.mType == kPacketType_Version) {
                // The game's own versions are sent back to it, so they fit.
                SendVersions(gKvNetworkMgr->GetVersion(), gKvNetworkMgr->GetLowestVersion());
            } else if (step.mType == kPacketType_PasswordRequest) {
                Send(KvPasswordRequestPacket(kPasswordEntry_Join));
            } else {
                // Slot 4 differs from the client's number at the host, 1, so a local slot of 4 can
                // come only from this packet.
                Send(KvEntryGrantedPacket(4));
            }
            // Runs for the client's own rows as well: sending the entry record, for one, must
            // leave it Connected.
            PumpUntil([&] { return ClientState() == step.mClientState; });
            EXPECT_EQ(ClientState(), step.mClientState) << mLog.Text();
        }
        EXPECT_EQ(mHost.mPasswords,
                  password ? std::vector<std::string>{"open sesame"} : std::vector<std::string>{});
        mHost.mPasswords.clear();
        EXPECT_EQ(KvLocalPlayerSlot(), 4) << "the slot the server gave";
        EXPECT_FALSE(mLog.Contains("open sesame")) << "a password is never logged";

        // Into play: the compact end point takes the stream over and the player stays.
        KvGameMessage* play = KvGameMessage::Create(kMsgID_StateChangeRequest);
        play->AddULong(0x03031A00u);
        KvPostToLocalPlayer(play);
        // Waits for the note and not the state, because the client is Connected before the change
        // and stays so.
        PumpUntil([&] { return mNotes->Count(kJnPlayClientReady) > 0; });
        EXPECT_EQ(mNotes->Count(kJnPlayClientReady), 1u) << mLog.Text();
        EXPECT_NE(dynamic_cast<OruCompactClient*>(Client()->GetEndPoint()), nullptr);
        EXPECT_EQ(ClientState(), kUserConnectState_Connected);
        // The change of end point must not close the stream; the host would have noted that.
        EXPECT_TRUE(mHost.mDisconnected.empty());

        // The server lets a connected player go: the client closes and reports a lost connection.
        mNotes->mNotes.clear();
        Send(KvDisconnectPacket(6));
        ExpectClosed(kMsgID_QuitRequestB);
        EXPECT_TRUE(mLog.Contains("KvDisconnectPacket: peer -1 disconnects with reason 6")) << mLog.Text();
        // Cleared again for the next pass, whose Connect expects to find exactly one lobby note.
        mNotes->mNotes.clear();
    }
}

TEST_F(ClientJoinGameTest, TheRealClientIsRefusedWithTheReasonAndCloses) {
    const KvVersion own = gKvNetworkMgr->GetVersion();
    // One letter away on either side is the smallest difference there is. The sum is an int, so it
    // is cast back.
    const KvVersion older{own.mMajor, own.mMinor, static_cast<int8_t>(own.mLetter - 1)};
    const KvVersion newer{own.mMajor, own.mMinor, static_cast<int8_t>(own.mLetter + 1)};
    // Raises the lowest version the client takes to its own, so that even a server one letter
    // older no longer fits.
    gKvNetworkMgr->SetVersions(own, own);
    struct Case {
        const char* what;
        uint16_t reason;
        KvVersion serverOwn;
        KvVersion serverLowest;
        // Says who ends the join: the host with a disconnect packet, or the client by itself when
        // it compares the versions.
        bool byServer;
        const char* line;
    };
    // In the first case the client's own version lies below the server's lowest, which gives
    // reason 2; in the second the server's own lies below the client's lowest, which gives 3. In
    // the others the versions fit and the host names the reason.
    const Case cases[] = {
        {"the server takes only newer clients", 2, newer, newer, false,
         "KvGameVersionPacket: the versions of peer -1 do not fit, disconnecting with reason 2"},
        {"the server is older than this client takes", 3, older, older, false,
         "KvGameVersionPacket: the versions of peer -1 do not fit, disconnecting with reason 3"},
        {"a wrong password", 4, own, own, true, "KvDisconnectPacket: peer -1 disconnects with reason 4"},
        {"the server takes no players", 5, own, own, true,
         "KvDisconnectPacket: peer -1 disconnects with reason 5"},
        {"the game is full", 12, own, own, true, "KvDisconnectPacket: peer -1 disconnects with reason 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mHost.mHeardPackets.clear();
        mHost.mConnected.clear();
        mHost.mDisconnected.clear();
        mNotes->mNotes.clear();
        Connect();
        SendVersions(c.serverOwn, c.serverLowest);
        if (c.byServer) {
            // The client info shows that the client has accepted the versions, so the disconnect
            // reaches it while it waits for entry.
            PumpUntil([&] { return !mHost.mHeardPackets.empty(); });
            ASSERT_EQ(ClientState(), kUserConnectState_PendingEntry) << mLog.Text();
            Send(KvDisconnectPacket(c.reason));
        }
        ExpectClosed(kMsgID_QuitRequestA);
        EXPECT_TRUE(mLog.Contains(c.line)) << mLog.Text();
        // A client that refuses the versions does not even send its client info, hence 0;
        // otherwise that info is the one packet heard.
        EXPECT_EQ(mHost.mHeardPackets.size(), c.byServer ? 1u : 0u) << "nothing after the refusal";
    }
}

TEST_F(ClientJoinGameTest, AServerThatGivesTheHostsSlotIsLeft) {
    Connect();
    SendVersions(gKvNetworkMgr->GetVersion(), gKvNetworkMgr->GetLowestVersion());
    // Waits for the client info, so that the grant comes at its proper place in the join and only
    // its slot is wrong.
    PumpUntil([&] { return !mHost.mHeardPackets.empty(); });
    // Slot 0 is the host's own player, so no client may take it, and the client must check the
    // number before using it.
    Send(KvEntryGrantedPacket(0));
    ExpectClosed(kMsgID_QuitRequestA);
    EXPECT_TRUE(mLog.Contains("KvEntryGrantedPacket: the server gave slot 0, not a client's; disconnecting"))
        << mLog.Text();
    // The one packet is the client info sent before the grant.
    EXPECT_EQ(mHost.mHeardPackets.size(), 1u) << "no entry record after the refusal";
}

} // namespace
