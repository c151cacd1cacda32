/*
 * Checks how a typed server text becomes the selected host, first the split into host and port
 * alone, then the selection through the managers. The fixture points the global manager pointers
 * at its own members, so a call to SelectHost leaves its traces where the tests can read them: the
 * addresses in the network manager, the last host in the info manager, the warnings in the log
 * capture and the announcement in the recorded messages. SetUp fills the pointers before each
 * selection test, since the tests reach the managers through them.
 */
#include "net/game_info_mgr.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/messages/recipient_groups.h"
#include "net/oru_network_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

TEST(GameInfoMgrTest, ParseHostTextSplitsAtTheFirstColonAndRefusesPortsThatAreNotPorts) {
    const struct {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"server", true, "server", KvGameInfoMgr::kNoPort},
        {"server:1234", true, "server", 1234},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535},
        {"server:", false, "server", KvGameInfoMgr::kNoPort},
        {"server:0", false, "server", KvGameInfoMgr::kNoPort},
        {"server:65536", false, "server", KvGameInfoMgr::kNoPort},
        {"server:99999999999999999999", false, "server", KvGameInfoMgr::kNoPort},
        {"server:12ab", false, "server", KvGameInfoMgr::kNoPort},
        {"server:1:2", false, "server", KvGameInfoMgr::kNoPort},
        {":2346", true, "", 2346},
    };
    for (const auto& c : cases) {
        KvString host;
        // No row expects 7, so a call that left the port alone would fail the check.
        uint16_t port = 7;
        EXPECT_EQ(KvGameInfoMgr::ParseHostText(c.text, host, port), c.valid) << c.text;
        EXPECT_EQ(TsText(host), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

class GameInfoMgrSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvGameInfoMgr = &mInfo;
        // One object stands behind both network pointers, so the tests can read through
        // gKvNetworkMgr what SelectHost handed over.
        gOruNetworkMgr = &mNetwork;
        gKvNetworkMgr = &mNetwork;
    }
    // The managers go first; their destructors empty the pointers.
    KvGameInfoMgr mInfo;
    OruNetworkMgr mNetwork;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
};

TEST_F(GameInfoMgrSelectTest, SelectedHostGoesToTheNetworkManagerAndIsAnnouncedAtTheNextDispatch) {
    ASSERT_TRUE(gKvGameInfoMgr->SelectHost("game.example:2400"));
    const KvHostAddressSet& chosen = gKvNetworkMgr->GetHostAddresses();
    ASSERT_TRUE(chosen.mSet);
    EXPECT_EQ(chosen.mGameAddress.mKind, KvAddress::Kind::TcpIp);
    EXPECT_STREQ(chosen.mGameAddress.mHost.Chars(), "game.example");
    // The typed 2400 replaces the game port alone; the datagram and third ports stay at 2348 and
    // 2349.
    EXPECT_EQ(chosen.mGameAddress.mPort, 2400);
    EXPECT_EQ(chosen.mDatagramAddress.mKind, KvAddress::Kind::Udp);
    EXPECT_EQ(chosen.mDatagramAddress.mPort, 2348);
    EXPECT_EQ(chosen.mThirdAddress.mPort, 2349);
    EXPECT_STREQ(gKvGameInfoMgr->GetLastHost().mGameAddress.mHost.Chars(), "game.example");

    ASSERT_EQ(mMessages.Messages().size(), 1u);
    const TsRecordedMessage& selected = mMessages.Messages()[0];
    EXPECT_EQ(selected.operation, "Queue");
    EXPECT_EQ(selected.id, kMsgID_HostSelected);
    EXPECT_EQ(selected.recipients, KvSlotBit(KvLocalPlayerSlot()));
    EXPECT_EQ(selected.ParamCount(), 0);
}

TEST_F(GameInfoMgrSelectTest, BadPortIsLoggedAndTheDefaultGamePortUsed) {
    // 70000 is above 65535, so the parse fails, yet the host part is still usable and the
    // selection goes through with 2346.
    ASSERT_TRUE(gKvGameInfoMgr->SelectHost("server:70000"));
    EXPECT_EQ(gKvNetworkMgr->GetHostAddresses().mGameAddress.mPort, 2346);
    EXPECT_TRUE(mLog.Contains("KvGameInfoMgr::SelectHost: \"server:70000\" has no port from 1 to 65535; port "
                              "2346 is used"));
}

TEST_F(GameInfoMgrSelectTest, TextWithoutHostSelectsNothing) {
    // The parser accepts ":2346" and gives an empty host, so the refusal has to come from
    // SelectHost itself.
    EXPECT_FALSE(gKvGameInfoMgr->SelectHost(":2346"));
    EXPECT_FALSE(gKvGameInfoMgr->SelectHost(nullptr));
    EXPECT_FALSE(gKvNetworkMgr->GetHostAddresses().mSet);
    EXPECT_FALSE(gKvGameInfoMgr->GetLastHost().mSet);
    EXPECT_EQ(mMessages.Count(kMsgID_HostSelected), 0u);
    EXPECT_TRUE(mLog.Contains("names no host; nothing selected"));
}

} // namespace
