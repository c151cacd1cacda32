// An installation's data folders as the data manager loads them at start-up: hand-held items,
// projectiles, guns, vehicles, outfits, game types, mission lobbies, kit restrictions, campaign
// states, loading texts, the combat model, the sound volumes, the player's progress files, a
// campaign file that a new campaign starts from and the soldiers of the first multiplayer platoon. The input
// is records of a kind byte (which of those files), a 32-bit length and the file's bytes; two records of one
// kind write two files. A kind byte 0xFF ends the records. The manager loads everything; then the campaign is
// started, and the bytes after the last record are read as the current campaign state a save carries. Nothing
// a file holds ends the loading: the manager always initialises.
#include <filesystem>
#include <memory>
#include <string>

#include "data/data_mgr.h"
#include "data/files/sound_vol_file.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/path.h"

namespace {

struct FzDataFile {
    const char* mFolder;
    const char* mExtension;
};

// Kind 11 takes the sound volume file name of its category (the record's index among them).
const FzDataFile kFzDataFiles[] = {
    {"data/equip", ".itm"},
    {"data/equip", ".prj"},
    {"data/equip", ".gun"},
    {"data/actor", ".vcl"},
    {"data/outfits", ".off"},
    {"data/mission", ".gtf"},
    {"data/mission", ".mis"},
    {"data/kits", ".kil"},
    {"data/save/game", ".csf"},
    {"data/shell", ".txt"},
    {"data/actor", "CmbtModl.xml"},
    {"data/sound", ""},
    {"", "best_times.xml"},
    {"", "unlocked_missions.xml"},
    {"", "unlocked_outfits.xml"},
    {"mods/origmiss/campaign", "campaign.xml"},
    {"data/actor/MP Actor Files/Platoon 1", ".atr"},
};
constexpr size_t kFzDataKinds = std::size(kFzDataFiles);

// Takes the handlers of every id the game uses.
class FzDataMessages final : public KvGameMessageMgr {
public:
    FzDataMessages() { SetMaxId(515); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string root = FzScratchFolder() + "/install";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root + "/mods/origmiss/campaign", ignored);
    int32_t counts[kFzDataKinds] = {};
    size_t at = 0;
    for (int record = 0; record < 64 && at + 5 <= size; ++record) {
        if (data[at] == 0xFF) {
            ++at;
            break;
        }
        const size_t kind = data[at] % kFzDataKinds;
        const size_t length = std::min<size_t>(FzReadLE32(data + at + 1), size - at - 5);
        const uint8_t* bytes = data + at + 5;
        at += 5 + length;
        const FzDataFile& file = kFzDataFiles[kind];
        const int32_t index = counts[kind]++;
        std::string name;
        if (kind == 11) {
            const char* volumes = SoundVolFile::GetFileName(index % SoundVolFile::kCategoryCount);
            name = volumes ? volumes : "none";
        } else if (file.mExtension[0] == '.') {
            name = (kind == 9 ? "loading" : "fz") + std::to_string(index) + file.mExtension;
        } else {
            name = file.mExtension;
        }
        const std::string relative = std::string(file.mFolder) + (file.mFolder[0] ? "/" : "") + name;
        FzWriteScratch("install/" + relative, bytes, length);
    }

    const std::string set = std::string(KvModsSystem::kModsSetHeader) + "\r\n";
    FzWriteScratch("install/ModsSet.txt", reinterpret_cast<const uint8_t*>(set.data()), set.size());
    const std::string before = PlatGetCurrentFolder();
    PlatSetCurrentFolder(PlatGamePath(root));
    KvModsSystem* mods = KvModsSystem::Create();
    mods->AddMod(KvString("origmiss"), true);
    mods->EnableModByName(KvString("origmiss"));
    mods->SetCurrentMod(KvString("origmiss"));
    mods->ScanMods();
    KvDirectories directories;
    directories.SetRoot(KvString(PlatGamePath(root).c_str()));
    FzDataMessages messages;
    messages.Initialize();
    gKvGameMessageMgr = &messages;
    KvObjectFactory factory;
    factory.Initialize();
    KvObjectFactory* const previousFactory = gKvObjectFactory;
    gKvObjectFactory = &factory;
    {
        OruDataMgr manager;
        manager.SetDirectories(&directories);
        FzCheck(manager.Initialize() == 0, "nothing a file holds ends the loading");
        for (int32_t id = 0; id < manager.GetKitRestrictionCount(); ++id) {
            FzCheck(manager.GetKitRestriction(id) != nullptr, "every kit restriction counted is there");
        }
        manager.LoadNewCampaign(
            KvFileName((PlatGamePath(root) + "\\mods\\origmiss\\campaign\\campaign.xml").c_str()));
        KvBinaryReader rest(data + at, size - at, "fuzz campaign state");
        manager.ReadCurrentCampaignState(rest, true);
    }
    gKvObjectFactory = previousFactory;
    gKvGameMessageMgr = nullptr;
    KvModsSystem::Destroy();
    PlatSetCurrentFolder(before);
    return 0;
}
