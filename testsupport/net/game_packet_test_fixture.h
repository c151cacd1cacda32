/*
 * Points the globals that packet code relies on at objects held by the fixture, and takes them
 * away again after each test. SetUp brings up strings, factory, rules and state records before the
 * network manager, and ends as the server; BeClient switches sides afterwards. FillSlots adds
 * players through the network manager's own join handler. WireOf and Decode then carry a packet to
 * bytes and back, so a test can check both directions without a socket.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/text/str_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/object_factory.h"
#include "net/game/network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/packet.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_class_ids.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/recording_connection.h"

// A machine of the game around the packets: rules, state records, the class factory, a
// network manager over a recording connection, and recording message and network managers.
// It is the server (slot 0) unless a test makes it a client.
class GamePacketTest : public ::testing::Test {
protected:
    static constexpr uint8_t kGameId = 13;

    void SetUp() override {
        // A string manager that already exists is used and left alone; mOwnsStrings makes TearDown
        // destroy only one created here.
        if (!GetStrMgr()) {
            CreateStrMgr();
            mOwnsStrings = true;
        }
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        // Player records travel inside packets as objects, so the factory has to know how to
        // create their class.
        mFactory.Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
        // One rules object serves as both the recipient groups and the rules manager, so a change
        // of local player shows through both globals.
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", kGameId, 0x01010000, 0x01010000), 0);
        ASSERT_EQ(mState.CreateGameRecords(), 0);
        // The state manager global is saved and later restored, while the other globals set here
        // simply go back to null.
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvNetworkMgr = &mNetwork;
        mNetwork.SetVersions(KvVersion{1, 2, 'c'}, KvVersion{1, 2, 'b'});
        BeServer();
    }
    void TearDown() override {
        // The members are destroyed only after TearDown, so the globals are cleared first and
        // never point at dead objects.
        gKvNetworkMgr = nullptr;
        gIOruStateMgr = mPreviousState;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvObjectFactory = nullptr;
        if (mOwnsStrings) {
            DestroyStrMgr();
        }
    }

    void BeServer() {
        mRules.SetLocalPlayer(0);
        mRules.SetGroupOwner(0, 1);
    }
    void BeClient(int8_t slot) {
        // Only the local slot differs from BeServer; the group owner is set the same way for both
        // sides.
        mRules.SetLocalPlayer(slot);
        mRules.SetGroupOwner(0, 1);
    }

    // Fills `count` player slots from 0 up, as the server's 137 does.
    void FillSlots(int8_t count) {
        // A count of 3 fills slots 0, 1 and 2.
        for (int8_t slot = 0; slot < count; ++slot) {
            OruPlayerInfo* record = new OruPlayerInfo();
            KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
            joined->AddChar(slot);
            joined->AddUChar(2);
            joined->AddUChar(0);
            joined->AddParam(record);
            joined->AddInt(0);
            // The handler is called directly instead of through a message queue, so no update is
            // needed between two joins.
            mNetwork.OnPlayerJoined(joined);
            joined->RemoveRef();
        }
    }
    // The packet `Write` puts out, as bytes.
    static std::vector<uint8_t> WireOf(const KvPacket& packet) {
        KvCommBuffer out;
        // A failed write marks the test as failed but still returns the bytes written so far; the
        // fatal ASSERT form cannot be used in a function that returns a value.
        EXPECT_TRUE(packet.Write(out));
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
    }
    // Decodes `bytes` as arriving with `kind`.
    template <class Packet>
    static std::unique_ptr<Packet> Decode(const std::vector<uint8_t>& bytes, uint8_t kind) {
        KvCommBuffer content;
        content.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
        // `content` ends with this call, so the packet must take everything it needs in its
        // constructor.
        return std::make_unique<Packet>(kind, &content);
    }

    bool mOwnsStrings = false;
    KvObjectFactory mFactory;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsFakeNetworkMgr mHandOff;
    KvGameRulesMgr mRules;
    OruStateMgr mState;
    IOruStateMgr* mPreviousState = nullptr;
    KvNetworkMgr mNetwork;
    // Must stay declared after mNetwork, because its initialiser hands the connection to that
    // object, which then owns it.
    TsRecordingConnection& mConnection = Adopt(mNetwork);

private:
    static TsRecordingConnection& Adopt(KvNetworkMgr& network) {
        auto connection = std::make_unique<TsRecordingConnection>();
        // The reference is taken before the move, which empties the pointer but leaves the
        // connection where it is.
        TsRecordingConnection& held = *connection;
        network.AdoptConnection(std::move(connection));
        return held;
    }
};
