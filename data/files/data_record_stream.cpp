/*
 * Ties class ids to creators and moves single data records through a binary stream behind a 16-bit
 * id. Registration has to come first, because reading asks the factory for an object by the id it
 * found. That object then reads its own body and is handed over only if the reader is still good.
 * Writing puts out the id and body in the order reading takes them.
 */
#include "data/files/data_record_stream.h"

#include "data/files/actor_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/projectile_file.h"
#include "data/files/shooter_stats.h"
#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"

void RegisterDataFileCreators(KvObjectFactory& factory) {
    factory.Register(kClassId_GunFile, GunFile::Create);
    factory.Register(kClassId_HandHeldItemFile, HandHeldItemFile::Create);
    factory.Register(kClassId_ActorFile, ActorFile::Create);
    factory.Register(kClassId_ProjectileFile, ProjectileFile::Create);
    factory.Register(kClassId_VehicleFile, VehicleFile::Create);
    factory.Register(kClassId_CombatModelFile, CombatModelFile::Create);
    factory.Register(kClassId_GameTypeFile, GameTypeFile::Create);
    factory.Register(kClassId_ShooterData, ShooterData::Create);
    factory.Register(kClassId_KitItem, KitItem::Create);
    factory.Register(kClassId_KitFirearm, KitFirearm::Create);
    factory.Register(kClassId_KitThrownItem, KitThrownItem::Create);
    factory.Register(kClassId_KitHandHeldItem, KitHandHeldItem::Create);
}

XMLDataFile* ReadDataRecord(KvBinaryReader& in, uint16_t expectedClassId, KvObjectFactory& factory) {
    // Taken before the id is read, so the log line names where the record starts.
    const size_t offset = in.Position();
    const uint16_t classId = in.ReadU16();
    if (!in.Ok()) {
        in.ReportDamage("data record");
        return nullptr;
    }
    if (classId != expectedClassId) {
        KvLog("XMLDataFile: ", in.Source(), " carries a record of class ", classId, " at offset ", offset,
              " where class ", expectedClassId, " belongs");
        in.SetFailed();
        return nullptr;
    }
    KvObject* object = factory.Create(classId);
    auto* record = dynamic_cast<XMLDataFile*>(object);
    // The cast gives null for a null object and for one that is not a data record. The id
    // comparison also catches a creator registered under another class's id.
    if (!record || record->GetClassId() != expectedClassId) {
        KvLog("XMLDataFile: no data record class is registered under ", classId);
        // Released through object, since record is null when the cast failed.
        if (object) {
            object->RemoveRef();
        }
        in.SetFailed();
        return nullptr;
    }
    record->Read(in);
    // A short body shows up only after the read, so the half-filled record is released here
    // instead of being returned.
    if (!in.Ok()) {
        in.ReportDamage("data record");
        record->RemoveRef();
        return nullptr;
    }
    return record;
}

void WriteDataRecord(const XMLDataFile& record, KvBinaryWriter& out) {
    out.WriteU16(record.GetClassId());
    record.Write(out);
}
