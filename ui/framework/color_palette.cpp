/*
 * Keeps the colours of the UI as tables and turns 32-bit references into them. A block is read
 * table by table, each channel is rounded to a byte and stored again as a float, and lookups split
 * the reference into table and entry. Tables are only appended, so an index handed out stays good
 * until the palette is destroyed or its tables are moved to another.
 */
#include "ui/framework/color_palette.h"

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

std::unique_ptr<UIColorPalette> gUIColorPalette;

// A colour is four f32 channels in a table.
constexpr size_t kColorBytes = 16;
// A table is at least its count.
constexpr size_t kTableBytes = 4;

} // namespace

uint32_t UIColorTable::ChannelByte(float channel) {
    // NaN and channels outside 0 to 1 would not fit a byte.
    const float scaled = std::nearbyint(channel * 255.0f);
    // Written as a negated comparison because NaN compares false with everything and so ends up as
    // 0 here too.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

void UIColorTable::Read(KvBinaryReader& in) {
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, kColorBytes, kMaxColors - GetCount())) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Four separate statements, because the order of reads inside one expression would not be
        // fixed. A channel of 0.5 is 127.5, rounds to 128 and comes back as about 0.502.
        const uint32_t r = ChannelByte(in.ReadF32());
        const uint32_t g = ChannelByte(in.ReadF32());
        const uint32_t b = ChannelByte(in.ReadF32());
        const uint32_t a = ChannelByte(in.ReadF32());
        AddColor(a << 24 | r << 16 | g << 8 | b);
    }
}

void UIColorTable::Write(KvBinaryWriter& out) const {
    out.WriteU32(GetCount());
    for (const KvColor& color : mColors) {
        out.WriteF32(color.r);
        out.WriteF32(color.g);
        out.WriteF32(color.b);
        out.WriteF32(color.a);
    }
}

uint32_t UIColorTable::AddColor(uint32_t argb) {
    // Each byte back times 1/255, so stored colours hold multiples of it.
    constexpr float kByteFactor = 0.003921569f;
    const auto channel = [&](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) * kByteFactor; };
    mColors.emplace_back(channel(16), channel(8), channel(0), channel(24));
    return GetCount() - 1;
}

KvColor& UIColorTable::GetColor(KvColor& out, uint32_t reference) const {
    const uint32_t entry = reference & 0xFFFFu;
    out = entry < mColors.size() ? mColors[entry] : KvColor();
    return out;
}

UIColorPalette& UIColorPalette::Instance() {
    if (!gUIColorPalette) {
        gUIColorPalette = std::make_unique<UIColorPalette>();
    }
    return *gUIColorPalette;
}

// References obtained from Instance() dangle after this.
void UIColorPalette::Destroy() {
    gUIColorPalette.reset();
}

void UIColorPalette::ReadBlockAfter(KvBinaryReader& in, uint32_t tablesBefore) {
    const uint32_t count = in.ReadU32();
    const uint32_t tables = tablesBefore + GetTableCount();
    if (!in.CheckCount(count, kTableBytes, tables < kMaxTables ? kMaxTables - tables : 0)) {
        return;
    }
    // A table is read into its own object first and added only if the reader is still good, so a
    // half-read one never gets an index.
    for (uint32_t t = 0; t < count && in.Ok(); ++t) {
        auto table = std::make_unique<UIColorTable>();
        table->Read(in);
        if (in.Ok()) {
            AddTable(std::move(table));
        }
    }
}

void UIColorPalette::WriteBlock(KvBinaryWriter& out, uint32_t first) const {
    // A first past the end writes a count of 0; the plain subtraction would wrap around.
    out.WriteU32(first < GetTableCount() ? GetTableCount() - first : 0);
    for (uint32_t t = first; t < GetTableCount(); ++t) {
        mTables[t]->Write(out);
    }
}

uint32_t UIColorPalette::AddTable(std::unique_ptr<UIColorTable> table) {
    mTables.push_back(std::move(table));
    return GetTableCount() - 1;
}

// Table t of `from` becomes the old table count + t, so references into it need the same shift.
// `from` must be another palette, as adding grows the list being walked.
void UIColorPalette::AppendTables(UIColorPalette& from) {
    for (std::unique_ptr<UIColorTable>& table : from.mTables) {
        AddTable(std::move(table));
    }
    from.mTables.clear();
}

KvColor& UIColorPalette::GetColor(KvColor& out, uint32_t reference) const {
    // Reference 0x00200003 is table 2, entry 3; bits 16-19 are ignored.
    if (const UIColorTable* table = GetTable(reference >> 20)) {
        return table->GetColor(out, reference);
    }
    out = KvColor();
    return out;
}

bool UIColorPalette::Resolves(uint32_t reference) const {
    const UIColorTable* table = GetTable(reference >> 20);
    return table && (reference & 0xFFFFu) < table->GetCount();
}

UIColorTable* UIColorPalette::GetTable(uint32_t index) const {
    return index < mTables.size() ? mTables[index].get() : nullptr;
}
