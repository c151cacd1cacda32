/*
 * Checks the end point tables of both connections by registering them, running each factory and
 * comparing the class of the object it makes with an expected list. The server is tried twice,
 * without and with the auto-serve flag, because the flag adds a record at the front of its table.
 * The global state manager is swapped for a local one while the test runs.
 */
#include "net/game/oru_connections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "framework/managers/state_flags.h"
#include "net/game/game_client.h"
#include "net/game/game_server.h"
#include "net/library/tcp_ip_protocol.h"
#include "state/game_state_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// One phase's end point: which class its factory makes, and the messages of the switch.
struct OcRecord {
    uint8_t mode;
    uint8_t subState;
    const std::type_info* made;
    uint16_t success;
    uint16_t failure;
};

// Does the registering itself, so callers pass a connection that has not been registered yet. The
// made end points die with each pass of the loop, but the type_info pointers stay valid because
// those objects last as long as the program.
std::vector<OcRecord> OcRecordsOf(KvUserConnection& connection) {
    connection.RegisterEndPointFactories();
    std::vector<OcRecord> records;
    const KvTcpIpProtocol host("127.0.0.1", true);
    for (int32_t i = 0; i < connection.GetEndPointFactoryCount(); ++i) {
        const KvUserConnection::EndPointFactoryRec* record = connection.GetEndPointFactory(i);
        std::unique_ptr<KvEndPoint> made = record->mFactory(host);
        const KvEndPoint* end = made.get();
        // The dereferenced pointer makes typeid report the derived class; a factory that returned
        // null is stored as nullptr, as typeid would throw on it.
        records.push_back({record->mMode, record->mSubState, end ? &typeid(*end) : nullptr,
                           record->mSuccessId, record->mFailureId});
    }
    return records;
}

void OcExpectRecords(const std::vector<OcRecord>& got, const std::vector<OcRecord>& want, const char* what) {
    // A fatal failure here leaves the helper before the loop could index past the end of the
    // shorter list.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].mode, want[i].mode) << what << " record " << i;
        EXPECT_EQ(got[i].subState, want[i].subState) << what << " record " << i;
        // Has to be fatal, since the next check dereferences the pointer.
        ASSERT_NE(got[i].made, nullptr) << what << " record " << i;
        EXPECT_EQ(*got[i].made, *want[i].made) << what << " record " << i;
        EXPECT_EQ(got[i].success, want[i].success) << what << " record " << i;
        EXPECT_EQ(got[i].failure, want[i].failure) << what << " record " << i;
    }
}

TEST(OruConnectionsTest, EachPhaseHasItsEndPointAndOnlyADedicatedServerListensBeforeTheLobby) {
    TsRecordingMessageMgr messages;
    KvGameStateMgr state;
    KvGameStateMgr* const previous = gKvGameStateMgr;
    gKvGameStateMgr = &state;
    EXPECT_EQ(OruClientConnection::Create("", 0)->GetClassId(), 44);
    EXPECT_EQ(OruServerConnection::Create("", 0)->GetClassId(), 45);

    OruClientConnection client("127.0.0.1", 0);
    OcExpectRecords(
        OcRecordsOf(client),
        {{3, 16, &typeid(OruBasicClient), 348, 349}, {3, 26, &typeid(OruCompactClient), 350, 351}}, "client");
    OruServerConnection listen("127.0.0.1", 0);
    OcExpectRecords(
        OcRecordsOf(listen),
        {{2, 16, &typeid(OruBasicServer), 354, 355}, {2, 26, &typeid(OruCompactServer), 356, 357}},
        "listen server");
    EXPECT_EQ(listen.FindEndPointFactory(2, 22), -1);

    // Set before the next connection registers, because the extra record is chosen at that moment.
    state.SetModeFlag(kStateFlag_AutoServe, true);
    OruServerConnection dedicated("127.0.0.1", 0);
    OcExpectRecords(OcRecordsOf(dedicated),
                    {{2, 22, &typeid(OruBasicServer), 354, 355},
                     {2, 16, &typeid(OruBasicServer), 354, 355},
                     {2, 26, &typeid(OruCompactServer), 356, 357}},
                    "dedicated server");
    // The global must not go on pointing at the local state object once the test returns.
    gKvGameStateMgr = previous;
}

} // namespace
