#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/memory/object.h"
#include "framework/interfaces/data_records.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;

inline constexpr uint16_t kClassId_ShooterData = 172;

// The four counters of one soldier and one kind of weapon, as message 369 carries them.
class ShooterData final : public KvObject {
public:
    ShooterData() = default;
    explicit ShooterData(const OruShooterCounts& counts) : mCounts(counts) {}
    static KvObject* Create() { return new ShooterData(); }

    uint16_t GetClassId() const override { return kClassId_ShooterData; }
    // Shots, hits, kills, friendly kills: 8 bytes.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    OruShooterCounts mCounts;
};

// The shooting of the last mission by soldier object id, in ascending order.
using ShooterTable = std::map<int32_t, ShooterRecord>;

// Message 369 carries one soldier in four parameters after a marker, and a message holds at most
// 255 parameters, so a large table goes out in several messages. The first carries the record
// class id as its marker; each further one the class id with its top bit set, so a receiver
// knows to add to the table instead of starting it again.
inline constexpr uint16_t kShooterFirstPart = kClassId_ShooterData;
inline constexpr uint16_t kShooterFurtherPart = kClassId_ShooterData | 0x8000;
inline constexpr int32_t kShootersPerMessage = 63;

// The messages 369 for the table, without recipients; the caller owns one reference of each.
std::vector<KvGameMessage*> ShooterBuildMessages(const ShooterTable& table);

// One message 369 read whole, or refused whole with one log line: its marker must be a known
// one and every soldier a whole group of a long, two counter records and a text.
struct ShooterMessagePart {
    bool mFirst = false;
    std::vector<std::pair<int32_t, ShooterRecord>> mShooters;
};
bool ShooterReadMessage(const KvGameMessage& message, ShooterMessagePart& out);
