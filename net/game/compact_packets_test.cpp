/*
 * Sends messages through the compact packets and back, comparing the exact wire bytes and the
 * parameters that arrive. A message is filled, handed to a packet of its type and turned into
 * bytes; CmpDecode then builds the receiving packet from those bytes, as a factory would. Object
 * ids known to the fixture's object manager decide whether a 408 carries the place of a hit.
 * Further tests cover the choice of send, damaged bodies, delivery by connect state and parameters
 * of the wrong class.
 */
#include "net/game/compact_packets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/game_object.h"
#include "net/game/compact_encoding.h"
#include "net/library/comm_buffer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/net/game_packet_test_fixture.h"

namespace {

using CmpBytes = std::vector<uint8_t>;
using CmpFill = std::function<void(KvGameMessage&)>;

// An object the object manager knows under a class id.
class CmpObject final : public KvGameObject {
public:
    explicit CmpObject(uint16_t classId) : mClassId(classId) {}
    uint16_t GetClassId() const override { return mClassId; }

private:
    uint16_t mClassId;
};

constexpr int32_t kCmpSoldierId = 42;
constexpr int32_t kCmpCrateId = 43;
// Not added to the object manager in SetUp, so a lookup finds no class for it.
constexpr int32_t kCmpNoObjectId = 44;

// A type without a case of its own becomes a 410, so a new packet type needs a case here and in
// CmpDecode.
std::unique_ptr<OruCompactPacket> CmpMake(uint16_t type) {
    switch (type) {
    case kPacketType_Message327:
        return std::make_unique<OruMessage327Packet>();
    case kPacketType_Message332:
        return std::make_unique<OruMessage332Packet>();
    case kPacketType_Message386:
        return std::make_unique<OruMessage386Packet>();
    case kPacketType_Message414:
        return std::make_unique<OruMessage414Packet>();
    case kPacketType_Message415:
        return std::make_unique<OruMessage415Packet>();
    case kPacketType_Message416:
        return std::make_unique<OruMessage416Packet>();
    case kPacketType_Message408:
        return std::make_unique<OruMessage408Packet>();
    case kPacketType_Message407:
        return std::make_unique<OruMessage407Packet>();
    case kPacketType_Message409:
        return std::make_unique<OruMessage409Packet>();
    case kPacketType_Message411:
        return std::make_unique<OruMessage411Packet>();
    default:
        return std::make_unique<OruMessage410Packet>();
    }
}

// Decodes `wire` as the registered factory of its type would, arriving from `kind`.
std::unique_ptr<KvPacket> CmpDecode(const CmpBytes& wire, uint8_t kind) {
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(wire.size()), wire.data(), false);
    // The type is read from a buffer of its own, so that the packet's constructor gets the content
    // from its first byte.
    KvCommBuffer probe;
    probe.SetData(static_cast<uint16_t>(wire.size()), wire.data(), false);
    uint16_t type = 0;
    probe.ReadU16(&type);
    switch (type) {
    case kPacketType_Message327:
        return std::make_unique<OruMessage327Packet>(kind, &content);
    case kPacketType_Message332:
        return std::make_unique<OruMessage332Packet>(kind, &content);
    case kPacketType_Message386:
        return std::make_unique<OruMessage386Packet>(kind, &content);
    case kPacketType_Message414:
        return std::make_unique<OruMessage414Packet>(kind, &content);
    case kPacketType_Message415:
        return std::make_unique<OruMessage415Packet>(kind, &content);
    case kPacketType_Message416:
        return std::make_unique<OruMessage416Packet>(kind, &content);
    case kPacketType_Message408:
        return std::make_unique<OruMessage408Packet>(kind, &content);
    case kPacketType_Message407:
        return std::make_unique<OruMessage407Packet>(kind, &content);
    case kPacketType_Message409:
        return std::make_unique<OruMessage409Packet>(kind, &content);
    case kPacketType_Message411:
        return std::make_unique<OruMessage411Packet>(kind, &content);
    default:
        return std::make_unique<OruMessage410Packet>(kind, &content);
    }
}

// The frame in front of a body is the type and then the body's length, two bytes each, so the
// expected bodies in the tables leave both out.
CmpBytes CmpWire(uint16_t type, const TsBytes& body) {
    return TsBytes().U16(type).U16(static_cast<uint16_t>(body.Size())).Append(body).Bytes();
}

// Each parameter's class and own stream form.
std::vector<std::pair<uint16_t, CmpBytes>> CmpParams(const KvGameMessage& message) {
    // Pairing the class with the bytes keeps a KvInt and a KvLong of the same value apart. Floats
    // are compared bit for bit in this way.
    std::vector<std::pair<uint16_t, CmpBytes>> params;
    for (int32_t i = 0; i < message.GetParamCount(); ++i) {
        KvBinaryWriter out;
        message.GetParam(i)->Write(out);
        params.emplace_back(message.GetParam(i)->GetClassId(), out.Bytes());
    }
    return params;
}

void CmpFloat3(KvGameMessage& m, float x, float y, float z) {
    m.AddFloat3(x, y, z);
}
void CmpChar(KvGameMessage& m, int8_t v) {
    m.AddChar(v);
}
void CmpShort(KvGameMessage& m, int16_t v) {
    m.AddParam(KvShort::CreateWith(v));
}

// Parameters 0 to 4 of a hit on `object`, then the place and direction of the hit.
void CmpHit(KvGameMessage& m, int32_t object, bool withPlace) {
    m.AddLong(9);
    CmpChar(m, 1);
    // A vector along x with z at 0 travels as 11 and 0, the form CmpHitHead writes out.
    CmpFloat3(m, 1, 0, 0);
    m.AddLong(object);
    m.AddULong(0xDEADBEEFu);
    // Without the place this is the message a receiver rebuilds from a hit on a soldier: five
    // parameters instead of seven.
    if (withPlace) {
        CmpFloat3(m, 2, 2, 2);
        CmpFloat3(m, 0, 0, 1);
    }
}
// The 21 bytes of a 408 before its flag, for object 0. Tests append the flag themselves, which is
// how they can send a wrong one.
TsBytes CmpHitHead() {
    return TsBytes().I32(9).I8(1).F32(11).F32(0).I32(0).U32(0xDEADBEEFu);
}

class CompactPacketTest : public GamePacketTest {
protected:
    void SetUp() override {
        GamePacketTest::SetUp();
        // The manager is filled after the base fixture is set up; these two ids are what the 408
        // cases look up.
        mObjects.Add(kCmpSoldierId, &mSoldier);
        mObjects.Add(kCmpCrateId, &mCrate);
    }

    // Class 57 has to be the one CompactIsSoldier looks for, or the soldier cases would send flag
    // 1. Both objects are declared before the manager that points to them, so they are destroyed
    // after it.
    CmpObject mSoldier{57};
    CmpObject mCrate{58};
    TsRecordingObjectMgr mObjects;
};

// A row states the message as sent and the body's bytes. Where the trip changes a parameter, a
// second fill gives the message as it arrives; a null one means that it comes back equal.
TEST_F(CompactPacketTest, EachMessageTravelsInItsLayoutAndArrivesWithItsParameters) {
    const float yaw = kCompactPi;
    const struct {
        const char* text;
        uint16_t type;
        CmpFill fill;
        TsBytes body;
        CmpFill arrives; // null: as sent
    } cases[] = {
        {"327, a soldier's state", kPacketType_Message327,
         [&](KvGameMessage& m) {
             // 300 is 0x012C: two bytes that are not zero, so flags 3 and then 2C 01. It follows
             // the three bytes of the time, 12.5 as 0C 00 80.
             m.AddLong(300);
             // Sent as true to show that the value does not travel: the body has no byte for it,
             // and the expected message below holds false.
             m.AddBool(true);
             // In steps of 1/64 this is 64, -160 and 192, hence 40 00, 60 FF and C0 00.
             CmpFloat3(m, 1.0f, -2.5f, 3.0f);
             // The finer step makes it 256, 0 and -512, hence 00 01, 00 00 and 00 FE.
             CmpFloat3(m, 0.5f, 0.0f, -1.0f);
             // Half of a full turn is 127.5 steps, sent as 127 or 7F.
             m.AddFloat(yaw);
             m.AddFloat(-kCompactHalfPi);
             m.AddUShort(0x1234);
             m.AddUChar(3);
             CmpChar(m, -1);
             m.AddFloat(kCompactPi);
             m.AddUShort(7);
             m.AddUChar(2);
         },
         TsBytes{0x0C, 0x00, 0x80, 0x03, 0x2C, 0x01, 0x40, 0x00, 0x60, 0xFF, 0xC0, 0x00, 0x00, 0x01,
                 0x00, 0x00, 0x00, 0xFE, 0x7F, 0x00, 0x34, 0x12, 0x03, 0xFF, 0xFF, 0x07, 0x00, 0x02},
         [&](KvGameMessage& m) {
             m.AddLong(300);
             m.AddBool(false);
             CmpFloat3(m, 1.0f, -2.5f, 3.0f);
             CmpFloat3(m, 0.5f, 0.0f, -1.0f);
             // Pi does not survive a byte over a full turn, so the expected angle is computed from
             // the byte that was sent.
             m.AddFloat(DequantizeAngleFull(127));
             // This angle is the low end of its range, byte 0, and comes back exactly.
             m.AddFloat(-kCompactHalfPi);
             m.AddUShort(0x1234);
             m.AddUChar(3);
             CmpChar(m, -1);
             // Over a half turn pi is the top step, 255. The expected value again comes from the
             // byte, since the comparison is bit for bit.
             m.AddFloat(DequantizeAngleHalf(255));
             m.AddUShort(7);
             m.AddUChar(2);
         }},
        {"332, a vehicle's state with its acceleration, in 33", kPacketType_Message332,
         [](KvGameMessage& m) {
             // Id 0 is a lone flags byte. The body is then 3 bytes of time, 1 of id, 12 of shorts,
             // 4 of bytes, 6 of shorts, 1 char and 6 of acceleration: 33.
             m.AddLong(0);
             m.AddBool(false);
             for (int16_t v : std::vector<int16_t>{1, -2, 3, -4, 5, -6}) {
                 CmpShort(m, v);
             }
             for (uint8_t v : std::vector<uint8_t>{10, 20, 30, 40}) {
                 m.AddUChar(v);
             }
             for (int16_t v : std::vector<int16_t>{100, -100, 0}) {
                 CmpShort(m, v);
             }
             CmpChar(m, -3);
             // The last three shorts, parameters 16 to 18, which close the body.
             for (int16_t v : std::vector<int16_t>{7, -8, 9}) {
                 CmpShort(m, v);
             }
         },
         TsBytes{0x0C, 0x00, 0x80, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0xFC,
                 0xFF, 0x05, 0x00, 0xFA, 0xFF, 0x0A, 0x14, 0x1E, 0x28, 0x64, 0x00,
                 0x9C, 0xFF, 0x00, 0x00, 0xFD, 0x07, 0x00, 0xF8, 0xFF, 0x09, 0x00},
         nullptr},
        {"386 of object 0, in 10", kPacketType_Message386,
         [](KvGameMessage& m) {
             // The three rows of 386 differ in length by the id alone: 0 takes one byte, 200 takes
             // two and -1 takes five. The char and the vector add 1 + 8, giving 10, 11 and 14.
             m.AddLong(0);
             CmpChar(m, 5);
             CmpFloat3(m, 0, 0, 1);
         },
         TsBytes().U8(0).I8(5).F32(10).F32(0), nullptr},
        {"386 of object 200, in 11", kPacketType_Message386,
         [](KvGameMessage& m) {
             m.AddLong(200);
             CmpChar(m, 5);
             // Pointing down, so the offset of 10 is on y: the floats are 0 and 10, where the row
             // above has 10 and 0.
             CmpFloat3(m, 0, 0, -1);
         },
         TsBytes().U8(1).U8(200).I8(5).F32(0).F32(10), nullptr},
        {"386 of object -1, in 14", kPacketType_Message386,
         [](KvGameMessage& m) {
             m.AddLong(-1);
             CmpChar(m, 0);
             CmpFloat3(m, 0, 0, 1);
         },
         TsBytes().Raw({0x0F, 0xFF, 0xFF, 0xFF, 0xFF}).I8(0).F32(10).F32(0), nullptr},
        {"414, a long", kPacketType_Message414, [](KvGameMessage& m) { m.AddLong(77); }, TsBytes().I32(77),
         nullptr},
        {"415, a long", kPacketType_Message415, [](KvGameMessage& m) { m.AddLong(-2); }, TsBytes().I32(-2),
         nullptr},
        {"416, a launch", kPacketType_Message416,
         [](KvGameMessage& m) {
             m.AddLong(5);
             CmpChar(m, 2);
             // In steps of 1/64 this is 32, 0 and -64.
             CmpFloat3(m, 0.5f, 0, -1);
             CmpFloat3(m, 0, 0, -1);
             m.AddFloat(250.0f);
         },
         TsBytes().U8(1).U8(5).I8(2).I16(32).I16(0).I16(-64).F32(0).F32(10).F32(250.0f), nullptr},
        {"408 about a soldier, in 22 with five", kPacketType_Message408,
         [](KvGameMessage& m) { CmpHit(m, kCmpSoldierId, true); },
         TsBytes().I32(9).I8(1).F32(11).F32(0).I32(kCmpSoldierId).U32(0xDEADBEEFu).U8(0),
         [](KvGameMessage& m) { CmpHit(m, kCmpSoldierId, false); }},
        {"408 about a crate, in 36 with seven", kPacketType_Message408,
         [](KvGameMessage& m) { CmpHit(m, kCmpCrateId, true); },
         TsBytes()
             .I32(9)
             .I8(1)
             .F32(11)
             .F32(0)
             .I32(kCmpCrateId)
             .U32(0xDEADBEEFu)
             .U8(1)
             .Raw({0x80, 0x00, 0x80, 0x00, 0x80, 0x00})
             .F32(10)
             .F32(0),
         nullptr},
        {"408 about no object, in 36 with seven", kPacketType_Message408,
         [](KvGameMessage& m) { CmpHit(m, kCmpNoObjectId, true); },
         TsBytes()
             .I32(9)
             .I8(1)
             .F32(11)
             .F32(0)
             .I32(kCmpNoObjectId)
             .U32(0xDEADBEEFu)
             .U8(1)
             .Raw({0x80, 0x00, 0x80, 0x00, 0x80, 0x00})
             .F32(10)
             .F32(0),
         nullptr},
        {"407, a surface hit", kPacketType_Message407,
         [](KvGameMessage& m) {
             m.AddLong(3);
             CmpChar(m, 4);
             CmpFloat3(m, 1, 1, 1);
             // The two directions of this message point up and down, so both forms of the offset
             // appear in one body.
             CmpFloat3(m, 0, 0, 1);
             CmpFloat3(m, -1, 0, 0);
             CmpFloat3(m, 0, 0, -1);
             m.AddUShort(9);
         },
         TsBytes()
             .I32(3)
             .I8(4)
             .I16(64)
             .I16(64)
             .I16(64)
             .F32(10)
             .F32(0)
             .I16(-64)
             .I16(0)
             .I16(0)
             .F32(0)
             .F32(10)
             .U16(9),
         nullptr},
        {"409, a miss", kPacketType_Message409,
         [](KvGameMessage& m) {
             m.AddLong(3);
             CmpChar(m, 4);
             CmpFloat3(m, 1, 0, 0);
         },
         TsBytes().I32(3).I8(4).F32(11).F32(0), nullptr},
        {"411, a casualty", kPacketType_Message411,
         [](KvGameMessage& m) {
             m.AddLong(8);
             m.AddUChar(1);
             m.AddUChar(2);
             CmpFloat3(m, 0, 0, 0.5f);
             CmpFloat3(m, 0, 0, 1);
             m.AddInt(-7);
         },
         TsBytes().I32(8).U8(1).U8(2).I16(0).I16(0).I16(32).F32(10).F32(0).I32(-7), nullptr},
        {"410, an impact", kPacketType_Message410,
         [](KvGameMessage& m) {
             // Steps of 1/64 make this 64, 128 and 192. With the vector's 8 bytes and the short's
             // 2 the body is 16 bytes long, which the cut body in the damage test misses by one.
             CmpFloat3(m, 1, 2, 3);
             CmpFloat3(m, 0, 0, 1);
             m.AddUShort(7);
         },
         TsBytes().I16(64).I16(128).I16(192).F32(10).F32(0).U16(7), nullptr},
    };
    for (const auto& c : cases) {
        const OruCompactLayout* layout = OruFindCompactLayout(c.type);
        ASSERT_NE(layout, nullptr) << c.text;
        KvGameMessage* message = KvGameMessage::Create(layout->mMessageId);
        // Set for the types without a time as well, to show that it does not reach the receiver
        // with them.
        message->SetTime(12.5f);
        c.fill(*message);
        std::unique_ptr<OruCompactPacket> packet = CmpMake(c.type);
        packet->SetMessage(message);
        // The packet holds its own reference by now, so the test can give up the one it got from
        // Create.
        message->RemoveRef();
        const CmpBytes wire = WireOf(*packet);
        // Checked before decoding, so a fault shared by writer and reader cannot hide behind a
        // clean round trip.
        EXPECT_EQ(wire, CmpWire(c.type, c.body)) << c.text << "\n" << TsHex(wire);

        std::unique_ptr<KvPacket> back = CmpDecode(wire, 3);
        ASSERT_TRUE(back->IsValid()) << c.text << mLog.Text();
        const KvGameMessage* arrived = static_cast<const OruCompactPacket&>(*back).GetMessage();
        ASSERT_NE(arrived, nullptr) << c.text;
        EXPECT_EQ(arrived->GetId(), layout->mMessageId) << c.text;
        // Filled by the same helpers as the sent message, so the comparison covers the number,
        // order and class of the parameters.
        KvGameMessage* expected = KvGameMessage::Create(layout->mMessageId);
        (c.arrives ? c.arrives : c.fill)(*expected);
        EXPECT_EQ(CmpParams(*arrived), CmpParams(*expected)) << c.text;
        const bool timed = c.type == kPacketType_Message327 || c.type == kPacketType_Message332;
        // 12.5 survives the three bytes exactly. For the other types the time must equal that of a
        // message newly made on this side.
        EXPECT_EQ(arrived->GetTime(), timed ? 12.5f : expected->GetTime())
            << c.text << ": the sender's time, or the receiver's own";
        expected->RemoveRef();
    }
}

TEST_F(CompactPacketTest, TheStateSendsChooseTheDatagramByParameterOneAndArriveWithFalse) {
    for (uint16_t type : {kPacketType_Message327, kPacketType_Message332}) {
        // The constructor sets the choice from the layout, before there is a message to ask.
        EXPECT_TRUE(CmpMake(type)->IsUnreliable()) << type << ": until a message is set";
        for (bool unreliable : {true, false}) {
            KvGameMessage* message = KvGameMessage::Create(OruFindCompactLayout(type)->mMessageId);
            message->AddLong(1);
            // Parameter 1 is the one SetMessage reads, so the long has to come before it.
            message->AddBool(unreliable);
            std::unique_ptr<OruCompactPacket> packet = CmpMake(type);
            packet->SetMessage(message);
            message->RemoveRef();
            EXPECT_EQ(packet->IsUnreliable(), unreliable) << type;
            // A clone copies the stored choice along with the message.
            EXPECT_EQ(static_cast<OruCompactPacket&>(*packet->Clone()).IsUnreliable(), unreliable) << type;

            // The rest of the parameters are missing: the sender's fault, filled with zeros.
            std::unique_ptr<KvPacket> back = CmpDecode(WireOf(*packet), 3);
            // The body still has its full length, as the plain fields are padded to their width,
            // so the receiver finds nothing to refuse.
            ASSERT_TRUE(back->IsValid()) << type;
            const KvGameMessage* arrived = static_cast<const OruCompactPacket&>(*back).GetMessage();
            ASSERT_EQ(arrived->GetParam(1)->GetClassId(), kClassId_KvBool) << type;
            // Holds for the message sent with true as well, because the reader puts in false
            // without reading a byte.
            EXPECT_FALSE(arrived->GetParamBool(1)) << type;
        }
    }
    // The third field of these lists is a short, a vector and, for 414, not there at all, so no
    // choice is kept and the send stays reliable.
    for (uint16_t type : {kPacketType_Message410, kPacketType_Message408, kPacketType_Message414}) {
        EXPECT_FALSE(CmpMake(type)->IsUnreliable()) << type;
    }
}

// The bodies are built by hand, since the packets would not write them. Each row names the exact
// log line, which shows which check refused it: the 410 with 15 bytes lacks the last byte of its
// short, and the infinite vector is found after 4 + 1 + 8 = 13 bytes.
TEST_F(CompactPacketTest, ADamagedBodyBuildsNoMessage) {
    const struct {
        const char* text;
        CmpBytes wire;
        const char* line;
    } cases[] = {
        {"cut short",
         CmpWire(kPacketType_Message410, TsBytes().I16(64).I16(128).I16(192).F32(10).F32(0).U8(7)),
         "OruMessage410Packet: the body of 15 bytes ends before its fields, dropped"},
        {"empty", CmpWire(kPacketType_Message327, TsBytes()),
         "OruMessage327Packet: the body of 0 bytes ends before its fields, dropped"},
        {"a byte over", CmpWire(kPacketType_Message414, TsBytes().I32(77).U8(0)),
         "OruMessage414Packet: 1 bytes after the fields of a body of 5 bytes, dropped"},
        {"a place after a soldier's hit", CmpWire(kPacketType_Message408, CmpHitHead().U8(0).Zeros(14)),
         "OruMessage408Packet: 14 bytes after the fields of a body of 36 bytes, dropped"},
        {"a flag of 2", CmpWire(kPacketType_Message408, CmpHitHead().U8(2).Zeros(14)),
         "OruMessage408Packet: flag 2 at offset 21 is neither 0 nor 1, dropped"},
        {"a vector of no number",
         CmpWire(kPacketType_Message410, TsBytes().I16(64).I16(128).I16(192).F32(11).U32(0x7FC00000u).U16(7)),
         "OruMessage410Packet: a value that is not finite before offset 14, dropped"},
        {"an infinite vector",
         CmpWire(kPacketType_Message409, TsBytes().I32(3).I8(4).U32(0x7F800000u).F32(0)),
         "OruMessage409Packet: a value that is not finite before offset 13, dropped"},
    };
    for (const auto& c : cases) {
        // Cleared per row, so a line left by an earlier row cannot satisfy this one.
        mLog.Clear();
        std::unique_ptr<KvPacket> packet = CmpDecode(c.wire, 3);
        EXPECT_FALSE(packet->IsValid()) << c.text;
        // Parameters read before the fault must not stay reachable through the packet.
        EXPECT_EQ(static_cast<const OruCompactPacket&>(*packet).GetMessage(), nullptr) << c.text;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.text << "\n" << mLog.Text();
    }
}

TEST_F(CompactPacketTest, AConnectedPeersMessageIsDeliveredLocallyAndAnUnconnectedOnesIsNot) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_BeginFiring);
    message->AddLong(77);
    OruMessage414Packet sent;
    sent.SetMessage(message);
    message->RemoveRef();
    const CmpBytes wire = WireOf(sent);

    // The second argument of CmpDecode is the peer, so this state is the one the packet from peer
    // 3 is judged by.
    mConnection.mStates[3] = kUserConnectState_PendingEntry;
    // Handle does not use its dispatcher, so null will do.
    CmpDecode(wire, 3)->Handle(nullptr);
    EXPECT_EQ(mMessages.Count(kMsgID_BeginFiring), 0u);
    EXPECT_TRUE(mLog.Contains("OruMessage414Packet: message 414 from peer 3 in connect state 4, dropped"))
        << mLog.Text();
    // The early message is also counted against the peer, once.
    EXPECT_EQ(mConnection.mOffences, std::vector<int8_t>{3});

    mConnection.mStates[3] = kUserConnectState_Connected;
    // The same bytes are decoded into a new packet; nothing but the connect state has changed.
    CmpDecode(wire, 3)->Handle(nullptr);
    // An ASSERT, because the next line dereferences what Find returns.
    ASSERT_EQ(mMessages.Count(kMsgID_BeginFiring), 1u);
    const TsRecordedMessage& handled = *mMessages.Find(kMsgID_BeginFiring);
    EXPECT_EQ(handled.operation, "Send");
    EXPECT_EQ(handled.sender, 3);
    EXPECT_TRUE(handled.fromNetwork);
    EXPECT_EQ(handled.Param(0)->GetLong(), 77);
}

// The fault must not move the fields behind it: the char still stands at offset 4, after four zero
// bytes in place of the 3.
TEST_F(CompactPacketTest, AParameterOfAnotherClassTravelsAsZerosOfItsWidth) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ShotMiss);
    message->AddInt(3); // a KvInt where the layout takes a KvLong
    CmpChar(*message, 4);
    OruMessage409Packet packet;
    packet.SetMessage(message);
    message->RemoveRef();
    // No vector was added. It is written as if it were (0, 0, 0), whose z is not negative, so x
    // gets the offset and the floats are 10 and 0.
    EXPECT_EQ(WireOf(packet), CmpWire(kPacketType_Message409, TsBytes().I32(0).I8(4).F32(10).F32(0)))
        << "the missing vector as (0, 0, 0)";
    // The line is logged once per packet type and program run. A test that sends a faulty 409
    // earlier in the same run would use it up, and this check would fail.
    EXPECT_TRUE(
        mLog.Contains("OruMessage409Packet: parameter 0 of message 409 is not of class 10, sent as 0"))
        << mLog.Text();
}

} // namespace
