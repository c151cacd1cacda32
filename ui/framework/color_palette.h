#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

class KvBinaryReader;
class KvBinaryWriter;

// One colour table of the palette, a list of colours that keep 8 bits a channel.
class UIColorTable {
public:
    // Entries are bits 0-15 of a reference.
    static constexpr uint32_t kMaxColors = 65536;

    // u32 count, then four f32 channels a colour. A count past the bytes left fails the reader
    // and adds nothing.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    // Packed 0xAARRGGBB; returns the new entry's index.
    uint32_t AddColor(uint32_t argb);
    // The entry of bits 0-15 of the reference; transparent black for an entry the table lacks.
    KvColor& GetColor(KvColor& out, uint32_t reference) const;
    uint32_t GetCount() const { return static_cast<uint32_t>(mColors.size()); }
    const KvWString& GetName() const { return mName; }

    // A channel as the palette stores it: round(channel x 255), clamped to a byte.
    static uint32_t ChannelByte(float channel);

private:
    std::vector<KvColor> mColors;
    KvWString mName{"Color"};
};

// The colours every UI file brings, table after table in load order: a colour reference names a
// table in bits 20-31 and an entry in bits 0-15. Components resolve their references here when
// they draw. The palette of the program is Instance(); tools and tests may keep their own.
class UIColorPalette {
public:
    // Tables are bits 20-31 of a reference.
    static constexpr uint32_t kMaxTables = 4096;

    static UIColorPalette& Instance();
    // Deletes the program's palette; the next Instance() makes an empty one.
    static void Destroy();

    int32_t Initialize() {
        mInitialized = 1;
        return 0;
    }
    // A palette block: u32 table count, then the tables. Each table read whole is appended; a
    // damaged block fails the reader and keeps the tables before the damage.
    void ReadBlock(KvBinaryReader& in) { ReadBlockAfter(in, GetTableCount()); }
    // The same, for tables that will follow `tablesBefore` tables of another palette.
    void ReadBlockAfter(KvBinaryReader& in, uint32_t tablesBefore);
    // Whether the reference names a colour of a table that exists.
    bool Resolves(uint32_t reference) const;
    // The block of tables first to the last.
    void WriteBlock(KvBinaryWriter& out, uint32_t first = 0) const;
    // Returns the table's index.
    uint32_t AddTable(std::unique_ptr<UIColorTable> table);
    // Every table of `from`, in its order, after these; `from` keeps none.
    void AppendTables(UIColorPalette& from);
    // Transparent black for a reference whose table or entry is missing.
    KvColor& GetColor(KvColor& out, uint32_t reference) const;
    uint32_t GetTableCount() const { return static_cast<uint32_t>(mTables.size()); }
    // Null past the tables.
    UIColorTable* GetTable(uint32_t index) const;

private:
    std::vector<std::unique_ptr<UIColorTable>> mTables;
    uint8_t mInitialized = 0;
};
