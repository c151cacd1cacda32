// Message 369 from a peer: a message body read by the class factory, then taken whole or refused
// whole by the shooter statistics' reader. The soldiers taken are sent again by the sender's
// own builder, and reading those messages back must give the same soldiers (ids are unique in
// the sender's table, so a repeated id counts once, with its last values).
#include <map>
#include <string>

#include "data/files/shooter_stats.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"

namespace {

// Texts compare up to their end: a unit 0 from the peer ends the text there.
std::u16string FzUnits(const KvWString& text) {
    return text.Units() ? std::u16string(text.Units()) : std::u16string();
}

bool FzSameCounts(const OruShooterCounts& a, const OruShooterCounts& b) {
    return a.mShots == b.mShots && a.mHits == b.mHits && a.mKills == b.mKills &&
           a.mFriendlyKills == b.mFriendlyKills;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzObjectFactory factory;
    factory.Register(kClassId_ShooterData, &ShooterData::Create);

    KvBinaryReader in(data, size, "fuzz peer");
    KvGameMessage* message = KvGameMessage::Alloc();
    message->Read(in);
    message->SetId(kMsgID_ShooterStatistics);
    ShooterMessagePart part;
    if (in.Ok() && ShooterReadMessage(*message, part)) {
        ShooterTable table;
        for (const auto& [id, record] : part.mShooters) {
            table[id] = record;
        }
        ShooterTable arrived;
        bool first = true;
        for (KvGameMessage* sent : ShooterBuildMessages(table)) {
            KvBinaryWriter out;
            sent->Write(out);
            sent->RemoveRef();
            KvBinaryReader back(out.Data(), out.Size(), "written message");
            KvGameMessage* again = KvGameMessage::Alloc();
            again->Read(back);
            ShooterMessagePart againPart;
            FzCheck(back.Ok() && back.AtEnd() && ShooterReadMessage(*again, againPart),
                    "a built message reads back whole");
            FzCheck(againPart.mFirst == first, "only the first part starts the table");
            first = false;
            for (const auto& [id, record] : againPart.mShooters) {
                arrived[id] = record;
            }
            again->RemoveRef();
        }
        FzCheck(arrived.size() == table.size(), "every soldier arrives");
        for (const auto& [id, record] : table) {
            const auto found = arrived.find(id);
            FzCheck(found != arrived.end() && FzSameCounts(found->second.mGunfire, record.mGunfire) &&
                        FzSameCounts(found->second.mExplosives, record.mExplosives) &&
                        FzUnits(found->second.mName) == FzUnits(record.mName),
                    "a soldier arrives as he was sent");
        }
    }
    message->RemoveRef();
    return 0;
}
