#pragma once

// The list handling the unit classes share; only their sources include it.

#include <cstdint>
#include <memory>
#include <utility>

#include "ai/soldier/ai_soldier.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// A new unit at the end of the list, only when its index is the list's count.
template <typename Unit, typename... Args>
Unit* AIAppendUnit(AIUnitList<Unit>& units, int32_t index, const KvString& name, Args&&... args) {
    if (index < 0 || static_cast<size_t>(index) != units.size()) {
        return nullptr;
    }
    units.push_back(std::make_unique<Unit>(std::forward<Args>(args)...));
    units.back()->SetName(name);
    return units.back().get();
}

template <typename Unit> void AISaveUnits(const AIUnitList<Unit>& units, KvBinaryWriter& out) {
    out.WriteU32(static_cast<uint32_t>(units.size()));
    for (const auto& unit : units) {
        unit->Save(out);
    }
}

// Reads a count and that many records; a count the bytes left or the cap cannot hold fails the
// reader before anything is made. `prepare` links each new unit before it reads its record.
template <typename Unit, typename Prepare>
void AILoadUnits(AIUnitList<Unit>& units, KvBinaryReader& in, uint32_t cap, Prepare prepare) {
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, Unit::kMinRecordSize, cap)) {
        return;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        auto unit = std::make_unique<Unit>();
        prepare(*unit);
        unit->Load(in);
        units.push_back(std::move(unit));
    }
}
