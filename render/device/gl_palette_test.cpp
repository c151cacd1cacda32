/*
 * Checks the conversion, clearing and clamping done by SetEntries, and the order and membership of
 * the live palette list. Entries are read back through the base class accessor, while the reapply
 * test counts with mApplyCount.
 */
#include "render/device/gl_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

Rgba Entry(const KvPalette& palette, uint32_t index) {
    Rgba rgba{};
    palette.GetEntry(index, rgba[0], rgba[1], rgba[2], rgba[3]);
    return rgba;
}

TEST(KvGLPaletteTest, EntriesOfEitherKindBecomeRedGreenBlueAlphaAndTheRestAreCleared) {
    struct Case {
        const char* mWhat;
        std::vector<uint8_t> mSource;
        uint32_t mKind;
        Rgba mFirst;
    };
    // The words are stored low byte first, so 0x7FFF is written as 0xFF, 0x7F. They cover the top
    // bit alone, all colour bits without it, and single channels at both ends of the word.
    const Case cases[] = {
        {"bytes alpha, red, green, blue", {0x80, 1, 2, 3}, KvGLPalette::kKindBytes, {1, 2, 3, 0x80}},
        {"word 0x8000", {0x00, 0x80}, KvGLPalette::kKindWords, {0, 0, 0, 255}},
        {"word 0x7FFF", {0xFF, 0x7F}, KvGLPalette::kKindWords, {248, 248, 248, 0}},
        {"word 0x001F", {0x1F, 0x00}, KvGLPalette::kKindWords, {0, 0, 248, 0}},
        {"word 0xFC00", {0x00, 0xFC}, KvGLPalette::kKindWords, {248, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        KvGLPalette palette;
        // Left over from an earlier use of the palette.
        const std::vector<uint8_t> old(256 * 4, 0x55);
        // Filling all 256 entries with 0x55 first makes an entry that was not cleared show up as
        // 0x55 instead of zero.
        palette.SetEntries(old.data(), 256, KvGLPalette::kKindBytes);
        palette.SetEntries(c.mSource.data(), 1, c.mKind);
        EXPECT_EQ(Entry(palette, 0), c.mFirst);
        EXPECT_EQ(Entry(palette, 1), (Rgba{0, 0, 0, 0})) << "entries past the count are cleared";
        EXPECT_EQ(Entry(palette, 255), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(Entry(palette, 256), c.mFirst) << "the index wraps at 256";
    }

    KvGLPalette palette;
    std::vector<uint8_t> many(300 * 4);
    for (size_t i = 0; i < many.size(); ++i) {
        // All four bytes of an entry hold its index modulo 256, so entry 44 reads 44 in every
        // channel.
        many[i] = static_cast<uint8_t>(i / 4);
    }
    palette.SetEntries(many.data(), 300, KvGLPalette::kKindBytes);
    EXPECT_EQ(Entry(palette, 300), (Rgba{44, 44, 44, 44})) << "index 300 is entry 44; only 256 were read";
    // Kind 2 lies between the two valid kinds, 1 and 3, so the call must return before it clears
    // anything.
    palette.SetEntries(many.data(), 1, 2);
    EXPECT_EQ(Entry(palette, 255), (Rgba{255, 255, 255, 255})) << "another kind changes nothing";
}

TEST(KvGLPaletteTest, TheLivePalettesAreReappliedInOrderExceptThoseWithoutANumber) {
    auto first = std::make_unique<KvGLPalette>();
    auto second = std::make_unique<KvGLPalette>();
    auto third = std::make_unique<KvGLPalette>();
    first->mNumber = 0;
    third->mNumber = 7;
    const std::vector<KvGLPalette*> all = {first.get(), second.get(), third.get()};
    // The comparison is exact, so no other palette may be alive while this test runs.
    EXPECT_EQ(KvGLPalette::GetLivePalettes(), all);
    KvGLPalette::Register(second.get());
    EXPECT_EQ(KvGLPalette::GetLivePalettes().size(), 3u) << "a listed palette is not listed twice";

    KvGLPalette::ReapplyAll();
    EXPECT_EQ(first->mApplyCount, 1u);
    EXPECT_EQ(second->mApplyCount, 0u) << "no number, nothing to send";
    EXPECT_EQ(third->mApplyCount, 1u);

    // Destroying the last and then the first palette shows that removal keeps the order of those
    // that remain.
    third.reset();
    EXPECT_EQ(KvGLPalette::GetLivePalettes(), (std::vector<KvGLPalette*>{first.get(), second.get()}));
    first.reset();
    EXPECT_EQ(KvGLPalette::GetLivePalettes(), (std::vector<KvGLPalette*>{second.get()}));
}

} // namespace
