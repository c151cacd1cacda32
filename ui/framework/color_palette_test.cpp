#include "ui/framework/color_palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

#include "foundation/streams/binary_reader.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"

namespace {

// A stored channel keeps 8 bits: round(channel x 255), held to a byte, read back as a multiple
// of 1/255.
TEST(UIColorTableTest, StoredChannelsComeBackAsMultiplesOf255thsHeldToAByte) {
    const struct {
        float stored;
        float read;
    } cases[] = {
        {0.5f, 128.0f / 255.0f},
        {1.0f, 1.0f},
        {0.0f, 0.0f},
        {0.002f, 1.0f / 255.0f},
        {0.998f, 254.0f / 255.0f},
        {-0.25f, 0.0f},
        {1.5f, 1.0f},
        {1.0e30f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const TsBytes bytes = TsBytes().U32(1).F32(c.stored).F32(c.stored).F32(c.stored).F32(c.stored);
        KvBinaryReader in(bytes.Bytes().data(), bytes.Bytes().size(), "table");
        UIColorTable table;
        table.Read(in);
        ASSERT_TRUE(in.Ok() && in.AtEnd());
        KvColor color;
        table.GetColor(color, 0);
        for (float channel : {color.r, color.g, color.b, color.a}) {
            EXPECT_FLOAT_EQ(channel, c.read);
        }
    }
    // The ends are exact, not merely near.
    const TsBytes ends = TsBytes().U32(1).F32(1.0f).F32(0.0f).F32(1.0f).F32(0.0f);
    KvBinaryReader in(ends.Bytes().data(), ends.Bytes().size(), "table");
    UIColorTable table;
    table.Read(in);
    KvColor color;
    table.GetColor(color, 0);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.0f);
}

// A reference names a table in bits 20-31 and an entry in bits 0-15; bits 16-19 mean nothing,
// and a table or entry the palette lacks is transparent black.
TEST(UIColorPaletteTest, ReferencesSelectByTableAndEntryAndMissingOnesAreTransparentBlack) {
    UIColorPalette palette;
    for (uint32_t base : {0xFF000000u, 0xFF000010u}) {
        auto table = std::make_unique<UIColorTable>();
        for (uint32_t i = 0; i < 3; ++i) {
            table->AddColor(base + i);
        }
        palette.AddTable(std::move(table));
    }
    const struct {
        uint32_t reference;
        uint32_t blue; // the blue byte of the colour selected; 256 for transparent black
    } cases[] = {
        {0x00000001u, 1},   {0x00100002u, 0x12}, {0x001F0002u, 0x12}, {0x00150000u, 0x10}, {0x00100003u, 256},
        {0x00200000u, 256}, {0xFFF00000u, 256},  {0xFFFFFFFFu, 256},  {0x0010FFFFu, 256},
    };
    for (const auto& c : cases) {
        KvColor color(0.3f, 0.3f, 0.3f, 0.3f);
        palette.GetColor(color, c.reference);
        if (c.blue == 256) {
            EXPECT_EQ(color.r + color.g + color.b + color.a, 0.0f) << std::hex << c.reference;
        } else {
            EXPECT_FLOAT_EQ(color.b * 255.0f, static_cast<float>(c.blue)) << std::hex << c.reference;
            EXPECT_EQ(color.a, 1.0f) << std::hex << c.reference;
        }
    }
}

// Every UI file read appends its tables to the program's palette: two files of two tables each
// give tables 0-3, the second file's at 2 and 3.
TEST(UIColorPaletteTest, TwoFilesOfTwoTablesEachGiveTablesZeroToThree) {
    TsTempDir folder;
    for (const char* name : {"first.res", "second.res"}) {
        UIColorPalette palette;
        for (uint32_t t = 0; t < 2; ++t) {
            auto table = std::make_unique<UIColorTable>();
            // Blue tells the file and the table apart.
            table->AddColor(0xFF000000u | (name[0] == 'f' ? 0x10u : 0x20u) | t);
            palette.AddTable(std::move(table));
        }
        KvRootContainer root;
        root.SetName(KvWString("ROOT"));
        const std::vector<uint8_t> bytes = KvUIFileBytes(root, palette);
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    UIColorPalette::Destroy();
    {
        KvRootContainer first;
        first.LoadFromFile(folder.File("first.res").c_str(), false);
        KvRootContainer second;
        second.LoadFromFile(folder.File("second.res").c_str(), false);
        const UIColorPalette& palette = UIColorPalette::Instance();
        ASSERT_EQ(palette.GetTableCount(), 4u);
        const uint32_t blues[] = {0x10, 0x11, 0x20, 0x21};
        for (uint32_t t = 0; t < 4; ++t) {
            KvColor color;
            palette.GetColor(color, t << 20);
            EXPECT_FLOAT_EQ(color.b * 255.0f, static_cast<float>(blues[t])) << t;
        }
    }
    EXPECT_EQ(UIColorPalette::Instance().GetTableCount(), 0u) << "the roots let go of the palette";
    UIColorPalette::Destroy();
}

} // namespace
