/*
 * Checks the connection base class through a recording test connection owned by a real network
 * manager. The fixture points the global clock and manager at its own members, so state changes
 * and disconnections travel the same route as in the game and come back to be recorded. Time moves
 * only when a test advances it. The log capture and message recorder show what was reported, and
 * several tests clear them after set-up so that only the step under test is counted.
 */
#include "net/game/user_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/objects/clock.h"
#include "net/game/network_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/test_connection.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

using Side = KvUserConnection::Side;

// A connection of one side held by a network manager, on a clock the test moves.
class UserConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvClock = &mClock;
        // Brings the clock up to the fake time before any state can be stamped with it.
        mClock.Update();
        gKvNetworkMgr = &mNetwork;
    }
    void TearDown() override {
        // Both globals are cleared before the members are destroyed, so a connection going down
        // with mNetwork finds null there and not a dying object.
        gKvNetworkMgr = nullptr;
        gKvClock = nullptr;
    }
    TsTestConnection& Connect(Side side) {
        auto connection = std::make_unique<TsTestConnection>(side);
        // Taken before the move, which empties the unique_ptr. The manager owns the connection, so
        // the reference is good only while the manager keeps it.
        TsTestConnection& held = *connection;
        mNetwork.AdoptConnection(std::move(connection));
        return held;
    }
    // Both steps are needed: the connection reads the clock, which has to be updated after its
    // source moves.
    void Advance(uint64_t ms) {
        mTime.AdvanceMs(ms);
        mClock.Update();
    }

    // Declared first, so it is built before the clock and outlives it.
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvNetworkMgr mNetwork;
};

// Three updates give receive, flush, receive: two receives and one flush.
TEST_F(UserConnectionTest, UpdatesReceiveThenFlushInTurn) {
    TsTestConnection& connection = Connect(Side::kServer);
    TsRecordingEndPoint* end = connection.GetRecordingEndPoint();
    ASSERT_NE(end, nullptr);
    connection.Update();
    EXPECT_EQ(end->mReceives, 1);
    EXPECT_EQ(end->mFlushes, 0);
    connection.Update();
    EXPECT_EQ(end->mReceives, 1);
    EXPECT_EQ(end->mFlushes, 1);
    connection.Update();
    EXPECT_EQ(end->mReceives, 2);

    connection.Shutdown();
    connection.Update();
    // The next turn would have been a flush, so the sum is checked: it stays 2 + 1 = 3 whichever
    // of the two might have run.
    EXPECT_EQ(end->mReceives + end->mFlushes, 3) << "a suspended connection does nothing";
    EXPECT_EQ(connection.mResets, 1);
}

TEST_F(UserConnectionTest, SelectEndPointSwitchesOnlyOnANewValueWithAFactory) {
    TsTestConnection& connection = Connect(Side::kServer);
    // Kept only to compare addresses. The Update below destroys the object, so the pointer must
    // not be followed after that.
    KvEndPoint* first = connection.GetEndPoint();

    // Mode 2, sub-state 0, for which the test connection has a factory.
    connection.SelectEndPoint(0x00020000u);
    KvEndPoint* second = connection.GetEndPoint();
    EXPECT_NE(second, first);
    connection.Update(); // the retired one goes here

    connection.SelectEndPoint(0x00020000u);
    EXPECT_EQ(connection.GetEndPoint(), second) << "the value it holds changes nothing";

    // Mode 5, sub-state 3 has no factory: the end point stays, yet the new value is stored.
    connection.SelectEndPoint(0x00050300u);
    EXPECT_EQ(connection.GetEndPoint(), second);
    EXPECT_EQ(connection.GetStateValue(), 0x00050300u) << "remembered without a factory";

    EXPECT_EQ(connection.FindEndPointFactory(2, 0), 0);
    // Mode 2 alone is not enough for a match; the sub-state must agree as well.
    EXPECT_EQ(connection.FindEndPointFactory(2, 1), -1);
}

TEST_F(UserConnectionTest, AFullFactoryTableTakesNoMore) {
    TsTestConnection& connection = Connect(Side::kServer);
    // Starts from the current count, so the test holds however many factories the connection
    // registered itself.
    for (int32_t i = connection.GetEndPointFactoryCount(); i < KvUserConnection::kMaxEndPointFactories; ++i) {
        EXPECT_TRUE(
            connection.AddEndPointFactory(9, static_cast<uint8_t>(i), &TsRecordingEndPoint::Create, 0, 0));
    }
    // The factory is valid, so only the full table can be the reason for the refusal.
    EXPECT_FALSE(connection.AddEndPointFactory(9, 200, &TsRecordingEndPoint::Create, 0, 0));
    EXPECT_EQ(connection.GetEndPointFactoryCount(), KvUserConnection::kMaxEndPointFactories);
}

// Tries 19 rules from each of the nine states, 171 changes in all. A legal change must be silent;
// an illegal one must leave the old state, one log line and one disconnection with reason 0.
TEST_F(UserConnectionTest, StateChangesFollowEachSidesRules) {
    struct Rule {
        Side side;
        int8_t slot;
        uint16_t to;
        uint32_t legalFrom; // bit i: legal from state i
    };
    // Bits 0 to 8, one for each state.
    constexpr uint32_t kAny = 0x1FF;
    // In the masks 0x0C sets bits 2 and 3, so PendingEntry is reached from PendingInfo or
    // PendingPassword. Client and server differ for target 3: bit 4 on a client, bit 2 on a
    // server.
    const std::vector<Rule> rules = {
        {Side::kClient, -1, 0, kAny},    {Side::kClient, -1, 1, 1u << 0}, {Side::kClient, -1, 2, 1u << 1},
        {Side::kClient, -1, 3, 1u << 4}, {Side::kClient, -1, 4, 0x0C},    {Side::kClient, -1, 5, 1u << 4},
        {Side::kClient, -1, 6, kAny},    {Side::kClient, -1, 7, kAny},    {Side::kClient, -1, 8, kAny},
        {Side::kServer, 3, 0, kAny},     {Side::kServer, 3, 1, 1u << 0},  {Side::kServer, 3, 2, 1u << 1},
        {Side::kServer, 3, 3, 1u << 2},  {Side::kServer, 3, 4, 0x0C},     {Side::kServer, 3, 5, 1u << 4},
        {Side::kServer, 0, 5, kAny},     {Side::kServer, 3, 6, kAny},     {Side::kServer, 3, 7, kAny},
        {Side::kServer, 3, 8, kAny},
    };
    // Indexed by the target state. Targets 0, 6, 7 and 8 are legal from everywhere and need no
    // text; the first entry only keeps the indexes in line.
    const char* const kTexts[] = {"",
                                  " to kUserConnectState_PendingVersion on port ",
                                  " to kUserConnectState_PendingInfo on port ",
                                  " to kUserConnectState_PendingPassword on port ",
                                  " to kUserConnectState_PendingEntry on port ",
                                  " to kUserConnectState_Connected on port "};
    for (const Rule& rule : rules) {
        for (uint16_t from = 0; from <= 8; ++from) {
            // A new connection for each pair, so that mPartings starts empty.
            TsTestConnection& connection = Connect(rule.side);
            connection.ForceState(rule.slot, from);
            mLog.Clear();
            mNetwork.SetConnectionState(rule.slot, rule.to, nullptr);
            const std::string what = std::string(rule.side == Side::kServer ? "server" : "client") +
                                     " slot " + std::to_string(rule.slot) + " from " + std::to_string(from) +
                                     " to " + std::to_string(rule.to);
            // A server ignores a repeated state before any rule is applied: 1 to 1 is silent
            // there, though the mask does not allow it. On a client the same change is illegal.
            const bool ignored = rule.side == Side::kServer && from == rule.to;
            // With 0x0C, from 3 shifts to 1 and is legal; from 4 shifts to 0 and is not.
            const bool legal = ((rule.legalFrom >> from) & 1u) != 0;
            if (ignored || legal) {
                // Entering 8 ends in 0, because closing resets the state. A server already in 8
                // ignores the change and stays in 8.
                const uint16_t expected = ignored ? from : rule.to == 8 ? uint16_t{0} : rule.to;
                EXPECT_EQ(connection.GetState(rule.slot), expected) << what;
                EXPECT_TRUE(mLog.Messages().empty()) << what << mLog.Text();
                EXPECT_TRUE(connection.mPartings.empty()) << what;
                continue;
            }
            EXPECT_EQ(connection.GetState(rule.slot), from) << what;
            const std::string line = "[NETWORKING] Illegal connection state change from " +
                                     std::to_string(from) + kTexts[rule.to] + std::to_string(rule.slot) +
                                     "\n";
            EXPECT_EQ(mLog.Messages(), std::vector<std::string>{line}) << what;
            ASSERT_EQ(connection.mPartings.size(), 1u) << what;
            EXPECT_EQ(connection.mPartings[0].mSlot, rule.slot) << what;
            EXPECT_EQ(connection.mPartings[0].mReason, 0) << what;
        }
    }
}

// Each case forces a state, moves the clock once and updates once, then checks which way out was
// taken. Cases that acted are updated again to show that they do not act twice.
TEST_F(UserConnectionTest, EachTimedStateTimesOutOnceAfterItsLimit) {
    // kDisconnects asks the manager for a disconnection, kDrops lets a server's slot go at the end
    // point, and kCloses takes a client through Closed back to 0.
    enum Action { kStays, kDisconnects, kDrops, kCloses };
    struct Case {
        Side side;
        uint16_t state;
        uint64_t afterMs;
        Action action;
        const char* line;
    };
    // Rows placed exactly on a limit, such as 30000 ms for client state 1, must stay, because only
    // a longer time counts. States 5 and 0 have no limit and stay even after 600000 ms.
    const std::vector<Case> cases = {
        {Side::kClient, 3, 90000, kStays, nullptr},
        {Side::kClient, 3, 90010, kDisconnects, "[NETWORKING] Timed out waiting for password validation\n"},
        {Side::kServer, 3, 90010, kDisconnects, "[NETWORKING] Timed out in connection state 3\n"},
        {Side::kClient, 1, 30000, kStays, nullptr},
        {Side::kClient, 1, 30010, kDisconnects, "[NETWORKING] Timed out in connection state 1\n"},
        {Side::kServer, 4, 30010, kDisconnects, "[NETWORKING] Timed out in connection state 4\n"},
        {Side::kServer, 2, 10000, kStays, nullptr},
        {Side::kServer, 2, 10010, kDisconnects, "[NETWORKING] Timed out in connection state 2\n"},
        {Side::kServer, 1, 10010, kDisconnects, "[NETWORKING] Timed out in connection state 1\n"},
        {Side::kServer, 3, 89000, kStays, nullptr},
        {Side::kClient, 6, 5010, kCloses, "[NETWORKING] Timed out during disconnection\n"},
        {Side::kClient, 7, 5000, kStays, nullptr},
        {Side::kClient, 7, 5010, kCloses, "[NETWORKING] Timed out during disconnection\n"},
        {Side::kServer, 6, 5010, kDrops, "[NETWORKING] 4 timed out during disconnection\n"},
        {Side::kServer, 7, 29000, kStays, nullptr},
        {Side::kServer, 7, 30010, kDrops, "[NETWORKING] 4 timed out during disconnection\n"},
        {Side::kServer, 5, 600000, kStays, nullptr},
        {Side::kClient, 0, 600000, kStays, nullptr},
    };
    for (const Case& c : cases) {
        // Slot 4 is the number expected in the "4 timed out" lines and in mDropped; a client's
        // only id is -1.
        const int8_t slot = c.side == Side::kServer ? int8_t{4} : int8_t{-1};
        TsTestConnection& connection = Connect(c.side);
        connection.ForceState(slot, c.state);
        mLog.Clear();
        Advance(c.afterMs);
        connection.Update();
        const std::string what = std::string(c.side == Side::kServer ? "server" : "client") + " in " +
                                 std::to_string(c.state) + " after " + std::to_string(c.afterMs) + " ms";
        if (c.line) {
            EXPECT_EQ(mLog.Messages(), std::vector<std::string>{c.line}) << what;
        } else {
            EXPECT_TRUE(mLog.Messages().empty()) << what << mLog.Text();
        }
        // Dropping and closing do not go through Disconnect, so they leave no parting.
        const size_t partings = c.action == kDisconnects ? 1u : 0u;
        ASSERT_EQ(connection.mPartings.size(), partings) << what;
        if (partings) {
            EXPECT_EQ(connection.mPartings[0].mSlot, slot) << what;
            EXPECT_EQ(connection.mPartings[0].mReason, 0) << what;
        }
        EXPECT_EQ(connection.mDropped, c.action == kDrops ? std::vector<int8_t>{4} : std::vector<int8_t>{})
            << what;
        // Closing alone changes the state here. After a disconnection request or a drop, the test
        // connection still holds the old one, which is what puts the act-once rule to the test
        // below.
        EXPECT_EQ(connection.GetState(slot), c.action == kCloses ? uint16_t{0} : c.state) << what;

        // Another second would carry some of these past their limit, for example 90000 + 1000 ms.
        if (c.action == kStays) {
            continue;
        }
        // A time-out that left the state as it was does not come back.
        Advance(1000);
        connection.Update();
        connection.Update();
        EXPECT_EQ(mLog.Messages().size(), 1u) << what << mLog.Text();
        EXPECT_EQ(connection.mPartings.size(), partings) << what;
    }
}

} // namespace

namespace {

// A factory that is not null, so the table accepts it, but that makes nothing, so the switch
// itself fails.
std::unique_ptr<KvEndPoint> UcNoEndPoint(const KvTcpIpProtocol&) {
    return nullptr;
}

// Separates the two reports of a failed switch: the message goes out on every try, the log line
// once per mode and sub-state until a switch succeeds.
TEST_F(UserConnectionTest, AFailedSwitchKeepsTheEndPointAndSaysSoOncePerPhase) {
    TsTestConnection& connection = Connect(Side::kServer);
    // Success and failure have different ids, so the counts below show which one was posted.
    ASSERT_TRUE(connection.AddEndPointFactory(7, 1, &UcNoEndPoint, 900, 901));
    ASSERT_TRUE(connection.AddEndPointFactory(7, 2, &UcNoEndPoint, 902, 903));
    KvEndPoint* held = connection.GetEndPoint();
    mMessages.Clear();
    mLog.Clear();
    // Every state change within the phase tries again.
    for (uint32_t value : {0x00070100u, 0x00070101u, 0x00070102u}) {
        // The three values differ only in the low byte: each is new to SelectEndPoint, yet all
        // lead to mode 7, sub-state 1.
        connection.SelectEndPoint(value);
        EXPECT_EQ(connection.GetEndPoint(), held);
    }
    EXPECT_EQ(mMessages.Count(901), 3u);
    EXPECT_EQ(mMessages.Count(900), 0u);
    const std::string line =
        "KvUserConnection::SwitchEndPoint - no end point for network mode 7 sub-state 1, "
        "the current one stays";
    ASSERT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
    // rfind from position 0 is a prefix test; whatever follows the sentence is not compared.
    EXPECT_EQ(mLog.Messages()[0].rfind(line, 0), 0u) << mLog.Text();

    // Sub-state 2 changes the remembered key from 0x0701 to 0x0702, so a second line is due.
    connection.SelectEndPoint(0x00070200u);
    EXPECT_EQ(mLog.Messages().size(), 2u) << "another phase says so again";
    EXPECT_EQ(mMessages.Count(903), 1u);

    // Once a switch succeeds, a later failure is news again.
    connection.SelectEndPoint(0x00020000u);
    EXPECT_NE(connection.GetEndPoint(), held);
    // The same mode and sub-state as the last logged failure, so a third line can only come from
    // the successful switch having cleared the flag.
    connection.SelectEndPoint(0x00070201u);
    EXPECT_EQ(mLog.Messages().size(), 3u) << mLog.Text();
}

} // namespace
