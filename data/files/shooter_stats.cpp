/*
 * Moves the table of soldiers' shooting results through game messages and back.
 * ShooterBuildMessages cuts the table into messages of a marker and four parameters a soldier, and
 * ShooterReadMessage checks one such message and rebuilds its records. The counters travel as
 * ShooterData objects, whose Read and Write must agree on field order. The reader only reports
 * whether a part was the first, so joining the parts is left to its caller.
 */
#include "data/files/shooter_stats.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"

void ShooterData::Read(KvBinaryReader& in) {
    mCounts.mShots = in.ReadU16();
    mCounts.mHits = in.ReadU16();
    mCounts.mKills = in.ReadU16();
    mCounts.mFriendlyKills = in.ReadU16();
}

void ShooterData::Write(KvBinaryWriter& out) const {
    out.WriteU16(mCounts.mShots);
    out.WriteU16(mCounts.mHits);
    out.WriteU16(mCounts.mKills);
    out.WriteU16(mCounts.mFriendlyKills);
}

// An empty table gives an empty list, so no message at all; 64 soldiers give two messages, of 63
// and 1.
std::vector<KvGameMessage*> ShooterBuildMessages(const ShooterTable& table) {
    std::vector<KvGameMessage*> messages;
    KvGameMessage* message = nullptr;
    int32_t inMessage = 0;
    for (const auto& [objectId, record] : table) {
        // A full message holds 1 + 63 * 4 = 253 parameters; one more soldier would make 257, above
        // the limit of 255.
        if (!message || inMessage == kShootersPerMessage) {
            message = KvGameMessage::Create(kMsgID_ShooterStatistics);
            // The marker is chosen before push_back, while an empty list still means that this is
            // the first part.
            message->AddUShort(messages.empty() ? kShooterFirstPart : kShooterFurtherPart);
            messages.push_back(message);
            inMessage = 0;
        }
        message->AddLong(objectId);
        message->AddParam(new ShooterData(record.mGunfire));
        message->AddParam(new ShooterData(record.mExplosives));
        message->AddParam(KvUIStr::CreateWith(record.mName));
        ++inMessage;
    }
    return messages;
}

namespace {

// A null parameter counts as the wrong class, so callers need no check of their own.
bool ShooterIs(const KvObject* param, uint16_t classId) {
    return param && param->GetClassId() == classId;
}

} // namespace

bool ShooterReadMessage(const KvGameMessage& message, ShooterMessagePart& out) {
    out = ShooterMessagePart();
    const int32_t count = message.GetParamCount();
    const KvObject* marker = message.GetParam(0);
    // Zero matches neither marker, so a first parameter of another class is refused below.
    const uint16_t markerValue = ShooterIs(marker, kClassId_KvUShort) ? marker->GetUShort() : 0;
    // A marker alone (count 1) passes with no soldiers; a count of 0 gives -1 % 4 = -1 and is
    // refused.
    if ((markerValue != kShooterFirstPart && markerValue != kShooterFurtherPart) || (count - 1) % 4 != 0) {
        KvLog("OruDataMgr::HandleShooterStatistics - refused a message of ", count, " parameters");
        return false;
    }
    for (int32_t i = 1; i < count; i += 4) {
        const KvObject* id = message.GetParam(i);
        const KvObject* gunfire = message.GetParam(i + 1);
        const KvObject* explosives = message.GetParam(i + 2);
        const KvObject* name = message.GetParam(i + 3);
        if (!ShooterIs(id, kClassId_KvLong) || !ShooterIs(gunfire, kClassId_ShooterData) ||
            !ShooterIs(explosives, kClassId_ShooterData) || !ShooterIs(name, kClassId_KvUIStr)) {
            KvLog("OruDataMgr::HandleShooterStatistics - refused a message whose parameter ", i,
                  " does not begin a shooter");
            // Drops the soldiers already gathered, so a refused message leaves nothing half read.
            out = ShooterMessagePart();
            return false;
        }
        ShooterRecord record;
        // The casts rely on the class ids checked above.
        record.mGunfire = static_cast<const ShooterData*>(gunfire)->mCounts;
        record.mExplosives = static_cast<const ShooterData*>(explosives)->mCounts;
        record.mName = static_cast<const KvUIStr*>(name)->mValue;
        out.mShooters.emplace_back(id->GetLong(), record);
    }
    out.mFirst = markerValue == kShooterFirstPart;
    return true;
}
