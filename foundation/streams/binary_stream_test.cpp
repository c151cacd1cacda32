/*
 * Checks the binary writer and reader against each other and against byte sequences spelled out by
 * hand. The first test writes one field of several kinds, compares the raw bytes, then reads them
 * back in the same order. The next follows one writer through reuse and changes of ownership. The
 * rest feed readers short or oversized requests and check the returned values, the sticky error,
 * the position and the logged report.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(BinaryStreams, FieldsAreLittleEndianAndRoundTrip) {
    KvBinaryWriter w;
    w.WriteU8(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    w.WriteI64(-2);
    w.WriteF32(1.0f);
    w.WriteBool(true);
    TsBytes expected = TsBytes()
                           .U8(0xAB)
                           .Raw({0x34, 0x12})
                           .Raw({0xEF, 0xBE, 0xAD, 0xDE})
                           .Raw({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
                           .Raw({0x00, 0x00, 0x80, 0x3F})
                           .U8(1);
    // Comparing raw bytes first pins the layout itself; a round trip alone would also pass if both
    // sides shared the same wrong byte order.
    ASSERT_EQ(TsHex(w.Bytes()), TsHex(expected));

    KvBinaryReader r(w.Data(), w.Size());
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_EQ(r.ReadU16(), 0x1234);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadI64(), -2);
    EXPECT_EQ(r.ReadF32(), 1.0f);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_TRUE(r.Ok());
    // The fields take 1 + 2 + 4 + 8 + 4 + 1 = 20 bytes, so ending exactly here shows each read
    // consumed its own width.
    EXPECT_TRUE(r.AtEnd());
}

// The writer keeps zeroed room past what it wrote: what a caller sees must still be exactly the
// written bytes after reuse, growth, a patch, a take and a move.
TEST(BinaryStreams, AWriterShowsExactlyItsBytesThroughReuseGrowthTakeAndMove) {
    KvBinaryWriter w(4);
    w.WriteU32(0x11223344);
    EXPECT_EQ(TsHex(w.Bytes()), TsHex(TsBytes().Raw({0x44, 0x33, 0x22, 0x11})));
    // Past the reserve, after a look at Bytes(): the look must not freeze the size.
    w.WriteU16(0xBEEF);
    w.WriteZeros(3);
    w.WriteBytes("xy", 2);
    // Patching overwrites the first four bytes in place and leaves the size at 4 + 2 + 3 + 2 = 11.
    w.PatchU32(0, 0xA1B2C3D4);
    const TsBytes whole = TsBytes().Raw({0xD4, 0xC3, 0xB2, 0xA1, 0xEF, 0xBE, 0, 0, 0, 'x', 'y'});
    EXPECT_EQ(w.Size(), 11u);
    EXPECT_EQ(TsHex(w.Bytes()), TsHex(whole));
    EXPECT_EQ(TsHex(std::vector<uint8_t>(w.Data(), w.Data() + w.Size())), TsHex(whole));

    // Cleared and written again shorter: none of the old bytes show.
    w.Clear();
    w.WriteU8(7);
    EXPECT_EQ(TsHex(w.Bytes()), TsHex(TsBytes().U8(7)));

    w.WriteU8(8);
    KvBinaryWriter moved(std::move(w));
    EXPECT_EQ(TsHex(moved.Bytes()), TsHex(TsBytes().U8(7).U8(8)));
    EXPECT_EQ(w.Size(), 0u); // NOLINT(bugprone-use-after-move): a moved-from writer is empty
    w.WriteU8(9);
    EXPECT_EQ(TsHex(w.Bytes()), TsHex(TsBytes().U8(9)));

    moved.WriteU16(0x0102);
    // Take() trims the slack before handing the buffer over, so the vector holds four bytes, not
    // the whole capacity.
    const std::vector<uint8_t> taken = moved.Take();
    EXPECT_EQ(TsHex(taken), TsHex(TsBytes().U8(7).U8(8).Raw({0x02, 0x01})));
    EXPECT_EQ(moved.Size(), 0u);
    moved.WriteU8(1);
    EXPECT_EQ(TsHex(moved.Bytes()), TsHex(TsBytes().U8(1)));
}

TEST(BinaryStreams, ShortReadIsStickyAndYieldsZeros) {
    TsBytes bytes{0x01, 0x02, 0x03};
    KvBinaryReader r(bytes.Data(), bytes.Size());
    EXPECT_EQ(r.ReadU32(), 0u);
    EXPECT_TRUE(r.Failed());
    // A failed read consumes nothing: four bytes were wanted, three were left, and the position
    // stays put.
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_EQ(r.ReadU8(), 0u); // would fit, but the error is sticky
    EXPECT_TRUE(r.Failed());
}

TEST(BinaryStreams, U16ArraysAreLittleEndianAndAShortOneYieldsZeros) {
    const TsBytes bytes{0x34, 0x12, 0xFF, 0x00, 0x01, 0x80, 0x07};
    struct Case {
        size_t count;
        bool ok;
        std::vector<uint16_t> values;
        size_t position;
    };
    // Seven bytes hold three whole values; a fourth would need eight. SIZE_MAX is refused before
    // the byte count is multiplied out and before dst is touched, so an empty buffer is enough
    // there.
    const Case cases[] = {
        {0, true, {}, 0},
        {3, true, {0x1234, 0x00FF, 0x8001}, 6},
        {4, false, {0, 0, 0, 0}, 0},
        {SIZE_MAX, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        KvBinaryReader r(bytes.Data(), bytes.Size());
        // The nonzero fill proves that zeros after a short read were written by the reader.
        std::vector<uint16_t> read(c.values.size(), 0xABCD);
        EXPECT_EQ(r.ReadU16Array(read.data(), c.count), c.ok);
        EXPECT_EQ(r.Ok(), c.ok);
        EXPECT_EQ(read, c.values);
        EXPECT_EQ(r.Position(), c.position);
    }
    // The error is sticky for arrays as for single fields.
    KvBinaryReader r(bytes.Data(), bytes.Size());
    r.ReadU64();
    uint16_t value = 0xABCD;
    EXPECT_FALSE(r.ReadU16Array(&value, 1));
    EXPECT_EQ(value, 0);
    // Even an empty array fails on a failed reader, though it succeeds on a fresh one.
    EXPECT_FALSE(r.ReadU16Array(&value, 0));
}

TEST(BinaryStreams, CountsAreCheckedAgainstBytesLeftAndCap) {
    TsBytes bytes = TsBytes().Zeros(16);
    struct Case {
        uint64_t count;
        size_t elementSize;
        uint64_t cap;
        bool ok;
    };
    // With 16 bytes left, four 4-byte elements just fit and five do not; ten 1-byte elements fit
    // the data but exceed the cap of 9. The huge count is compared with 16 / 8 = 2, so no product
    // can overflow.
    const Case cases[] = {
        {4, 4, 100, true},   {5, 4, 100, false}, {16, 1, 16, true},
        {17, 1, 100, false}, {10, 1, 9, false},  {0xFFFFFFFFFFFFFFFFull, 8, ~0ull, false},
        {0, 4, 0, true},
    };
    for (const Case& c : cases) {
        // Each case needs its own reader, because one refused count would make every later check
        // fail.
        KvBinaryReader r(bytes.Data(), bytes.Size());
        EXPECT_EQ(r.CheckCount(c.count, c.elementSize, c.cap), c.ok) << c.count;
        EXPECT_EQ(r.Ok(), c.ok);
    }
}

TEST(BinaryStreams, DamageIsReportedOnceWithSourceAndOffset) {
    TsLogCapture log;
    TsBytes bytes{0x01, 0x02};
    KvBinaryReader r(bytes.Data(), bytes.Size(), "save.sav");
    r.ReadU8();
    // One byte is left after the first read, so this fails and keeps the offset at 1, which the
    // message then names.
    r.ReadU32();
    r.ReportDamage("KvString");
    r.ReportDamage("KvString");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "KvBinaryReader: damaged KvString in [save.sav] at offset 1\n");
}

} // namespace
