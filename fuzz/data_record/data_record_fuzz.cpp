// The data records: the first byte chooses the class and whether the rest is its XML file or its
// binary form (what saves and peers carry). A binary form that reads is written, read into a
// fresh record and written again, and the two must match. An XML file that loads is saved,
// loaded by a fresh record and saved again, and the two files must match. Against the input
// neither is symmetric: the XML layout, unknown elements and the text form of numbers are not
// kept, and a stored text keeps the capacity of the record's buffer. A kit (an inventory) has
// no such check from its file: its entries need a data manager to be written again.
#include <memory>
#include <string>

#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/data_record_stream.h"
#include "data/files/environment_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/progress_files.h"
#include "data/files/projectile_file.h"
#include "data/files/sound_vol_file.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "data/mission/mission_file.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"

namespace {

int32_t FzRegister(KvFileData& files, const std::string& name) {
    return files.RegisterPath(KvFileName(PlatGamePath(FzScratchFolder() + "/" + name).c_str()));
}

template <typename Record> void FzBinary(const uint8_t* data, size_t size) {
    auto record = std::make_unique<Record>();
    KvBinaryReader in(data, size, "fuzz record");
    record->Read(in);
    if (!in.Ok()) {
        return;
    }
    KvBinaryWriter out;
    record->Write(out);
    FzCheck(out.Size() == record->GetStreamSize(), "a record's stream size is what it writes");
    auto again = std::make_unique<Record>();
    KvBinaryReader back(out.Data(), out.Size(), "written record");
    again->Read(back);
    FzCheck(back.Ok() && back.AtEnd(), "a written record reads back whole");
    KvBinaryWriter outAgain;
    again->Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a record writes back to the same bytes");
}

template <typename Record> void FzXml(const uint8_t* data, size_t size) {
    KvFileData files;
    FzWriteScratch("record/in.xml", data, size);
    auto record = std::make_unique<Record>();
    if (!record->Load(FzRegister(files, "record/in.xml"))) {
        return;
    }
    FzCheck(record->Save(FzRegister(files, "record/first.xml")), "a loaded record is saved");
    auto again = std::make_unique<Record>();
    FzCheck(again->Load(FzRegister(files, "record/first.xml")), "a saved record loads");
    FzCheck(again->Save(FzRegister(files, "record/second.xml")), "a loaded record is saved again");
    FzCheck(FzReadScratch("record/first.xml") == FzReadScratch("record/second.xml"),
            "a record saves back to the same file");
}

// Read only: the volume files are never written.
void FzSoundVol(const uint8_t* data, size_t size) {
    KvFileData files;
    FzWriteScratch("record/in.xml", data, size);
    SoundVolFile volumes;
    if (volumes.Load(FzRegister(files, "record/in.xml"))) {
        FzCheck(volumes.GetEntryCount() <= SoundVolFile::kMaxEntries, "the volume entries stay bounded");
    }
}

// A soldier's kit: the ".kit" file, or the slots as a save carries them, whose entries the
// object factory makes (the data manager is the default one, which knows no gun).
void FzInventory(bool xml, const uint8_t* data, size_t size) {
    KvObjectFactory factory;
    factory.Initialize();
    RegisterDataFileCreators(factory);
    KvObjectFactory* const old = gKvObjectFactory;
    gKvObjectFactory = &factory;
    if (xml) {
        KvFileData files;
        FzWriteScratch("record/in.kit", data, size);
        Inventory kit;
        kit.Load(FzRegister(files, "record/in.kit"));
    } else {
        Inventory kit;
        KvBinaryReader in(data, size, "fuzz kit");
        kit.Read(in);
        if (in.Ok()) {
            KvBinaryWriter out;
            kit.Write(out);
            Inventory again;
            KvBinaryReader back(out.Data(), out.Size(), "written kit");
            again.Read(back);
            FzCheck(back.Ok() && back.AtEnd(), "a written kit reads back whole");
            KvBinaryWriter outAgain;
            again.Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "a kit writes back to the same bytes");
        }
    }
    gKvObjectFactory = old;
}

template <typename Record> void FzEither(bool xml, const uint8_t* data, size_t size) {
    if (xml) {
        FzXml<Record>(data, size);
    } else {
        FzBinary<Record>(data, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const bool xml = (data[0] & 1) != 0;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    switch ((data[0] >> 1) % 18) {
    case 0:
        FzEither<GunFile>(xml, body, bodySize);
        break;
    case 1:
        FzEither<ProjectileFile>(xml, body, bodySize);
        break;
    case 2:
        FzEither<HandHeldItemFile>(xml, body, bodySize);
        break;
    case 3:
        FzEither<VehicleFile>(xml, body, bodySize);
        break;
    case 4:
        FzEither<CombatModelFile>(xml, body, bodySize);
        break;
    case 5:
        FzEither<OutfitFile>(xml, body, bodySize);
        break;
    case 6:
        FzEither<ActorFile>(xml, body, bodySize);
        break;
    case 7:
        FzEither<TOEFile>(xml, body, bodySize);
        break;
    case 8:
        FzEither<EnvironmentFile>(xml, body, bodySize);
        break;
    case 9:
        FzEither<GameTypeFile>(xml, body, bodySize);
        break;
    case 10:
        FzEither<KitRestriction>(xml, body, bodySize);
        break;
    case 11:
        FzSoundVol(body, bodySize);
        break;
    case 12:
        FzEither<CampaignFile>(xml, body, bodySize);
        break;
    case 13:
        FzEither<BestTimes>(xml, body, bodySize);
        break;
    case 14:
        FzEither<UnlockedMissions>(xml, body, bodySize);
        break;
    case 15:
        FzEither<UnlockedOutfits>(xml, body, bodySize);
        break;
    case 16:
        FzEither<MissionFile>(xml, body, bodySize);
        break;
    default:
        FzInventory(xml, body, bodySize);
        break;
    }
    return 0;
}
