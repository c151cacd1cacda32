/*
 * Checks how a game message is made, filled, addressed, written to bytes, read back and released
 * to its pool. The fixture installs an object factory and a fixed set of recipient groups in the
 * globals, so a new message comes from slot 3. Most tests build a message or a byte body by hand,
 * pass it through Write or Read, and compare exact bytes, parameters and reference counts. Tables
 * of cases cover the value classes, times, damaged bodies and recipient masks. Messages and
 * parameters are counted and pooled, so each test gives back what it took, and a few rely on the
 * order of release.
 */
#include "framework/messages/game_message.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "platform/time/time.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A machine in slot 3 of a game whose group 1 is {0 (owner, the server), 3, 5}.
class MessageTestGroups final : public IKvRecipientGroups {
public:
    // Slot 3 gives a fresh message the recipient mask 0x08, the starting point of the mask
    // arithmetic in the tests below.
    int8_t GetLocalPlayerSlot() const override { return 3; }
    int8_t GetGroupOwner(uint8_t group) const override { return group == 1 ? 0 : 3; }
    // For group 1, mode 0 is the local slot (0x08), mode 1 all three members (1 + 8 + 32 = 0x29),
    // mode 2 the owner (0x01), and the remaining modes the members without the owner (0x28). Other
    // groups have no members and give 0.
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override {
        if (group != 1) {
            return 0;
        }
        switch (mode) {
        case 0:
            return KvSlotBit(3);
        case 1:
            return KvSlotBit(0) | KvSlotBit(3) | KvSlotBit(5);
        case 2:
            return KvSlotBit(0);
        default:
            return KvSlotBit(3) | KvSlotBit(5);
        }
    }
    // Agrees with GetGroupOwner: slot 3 owns each group except 1, which belongs to slot 0.
    bool OwnsGroup(uint8_t group) const override { return group != 1; }
};

// Holds the factory and groups that the globals point to, so both live as long as the test body
// that uses them.
class GameMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        // Reading a message nested in another one, or through ReadObject, finds the class by its
        // id; this registration gives the factory the function that makes it.
        mFactory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
        gKvRecipientGroups = &mGroups;
    }
    // The globals point at members of this fixture, so they are cleared before the fixture is
    // destroyed. This also covers a test that put its own groups in place.
    void TearDown() override {
        gKvRecipientGroups = nullptr;
        gKvObjectFactory = nullptr;
    }

    // The body alone, as Write produces it: no class id in front and no recipients, which go
    // through WriteRecipients.
    static std::vector<uint8_t> Body(const KvGameMessage& message) {
        KvBinaryWriter out;
        message.Write(out);
        return out.Take();
    }

    KvObjectFactory mFactory;
    MessageTestGroups mGroups;
};

// Makes a message right after another was filled and released, so that leftovers in a recycled
// record would show up as wrong parameters, recipients or network flag.
TEST_F(GameMessageTest, AFreshMessageComesFromAndGoesToTheLocalPlayerAtTheGameTime) {
    uint64_t nowMs = 0;
    PlatTimeSource source;
    // The source counts nanoseconds while the test counts milliseconds, hence the factor of one
    // million: 75 becomes 75,000,000.
    source.nanoseconds = [](void* context) -> uint64_t {
        return *static_cast<uint64_t*>(context) * 1000000ull;
    };
    source.context = &nowMs;
    // The previous source is kept and put back at the end, because the new one points at nowMs,
    // which ends with this test.
    const PlatTimeSource previous = PlatSetTimeSource(source);
    KvClock clock;
    gKvClock = &clock;
    nowMs += 75;
    clock.Update();

    // Dirties a record on purpose: one parameter, recipient 5 and the network flag. The pool hands
    // out the last returned record first, so the next Create is expected to reuse this one.
    KvGameMessage* used = KvGameMessage::Create(9);
    used->AddLong(1);
    used->SetRecipient(5);
    used->SetFromNetwork(true);
    used->RemoveRef();

    KvGameMessage* message = KvGameMessage::Create(411);
    EXPECT_EQ(message->GetId(), 411);
    EXPECT_EQ(message->GetParamCount(), 0);
    EXPECT_FLOAT_EQ(message->GetTime(), clock.GetGameTime());
    EXPECT_EQ(message->GetSender(), 3);
    EXPECT_EQ(message->GetRecipients(), KvSlotBit(3));
    EXPECT_FALSE(message->IsFromNetwork());
    // Create hands its caller one reference, which the single RemoveRef below gives back.
    EXPECT_EQ(message->GetRefCount(), 1);
    EXPECT_EQ(message->mQueueNext, nullptr);
    message->RemoveRef();

    // The clock is a local object, so the global must let go of it before the test returns.
    gKvClock = nullptr;
    PlatSetTimeSource(previous);
}

// Nothing is remembered from one message to the next: the clock and the local slot may change
// between two messages of one frame (a handler that joins a game takes a new slot).
TEST_F(GameMessageTest, EachMessageTakesTheTimeAndSlotOfItsMaking) {
    // Only the slot matters here; the group answers are fillers, since Create addresses a message
    // to the local slot without going through a group.
    struct MovingSlot final : IKvRecipientGroups {
        int8_t GetLocalPlayerSlot() const override { return slot; }
        int8_t GetGroupOwner(uint8_t) const override { return 0; }
        uint64_t GetGroupMask(uint8_t, uint8_t) const override { return 0; }
        bool OwnsGroup(uint8_t) const override { return true; }
        int8_t slot = 2;
    } groups;
    // Takes the place of the fixture's groups; nothing has to be restored, as TearDown clears the
    // pointer.
    gKvRecipientGroups = &groups;
    uint64_t nowMs = 0;
    PlatTimeSource source;
    source.nanoseconds = [](void* context) -> uint64_t {
        return *static_cast<uint64_t*>(context) * 1000000ull;
    };
    source.context = &nowMs;
    const PlatTimeSource previous = PlatSetTimeSource(source);
    KvClock clock;
    gKvClock = &clock;
    nowMs += 500;
    clock.Update();
    const float firstTime = clock.GetGameTime();
    KvGameMessage* first = KvGameMessage::Create(1);
    nowMs += 250;
    clock.Update();
    // The slot changes while the first message is still held, so the checks below can tell a value
    // stored at creation from one looked up later: the first keeps slot 2 and mask 0x04, the
    // second gets slot 6 and mask 0x40.
    groups.slot = 6;
    KvGameMessage* second = KvGameMessage::Create(1);

    // Without a later game time the two time checks below could not tell the messages apart.
    ASSERT_GT(clock.GetGameTime(), firstTime);
    EXPECT_FLOAT_EQ(first->GetTime(), firstTime);
    EXPECT_EQ(first->GetSender(), 2);
    EXPECT_EQ(first->GetRecipients(), KvSlotBit(2));
    EXPECT_FLOAT_EQ(second->GetTime(), clock.GetGameTime());
    EXPECT_EQ(second->GetSender(), 6);
    EXPECT_EQ(second->GetRecipients(), KvSlotBit(6));
    first->RemoveRef();
    second->RemoveRef();
    gKvClock = nullptr;
    PlatSetTimeSource(previous);
}

TEST_F(GameMessageTest, MessagesComeFromTheirNamedPool) {
    const KvMemoryPool<KvGameMessage>& pool = KvGameMessage::Pool();
    EXPECT_STREQ(pool.GetName().Chars(), "KvGameMessage");
    // Only a lower bound, since the pool is reached through a static call and other messages in
    // the same process may have made it grow.
    EXPECT_GE(pool.GetBlockCount(), 1);
    EXPECT_EQ(pool.GetObjectsPerBlock(), 32);
    EXPECT_EQ(pool.GetBlocksPerExtension(), 1);
}

// Pins the byte layout that both ends of a transfer depend on: a six-byte header of id, whole
// seconds, fraction and parameter count, then each parameter as a two-byte class id followed by
// its value.
TEST_F(GameMessageTest, TheBodyIsIdTimeCountAndParametersByClassId) {
    KvGameMessage* message = KvGameMessage::Create(411);
    message->SetTime(12.5f);
    message->AddLong(-2);
    message->AddUChar(7);
    message->AddBool(true);
    message->AddFloat3(1.0f, 2.0f, 3.0f);
    // 12.5 seconds travel as 12 and 128, since 0.5 * 256 = 128. Then come the count 4 and the
    // parameters in the order they were added, under class ids 10, 5, 1 and 14, for 6 + 6 + 3 + 3
    // + 14 = 32 bytes.
    const TsBytes expected = TsBytes()
                                 .U16(411)
                                 .U16(12)
                                 .U8(128)
                                 .U8(4)
                                 .U16(10)
                                 .I32(-2)
                                 .U16(5)
                                 .U8(7)
                                 .U16(1)
                                 .U8(1)
                                 .U16(14)
                                 .F32(1.0f)
                                 .F32(2.0f)
                                 .F32(3.0f);
    EXPECT_EQ(TsHex(Body(*message)), TsHex(expected));

    // Through the factory, as a message travels inside another one.
    KvBinaryWriter out;
    // WriteObject puts the message's class id, 27, in front of the same body; ReadObject needs it
    // to choose what to create.
    mFactory.WriteObject(message, out);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(TsBytes().U16(27).Append(expected)));
    KvBinaryReader in(out.Data(), out.Size(), "test");
    KvObject* back = mFactory.ReadObject(in);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(in.AtEnd());
    auto* copy = static_cast<KvGameMessage*>(back);
    EXPECT_EQ(copy->GetParamLong(0), -2);
    EXPECT_EQ(copy->GetParam(1)->GetUChar(), 7);
    EXPECT_TRUE(copy->GetParamBool(2));
    // Comparing whole bodies also covers the id, the time and the KvFloat3, which the checks above
    // leave out.
    EXPECT_EQ(Body(*copy), Body(*message));
    copy->RemoveRef();
    message->RemoveRef();
}

// Each class is read from a body with one parameter, checked by value, written back to the same
// bytes, and then read again with its last byte missing. A new value class can be covered by
// adding a row.
TEST_F(GameMessageTest, EveryValueClassReadsFromItsBytesAndWritesThemBack) {
    struct ValueCase {
        const char* name;
        uint16_t classId;
        TsBytes value;
        std::function<bool(const KvObject&)> holds;
    };
    // The values are picked to expose a wrong width or sign: 250 would be -6 as a signed byte,
    // -70000 does not fit in 16 bits, and the two halves of the 64-bit value differ, so swapping
    // them would give another number.
    const std::vector<ValueCase> cases = {
        {"bool from any byte but 0", kClassId_KvBool, TsBytes().U8(1),
         [](const KvObject& o) { return o.GetBool(); }},
        {"char", kClassId_KvChar, TsBytes().I8(-3), [](const KvObject& o) { return o.GetChar() == -3; }},
        {"uchar", kClassId_KvUChar, TsBytes().U8(250), [](const KvObject& o) { return o.GetUChar() == 250; }},
        {"short", kClassId_KvShort, TsBytes().I16(-300),
         [](const KvObject& o) { return o.GetShort() == -300; }},
        {"ushort", kClassId_KvUShort, TsBytes().U16(0xBEEF),
         [](const KvObject& o) { return o.GetUShort() == 0xBEEF; }},
        {"int", kClassId_KvInt, TsBytes().I32(-70000),
         [](const KvObject& o) { return o.GetInt() == -70000; }},
        {"uint", kClassId_KvUInt, TsBytes().U32(0xDEADBEEF),
         [](const KvObject& o) { return o.GetUInt() == 0xDEADBEEF; }},
        {"long", kClassId_KvLong, TsBytes().I32(-2), [](const KvObject& o) { return o.GetLong() == -2; }},
        {"ulong", kClassId_KvULong, TsBytes().U32(0x80000001u),
         [](const KvObject& o) { return o.GetULong() == 0x80000001u; }},
        {"int64 high half first", kClassId_KvInt64, TsBytes().U32(0xFFFFFFFEu).U32(3),
         [](const KvObject& o) { return o.GetInt64() == static_cast<int64_t>(0xFFFFFFFE00000003ull); }},
        {"float", kClassId_KvFloat, TsBytes().F32(-1.5f),
         [](const KvObject& o) { return o.GetFloat() == -1.5f; }},
        {"double", kClassId_KvDouble, TsBytes().F64(0.1),
         [](const KvObject& o) { return o.GetDouble() == 0.1; }},
        {"float2", kClassId_KvFloat2, TsBytes().F32(1.0f).F32(-2.0f),
         [](const KvObject& o) { return o.GetFloat2()[0] == 1.0f && o.GetFloat2()[1] == -2.0f; }},
        {"float3", kClassId_KvFloat3, TsBytes().F32(1.0f).F32(2.0f).F32(-3.0f),
         [](const KvObject& o) { return o.GetFloat3()[2] == -3.0f; }},
    };
    for (const ValueCase& c : cases) {
        // Id 5, time 1 second, fraction 0 and count 1, then the class id and the value under test.
        const TsBytes body = TsBytes().U16(5).U16(1).U8(0).U8(1).U16(c.classId).Append(c.value);
        KvBinaryReader in(body.Data(), body.Size(), "test");
        // Alloc is enough here, as Read supplies the id, time and parameters that Create would
        // otherwise set up.
        KvGameMessage* message = KvGameMessage::Alloc();
        message->Read(in);
        // Being at the end as well as in good state shows that the class consumed exactly its own
        // bytes; a parameter reading too few would shift the one after it.
        EXPECT_TRUE(in.AtEnd() && in.Ok()) << c.name;
        ASSERT_EQ(message->GetParamCount(), 1) << c.name;
        EXPECT_EQ(message->GetParam(0)->GetClassId(), c.classId) << c.name;
        EXPECT_TRUE(c.holds(*message->GetParam(0))) << c.name;
        EXPECT_EQ(TsHex(Body(*message)), TsHex(body)) << c.name;
        message->RemoveRef();

        // One byte short: the class tells the damage in its own words and adds nothing.
        TsLogCapture log;
        // For KvBool the full body is 6 + 2 + 1 = 9 bytes, so the cut leaves the class id and no
        // value at all; for wider classes part of the value remains.
        KvBinaryReader cut(body.Data(), body.Size() - 1, "peer 2");
        KvGameMessage* damaged = KvGameMessage::Alloc();
        damaged->Read(cut);
        EXPECT_FALSE(cut.Ok()) << c.name;
        // The parameter that failed is dropped, not kept half filled.
        EXPECT_EQ(damaged->GetParamCount(), 0) << c.name;
        EXPECT_TRUE(log.Contains("damaged Kv")) << c.name << ": " << log.Text();
        damaged->RemoveRef();
    }
}

TEST_F(GameMessageTest, TimeTravelsAsWholeSecondsAnd256ths) {
    struct TimeCase {
        float time;
        uint16_t whole;
        uint8_t fraction;
        float readBack;
    };
    // The whole seconds wrap at 65536: 70000.25 - 65536 = 4464.25, so a peer reads 4464.25. The
    // fraction is cut, not rounded: 0.999 * 256 = 255.7 gives 255, read back as 255 / 256 =
    // 0.99609375. Rounding up would give 256, which does not fit the byte.
    const std::vector<TimeCase> cases = {
        {0.0f, 0, 0, 0.0f},
        {0.999f, 0, 255, 0.99609375f},
        {12.5f, 12, 128, 12.5f},
        {70000.25f, 4464, 64, 4464.25f},
        {65535.99f, 65535, 253, 65535.98828125f},
        // No time a peer could not read: what is not a time of day travels as 0.
        {-2.5f, 0, 0, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0.0f},
        {std::numeric_limits<float>::infinity(), 0, 0, 0.0f},
    };
    for (const TimeCase& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(1);
        message->SetTime(c.time);
        const std::vector<uint8_t> body = Body(*message);
        // With no parameters the body is just the six-byte header, its last byte the count 0.
        EXPECT_EQ(TsHex(body), TsHex(TsBytes().U16(1).U16(c.whole).U8(c.fraction).U8(0))) << c.time;
        KvBinaryReader in(body.data(), body.size(), "test");
        // The same message can be read into because neither it nor the body has parameters; Read
        // would add to any already there.
        message->Read(in);
        EXPECT_FLOAT_EQ(message->GetTime(), c.readBack) << c.time;
        message->RemoveRef();
    }
}

// The count travels in one byte, so 255 is the largest list a body can describe.
TEST_F(GameMessageTest, The256thParameterIsRefused) {
    TsLogCapture log;
    KvGameMessage* message = KvGameMessage::Create(77);
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(message->AddLong(i));
    }
    KvLong* extra = KvLong::CreateWith(255);
    extra->AddRef(); // the test's own hold, to see the message let go of its reference
    EXPECT_FALSE(message->AddParam(extra));
    // The count was 2, one reference for the message and one for the test. AddParam takes over the
    // caller's reference even when it refuses, so 1 is left, and a caller must not release the
    // parameter again after a false result.
    EXPECT_EQ(extra->GetRefCount(), 1);
    extra->RemoveRef();
    EXPECT_EQ(message->GetParamCount(), 255);
    EXPECT_TRUE(log.Contains("KvGameMessage::AddParam: message 77 already holds 255 parameters"));

    const std::vector<uint8_t> body = Body(*message);
    // The count byte follows the id (2 bytes), whole seconds (2) and fraction (1), so it sits at
    // index 5.
    EXPECT_EQ(body[5], 255);
    // Each KvLong takes 2 bytes of class id and 4 of value, so the body is 6 + 255 * 6 = 1536
    // bytes.
    EXPECT_EQ(body.size(), 6u + 255u * 6u);
    KvBinaryReader in(body.data(), body.size(), "test");
    KvGameMessage* back = KvGameMessage::Alloc();
    back->Read(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back->GetParamLong(254), 254);
    back->RemoveRef();
    message->RemoveRef();
}

// The first few parameters are kept in the message and the rest apart: a list that crosses from
// one store to the other keeps its order for every reader, copy and release.
TEST_F(GameMessageTest, ALongParameterListKeepsItsOrderThroughEveryPath) {
    // Runs from an empty list to nine parameters to cover lists on both sides of the crossing as
    // well as the crossing itself.
    for (int32_t count = 0; count <= 9; ++count) {
        KvGameMessage* message = KvGameMessage::Create(8);
        std::vector<KvLong*> values;
        for (int32_t i = 0; i < count; ++i) {
            // Made apart and passed to AddParam, not added with AddLong, so that messages share
            // the object itself and its address and reference count can be followed.
            KvLong* value = KvLong::CreateWith(100 + i);
            value->AddRef(); // the test's own hold, to watch the message's references
            values.push_back(value);
            ASSERT_TRUE(message->AddParam(value));
        }
        ASSERT_EQ(message->GetParamCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(message->GetParam(i), values[static_cast<size_t>(i)]) << count << " at " << i;
        }
        // One past the end and -1 are both answered with null, not with a neighbouring record.
        EXPECT_EQ(message->GetParam(count), nullptr) << count;
        EXPECT_EQ(message->GetParam(-1), nullptr) << count;

        KvGameMessage* copied = KvGameMessage::Create(9);
        // One parameter ahead of the copies shifts them by one, so a value can sit in one store in
        // the source and in the other in the copy. It also shows that CopyParams appends.
        copied->AddBool(true);
        copied->CopyParams(*message);
        ASSERT_EQ(copied->GetParamCount(), count + 1);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(copied->GetParamLong(i + 1), 100 + i) << count << " at " << i;
            // Three holders: the test, the message and the copy.
            EXPECT_EQ(values[static_cast<size_t>(i)]->GetRefCount(), 3) << count << " at " << i;
        }

        KvGameMessage* assigned = KvGameMessage::Create(10);
        *assigned = *message;
        ASSERT_EQ(assigned->GetParamCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            // The same addresses, as assignment copies the pointers alone; compare CopyParams
            // above, which adds a reference to each shared value.
            EXPECT_EQ(assigned->GetParam(i), values[static_cast<size_t>(i)]) << count << " at " << i;
        }
        // The assignment took no references, so the copy is emptied before it goes.
        KvGameMessage* empty = KvGameMessage::Create(11);
        *assigned = *empty;
        assigned->RemoveRef();
        empty->RemoveRef();

        const std::vector<uint8_t> body = Body(*message);
        KvBinaryReader back(body.data(), body.size(), "test");
        KvGameMessage* read = KvGameMessage::Alloc();
        read->Read(back);
        EXPECT_TRUE(back.AtEnd()) << count;
        ASSERT_EQ(read->GetParamCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(read->GetParamLong(i), 100 + i) << count << " at " << i;
        }
        read->RemoveRef();

        copied->RemoveRef();
        message->RemoveRef();
        for (KvLong* value : values) {
            // With the messages gone only the test's hold may be left. A 2 here would mean a
            // leaked reference, a 0 one released too often.
            EXPECT_EQ(value->GetRefCount(), 1) << count;
            value->RemoveRef();
        }
    }
}

// Read replaces the id but keeps existing parameters in front of the new ones, so a message that
// is to hold only what it reads must be empty beforehand.
TEST_F(GameMessageTest, ReadingAppendsToTheParametersAlreadyThere) {
    KvGameMessage* message = KvGameMessage::Create(5);
    message->AddLong(1);
    const TsBytes body = TsBytes().U16(6).U16(0).U8(0).U8(1).U16(10).I32(2);
    KvBinaryReader in(body.Data(), body.Size(), "test");
    message->Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(message->GetId(), 6);
    ASSERT_EQ(message->GetParamCount(), 2);
    EXPECT_EQ(message->GetParamLong(0), 1);
    EXPECT_EQ(message->GetParamLong(1), 2);
    EXPECT_EQ(message->GetParam(2), nullptr);
    // A missing parameter reads as false, so this getter alone cannot tell an absent value from a
    // stored false; the parameter count can.
    EXPECT_FALSE(message->GetParamBool(2));
    message->RemoveRef();
}

TEST_F(GameMessageTest, ADamagedBodyFailsTheReadWithALogLine) {
    // A message inside a message inside ... five deep.
    TsBytes nested = TsBytes().U16(1).U16(0).U8(0).U8(0);
    // Each round puts a header with count 1 and class id 27 around what is there. Five rounds put
    // the innermost message five levels below the outermost, past the limit of 4 named in the
    // expected log line.
    for (int i = 0; i < 5; ++i) {
        nested = TsBytes().U16(1).U16(0).U8(0).U8(1).U16(27).Append(nested);
    }
    // paramsKept is the number of parameters the outermost message still has after the failed
    // read.
    struct DamageCase {
        std::string name;
        TsBytes body;
        std::string logged;
        int32_t paramsKept;
    };
    // Parameters read before the damage stay: with the unknown id and the cut value, the first
    // KvLong is kept. A count of 200 with only six bytes left is refused before any parameter is
    // read, so there even the complete KvLong is not kept. The log names the reader, here "peer
    // 5", which tells whose data was bad.
    const std::vector<DamageCase> cases = {
        {"unknown class id", TsBytes().U16(1).U16(0).U8(0).U8(2).U16(10).I32(4).U16(300).I32(0),
         "KvGameMessage: Could not create object for id 300\n", 1},
        {"truncated parameter", TsBytes().U16(1).U16(0).U8(0).U8(2).U16(10).I32(4).U16(10).U16(0),
         "damaged KvLong in [peer 5]", 1},
        {"count beyond the bytes left", TsBytes().U16(1).U16(0).U8(0).U8(200).U16(10).I32(4),
         "damaged KvGameMessage in [peer 5]", 0},
        {"truncated header", TsBytes().U16(1).U16(0), "damaged KvGameMessage in [peer 5]", 0},
        {"nested too deep", nested, "KvGameMessage: messages nested deeper than 4", 0},
    };
    for (const DamageCase& c : cases) {
        TsLogCapture log;
        KvBinaryReader in(c.body.Data(), c.body.Size(), "peer 5");
        KvGameMessage* message = KvGameMessage::Alloc();
        message->Read(in);
        // The reader's state is what reports the failure. The parameter count cannot stand in for
        // it, since a damaged message may still hold some parameters.
        EXPECT_FALSE(in.Ok()) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
        EXPECT_EQ(message->GetParamCount(), c.paramsKept) << c.name;
        message->RemoveRef();
    }
}

TEST_F(GameMessageTest, RecipientsFollowSlotsAndGroups) {
    using Op = void (*)(KvGameMessage&);
    struct RecipientCase {
        std::string name;
        Op op;
        uint64_t mask;
    };
    // Each operation starts from the fresh mask 0x08. A slot outside 0 to 63 has no bit:
    // SetRecipient then leaves an empty mask, while AddRecipient leaves the mask as it was.
    // Setting a group replaces the mask, so group 1 without slot 5 is 0x29 - 0x20 = 0x09; adding
    // the server keeps slot 3 and gives 0x08 + 0x01 = 0x09.
    const std::vector<RecipientCase> cases = {
        {"set 255 empties", [](KvGameMessage& m) { m.SetRecipient(static_cast<int8_t>(255)); }, 0},
        {"add 255 changes nothing", [](KvGameMessage& m) { m.AddRecipient(static_cast<int8_t>(255)); },
         KvSlotBit(3)},
        {"add 63", [](KvGameMessage& m) { m.AddRecipient(63); }, KvSlotBit(3) | KvSlotBit(63)},
        {"add 64 changes nothing", [](KvGameMessage& m) { m.AddRecipient(64); }, KvSlotBit(3)},
        {"remove local", [](KvGameMessage& m) { m.RemoveLocalPlayer(); }, 0},
        {"group 1 mode 1", [](KvGameMessage& m) { m.SetRecipientsMode1(1); }, 0x29},
        {"group 1 mode 3", [](KvGameMessage& m) { m.SetRecipientsMode3(1); }, 0x28},
        {"group 1 but 5", [](KvGameMessage& m) { m.SetGroupRecipientsExcept(1, 5); }, 0x09},
        {"server added", [](KvGameMessage& m) { m.AddServerRecipient(); }, 0x09},
    };
    for (const RecipientCase& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(1);
        c.op(*message);
        EXPECT_EQ(message->GetRecipients(), c.mask) << c.name;
        message->RemoveRef();
    }

    struct SplitCase {
        uint64_t mask;
        bool local;
        bool remote;
    };
    // The local slot is 3, so bit 3 alone is local and any other bit is remote. 0x28 holds slots 3
    // and 5 and is both; an empty mask is neither.
    const std::vector<SplitCase> splits = {
        {KvSlotBit(3), true, false}, {KvSlotBit(5), false, true}, {0x28, true, true}, {0, false, false}};
    for (const SplitCase& c : splits) {
        KvGameMessage* message = KvGameMessage::Create(1);
        message->SetRecipients(c.mask);
        EXPECT_EQ(message->IsLocalPlayerRecipient(), c.local) << c.mask;
        EXPECT_EQ(message->HasRemoteRecipients(), c.remote) << c.mask;
        message->RemoveRef();
    }
}

TEST_F(GameMessageTest, TheRecipientMaskTravelsHighHalfFirst) {
    KvGameMessage* message = KvGameMessage::Create(1);
    message->SetRecipient(32);
    KvBinaryWriter out;
    message->WriteRecipients(out);
    // Slot 32 is the lowest bit of the high half. That half goes first, with its low byte first,
    // so the single set bit lands in the very first byte.
    EXPECT_EQ(TsHex(out.Bytes()), "01 00 00 00 00 00 00 00");

    const TsBytes mask = TsBytes().U32(0x80000000u).U32(0x00000009u);
    KvBinaryReader in(mask.Data(), mask.Size(), "test");
    message->ReadRecipients(in);
    // The mask read in replaces the old one: bit 32 is gone, and slots 63, 3 and 0 are set.
    EXPECT_EQ(message->GetRecipients(), 0x8000000000000009ull);
    message->RemoveRef();
}

// A pooled object is shared by the copy with a reference of its own; a small value the first
// message keeps in itself is copied, since it goes with that message.
TEST_F(GameMessageTest, ReleasingAMessageDropsOnlyItsOwnReferences) {
    KvGameMessage* first = KvGameMessage::Create(1);
    // Parameter 0 is a pooled object handed over by its creator, while the next two are small
    // values the message makes itself; the copy treats the two kinds differently.
    first->AddParam(KvLong::CreateWith(42));
    first->AddLong(43);
    first->AddFloat3(1.0f, 2.0f, 3.0f);
    KvObject* shared = first->GetParam(0);
    KvGameMessage* second = KvGameMessage::Create(2);
    second->CopyParams(*first);
    EXPECT_EQ(second->GetParam(0), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);
    for (int32_t i = 1; i < 3; ++i) {
        // Different addresses with one reference each: the copy has its own values and does not
        // point into the first message, whose record is about to be reused.
        EXPECT_NE(second->GetParam(i), first->GetParam(i)) << i;
        EXPECT_EQ(first->GetParam(i)->GetRefCount(), 1) << i;
        EXPECT_EQ(second->GetParam(i)->GetRefCount(), 1) << i;
    }
    first->RemoveRef();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(second->GetParamLong(0), 42);
    EXPECT_EQ(second->GetParamLong(1), 43);
    ASSERT_NE(second->GetParam(2)->GetFloat3(), nullptr);
    EXPECT_EQ(second->GetParam(2)->GetFloat3()[2], 3.0f);
    // A message made now takes the first one's record and room: the copy is untouched.
    KvGameMessage* reuser = KvGameMessage::Create(3);
    // Same kinds of value as the first message held but different numbers, so a copy still
    // pointing into the reused record would now read -1.
    reuser->AddLong(-1);
    reuser->AddFloat3(-1.0f, -1.0f, -1.0f);
    EXPECT_EQ(second->GetParamLong(1), 43);
    EXPECT_EQ(second->GetParam(2)->GetFloat3()[2], 3.0f);
    reuser->RemoveRef();
    // Released after reuser so that this record is the last one returned, which the Alloc below
    // depends on.
    second->RemoveRef();

    // The pool hands the last message back first, emptied of its parameters.
    KvGameMessage* again = KvGameMessage::Alloc();
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->GetParamCount(), 0);
    again->RemoveRef();
}

// A parameter whose last holder goes returns to the pool of its own class, whatever the class,
// and is the next record that class hands out.
TEST_F(GameMessageTest, ReleasedParametersGoBackToTheirOwnPools) {
    // make builds the parameter under test; take draws the next record from the same class's pool.
    struct PoolCase {
        const char* name;
        std::function<KvObject*()> make;
        std::function<KvObject*()> take;
    };
    const std::vector<PoolCase> cases = {
        {"KvBool", [] { return KvBool::CreateWith(true); }, [] { return KvBool::Create(); }},
        {"KvUChar", [] { return KvUChar::CreateWith(7); }, [] { return KvUChar::Create(); }},
        {"KvLong", [] { return KvLong::CreateWith(-3); }, [] { return KvLong::Create(); }},
        {"KvULong", [] { return KvULong::CreateWith(9); }, [] { return KvULong::Create(); }},
        {"KvFloat", [] { return KvFloat::CreateWith(0.5f); }, [] { return KvFloat::Create(); }},
        {"KvFloat3", [] { return KvFloat3::Create(); }, [] { return KvFloat3::Create(); }},
        {"KvStr", [] { return KvStr::CreateWith("x"); }, [] { return KvStr::Create(); }},
        {"KvInt64", [] { return KvInt64::CreateWith(1); }, [] { return KvInt64::Create(); }},
    };
    for (const PoolCase& c : cases) {
        KvGameMessage* message = KvGameMessage::Create(5);
        KvObject* param = c.make();
        // Released last to first, so the case's record is the last one given back.
        message->AddParam(param);
        message->AddLong(1);
        message->RemoveRef();
        EXPECT_EQ(param->GetRefCount(), 0) << c.name;
        KvObject* again = c.take();
        // The same address means the record went back to the pool of its own class; had it gone to
        // another one, this pool would have handed out a different record.
        EXPECT_EQ(again, param) << c.name;
        again->RemoveRef();
    }
}

// The getters of a message answer a parameter of another class as its own getter does.
TEST_F(GameMessageTest, ParameterGettersReadOnlyTheirOwnClass) {
    KvGameMessage* message = KvGameMessage::Create(6);
    message->AddULong(7);
    message->AddBool(false);
    message->AddLong(-5);
    message->AddInt(3);
    // GetObjectIdParam reads parameter 0 as a KvLong. Here it is a KvULong, so the stored 7 is not
    // returned; with a KvLong in first place, as further down, the id comes back.
    EXPECT_EQ(message->GetObjectIdParam(), static_cast<int32_t>(KvObject::kFillU32));
    EXPECT_EQ(message->GetParamLong(0), static_cast<int32_t>(KvObject::kFillU32));
    EXPECT_FALSE(message->GetParamBool(1));
    EXPECT_EQ(message->GetParamLong(2), -5);
    // Parameter 3 is a KvInt, yet the answer is true, so a true result does not prove that a
    // KvBool was sent.
    EXPECT_TRUE(message->GetParamBool(3));
    // KvInt and KvLong both travel as four signed bytes but remain separate classes, so the stored
    // 3 is not returned. Sender and receiver must agree on the exact class.
    EXPECT_EQ(message->GetParamLong(3), static_cast<int32_t>(KvObject::kFillU32));
    EXPECT_EQ(message->GetParamLong(4), 0);
    message->RemoveRef();

    KvGameMessage* first = KvGameMessage::Create(7);
    first->AddLong(12);
    EXPECT_EQ(first->GetObjectIdParam(), 12);
    first->RemoveRef();
}

} // namespace
