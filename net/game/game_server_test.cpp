/*
 * Checks which announcements the game servers post, which text they give for a client, and how
 * they treat streams past the last slot or returning to one. Posted messages are flattened into
 * lines of id, parameters and recipient mask, so one comparison covers content, order and
 * addressees. The other tests write connect states straight into the fixture's connection, call
 * the server, and read the effects back from it.
 */
#include "net/game/game_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "net/game/user_connection.h"
#include "net/library/tcp_ip_protocol.h"
#include "testsupport/net/fake_data_port.h"
#include "testsupport/net/game_packet_test_fixture.h"

namespace {

// A game server that notes the clients that came back to their slots.
class GsNotingServer final : public KvGameServer {
public:
    using KvGameServer::KvGameServer;
    // Records the id in place of the base method's empty body, which would leave nothing to check.
    void OnPlayerReturned(int8_t id) override { mReturned.push_back(id); }
    std::vector<int8_t> mReturned;
};

// Adds two players and a text form of the posted messages to the packet fixture, whose network,
// rules and message objects the tests drive directly.
class GameServerTest : public GamePacketTest {
protected:
    // Slots 0 and 2 as the players already there, with their values and names.
    void FillTwo() {
        // Slot 1 is left empty on purpose: the announcing loop has to step over a gap and still
        // reach slot 0.
        const struct {
            int8_t slot;
            const char* name;
            int32_t value;
        } players[] = {{0, "Host", 7}, {2, "Bea", 9}};
        for (const auto& p : players) {
            auto* record = new OruPlayerInfo();
            record->mUserName = KvString(p.name);
            KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
            joined->AddChar(p.slot);
            joined->AddUChar(2);
            joined->AddUChar(3);
            // The message takes over the record's first reference here, so only the message is
            // released below.
            joined->AddParam(record);
            joined->AddInt(p.value);
            // Handed straight to the network manager, so the slots are filled without a server or
            // a handshake.
            mNetwork.OnPlayerJoined(joined);
            joined->RemoveRef();
        }
    }
    // Each message posted: its id, its values (a player record by its name) and its recipients.
    std::vector<std::string> Posted() const {
        std::vector<std::string> lines;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            std::ostringstream line;
            line << m.id;
            for (int32_t i = 0; i < m.ParamCount(); ++i) {
                const KvObject* p = m.Param(i);
                // Parameters are told apart by class id. Whatever is none of the classes named
                // here is read as a char, so a message with a new parameter type needs its own
                // branch.
                if (p->GetClassId() == kClassId_OruPlayerInfo) {
                    line << " " << static_cast<const OruPlayerInfo*>(p)->mUserName.Chars();
                } else if (p->GetClassId() == kClassId_KvInt) {
                    line << " " << p->GetInt();
                } else if (p->GetClassId() == kClassId_KvShort) {
                    line << " " << p->GetShort();
                } else if (p->GetClassId() == kClassId_KvUChar) {
                    // Widened to int, since a stream would print an 8-bit value as a character.
                    line << " " << int{p->GetUChar()};
                } else {
                    line << " " << int{p->GetChar()};
                }
            }
            // Hex is switched on only after the parameters, so ids and values stay decimal and the
            // mask alone is hexadecimal. Each line has a stream of its own, so the setting does
            // not carry over.
            line << " to " << std::hex << m.recipients;
            lines.push_back(line.str());
        }
        return lines;
    }
    // Must format exactly as Posted does. The mask for slot 4 alone is 1 shifted by 4, or 16, and
    // gives " to 10".
    static std::string To(uint64_t mask) {
        std::ostringstream text;
        text << " to " << std::hex << mask;
        return text.str();
    }
    const KvTcpIpProtocol mHost{"127.0.0.1", true};
};

TEST_F(GameServerTest, ANewPlayerIsAnnouncedToAllAndHearsOfEveryPlayerThere) {
    FillTwo();
    // The expected masks come from the same rules object the recipients depend on, with the group
    // and mode the server uses: group 0 in mode 1 here, group 3 in mode 2 for chat.
    const std::string all = To(mRules.GetGroupMask(0, 1));
    const std::string chat = To(mRules.GetGroupMask(3, 2));
    const std::string newcomer = To(uint64_t{1} << 4);
    auto* record = new OruPlayerInfo();
    record->mUserName = KvString("Cid");
    struct Case {
        const char* what;
        bool compact;
        int8_t slot;
        bool local;
        uint8_t optionFlag;
        std::vector<std::string> posted;
    };
    // The two remote cases differ only in the last two lines, which the derived server adds. In
    // the third case the option flag ends the common part after 139, leaving just the compact
    // server's own two messages.
    const std::vector<Case> cases = {
        {"a remote player in the lobby",
         false,
         4,
         false,
         0,
         {"139 4 0" + all, "139 2 0" + newcomer, "137 2 2 3 Bea 9" + newcomer, "139 0 0" + newcomer,
          "137 0 2 3 Host 7" + newcomer, "137 4 2 3 Cid 0" + all, "137 4 3 3" + chat, "137 4 1 3" + all,
          "98 4 1" + all}},
        {"a remote player in play",
         true,
         4,
         false,
         0,
         {"139 4 0" + all, "139 2 0" + newcomer, "137 2 2 3 Bea 9" + newcomer, "139 0 0" + newcomer,
          "137 0 2 3 Host 7" + newcomer, "137 4 2 3 Cid 0" + all, "137 4 3 3" + chat, "137 4 5 3" + all,
          "98 4 2" + all}},
        {"the host's own player, once the manager's flag is set",
         true,
         0,
         true,
         1,
         {"139 0 1" + all, "137 0 5 2" + all, "98 0 2" + all}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mNetwork.SetOptionFlag(c.optionFlag);
        // Drops what filling the slots or the case before may have left, so that only this
        // announcement is compared.
        mMessages.Clear();
        std::unique_ptr<KvGameServer> server;
        if (c.compact) {
            server = std::make_unique<OruCompactServer>(mHost);
        } else {
            server = std::make_unique<OruBasicServer>(mHost);
        }
        server->AnnouncePlayer(c.slot, record, c.local);
        EXPECT_EQ(Posted(), c.posted);
    }
    // One record serves all cases, as each announcement takes a reference of its own; this
    // releases the test's.
    record->RemoveRef();

    mMessages.Clear();
    OruBasicServer(mHost).AnnouncePlayerLeft(2);
    EXPECT_EQ(Posted(), std::vector<std::string>{"140 2 0" + all});
}

// The server has no clients here, so the text can only come from the manager's state and records.
// Slot 3 has no record and is empty once connected, while slot 2 keeps its record and still shows
// no name when disconnecting.
TEST_F(GameServerTest, ClientTextNamesAConnectedPlayerOrWhereTheClientStands) {
    FillTwo();
    const OruBasicServer server(mHost);
    struct Case {
        int8_t id;
        uint16_t state;
        const char* text;
    };
    const Case cases[] = {
        {2, kUserConnectState_Connected, "Bea"},
        {3, kUserConnectState_Connected, ""},
        {3, kUserConnectState_PendingVersion, "[CONNECTING]"},
        {3, kUserConnectState_PendingEntry, "[CONNECTING]"},
        {2, kUserConnectState_Disconnecting, "[DISCONNECTING/UNCONNECTED]"},
        {5, kUserConnectState_Unconnected, "[DISCONNECTING/UNCONNECTED]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int{c.id} << " state " << c.state);
        mConnection.mStates[c.id] = c.state;
        EXPECT_EQ(server.GetClientText(c.id), c.text);
    }
}

TEST_F(GameServerTest, AClientPastTheLastPlayerSlotIsLetGoAtOnceAndAReturningOneKeepsItsPlace) {
    GsNotingServer server(mHost);
    const KvAddress peer(KvAddress::kTcpIp, "10.0.0.1", 4000);
    // One stream more than there are player slots. Client ids start at 1, so the last stream
    // becomes client 36.
    for (int i = 0; i < 36; ++i) {
        server.AcceptPort(std::make_unique<TsFakeDataPort>(false, peer));
    }
    EXPECT_EQ(server.GetClientCount(), 35);
    // Slots are indexed from 0 and ids from 1, so index 35 belongs to client 36.
    EXPECT_FALSE(server.GetSlot(35).mInUse) << "client 36 is closed and its slot freed";
    // Asserted, not just expected, because back() below needs a list that is not empty.
    ASSERT_EQ(mConnection.mChanges.size(), 35u);
    EXPECT_EQ(mConnection.mChanges.back().id, 35) << "no state changes for client 36";

    struct Case {
        uint16_t state;
        bool returned;
        uint16_t after;
    };
    // PendingInfo stands for a client midway through its handshake: it is neither started again
    // nor reported as returned. The last two are reported and keep their state.
    const Case cases[] = {
        {kUserConnectState_Unconnected, false, kUserConnectState_PendingVersion},
        {kUserConnectState_PendingInfo, false, kUserConnectState_PendingInfo},
        {kUserConnectState_Connected, true, kUserConnectState_Connected},
        {kUserConnectState_Disconnecting, true, kUserConnectState_Disconnecting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        mConnection.mStates[3] = c.state;
        server.mReturned.clear();
        server.OnConnected(3);
        EXPECT_EQ(server.mReturned, c.returned ? std::vector<int8_t>{3} : std::vector<int8_t>{});
        EXPECT_EQ(mConnection.GetState(3), c.after);
    }
}

} // namespace
