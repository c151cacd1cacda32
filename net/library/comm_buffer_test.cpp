/*
 * Checks the packet buffer from both sides: the exact bytes and capacities that writes produce,
 * and what reads accept from bytes given by hand. Small helpers turn a buffer into a byte vector
 * and back, so layouts are compared whole. The cases sit at the limits that matter on the wire:
 * the 64-byte start, the 65,535-byte end, fields cut short, wrong tags and blobs larger than their
 * destination. Several tests go on using a buffer after a failure, to show what the failure left
 * behind.
 */
#include "net/library/comm_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/foundation/byte_builder.h"

namespace {

std::vector<uint8_t> CommBytes(const KvCommBuffer& buffer) {
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
}

// The size is cast to 16 bits, so `bytes` must hold at most 65,535. The returned buffer's reader
// views its own content, whether the return copies or not.
KvCommBuffer CommHolding(const std::vector<uint8_t>& bytes, bool tagged) {
    KvCommBuffer buffer;
    buffer.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), tagged);
    return buffer;
}

TEST(CommBufferTest, GrowthAtLeastDoublesFromSixtyFour) {
    KvCommBuffer bytes;
    std::vector<uint16_t> capacities{bytes.Capacity()};
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(bytes.WriteU8(static_cast<uint8_t>(i)));
        // Records a capacity only when it changes: the 65th byte brings 128 and the 129th brings
        // 256, which then holds all 200.
        if (bytes.Capacity() != capacities.back()) {
            capacities.push_back(bytes.Capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint16_t>{64, 128, 256}));
    EXPECT_EQ(bytes.Length(), 200);
    // The last byte written is still in its place after two growths.
    EXPECT_EQ(bytes.Data()[199], 199);

    KvCommBuffer text;
    ASSERT_TRUE(text.WriteString(std::string(100, 'x').c_str()));
    EXPECT_EQ(text.Capacity(), 230); // 64 + 64 + the 102 bytes asked for
    EXPECT_EQ(text.Length(), 102);
}

TEST(CommBufferTest, FieldsAreLaidOutByteForByte) {
    struct Case {
        const char* name;
        // A lambda without captures converts to a plain function pointer, which lets the table
        // hold the write itself.
        bool (*write)(KvCommBuffer&);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"u16", [](KvCommBuffer& b) { return b.WriteU16(0x1234); }, {0x34, 0x12}},
        {"u32", [](KvCommBuffer& b) { return b.WriteU32(0x11223344u); }, {0x44, 0x33, 0x22, 0x11}},
        {"string", [](KvCommBuffer& b) { return b.WriteString("abc"); }, {0x03, 0x00, 0x61, 0x62, 0x63}},
        {"null string", [](KvCommBuffer& b) { return b.WriteString(nullptr); }, {0x00, 0x00}},
        {"KvString",
         [](KvCommBuffer& b) { return b.WriteKvString(KvString("ab")); },
         {0x02, 0x00, 0x61, 0x62}},
        {"blob",
         [](KvCommBuffer& b) {
             const uint8_t blob[] = {9, 8};
             return b.WriteBlob(blob, 2);
         },
         {0x02, 0x00, 0x09, 0x08}},
    };
    for (const Case& c : cases) {
        // A new buffer for each case, so the expected bytes start at offset 0.
        KvCommBuffer buffer;
        ASSERT_TRUE(c.write(buffer)) << c.name;
        EXPECT_EQ(CommBytes(buffer), c.bytes) << c.name;
    }
}

TEST(CommBufferTest, WritersRefuseWhatTheWireCannotCount) {
    KvCommBuffer buffer;
    EXPECT_FALSE(buffer.WriteBlob(nullptr, 3));
    // One byte more than a 16-bit count can express.
    const std::vector<uint8_t> big(0x10000, 0x55);
    EXPECT_FALSE(buffer.WriteBlob(big.data(), 0x10000));
    EXPECT_FALSE(buffer.WriteString(std::string(0x10000, 'a').c_str()));
    // None of the three refusals left a count or part of a body behind.
    EXPECT_EQ(buffer.Length(), 0);

    // Filled to 65,533 bytes: a u16 still fits, then nothing more.
    ASSERT_TRUE(buffer.WriteBlob(big.data(), 0xFFFF - 4));
    // The blob's 65,531 bytes and its count make 65,533, so these two bytes reach the limit
    // exactly.
    ASSERT_TRUE(buffer.WriteU16(7));
    EXPECT_EQ(buffer.Length(), 0xFFFF);
    EXPECT_FALSE(buffer.WriteU8(1));
    // Even an empty string needs two bytes for its count.
    EXPECT_FALSE(buffer.WriteString(""));
    EXPECT_EQ(buffer.Length(), 0xFFFF);

    // Tagged content refuses a write that has ample room.
    KvCommBuffer tagged = CommHolding({2, 1}, true);
    EXPECT_FALSE(tagged.WriteU8(1));
    EXPECT_EQ(tagged.Length(), 2);
}

TEST(CommBufferTest, ABlobWrittenInPlaceIsWriteBlobsBlobOrNothing) {
    const std::vector<uint8_t> body(150, 0x5A);
    struct Case {
        const char* name;
        // Includes the two bytes of the leading blob's own count, so it has to be 0 or at least 2.
        uint16_t before; // bytes written ahead of the blob
        size_t count;
        bool keep;
        bool written;
    };
    // The second case ends at 3 + 2 + 150 = 155 bytes, past the first capacity of 64. The last
    // would end at 65,525 + 2 + 9 = 65,536, one byte over the limit.
    const Case cases[] = {
        {"empty", 0, 0, true, true},
        {"growing past the capacity", 3, 150, true, true},
        {"taken out again", 3, 150, false, false},
        {"past the length a buffer can hold", 0xFFFF - 10, 9, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> ahead(c.before, 0x11);
        KvCommBuffer inPlace;
        KvCommBuffer copied;
        if (c.before > 0) {
            ASSERT_TRUE(inPlace.WriteBlob(ahead.data(), c.before - 2u)) << c.name;
            ASSERT_TRUE(copied.WriteBlob(ahead.data(), c.before - 2u)) << c.name;
        }
        const std::vector<uint8_t> was = CommBytes(inPlace);
        const uint16_t capacityWas = inPlace.Capacity();
        KvBinaryWriter* writer = inPlace.OpenBlob();
        ASSERT_NE(writer, nullptr) << c.name;
        // The bytes go straight to the writer, which does not apply the packet's limit; CloseBlob
        // does that afterwards.
        writer->WriteBytes(body.data(), c.count);
        EXPECT_EQ(inPlace.OpenBlobSize(), c.count) << c.name;
        EXPECT_EQ(inPlace.CloseBlob(c.keep), c.written) << c.name;
        if (c.written) {
            ASSERT_TRUE(copied.WriteBlob(body.data(), static_cast<uint32_t>(c.count))) << c.name;
            EXPECT_EQ(CommBytes(inPlace), CommBytes(copied)) << c.name;
            // Capacity has to match too: in the growing case both go from 64 to 64 + 64 + 152 =
            // 280.
            EXPECT_EQ(inPlace.Capacity(), copied.Capacity()) << c.name;
        } else {
            EXPECT_EQ(CommBytes(inPlace), was) << c.name;
            // Dropping a blob must not leave a larger capacity behind, even when its bytes had
            // passed the old one.
            EXPECT_EQ(inPlace.Capacity(), capacityWas) << c.name;
        }
        // What was written in place reads back as a blob.
        const uint8_t* view = nullptr;
        uint16_t count = 0;
        // The cursor is still at the first byte, where a leading blob would be read in place of
        // this one, so only a case with nothing ahead is read back.
        if (c.written && c.before == 0) {
            // OpenBlob marked the reader stale, so this takes the checked path, which refreshes
            // the view before reading.
            ASSERT_TRUE(inPlace.ReadBlobView(&view, 0xFFFF, &count)) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(view, view + count),
                      std::vector<uint8_t>(body.begin(), body.begin() + static_cast<long>(c.count)))
                << c.name;
        }
    }

    KvCommBuffer tagged = CommHolding({2, 1}, true);
    // Null is the only sign of refusal here, and no count has been put down.
    EXPECT_EQ(tagged.OpenBlob(), nullptr);
    EXPECT_EQ(tagged.Length(), 2);
}

TEST(CommBufferTest, ReadsAreCheckedAndTheErrorSticks) {
    // A u16, then a string that claims 5 bytes. The string needs 7 with its count and only 6
    // remain.
    KvCommBuffer buffer = CommHolding({0x34, 0x12, 0x05, 0x00, 0x61, 0x62, 0x63, 0xFF}, false);
    uint16_t u16 = 0;
    ASSERT_TRUE(buffer.ReadU16(&u16));
    EXPECT_EQ(u16, 0x1234);
    std::string text;
    EXPECT_FALSE(buffer.ReadString(&text)); // counts 5, 4 follow
    EXPECT_TRUE(buffer.HasError());
    uint8_t u8 = 0;
    EXPECT_FALSE(buffer.ReadU8(&u8)); // bytes remain, but the error sticks
    buffer.Rewind();
    EXPECT_FALSE(buffer.HasError());
    // The same field reads again, since Rewind goes back to the first byte as well as clearing the
    // error.
    EXPECT_TRUE(buffer.ReadU16(&u16));

    // Content that ends inside a field is an error, and the one byte left cannot then be read as a
    // u8 either.
    KvCommBuffer shortU16 = CommHolding({0x01}, false);
    EXPECT_FALSE(shortU16.ReadU16(&u16));
    EXPECT_TRUE(shortU16.HasError());
    EXPECT_FALSE(shortU16.ReadU8(&u8));

    KvCommBuffer atEnd = CommHolding({0x07}, false);
    ASSERT_TRUE(atEnd.ReadU8(&u8));
    EXPECT_FALSE(atEnd.ReadU8(&u8));
    EXPECT_FALSE(atEnd.HasError()); // at the end exactly: no error

    // A bool of 2 comes back as 1, and 0xFE as a signed byte is -2.
    KvCommBuffer values = CommHolding({0x02, 0xFE, 0x03, 0x00, 0x61, 0x62, 0x63}, false);
    uint8_t flag = 0;
    int8_t s8 = 0;
    KvString kv;
    EXPECT_TRUE(values.ReadBool(&flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(values.ReadS8(&s8));
    EXPECT_EQ(s8, -2);
    EXPECT_TRUE(values.ReadKvString(&kv));
    EXPECT_TRUE(kv == "abc");
    EXPECT_FALSE(values.ReadU8(nullptr));
}

TEST(CommBufferTest, TaggedFieldsCarryTheirType) {
    uint16_t u16 = 0;
    KvCommBuffer right = CommHolding({0x04, 0x34, 0x12}, true);
    ASSERT_TRUE(right.ReadU16(&u16));
    EXPECT_EQ(u16, 0x1234);

    // Tag 2 announces a u8, so asking for a u16 fails on the tag, before the size is looked at.
    KvCommBuffer wrong = CommHolding({0x02, 0x34}, true);
    EXPECT_FALSE(wrong.ReadU16(&u16));
    EXPECT_TRUE(wrong.HasError());

    // A string "hi" (tag 8), a u32 of 1 (tag 6) and a blob of one byte (tag 9). Where there is a
    // count, it follows the tag.
    KvCommBuffer mixed =
        CommHolding({0x08, 0x02, 0x00, 0x68, 0x69, 0x06, 1, 0, 0, 0, 0x09, 0x01, 0x00, 0x2A}, true);
    std::string text;
    uint32_t u32 = 0;
    uint8_t blob[4] = {};
    uint16_t count = 0;
    EXPECT_TRUE(mixed.ReadString(&text));
    EXPECT_EQ(text, "hi");
    EXPECT_TRUE(mixed.ReadU32(&u32));
    EXPECT_EQ(u32, 1u);
    EXPECT_TRUE(mixed.ReadBlob(blob, 4, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(blob[0], 0x2A);
}

// All five bytes are present, so only the destination's capacity of 4 makes this fail. That is
// found after the count is consumed, whereas a blob cut short fails with its count unread.
TEST(CommBufferTest, BlobLongerThanTheDestinationFails) {
    KvCommBuffer buffer = CommHolding({0x05, 0x00, 1, 2, 3, 4, 5}, false);
    uint8_t blob[4] = {};
    uint16_t count = 0;
    EXPECT_FALSE(buffer.ReadBlob(blob, 4, &count));
    EXPECT_TRUE(buffer.HasError());
    EXPECT_EQ(buffer.Cursor(), 2); // just after the count
    EXPECT_EQ(blob[0], 0);
}

TEST(CommBufferTest, CopiesKeepContentCursorAndError) {
    KvCommBuffer source = CommHolding({1, 2, 3}, true);
    uint8_t u8 = 0;
    // The refused tag byte has been consumed, so the source stands at position 1 with its error
    // set, and the copy has both to carry over.
    EXPECT_FALSE(source.ReadU8(&u8)); // tag 1 is not the u8 tag
    KvCommBuffer copy(source);
    EXPECT_EQ(CommBytes(copy), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(copy.IsTagged());
    EXPECT_TRUE(copy.HasError());
    EXPECT_EQ(copy.Cursor(), source.Cursor());

    // Reset has to clear the tagged mark as well as the error: with the mark the write would be
    // refused, with the error the read would fail.
    copy.Reset();
    EXPECT_EQ(copy.Length(), 0);
    EXPECT_FALSE(copy.IsTagged());
    EXPECT_TRUE(copy.WriteU8(9));
    EXPECT_TRUE(copy.ReadU8(&u8));
    EXPECT_EQ(u8, 9);
}

} // namespace
