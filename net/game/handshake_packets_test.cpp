/*
 * Pins the handshake packets' bytes, how they are read back, and what their handlers ask of the
 * connection. WireOf turns a packet into bytes, and Decode builds one from bytes together with the
 * id of the peer it came from. The handler tests put that peer into a connect state in
 * mConnection, call Handle, and compare the state changes, partings and offences recorded there.
 * The state has to be set before Handle, because it decides between progress and an offence.
 */
#include "net/game/handshake_packets.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "net/game/game_packet.h"
#include "testsupport/net/game_packet_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

TEST_F(GamePacketTest, HandshakePacketsKeepTheirFixedForms) {
    // The packet type leads, low byte first: 0xBB, 0x0B is 0x0BBB, or 3003, the number the case
    // texts below use.
    EXPECT_EQ(WireOf(KvClientInfoPacket(kGameId, KvVersion{1, 2, 'c'})), (Bytes{0xBB, 0x0B, 13, 1, 2, 'c'}));
    EXPECT_EQ(WireOf(KvEntryGrantedPacket(4)), (Bytes{0xBE, 0x0B, 4}));
    EXPECT_EQ(WireOf(KvDisconnectPacket(6)), (Bytes{0xBF, 0x0B, 6}));
    EXPECT_EQ(WireOf(KvDisconnectPacket(0x1234)), (Bytes{0xBF, 0x0B, 0x34})) << "the low byte only";
    EXPECT_EQ(WireOf(KvPasswordPacket(0, KvString(""))), (Bytes{0xC0, 0x0B, 0, 0, 0}));
    // After the password kind comes a 16-bit length, low byte first, then the characters without a
    // terminator, so "ab" gives 2, 0, 'a', 'b'.
    EXPECT_EQ(WireOf(KvPasswordPacket(0, KvString("ab"))), (Bytes{0xC0, 0x0B, 0, 2, 0, 'a', 'b'}));
    EXPECT_EQ(WireOf(KvPasswordRequestPacket(0)), (Bytes{0xC1, 0x0B, 0}));
    // The server's own version goes first and the lowest one it accepts second; swapping them
    // would still give eight bytes.
    EXPECT_EQ(WireOf(KvGameVersionPacket(KvVersion{1, 2, 'c'}, KvVersion{1, 2, 'b'})),
              (Bytes{0xF0, 0x03, 1, 2, 'c', 1, 2, 'b'}));

    OruPlayerInfo* record = new OruPlayerInfo();
    KvBinaryWriter expected;
    // A record travels as its 16-bit class id followed by its own bytes, so the expected blob is
    // built the same way.
    expected.WriteU16(kClassId_OruPlayerInfo);
    record->Write(expected);
    KvEntryPacket entry(record);
    // The packet holds its own reference, so the test can drop its one before the packet is
    // written.
    record->RemoveRef();
    const Bytes entryBytes = WireOf(entry);
    // The 4 is two bytes of type and two of blob length.
    ASSERT_EQ(entryBytes.size(), 4 + expected.Size());
    EXPECT_EQ(entryBytes[0], 0xBD);
    EXPECT_EQ(entryBytes[2] | (entryBytes[3] << 8), static_cast<int>(expected.Size()));
    EXPECT_EQ(Bytes(entryBytes.begin() + 4, entryBytes.end()), expected.Bytes());
}

TEST_F(GamePacketTest, HandshakePacketsReadBackWhatTheyWrote) {
    EXPECT_EQ(Decode<KvDisconnectPacket>({0xBF, 0x0B, 6}, kKvPacketServer)->mReason, 6);
    // As a signed byte 200 is -56, and widened to 16 bits that is 65536 - 56 = 65480, or 0xFFC8.
    // Only reasons up to 127 come back unchanged.
    EXPECT_EQ(Decode<KvDisconnectPacket>({0xBF, 0x0B, 200}, kKvPacketServer)->mReason, 0xFFC8)
        << "200 arrives as -56";
    std::unique_ptr<KvClientInfoPacket> info = Decode<KvClientInfoPacket>({0xBB, 0x0B, 13, 1, 2, 'c'}, 1);
    ASSERT_TRUE(info->IsValid());
    EXPECT_EQ(info->mGameId, 13);
    EXPECT_EQ(info->mVersion, (KvVersion{1, 2, 'c'}));
    std::unique_ptr<KvPasswordPacket> password = Decode<KvPasswordPacket>({0xC0, 0x0B, 0, 2, 0, 'a', 'b'}, 1);
    ASSERT_TRUE(password->IsValid());
    EXPECT_STREQ(password->mPassword.Chars(), "ab");
    EXPECT_EQ(Decode<KvEntryGrantedPacket>({0xBE, 0x0B, 4}, kKvPacketServer)->mSlot, 4);

    // Each entry breaks one thing. The text cut short claims 3 characters and brings 1, while the
    // one with a NUL has its full 3 bytes and is refused for its content alone. The blob claims 9
    // bytes and brings 1.
    const struct {
        const char* text;
        Bytes bytes;
    } shortOnes[] = {
        {"3003 without its letter", {0xBB, 0x0B, 13, 1, 2}},
        {"3006 without its slot", {0xBE, 0x0B}},
        {"3008 cut inside the text", {0xC0, 0x0B, 0, 3, 0, 'a'}},
        {"3008 with a NUL inside", {0xC0, 0x0B, 0, 3, 0, 'a', 0, 'b'}},
        {"3005 cut inside its blob", {0xBD, 0x0B, 9, 0, 1}},
    };
    for (const auto& c : shortOnes) {
        const uint16_t type = static_cast<uint16_t>(c.bytes[0] | (c.bytes[1] << 8));
        std::unique_ptr<KvPacket> packet;
        if (type == kPacketType_ClientInfo) {
            packet = Decode<KvClientInfoPacket>(c.bytes, 1);
        } else if (type == kPacketType_EntryGranted) {
            packet = Decode<KvEntryGrantedPacket>(c.bytes, 1);
        } else if (type == kPacketType_Password) {
            packet = Decode<KvPasswordPacket>(c.bytes, 1);
        } else {
            // What is left is 3005, the entry packet.
            packet = Decode<KvEntryPacket>(c.bytes, 1);
        }
        EXPECT_FALSE(packet->IsValid()) << c.text;
    }
}

// Each handler over the recording connection: what it asks of the connect states, by the peer's
// state and what the packet carries.
TEST_F(GamePacketTest, HandlersMoveTheHandshakeOnOnlyFromTheStateTheyBelongTo) {
    // The id under which a client knows its server; on the server side the peer is client 3.
    constexpr int8_t kServer = -1;
    enum Side { kOnServer, kOnClient };
    struct Case {
        const char* text;
        Side side;
        // The state the peer is in before the packet is handled.
        uint8_t state;
        std::function<std::unique_ptr<KvPacket>()> make;
        std::vector<TsRecordingConnection::Change> changes;
        std::vector<TsRecordingConnection::Parting> partings;
        bool offence;
    };
    // Returns a maker instead of a packet, so that decoding waits until the loop has set the side
    // and the state. The versions are captured by value because the maker outlives this call.
    // Going through the wire gives the handler a packet as it would arrive.
    const auto version = [](KvVersion own, KvVersion lowest) {
        return [=] {
            return Decode<KvGameVersionPacket>(WireOf(KvGameVersionPacket(own, lowest)), kKvPacketServer);
        };
    };
    const auto clientInfo = [](uint8_t gameId, KvVersion v) {
        return [=] { return Decode<KvClientInfoPacket>(WireOf(KvClientInfoPacket(gameId, v)), 3); };
    };
    const auto passwordOf = [](int8_t kind, const char* text) {
        return [=] { return Decode<KvPasswordPacket>(WireOf(KvPasswordPacket(kind, KvString(text))), 3); };
    };
    // Own version 1.2c, lowest accepted 1.2b.
    const std::vector<Case> cases = {
        {"1008: the server takes 1.2b and is 1.2b",
         kOnClient,
         kUserConnectState_PendingVersion,
         version({1, 2, 'b'}, {1, 2, 'b'}),
         {{kServer, kUserConnectState_PendingInfo, 0, 0}},
         {},
         false},
        {"1008: the server takes only 1.2d",
         kOnClient,
         kUserConnectState_PendingVersion,
         version({1, 2, 'd'}, {1, 2, 'd'}),
         {},
         {{kServer, 2}},
         false},
        {"1008: the server is 1.2a",
         kOnClient,
         kUserConnectState_PendingVersion,
         version({1, 2, 'a'}, {1, 0, 0}),
         {},
         {{kServer, 3}},
         false},
        {"1008 once the version is past",
         kOnClient,
         kUserConnectState_PendingEntry,
         version({1, 2, 'b'}, {1, 2, 'b'}),
         {},
         {},
         true},
        {"3003: the lowest accepted version",
         kOnServer,
         kUserConnectState_PendingInfo,
         clientInfo(kGameId, {1, 2, 'b'}),
         {{3, kUserConnectState_PendingEntry, 0, 0}},
         {},
         false},
        {"3003: a letter below",
         kOnServer,
         kUserConnectState_PendingInfo,
         clientInfo(kGameId, {1, 2, 'a'}),
         {},
         {{3, 2}},
         false},
        {"3003: another game",
         kOnServer,
         kUserConnectState_PendingInfo,
         clientInfo(kGameId + 1, {1, 2, 'c'}),
         {},
         {{3, 2}},
         false},
        {"3003 before the version was checked",
         kOnServer,
         kUserConnectState_PendingVersion,
         clientInfo(kGameId, {1, 2, 'c'}),
         {},
         {},
         true},
        {"3008: the right password",
         kOnServer,
         kUserConnectState_PendingPassword,
         passwordOf(0, "Sesame"),
         {{3, kUserConnectState_PendingEntry, 0, 0}},
         {},
         false},
        {"3008: a wrong one",
         kOnServer,
         kUserConnectState_PendingPassword,
         passwordOf(0, "sesame"),
         {},
         {{3, 4}},
         false},
        {"3008: the joining password named as the access one",
         kOnServer,
         kUserConnectState_PendingPassword,
         passwordOf(1, "Sesame"),
         {{3, kUserConnectState_PendingEntry, 0, 0}},
         {},
         false},
        {"3008: the access password",
         kOnServer,
         kUserConnectState_PendingPassword,
         passwordOf(1, "Admin"),
         {},
         {{3, 4}},
         false},
        {"3008 unasked", kOnServer, kUserConnectState_PendingEntry, passwordOf(0, "Sesame"), {}, {}, true},
        {"3009 for the joining password",
         kOnClient,
         kUserConnectState_PendingEntry,
         [] {
             // Kind 0 is the joining password; the client moves on and hands the kind over as the
             // integer parameter of the new state.
             return Decode<KvPasswordRequestPacket>({0xC1, 0x0B, 0}, kKvPacketServer);
         },
         {{kServer, kUserConnectState_PendingPassword, kClassId_KvInt, 0}},
         {},
         false},
        {"3009 for the access password",
         kOnClient,
         kUserConnectState_PendingEntry,
         [] {
             // Kind 1 in the same state is an offence and changes nothing.
             return Decode<KvPasswordRequestPacket>({0xC1, 0x0B, 1}, kKvPacketServer);
         },
         {},
         {},
         true},
        {"3006",
         kOnClient,
         kUserConnectState_PendingEntry,
         [] {
             // The slot, 4, becomes the integer parameter of the connected state.
             return Decode<KvEntryGrantedPacket>({0xBE, 0x0B, 4}, kKvPacketServer);
         },
         {{kServer, kUserConnectState_Connected, kClassId_KvInt, 4}},
         {},
         false},
        {"3006 when connected",
         kOnClient,
         kUserConnectState_Connected,
         [] {
             // The same bytes as before; only the state differs, so a second grant cannot change
             // the slot.
             return Decode<KvEntryGrantedPacket>({0xBE, 0x0B, 4}, kKvPacketServer);
         },
         {},
         {},
         true},
        {"3007 in any state",
         kOnClient,
         kUserConnectState_Connected,
         [] {
             // Unlike a grant, a disconnect is obeyed while connected, and its reason 12 reaches
             // the parting unchanged.
             return Decode<KvDisconnectPacket>({0xBF, 0x0B, 12}, kKvPacketServer);
         },
         {},
         {{kServer, 12}},
         false},
    };
    // With no password required, an accepted 3003 leads straight to PendingEntry. The 3008 cases
    // are put into PendingPassword by hand.
    mRules.SetPasswordRequired(kPasswordEntry_Join, 0);
    ASSERT_GE(mRules.SetPassword(kPasswordEntry_Join, KvString("Sesame")), 0);
    // A real access password, so its case shows that it does not open the way for joining, even
    // when named as its own kind.
    ASSERT_GE(mRules.SetPassword(kPasswordEntry_ServerAccess, KvString("Admin")), 0);
    // Leaves room, so that no client info case ends with the server full.
    mState.GetOruGameInfo()->mMaxPlayers = 8;
    for (const Case& c : cases) {
        c.side == kOnServer ? BeServer() : BeClient(2);
        mConnection.Clear();
        // The key must match the peer id given to Decode: 3 for a client's packet, -1 for the
        // server's.
        mConnection.mStates[c.side == kOnServer ? int8_t{3} : kServer] = c.state;
        std::unique_ptr<KvPacket> packet = c.make();
        ASSERT_TRUE(packet->IsValid()) << c.text;
        packet->Handle(nullptr);
        // Stops the test on a wrong count, since the loop below indexes the recorded list by the
        // expected one's size.
        ASSERT_EQ(mConnection.mChanges.size(), c.changes.size()) << c.text;
        for (size_t i = 0; i < c.changes.size(); ++i) {
            EXPECT_EQ(mConnection.mChanges[i].id, c.changes[i].id) << c.text;
            EXPECT_EQ(mConnection.mChanges[i].state, c.changes[i].state) << c.text;
            EXPECT_EQ(mConnection.mChanges[i].parameterClass, c.changes[i].parameterClass) << c.text;
            EXPECT_EQ(mConnection.mChanges[i].parameterLong, c.changes[i].parameterLong) << c.text;
        }
        ASSERT_EQ(mConnection.mPartings.size(), c.partings.size()) << c.text;
        for (size_t i = 0; i < c.partings.size(); ++i) {
            EXPECT_EQ(mConnection.mPartings[i].id, c.partings[i].id) << c.text;
            EXPECT_EQ(mConnection.mPartings[i].reason, c.partings[i].reason) << c.text;
        }
        EXPECT_EQ(mConnection.mOffences.size(), c.offence ? 1u : 0u) << c.text;
    }
    // Neither password may reach the log, whether it was accepted or refused.
    EXPECT_FALSE(mLog.Contains("Sesame")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Admin")) << mLog.Text();
}

TEST_F(GamePacketTest, AClientInfoAsksForThePasswordOrFindsTheServerFull) {
    mConnection.mStates[3] = kUserConnectState_PendingInfo;
    mState.GetOruGameInfo()->mMaxPlayers = 8;
    mRules.SetPasswordRequired(kPasswordEntry_Join, 1);
    const Bytes bytes = WireOf(KvClientInfoPacket(kGameId, KvVersion{1, 2, 'c'}));
    // Seven of eight slots taken leaves one, so the client is asked for the password.
    FillSlots(7);
    Decode<KvClientInfoPacket>(bytes, 3)->Handle(nullptr);
    ASSERT_EQ(mConnection.mChanges.size(), 1u);
    EXPECT_EQ(mConnection.mChanges[0].state, kUserConnectState_PendingPassword);

    mConnection.mStates[3] = kUserConnectState_PendingInfo;
    FillSlots(8);
    Decode<KvClientInfoPacket>(bytes, 3)->Handle(nullptr);
    // Nothing was cleared since the first run, so the one change counted here is still the earlier
    // one.
    EXPECT_EQ(mConnection.mChanges.size(), 1u) << "no password is asked of a client that finds no room";
    ASSERT_EQ(mConnection.mPartings.size(), 1u);
    EXPECT_EQ(mConnection.mPartings[0].reason, 12);
}

TEST_F(GamePacketTest, AnEntryTakesTheSlotItCameFromOrEndsWithoutARecord) {
    mConnection.mStates[5] = kUserConnectState_PendingEntry;
    OruPlayerInfo* record = new OruPlayerInfo();
    // A false id on purpose: the record claims 9 but comes from client 5, and the handler must
    // overwrite it with the sender's.
    record->mSystemId = 9;
    const Bytes bytes = WireOf(KvEntryPacket(record));
    record->RemoveRef();
    std::unique_ptr<KvEntryPacket> entry = Decode<KvEntryPacket>(bytes, 5);
    ASSERT_TRUE(entry->IsValid());
    entry->Handle(nullptr);
    ASSERT_EQ(mConnection.mChanges.size(), 1u);
    EXPECT_EQ(mConnection.mChanges[0].state, kUserConnectState_Connected);
    EXPECT_EQ(mConnection.mChanges[0].parameterClass, kClassId_OruPlayerInfo);
    EXPECT_EQ(static_cast<OruPlayerInfo*>(entry->GetRecord())->mSystemId, 5);

    // A record of another class, one cut short, and none at all.
    KvBinaryWriter other;
    // Well formed but of the wrong class: 2 bytes of class id and 4 of value make a blob of 6.
    other.WriteU16(kClassId_KvInt);
    other.WriteU32(7);
    const Bytes otherBytes = [&] {
        Bytes b{0xBD, 0x0B, static_cast<uint8_t>(other.Size()), 0};
        b.insert(b.end(), other.Bytes().begin(), other.Bytes().end());
        return b;
    }();
    // Keeps the 4 header bytes and 6 of the blob. The length is then set to 6 to match, so the
    // packet is whole and only the record inside is short.
    Bytes cut(bytes.begin(), bytes.begin() + 10);
    cut[2] = 6;
    cut[3] = 0;
    for (const Bytes* b : std::vector<const Bytes*>{&otherBytes, &cut}) {
        mConnection.Clear();
        mConnection.mStates[5] = kUserConnectState_PendingEntry;
        std::unique_ptr<KvEntryPacket> damaged = Decode<KvEntryPacket>(*b, 5);
        // Bad record content leaves the packet valid with a null record, unlike a blob shorter
        // than its length. The handler then lets the client go with reason 0 instead of connecting
        // it.
        ASSERT_TRUE(damaged->IsValid());
        EXPECT_EQ(damaged->GetRecord(), nullptr);
        damaged->Handle(nullptr);
        EXPECT_TRUE(mConnection.mChanges.empty());
        ASSERT_EQ(mConnection.mPartings.size(), 1u);
        EXPECT_EQ(mConnection.mPartings[0].id, 5);
        EXPECT_EQ(mConnection.mPartings[0].reason, 0);
    }
}
