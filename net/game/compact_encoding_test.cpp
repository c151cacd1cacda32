/*
 * Checks the byte forms of compact integers, positions, unit vectors and angles. In the table
 * tests a row's value is written, its bytes are compared with the stated ones, and a fresh reader
 * turns them back into the stated result, which differs from the input where the form loses
 * precision. The message encoders take a parameter index and the readers append a parameter, so a
 * test writes from one message and reads into a second, empty one.
 */
#include "net/game/compact_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"

namespace {

using EncBytes = std::vector<uint8_t>;

// A message that releases itself, holding the parameters an encoding writes or reads.
struct EncMessage {
    // Create hands over a reference, which the destructor gives back.
    EncMessage() : mMessage(KvGameMessage::Create(77)) {}
    ~EncMessage() { mMessage->RemoveRef(); }
    KvGameMessage* operator->() const { return mMessage; }
    KvGameMessage& operator*() const { return *mMessage; }
    const float* Float3(int32_t i) const { return mMessage->GetParam(i)->GetFloat3(); }
    KvGameMessage* mMessage;
};

// A new reader starts at the first byte, so the same bytes can be read twice, as the unit vector
// test does.
KvBinaryReader EncReader(const EncBytes& bytes) {
    return KvBinaryReader(bytes.data(), bytes.size(), "compact test");
}

} // namespace

// Bit n of the flags byte stands for byte n, lowest first, and a zero byte is left out: 257 has
// its two low bytes set to 1, so the flags are 3, while 0x00FF0000 has just byte 2 and gives 04
// FF.
TEST(CompactEncodingTest, UnsignedIntegersTakeAFlagsByteAndTheirNonZeroBytes) {
    const struct {
        uint32_t value;
        EncBytes bytes;
    } cases[] = {
        {0, {0x00}},
        {257, {0x03, 0x01, 0x01}},
        {0x00FF0000u, {0x04, 0xFF}},
        {0xFFFFFFFFu, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {static_cast<uint32_t>(int32_t{-1}), {0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x01000000u, {0x08, 0x01}},
        {200, {0x01, 0xC8}},
    };
    for (const auto& c : cases) {
        KvBinaryWriter out;
        WriteCompactUInt(out, c.value);
        EXPECT_EQ(out.Bytes(), c.bytes) << c.value;
        KvBinaryReader in = EncReader(out.Bytes());
        // A start value found in no row shows that reading 0, which has no bytes after its flags,
        // still stores a result.
        uint32_t back = 1234;
        EXPECT_TRUE(ReadCompactUInt(in, back)) << c.value;
        EXPECT_EQ(back, c.value);
        EXPECT_TRUE(in.AtEnd()) << c.value;
    }
    const EncBytes cut{0x0F, 0xFF, 0xFF};
    KvBinaryReader in = EncReader(cut);
    uint32_t back = 1234;
    EXPECT_FALSE(ReadCompactUInt(in, back));
    EXPECT_EQ(back, 1234u) << "a short read leaves the value alone";
}

// The value is multiplied by 64 or 512, loses its fraction and keeps its low 16 bits. 511.99 * 64
// = 32767.36 goes as 32767 and returns as 511.984375. 600 * 64 = 38400 is past 32767, so it
// returns as 38400 - 65536 = -27136, which is -424.
TEST(CompactEncodingTest, PositionsTravelInSixteenBitStepsAndWrap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        bool fine; // 1/512 unit, else 1/64
        float in[3];
        EncBytes bytes;
        float out[3];
    } cases[] = {
        {"in range",
         false,
         {1.0f, -2.5f, 511.99f},
         {0x40, 0x00, 0x60, 0xFF, 0xFF, 0x7F},
         {1.0f, -2.5f, 511.984375f}},
        {"wrapping",
         false,
         {600.0f, -512.0f, 0.01f},
         {0x00, 0x96, 0x00, 0x80, 0x00, 0x00},
         {-424.0f, -512.0f, 0.0f}},
        {"fine",
         true,
         {1.0f, -2.5f, 63.999f},
         {0x00, 0x02, 0x00, 0xFB, 0xFF, 0x7F},
         {1.0f, -2.5f, 63.998046875f}},
        {"not finite or past any integer", false, {nan, inf, -1e30f}, {0, 0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        EncMessage message;
        message->AddFloat3(c.in[0], c.in[1], c.in[2]);
        KvBinaryWriter out;
        (c.fine ? WritePosition512 : WritePosition64)(out, *message, 0);
        EXPECT_EQ(out.Bytes(), c.bytes) << c.text;
        KvBinaryReader in = EncReader(out.Bytes());
        EncMessage back;
        ASSERT_TRUE((c.fine ? ReadPosition512 : ReadPosition64)(in, *back)) << c.text;
        ASSERT_EQ(back->GetParamCount(), 1) << c.text;
        EXPECT_EQ(back->GetParam(0)->GetClassId(), kClassId_KvFloat3);
        for (int i = 0; i < 3; ++i) {
            // Exact equality works because 1/64 and 1/512 are powers of two, which a float holds
            // without rounding.
            EXPECT_EQ(back.Float3(0)[i], c.out[i]) << c.text << " " << i;
        }
    }
    // Three of six bytes: the first coordinate is whole, yet no partial parameter may be added.
    const EncBytes cut{0x40, 0x00, 0x60};
    KvBinaryReader in = EncReader(cut);
    EncMessage back;
    EXPECT_FALSE(ReadPosition64(in, *back));
    EXPECT_EQ(back->GetParamCount(), 0);
}

// Two floats travel and z is rebuilt as the root of 1 - x*x - y*y. Adding 10 to x marks z as not
// negative, adding it to y marks it as negative: (0.6, 0, -0.8) goes as 0.6 and 10. For (3, 4, 0)
// the sum under the root is below zero, and z returns as 0.
TEST(CompactEncodingTest, UnitVectorsCarryTheSignOfZInTheOffsetOfXOrY) {
    const struct {
        float in[3];
        float packed[2];
        float out[3];
    } cases[] = {
        {{0.0f, 0.0f, 1.0f}, {10.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, -1.0f}, {0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}},
        {{1.0f, 0.0f, 0.0f}, {11.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.6f, 0.0f, -0.8f}, {0.6f, 10.0f}, {0.6f, 0.0f, -0.8f}},
        {{3.0f, 4.0f, 0.0f}, {13.0f, 4.0f}, {3.0f, 4.0f, 0.0f}}, // not a unit: z is lost
    };
    for (const auto& c : cases) {
        EncMessage message;
        message->AddFloat3(c.in[0], c.in[1], c.in[2]);
        KvBinaryWriter out;
        WriteUnitVector(out, *message, 0);
        ASSERT_EQ(out.Size(), 8u);
        KvBinaryReader packed = EncReader(out.Bytes());
        EXPECT_EQ(packed.ReadF32(), c.packed[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_EQ(packed.ReadF32(), c.packed[1]);

        KvBinaryReader in = EncReader(out.Bytes());
        EncMessage back;
        ASSERT_TRUE(ReadUnitVector(in, *back));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.Float3(0)[i], c.out[i], 1e-6f) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        }
    }
}

TEST(CompactEncodingTest, AVectorThatDecodesToNoNumberIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{nan, 0.0f}, {11.0f, nan}, {0.0f, inf}, {inf, 0.0f}};
    for (const auto& c : cases) {
        KvBinaryWriter out;
        out.WriteF32(c[0]);
        out.WriteF32(c[1]);
        KvBinaryReader in = EncReader(out.Bytes());
        EncMessage back;
        EXPECT_FALSE(ReadUnitVector(in, *back)) << c[0] << "," << c[1];
        EXPECT_EQ(back->GetParamCount(), 0);
    }
}

// The byte is the share of the range times 255 without its fraction: pi of a full turn is 127.5,
// sent as 127. The byte wraps, not the angle, so three pi gives 382 - 256 = 126, one step below pi
// itself. Two pi keeps 255 and does not fold to 0.
TEST(CompactEncodingTest, AnglesTakeOneByteOverTheirRange) {
    using Writer = void (*)(KvBinaryWriter&, const KvGameMessage&, int32_t);
    using Reader = bool (*)(KvBinaryReader&, KvGameMessage&);
    const struct {
        const char* text;
        Writer write;
        Reader read;
        float in;
        uint8_t byte;
        float out;
    } cases[] = {
        {"full, pi", &WriteAngleFull, &ReadAngleFull, kCompactPi, 127, 3.1292727f},
        {"full, two pi", &WriteAngleFull, &ReadAngleFull, kCompactTwoPi, 255, 6.283186f},
        {"full, three pi wraps", &WriteAngleFull, &ReadAngleFull, 3.0f * kCompactPi, 126, 3.1046333f},
        {"half, pi", &WriteAngleHalf, &ReadAngleHalf, kCompactPi, 255, 3.1415927f},
        {"half, half pi", &WriteAngleHalf, &ReadAngleHalf, kCompactHalfPi, 127, 1.5646364f},
        {"centred, minus half pi", &WriteAngleCentred, &ReadAngleCentred, -kCompactHalfPi, 0,
         -kCompactHalfPi},
        {"centred, 0", &WriteAngleCentred, &ReadAngleCentred, 0.0f, 127, -0.0061599f},
        {"centred, half pi", &WriteAngleCentred, &ReadAngleCentred, kCompactHalfPi, 255, kCompactHalfPi},
        {"full, not a number", &WriteAngleFull, &ReadAngleFull, std::numeric_limits<float>::quiet_NaN(), 0,
         0.0f},
    };
    for (const auto& c : cases) {
        EncMessage message;
        message->AddFloat(c.in);
        KvBinaryWriter out;
        c.write(out, *message, 0);
        // Braces make a vector of one element; parentheses would take the number as a length.
        EXPECT_EQ(out.Bytes(), EncBytes{c.byte}) << c.text;
        KvBinaryReader in = EncReader(out.Bytes());
        EncMessage back;
        ASSERT_TRUE(c.read(in, *back)) << c.text;
        ASSERT_EQ(back->GetParam(0)->GetClassId(), kClassId_KvFloat) << c.text;
        // The stated figures to the float's last place.
        EXPECT_NEAR(back->GetParam(0)->GetFloat(), c.out, 1e-6f) << c.text;
    }
    // The packet test compares parameters by their bytes and expects this angle back unchanged, so
    // a near result would fail there.
    EXPECT_EQ(DequantizeAngleCentred(0), -kCompactHalfPi) << "exactly";
}
