/*
 * Exercises the engine's network manager without real sockets, by calling its handlers directly
 * and checking what it posts, logs and keeps. The first tests build managers by hand to check
 * global pointers, children and address choice. The later ones share a fixture that places rules,
 * clock, state and message doubles behind the global pointers before initialising the manager, and
 * takes them away afterwards. Tests then adopt a server or client connection double, push states
 * or messages through the manager, and read the outcome from the recorded messages, the captured
 * log or the bytes a recording client was asked to send.
 */
#include "net/game/oru_network_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/network_status.h"
#include "framework/options/options.h"
#include "net/game/client_connection.h"
#include "net/game/compact_packets.h"
#include "net/game/game_client.h"
#include "net/game/game_info_mgr.h"
#include "net/game/handshake_packets.h"
#include "net/library/comm_buffer.h"
#include "net/library/network_startup.h"
#include "platform/sockets/host_query.h"
#include "platform/sockets/udp_socket.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/test_connection.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// The manager is made with new so that the test chooses when it is destroyed and can read the
// globals right after. Each of the four pointers must be null by then, or later code would call
// into a freed object.
TEST(OruNetworkMgrTest, TheManagerInUseEmptiesEveryPointerThatNamesItAsItGoes) {
    auto* first = new OruNetworkMgr();
    gOruNetworkMgr = first;
    gKvNetworkMgr = first;
    gKvNetworkHandOff = first;
    gKvNetworkStatus = first;
    // Asked while the pointers name a manager that has adopted no connection.
    EXPECT_FALSE(KvIsLinking());
    auto* info = new KvGameInfoMgr();
    gKvGameInfoMgr = info;
    delete first;
    EXPECT_EQ(gOruNetworkMgr, nullptr);
    EXPECT_EQ(gKvNetworkMgr, nullptr);
    EXPECT_EQ(gKvNetworkHandOff, nullptr);
    EXPECT_EQ(gKvNetworkStatus, nullptr);
    EXPECT_EQ(gKvGameInfoMgr, info) << "the game manager, not the network manager, owns it";
    delete info;
}

// Lists one address twice and returns 4, while the set ends up with three entries. A caller that
// passed this return value on, instead of the size of the set, would be caught.
int32_t OruNetThreeAddresses(std::set<KvString>* addresses) {
    for (const char* address : {"192.168.1.20", "10.0.0.5", "192.168.1.20", "127.0.0.1"}) {
        addresses->insert(KvString(address));
    }
    return 4;
}

// The menus ask through the engine's interface; the addresses are the machine's interfaces, each
// once, loopback among them, or whatever a test makes the machine have.
TEST(OruNetworkMgrTest, TheLocalAddressesAreTheInterfacesDottedEachOnce) {
    OruNetworkMgr network;
    // Goes through the interface base, so the override that forwards to the other base is the one
    // under test.
    const IOruNetworkMgr& asked = network;
    // The stale entry shows that the call replaces the set's contents instead of adding to them.
    std::set<KvString> addresses{KvString("stale")};
    const int32_t count = asked.GetLocalAddresses(addresses);
    EXPECT_EQ(count, static_cast<int32_t>(addresses.size()));
    EXPECT_EQ(addresses.count(KvString("stale")), 0u) << "emptied first";
    EXPECT_EQ(addresses.count(KvString("127.0.0.1")), 1u);
    for (const KvString& address : addresses) {
        uint32_t parsed = 0;
        EXPECT_TRUE(PlatParseDottedIPv4(address.Chars(), parsed)) << address.Chars();
    }

    // The source is static, so it serves every manager until it is replaced; the later call with
    // null takes it out again, or the made-up addresses would leak into other tests.
    KvNetworkMgr::SetLocalAddressSource(&OruNetThreeAddresses);
    EXPECT_EQ(asked.GetLocalAddresses(addresses), 3);
    EXPECT_EQ(addresses,
              (std::set<KvString>{KvString("10.0.0.5"), KvString("127.0.0.1"), KvString("192.168.1.20")}));
    KvNetworkMgr::SetLocalAddressSource(nullptr);
    std::set<KvString> none{KvString("stale")};
    EXPECT_EQ(OruDefaultNetworkMgr::Instance().GetLocalAddresses(none), 0);
    EXPECT_TRUE(none.empty()) << "no manager, no addresses";
}

// The manager is terminated while both objects still exist, and termination reaches the child.
// Deleting the manager leaves the child alive, so the test deletes both.
TEST(OruNetworkMgrTest, InitialisationTakesTheGameInfoManagerAlongAsItsChild) {
    // Declared first so that it is there during Initialize and outlives the manager, which is
    // deleted before the scope ends.
    TsRecordingMessageMgr messages;
    auto* info = new KvGameInfoMgr();
    gKvGameInfoMgr = info;
    auto* network = new OruNetworkMgr();
    ASSERT_EQ(network->Initialize(), 0);
    EXPECT_TRUE(info->IsInitialized());
    EXPECT_TRUE(network->IsInitialized());
    ASSERT_EQ(network->GetChildCount(), 1);
    EXPECT_EQ(network->GetChild(0), info);
    network->Start();
    EXPECT_TRUE(info->IsRunning()) << "run-state changes reach it through the network manager";
    network->Terminate();
    EXPECT_TRUE(info->IsTerminated());
    delete network;
    delete info;
}

// An absent game information manager is no error: Initialize still returns 0 and just adds no
// child. Nothing here sets gKvGameInfoMgr, so the case relies on that pointer being empty on
// entry.
TEST(OruNetworkMgrTest, WithoutAGameInfoManagerTheNetworkManagerStillStarts) {
    TsRecordingMessageMgr messages;
    auto* network = new OruNetworkMgr();
    EXPECT_EQ(network->Initialize(), 0);
    EXPECT_EQ(network->GetChildCount(), 0);
    delete network;
}

// A state manager that only answers the options.
class NetworkOptionsState : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return mOptions; }
    // Not owned; the options must outlive their use through this object.
    OruOptions* mOptions = nullptr;
};

TEST(OruNetworkMgrTest, SocketsBindTheGivenHostElseThePreferredAddressElseEveryAddress) {
    const KvMachineClass machine{1200, 512ull * 1024 * 1024};
    OruOptions options(machine);
    NetworkOptionsState state;
    state.mOptions = &options;
    IOruStateMgr* const previous = gIOruStateMgr;
    gIOruStateMgr = &state;
    // Every address, so that a player on this machine joins through the loopback.
    const struct {
        const char* preferred;
        uint32_t host;
    } cases[] = {
        {"10.0.0.7", 0x0A000007u},
        {"", 0},
        {"not an address", 0},
    };
    // One manager, never initialised, serves all the cases. Its answer follows each change of the
    // options, so the preferred address is looked up at the call and not remembered from the first
    // one.
    OruNetworkMgr network;
    for (const auto& c : cases) {
        options.mPreferredIP = KvString(c.preferred);
        EXPECT_EQ(network.GetLocalHost(), c.host) << c.preferred;
    }
    // The last case left an unreadable preference, which alone would give 0; the loopback host can
    // therefore come only from this binding.
    network.SetLocalBinding(kPlatLoopbackHost, 0, 0);
    EXPECT_EQ(network.GetLocalHost(), kPlatLoopbackHost) << "a host given wins";
    // Put back before the local state object goes out of scope. The checks above are EXPECTs,
    // which carry on after a failure, so this line is still reached.
    gIOruStateMgr = previous;
}

} // namespace

namespace {

// A missing parameter or a parameter without text gives an empty string, so a wrong chat line
// fails the comparison instead of crashing the test.
std::string OnmText(const KvObject* param) {
    const char16_t* units = param ? param->GetUIStr() : nullptr;
    return units ? std::string(KvWString::KvWStringUnits(units).ToKvString().Chars()) : std::string();
}

// The state manager as the engine network manager reads it: options, network mode and lobby
// settings.
class OnmState final : public OruDefaultStateMgr {
public:
    OnmState() : mOptions(KvMachineClass{1200, 512ull * 1024 * 1024}), mInfo(new OruGameInfo()) {}
    // Gives back the reference taken when the constructor created the lobby settings; they are
    // counted, so they are not deleted directly.
    ~OnmState() override { mInfo->RemoveRef(); }
    OruOptions* GetOruOptions() const override { return &mOptions; }
    OruGameInfo* GetOruGameInfo() const override { return mInfo; }
    uint8_t GetLevel2() const override { return mMode; }
    // Mutable because the const getter hands out a pointer that can be written through. The
    // manager does write: it empties a preferred address it cannot use.
    mutable OruOptions mOptions;
    OruGameInfo* mInfo;
    // The network mode the manager sees. With 1 UpdateNetworkSettings reads the options, with 2 it
    // refuses, and with 3 a reset also sends message 230.
    uint8_t mMode = 2;
};

// A game client without a socket that notes the packets it sends.
class OnmRecordingClient final : public KvGameClient {
public:
    explicit OnmRecordingClient(const KvNetProtocol& protocol) : KvGameClient(protocol) {}
    // Matches the form that AddEndPointFactory takes, so the connection builds this client by its
    // ordinary route and no test has to slip it in.
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host) {
        return std::make_unique<OnmRecordingClient>(host);
    }
    // Answers true although there is no socket, so that the connection treats the end point as
    // usable.
    bool IsOpen() override { return true; }
    void Update() override {}
    void Poll() override {}
    // Keeps the written bytes and not the packet pointer, so the record does not depend on how
    // long the caller's packet lives. The slot is ignored, and success is reported each time.
    bool Send(const KvPacket* packet, int8_t) override {
        KvCommBuffer out;
        packet->Write(out);
        mSent.emplace_back(out.Data(), out.Data() + out.Length());
        return true;
    }
    std::vector<std::vector<uint8_t>> mSent;
};

class OnmClientConnection final : public KvClientConnection {
public:
    OnmClientConnection() : KvClientConnection("localhost", 0) {}
    void RegisterEndPointFactories() override {
        // The pair 3 and 16 is what Join selects: in 0x00031000 the second byte is 3 and the third
        // is 0x10, which is 16. Changing one without the other would leave the client without its
        // end point.
        AddEndPointFactory(3, 16, &OnmRecordingClient::Create, 0, 0);
    }
    bool AcceptEndPoint(KvEndPoint* endPoint) override {
        // No socket will ever report progress here, so the connection counts as started as soon as
        // an end point is offered.
        SetStarted(true);
        return endPoint != nullptr;
    }
    // Null while there is no end point, or when it is of another class; call it after Join.
    OnmRecordingClient* End() const { return dynamic_cast<OnmRecordingClient*>(GetEndPoint()); }
};

// The engine network manager over the framework's rules, a recording message manager and a state
// manager double; this machine is the server (slot 0, owner of every group) unless a test says.
class OruNetworkEngineTest : public ::testing::Test {
protected:
    // The order matters: the globals, the clock and the rules are in place before the manager is
    // initialised. Messages and log are cleared last, so that a test sees only what it caused
    // itself.
    void SetUp() override {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvClock = &mClock;
        mClock.Update();
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        mMessages.Clear();
        mLog.Clear();
    }
    // Runs before the members are destroyed. The connection goes first, while the clock, rules and
    // state can still be reached, and then the globals stop naming objects that are about to
    // disappear.
    void TearDown() override {
        mNetwork.AdoptConnection(nullptr);
        gKvNetworkMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        gIOruStateMgr = mPreviousState;
    }
    // Moves the local player to the given slot and hands the four groups to slot 0, so this
    // machine no longer owns them and stops counting as the server. Nothing here turns it back, so
    // tests call this for their last part.
    void BeClient(int8_t slot) {
        mRules.SetLocalPlayer(slot);
        for (uint8_t group = 0; group < 4; ++group) {
            mRules.SetGroupOwner(0, group);
        }
    }
    TsTestConnection& Serve() {
        auto connection = std::make_unique<TsTestConnection>(KvUserConnection::Side::kServer);
        // Taken before the pointer is moved away. The manager owns the connection from then on, so
        // the reference is good only until another connection, or null, is adopted.
        TsTestConnection& held = *connection;
        mNetwork.AdoptConnection(std::move(connection));
        return held;
    }
    OnmClientConnection& Join() {
        auto connection = std::make_unique<OnmClientConnection>();
        OnmClientConnection& held = *connection;
        mNetwork.AdoptConnection(std::move(connection));
        // Comes after the adoption and creates the recording client through the registered
        // factory; without it End would return null.
        held.SelectEndPoint(0x00031000u);
        return held;
    }
    // Sender and network flag are set by hand, which lets a test pass off a message as coming from
    // another machine. The caller holds the reference, and Deliver releases it.
    static KvGameMessage* From(uint16_t id, int8_t sender, bool network) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->SetSender(sender);
        message->SetFromNetwork(network);
        return message;
    }
    // Calls the handler directly, without any dispatch, and then uses up the caller's reference.
    // An id other than the two named goes to the disconnect reason handler, so a new kind of
    // message needs its own case.
    void Deliver(uint16_t id, KvGameMessage* message) {
        switch (id) {
        case kMsgID_PasswordAnswer:
            mNetwork.HandlePasswordReply(message);
            break;
        case kMsgID_KickPlayer:
            mNetwork.HandleKickPlayer(message);
            break;
        default:
            mNetwork.HandleDisconnectReason(message);
            break;
        }
        message->RemoveRef();
    }
    // Builds the join message in the order the manager reads it, with the slot first and the
    // player record fourth, and hands it over directly. The name in the record is what the chat
    // and log lines show later.
    void Admit(int8_t slot, const char* name) {
        auto* record = new OruPlayerInfo();
        record->mUserName = KvString(name);
        KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
        joined->AddChar(slot);
        joined->AddUChar(2);
        joined->AddUChar(3);
        joined->AddParam(record);
        joined->AddInt(0);
        mNetwork.OnPlayerJoined(joined);
        joined->RemoveRef();
    }

    IOruStateMgr* mPreviousState = nullptr;
    OnmState mState;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvGameRulesMgr mRules;
    // Last on purpose: members are destroyed in reverse order, so the manager goes while the
    // rules, messages, log and clock it uses still exist.
    OruNetworkMgr mNetwork;
};

// Packet class and journalling are separate choices. 362 and 416 have classes of their own yet
// stay out of journals, while 369, 376 and 100 travel in the shared class 39 and are journalled.
TEST_F(OruNetworkEngineTest, FrequentMessagesTravelInTheirOwnPacketClassesAndStayOutOfJournals) {
    const struct {
        uint16_t id;
        uint16_t packetClass;
        bool journalled;
    } cases[] = {
        {327, 63, true},  {332, 69, true},  {386, 96, true},  {362, 140, false}, {414, 97, true},
        {415, 98, true},  {416, 99, false}, {408, 100, true}, {407, 101, true},  {409, 102, true},
        {411, 103, true}, {410, 104, true}, {259, 39, false}, {360, 39, false},  {369, 39, true},
        {370, 39, false}, {375, 39, false}, {376, 39, true},  {442, 39, false},  {137, 39, false},
        {22, 39, false},  {100, 39, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mNetwork.GetPacketClass(c.id), c.packetClass) << c.id;
        KvGameMessage* message = KvGameMessage::Create(c.id);
        EXPECT_EQ(mNetwork.ShouldJournal(message), c.journalled) << c.id;
        message->RemoveRef();
    }
    // A class number alone is not enough: an arriving packet is built by the creator registered
    // for its class, so every class in the table must have one.
    for (const auto& c : cases) {
        EXPECT_TRUE(mNetwork.HasPacketCreator(c.packetClass)) << c.packetClass;
    }
}

TEST_F(OruNetworkEngineTest, OnlyTheServerKicksAndOnlyItDropsTheSlot) {
    const struct {
        const char* what;
        bool client;
        int8_t sender;
        bool dropped;
        bool refused;
    } cases[] = {
        {"the server's own kick", false, 0, true, false},
        {"a kick a client forged", false, 3, false, true},
        {"a client hears the server's kick", true, 0, false, false},
    };
    // The client's case comes last: it gives the groups away.
    for (const auto& c : cases) {
        if (c.client) {
            BeClient(2);
        }
        mMessages.Clear();
        mLog.Clear();
        // The flag is false only for the server's own kick. The forged one and the one a client
        // hears are both marked as having come over the network.
        KvGameMessage* kick = From(kMsgID_KickPlayer, c.sender, c.sender != 0 || c.client);
        kick->AddChar(4);
        Deliver(kMsgID_KickPlayer, kick);
        // The drop itself leaves as a message of this id, carrying the kicked slot 4 as its first
        // parameter.
        const TsRecordedMessage* drop = mMessages.Find(kMsgID_MapMismatch);
        ASSERT_EQ(drop != nullptr, c.dropped) << c.what;
        if (drop) {
            EXPECT_EQ(drop->Param(0)->GetChar(), 4);
            EXPECT_EQ(drop->recipients, KvSlotBit(0)) << "the server, which drops the slot";
        }
        // The third case neither drops nor complains: a client that hears a genuine kick has
        // nothing to do, and only the forged one is logged.
        EXPECT_EQ(mLog.Contains("OruNetworkMgr::HandleKickPlayer - Only server should send this"), c.refused)
            << c.what;
    }
}

TEST_F(OruNetworkEngineTest, ThePasswordLeavesOnlyAsTheLocalAnswerToTheServersRequest) {
    const std::string secret = "tern-91";
    enum class Conn { kNone, kServer, kClient };
    const struct {
        const char* what;
        Conn connection;
        uint16_t state;
        bool fromNetwork;
        bool sent;
        const char* log;
    } cases[] = {
        {"asked for", Conn::kClient, kUserConnectState_PendingPassword, false, true, nullptr},
        {"a peer's message", Conn::kClient, kUserConnectState_PendingPassword, true, false,
         "a reply from peer"},
        {"not asked yet", Conn::kClient, kUserConnectState_PendingInfo, false, false, "no password asked"},
        {"on a server", Conn::kServer, 0, false, false, "mNetworkSet is not a client"},
        {"without a connection", Conn::kNone, 0, false, false, "mNetworkSet is not a client"},
    };
    for (const auto& c : cases) {
        // Lets go of the previous case's connection, so that its state and its sent packets cannot
        // count for this one.
        mNetwork.AdoptConnection(nullptr);
        OnmClientConnection* client = nullptr;
        if (c.connection == Conn::kServer) {
            Serve();
        } else if (c.connection == Conn::kClient) {
            client = &Join();
            // Walks the client through the states one by one instead of jumping to the last. Slot
            // -1 stands for the client's own connection. A case that stops at PendingInfo is one
            // where the server has not yet asked for a password.
            mNetwork.SetConnectionState(-1, kUserConnectState_PendingVersion, nullptr);
            mNetwork.SetConnectionState(-1, kUserConnectState_PendingInfo, nullptr);
            if (c.state == kUserConnectState_PendingPassword) {
                // The kind of password goes in as the reason of the state change, and the answer
                // below carries the same kind.
                KvInt* kind = KvInt::CreateWith(kPasswordEntry_Join);
                mNetwork.SetConnectionState(-1, kUserConnectState_PendingPassword, kind);
                kind->RemoveRef();
            }
        }
        mLog.Clear();
        KvGameMessage* answer = From(kMsgID_PasswordAnswer, c.fromNetwork ? 0 : 1, c.fromNetwork);
        answer->AddChar(kPasswordEntry_Join);
        answer->AddStr(secret.c_str());
        Deliver(kMsgID_PasswordAnswer, answer);
        std::vector<std::vector<uint8_t>> replies;
        if (client) {
            for (const std::vector<uint8_t>& bytes : client->End()->mSent) {
                // The packet type is the first two bytes, low byte first. The filter is needed
                // because the client may send other packets on its way through the earlier states,
                // and the length test keeps short ones from being read past their end.
                if (bytes.size() >= 2 && (bytes[0] | bytes[1] << 8) == kPacketType_Password) {
                    replies.push_back(bytes);
                }
            }
        }
        // An ASSERT, because the next block reads replies[0] and must not run on an empty list.
        ASSERT_EQ(replies.size(), c.sent ? 1u : 0u) << c.what << "\n" << mLog.Text();
        if (c.sent) {
            const std::vector<uint8_t>& bytes = replies[0];
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(secret), std::string::npos);
            // Sending moves the client on from PendingPassword, so the request counts as answered.
            EXPECT_EQ(client->GetState(-1), kUserConnectState_PendingEntry);
        } else {
            EXPECT_TRUE(mLog.Contains(std::string("OruNetworkMgr::HandlePasswordReply - ") + c.log))
                << c.what << "\n"
                << mLog.Text();
        }
        // Checked in all cases, the successful one included: the password must not reach the log
        // whether it was sent or refused.
        EXPECT_FALSE(mLog.Contains(secret)) << c.what;
    }
}

TEST_F(OruNetworkEngineTest, TheLastDisconnectReasonIsKeptUntilClearedOrTheSlotConnectsAgain) {
    TsTestConnection& connection = Serve();
    EXPECT_FALSE(mNetwork.HasDisconnectReason());
    // 0xFFFF is the value while no reason is kept; HasDisconnectReason is the way to tell.
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 0xFFFF);
    KvUShort* notAccepting = KvUShort::CreateWith(5);
    mNetwork.SetConnectionState(3, kUserConnectState_Abandoning, notAccepting);
    notAccepting->RemoveRef();
    EXPECT_TRUE(mNetwork.HasDisconnectReason());
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 5);
    // A change elsewhere that leaves the slot out of the joining states keeps it.
    mNetwork.SetConnectionState(3, kUserConnectState_Closed, nullptr);
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 5);
    // PendingVersion begins a new attempt to join, so the 5 kept from the earlier departure would
    // mislead the menus and is forgotten. Closed, just before, did not have that effect.
    mNetwork.SetConnectionState(3, kUserConnectState_PendingVersion, nullptr);
    EXPECT_FALSE(mNetwork.HasDisconnectReason()) << "the slot is connecting again";
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 0xFFFF);

    // A disconnection asked for while the slot is already leaving, and the reason the game was
    // left with, are kept too; clearing forgets them.
    connection.ForceState(6, kUserConnectState_Abandoning);
    mNetwork.Disconnect(6, 4);
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 4);
    KvGameMessage* reason = From(kMsgID_MapCheckFailed, 0, false);
    // A signed short this time, where the state change above carried an unsigned one; the handler
    // still reads it as 2, and it replaces the 4 kept before.
    reason->AddParam(KvShort::CreateWith(2));
    Deliver(kMsgID_MapCheckFailed, reason);
    EXPECT_EQ(mNetwork.GetDisconnectReason(), 2);
    mNetwork.ClearDisconnectReason();
    EXPECT_FALSE(mNetwork.HasDisconnectReason());
    Deliver(kMsgID_MapCheckFailed, From(kMsgID_MapCheckFailed, 0, false));
    EXPECT_FALSE(mNetwork.HasDisconnectReason()) << "no parameter, no reason";
}

TEST_F(OruNetworkEngineTest, AClientEnteringTheGameGetsItsDataAndTheLobbySettings) {
    TsTestConnection& connection = Serve();
    // The slot has to stand just before Connected, so that the next call is a real step into the
    // game.
    connection.ForceState(4, kUserConnectState_PendingEntry);
    mNetwork.SetConnectionState(4, kUserConnectState_Connected, nullptr);
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        ids.push_back(m.id);
    }
    // Compares the whole list, so the order counts and an extra message fails: the data synch
    // comes first and the lobby settings after it.
    EXPECT_EQ(ids, (std::vector<uint16_t>{kMsgID_SynchData, 259}));
    const TsRecordedMessage* synch = mMessages.Find(kMsgID_SynchData);
    ASSERT_NE(synch, nullptr);
    EXPECT_EQ(synch->Param(0)->GetChar(), 4);
    // The synch request goes to the server itself and names the new slot in its first parameter,
    // while the settings below go to slot 4 and nobody else.
    EXPECT_EQ(synch->recipients, KvSlotBit(0));
    const TsRecordedMessage* settings = mMessages.Find(259);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->recipients, KvSlotBit(4));
    // A comparison of pointers: the message carries the state manager's own settings object, not a
    // copy.
    EXPECT_EQ(settings->Param(0), mState.mInfo);

    mMessages.Clear();
    // The server's own slot needs no data synch, so the settings are all that is sent, addressed
    // to slot 0.
    mNetwork.SetConnectionState(0, kUserConnectState_Connected, nullptr);
    ASSERT_EQ(mMessages.Messages().size(), 1u);
    EXPECT_EQ(mMessages.Messages()[0].id, 259);
    EXPECT_EQ(mMessages.Messages()[0].recipients, KvSlotBit(0));

    // A client machine neither synchs nor sends settings.
    BeClient(2);
    mMessages.Clear();
    connection.ForceState(2, kUserConnectState_PendingEntry);
    mNetwork.SetConnectionState(2, kUserConnectState_Connected, nullptr);
    EXPECT_TRUE(mMessages.Messages().empty());
}

TEST_F(OruNetworkEngineTest, PlayersJoiningAndLeavingWriteAChatLineWithTheirName) {
    // Both lines follow from this one call: the chat line for the lobby and the log line for the
    // server.
    Admit(3, "Rook");
    // The server's log names the player and the slot.
    EXPECT_EQ(mLog.Text(), "OruNetworkMgr: Rook joined in slot 3\n");
    const TsRecordedMessage* joined = mMessages.Find(kMsgID_LocalChatLine);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->operation, "Post");
    ASSERT_EQ(joined->ParamCount(), 4);
    EXPECT_EQ(joined->Param(0)->GetChar(), 0);
    EXPECT_EQ(joined->Param(1)->GetChar(), 0);
    // rfind with position 0 asks whether the text starts with the name. What follows comes from
    // the text table and is left unchecked, so the test does not depend on its wording.
    EXPECT_EQ(OnmText(joined->Param(2)).rfind("Rook", 0), 0u);
    EXPECT_EQ(joined->Param(3)->GetChar(), 0);
    EXPECT_EQ(joined->recipients, KvSlotBit(0));

    mMessages.Clear();
    // Unlike the join message, this one carries no player record. The name has to be taken from
    // the slot before the slot is emptied, or the line would start without it.
    KvGameMessage* left = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
    left->AddChar(3);
    left->AddUChar(2);
    left->AddUChar(3);
    mNetwork.OnPlayerLeft(left);
    left->RemoveRef();
    const TsRecordedMessage* line = mMessages.Find(kMsgID_LocalChatLine);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->operation, "Queue") << "dispatched once the slot is gone";
    EXPECT_EQ(OnmText(line->Param(2)).rfind("Rook", 0), 0u);
    EXPECT_FALSE(mNetwork.HasPlayer(3));
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: Rook left slot 3\n")) << mLog.Text();

    // Leaving a slot nobody held writes nothing.
    mMessages.Clear();
    KvGameMessage* again = KvGameMessage::Create(kMsgID_PlayerLeftGroup);
    again->AddChar(3);
    again->AddUChar(2);
    again->AddUChar(3);
    mNetwork.OnPlayerLeft(again);
    again->RemoveRef();
    // The slot was emptied by the first leave, so there is no name to write and the repeated
    // message passes quietly.
    EXPECT_EQ(mMessages.Count(kMsgID_LocalChatLine), 0u);

    // A client leaves the others to the server's log and says where it joined itself.
    BeClient(2);
    mLog.Clear();
    Admit(4, "Kite");
    EXPECT_FALSE(mLog.Contains("joined")) << mLog.Text();
    Admit(2, "Self");
    // Exact equality on a log cleared before Kite came in, so it also shows that Kite's arrival
    // wrote nothing there.
    EXPECT_EQ(mLog.Text(), "OruNetworkMgr: joined the server as Self in slot 2\n");
}

TEST_F(OruNetworkEngineTest, AResetTellsAClientsMenusAndEmptiesTheSlots) {
    Admit(1, "Wren");
    for (uint8_t mode : {uint8_t{2}, uint8_t{3}}) {
        mState.mMode = mode;
        mMessages.Clear();
        // Called with null, so the handler must work without reading its message.
        mNetwork.OnMessage125(nullptr);
        EXPECT_EQ(mMessages.Count(230), mode == 3 ? 1u : 0u) << static_cast<int>(mode);
    }
    // Looked at after both passes; the slots are emptied whatever the mode, and only message 230
    // depends on it.
    EXPECT_FALSE(mNetwork.HasPlayer(1));
}

// One change after another, as a player makes them in the options: the descriptor is rebuilt
// only when the address choice or the firewall flag changed.
TEST_F(OruNetworkEngineTest, SettingsAreReadAgainOnlyOutsideANetworkGame) {
    OruOptions& options = mState.mOptions;
    std::set<KvString> local;
    KvListLocalAddresses(&local);
    ASSERT_TRUE(local.count(KvString("127.0.0.1"))) << "loopback is always listed";
    const struct {
        const char* what;
        uint8_t mode;
        const char* preferred;
        uint8_t firewall;
        uint16_t port;
        uint8_t useDefault;
        bool sameDescriptor;
    } steps[] = {
        {"nothing changed", 1, "", 0, 4100, 1, true},
        {"a local address", 1, "127.0.0.1", 0, 4102, 0, false},
        {"the same address again", 1, "127.0.0.1", 0, 4104, 0, true},
        {"an address not this machine's", 1, "203.0.113.9", 0, 4106, 1, false},
        {"behind a firewall", 1, "", 1, 4108, 1, false},
        {"during a network game", 2, "127.0.0.1", 0, 4110, 1, true},
    };
    // Carries the last values that were read from step to step, so a refused update is compared
    // with what was in force before it.
    uint16_t joinPort = mNetwork.GetJoinPort();
    uint16_t announcePort = mNetwork.GetAnnouncePort();
    // The steps build on each other. The third changes only the ports, to 4104 and 4105, and they
    // are taken over without a rebuild. The fifth stays on the default address as the fourth did,
    // but the firewall flag goes from 0 to 1 and that alone rebuilds. The last is refused, so the
    // join port stays 4108 although the options say 4110.
    for (const auto& c : steps) {
        const bool read = c.mode == 1;
        mState.mMode = c.mode;
        options.mPreferredIP = KvString(c.preferred);
        options.mBehindFirewall = c.firewall;
        options.mJoinPort = c.port;
        options.mAnnouncePort = static_cast<uint16_t>(c.port + 1);
        // The counter runs on for the life of the manager, so each step looks at the difference: 0
        // or 1.
        const uint32_t builds = mNetwork.GetLocalHostBuilds();
        mLog.Clear();
        mNetwork.UpdateNetworkSettings();
        if (read) {
            joinPort = c.port;
            announcePort = static_cast<uint16_t>(c.port + 1);
            EXPECT_EQ(mNetwork.IsBehindFirewall(), c.firewall) << c.what;
        }
        EXPECT_EQ(mNetwork.UsesDefaultLocalHost(), c.useDefault) << c.what;
        EXPECT_EQ(mNetwork.GetLocalHostBuilds() - builds, c.sameDescriptor ? 0u : 1u) << c.what;
        EXPECT_EQ(mNetwork.GetJoinPort(), joinPort) << c.what;
        EXPECT_EQ(mNetwork.GetAnnouncePort(), announcePort) << c.what;
        EXPECT_EQ(mNetwork.GetInfoPort(), 2348);
        EXPECT_EQ(mLog.Contains("OruNetworkMgr::UpdateNetworkSettings - Not in Single player mode"), !read)
            << c.what;
        if (c.useDefault == 0) {
            EXPECT_EQ(std::string(mNetwork.GetPreferredAddress().Chars()), c.preferred) << c.what;
        }
    }
}

TEST_F(OruNetworkEngineTest, APreferredAddressThatIsNotThisMachinesGivesWayToTheDefault) {
    const struct {
        const char* preferred;
        uint8_t useDefault;
        const char* kept;
    } cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"198.51.100.4", 1, ""},
        {"no address at all", 1, ""},
    };
    for (const auto& c : cases) {
        mState.mOptions.mPreferredIP = KvString(c.preferred);
        mState.mOptions.mJoinPort = 4200;
        // A fresh manager for each case, because this is about what Initialize reads. The mode is
        // still 2 here, which stops UpdateNetworkSettings but not the first reading.
        OruNetworkMgr network;
        ASSERT_EQ(network.Initialize(), 0);
        EXPECT_EQ(network.UsesDefaultLocalHost(), c.useDefault) << c.preferred;
        // Looks at the options, not at the manager: an address that cannot be used is emptied
        // there as well, so the player's setting no longer names it. The join port is taken over
        // all the same.
        EXPECT_EQ(std::string(mState.mOptions.mPreferredIP.Chars()), c.kept) << c.preferred;
        EXPECT_EQ(network.GetJoinPort(), 4200);
    }
}

} // namespace
