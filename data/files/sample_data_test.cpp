// Every file of the sample data set is a valid file of its kind: it loads with its class, writes
// back byte for byte, and survives the binary form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "data/data_mgr.h"
#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/environment_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/projectile_file.h"
#include "data/files/sound_vol_file.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

const std::filesystem::path kSampleData = std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data";

struct SampleKind {
    const char* mFolder;
    const char* mExtension;
    std::function<std::unique_ptr<XMLDataFile>()> mMake;
};

// Where the data manager looks for each kind.
const SampleKind kSampleKinds[] = {
    {"equip", ".gun", [] { return std::make_unique<GunFile>(); }},
    {"equip", ".prj", [] { return std::make_unique<ProjectileFile>(); }},
    {"equip", ".itm", [] { return std::make_unique<HandHeldItemFile>(); }},
    {"actor", ".vcl", [] { return std::make_unique<VehicleFile>(); }},
    {"actor", ".atr", [] { return std::make_unique<ActorFile>(); }},
    // The recruits a briefing draws its squad from.
    {"team members", ".atr", [] { return std::make_unique<ActorFile>(); }},
    // The soldiers the players of a multiplayer game choose from, one folder a platoon.
    {"Platoon 1", ".atr", [] { return std::make_unique<ActorFile>(); }},
    {"Platoon 2", ".atr", [] { return std::make_unique<ActorFile>(); }},
    {"Platoon 3", ".atr", [] { return std::make_unique<ActorFile>(); }},
    {"Platoon 4", ".atr", [] { return std::make_unique<ActorFile>(); }},
    {"actor", ".xml", [] { return std::make_unique<CombatModelFile>(); }},
    {"outfits", ".off", [] { return std::make_unique<OutfitFile>(); }},
    {"mission", ".gtf", [] { return std::make_unique<GameTypeFile>(); }},
    {"mission", ".toe", [] { return std::make_unique<TOEFile>(); }},
    {"mission", ".env", [] { return std::make_unique<EnvironmentFile>(); }},
    {"kits", ".kil", [] { return std::make_unique<KitRestriction>(); }},
    {"campaign", ".xml", [] { return std::make_unique<CampaignFile>(); }},
};

const SampleKind* SampleKindOf(const std::filesystem::path& file) {
    const std::string folder = file.parent_path().filename().string();
    const std::string extension = PlatLowerAscii(file.extension().string());
    for (const SampleKind& kind : kSampleKinds) {
        if (folder == kind.mFolder && extension == kind.mExtension) {
            return &kind;
        }
    }
    return nullptr;
}

std::string SampleRead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files of the sample set that are no data records: each is read by the sample test of the
// subsystem that owns it.
bool IsReadByAnotherTest(const std::filesystem::path& file) {
    static const char* const kOtherExtensions[] = {
        ".mis",  // missions: their setup and script sections have their own test
        ".kit",  // kits: read below
        ".ass",  // dedicated-server scripts: the game state's
        ".wav",  // sounds: the sound device's
        ".keys", // key mappings: the input's
        ".res",  // UI files: the interface's
    };
    static const char* const kOtherFolders[] = {
        "textures", "motion", "maps", "objects", "models", // the renderer's, animation's and scene's
        "movies",                                          // the movie player's: its test plays them
        "shell",                                           // the interface's files, glyphs and fonts
    };
    const std::string extension = PlatLowerAscii(file.extension().string());
    const std::string folder = file.parent_path().filename().string();
    for (const char* other : kOtherExtensions) {
        if (extension == other) {
            return true;
        }
    }
    for (const char* other : kOtherFolders) {
        if (folder == other) {
            return true;
        }
    }
    return false;
}

} // namespace

class SampleDataTest : public DataFileTest {};

TEST_F(SampleDataTest, EveryFileLoadsWithItsClassAndRoundTrips) {
    ASSERT_TRUE(std::filesystem::is_directory(kSampleData)) << kSampleData;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSampleData)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);

    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        if (IsReadByAnotherTest(file)) {
            continue;
        }
        // Sound volume files are read only: they load, every entry of them, but have nothing to
        // write back.
        if (file.parent_path().filename() == "sound") {
            SoundVolFile volumes;
            mLog.Clear();
            EXPECT_TRUE(volumes.Load(mFiles.RegisterPath(KvFileName(PlatGamePath(file.string()).c_str()))))
                << mLog.Text();
            std::ifstream text(file);
            const std::string body((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
            size_t entries = 0;
            for (size_t at = body.find("<Entry "); at != std::string::npos;
                 at = body.find("<Entry ", at + 1)) {
                ++entries;
            }
            EXPECT_GT(entries, 0u);
            EXPECT_EQ(static_cast<size_t>(volumes.GetEntryCount()), entries);
            continue;
        }
        const SampleKind* kind = SampleKindOf(file);
        ASSERT_NE(kind, nullptr) << "no record class reads this file";
        std::unique_ptr<XMLDataFile> record = kind->mMake();
        mLog.Clear();
        ASSERT_TRUE(LoadPath(*record, file.string())) << mLog.Text();
        EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
        record->mFileName = KvFileName(file.filename().string().c_str());

        const std::string original = SampleRead(file);
        EXPECT_EQ(SaveText(*record), original);

        const std::vector<uint8_t> bytes = Bytes(*record);
        EXPECT_EQ(record->GetStreamSize(), bytes.size());
        // A record without a class id streams only the frame's fields.
        std::unique_ptr<XMLDataFile> copy = kind->mMake();
        ReadBack(bytes, *copy);
        EXPECT_EQ(Bytes(*copy), bytes);
        if (auto* gun = dynamic_cast<GunFile*>(copy.get())) {
            // The turn bands stay out of the binary form.
            const auto* source = dynamic_cast<const GunFile*>(record.get());
            std::copy(std::begin(source->mTurnBandVelocities), std::end(source->mTurnBandVelocities),
                      gun->mTurnBandVelocities);
            std::copy(std::begin(source->mTurnBandMultipliers), std::end(source->mTurnBandMultipliers),
                      gun->mTurnBandMultipliers);
        }
        if (auto* actor = dynamic_cast<ActorFile*>(copy.get())) {
            // Nor does the armour level.
            actor->mArmorLevel = dynamic_cast<const ActorFile*>(record.get())->mArmorLevel;
        }
        // A game type's script and insertion stay at home.
        if (copy->GetClassId() != 0 && !dynamic_cast<GameTypeFile*>(copy.get())) {
            EXPECT_EQ(SaveText(*copy), original);
        }
    }
}

// The sample's kits name its equipment: with the sample data loaded, each kit fills its slots
// from records the data manager holds, saves back byte for byte, and survives the binary form.
TEST_F(SampleDataTest, EveryKitNamesTheSampleEquipmentAndRoundTrips) {
    const std::string old = PlatGetCurrentFolder();
    std::filesystem::copy(kSampleData, mDir.File("data"), std::filesystem::copy_options::recursive);
    mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
    PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
    KvModsSystem* mods = KvModsSystem::Create();
    mods->AddMod(KvString("origmiss"), true);
    mods->EnableModByName(KvString("origmiss"));
    mods->SetCurrentMod(KvString("origmiss"));
    mods->ScanMods();
    // The fixture's registry is the process's: let it resolve through the game's data.
    mFiles.SetDataSources(mods);
    KvDirectories directories;
    directories.SetRoot(KvString(PlatGamePath(mDir.Path()).c_str()));
    TsRecordingMessageMgr messages;
    auto objectFactory = std::make_unique<KvObjectFactory>();
    gKvObjectFactory = objectFactory.get();
    gKvObjectFactory->Initialize();
    {
        OruDataMgr data;
        // The kits find their records through the interface, as in the game.
        struct Wired {
            explicit Wired(IOruDataMgr* data) { gIOruDataMgr = data; }
            ~Wired() { gIOruDataMgr = &OruDefaultDataMgr::Instance(); }
        } wired(&data);
        data.SetDirectories(&directories);
        ASSERT_EQ(data.Initialize(), 0);

        int kits = 0;
        for (const auto& entry : std::filesystem::directory_iterator(kSampleData / "kits")) {
            if (entry.path().extension() != ".kit") {
                continue; // the kit restrictions share the folder
            }
            SCOPED_TRACE(entry.path().string());
            ++kits;
            Inventory kit;
            mLog.Clear();
            ASSERT_TRUE(kit.Load(GetFileData()->Register(KvString(entry.path().filename().string().c_str()))))
                << mLog.Text();
            int32_t entries = 0;
            for (int8_t slot = 0; slot < kit.GetSlotCount(); ++slot) {
                if (KitItem* item = kit.GetItem(slot)) {
                    ++entries;
                    EXPECT_NE(item->GetItemId(), IOruDataMgr::kNoId)
                        << "slot " << int(slot) << " names a sample record";
                    EXPECT_GT(item->GetWeight(), 0.0f);
                }
            }
            EXPECT_GE(entries, 2);
            // The models are the renderer's business; nothing else may complain.
            for (const std::string& line : mLog.Messages()) {
                EXPECT_NE(line.find("InventoryItem: Could not load model "), std::string::npos) << line;
            }

            KvBinaryWriter out;
            kit.Write(out);
            Inventory copy;
            KvBinaryReader in(out.Data(), out.Size(), "sample");
            copy.Read(in);
            EXPECT_TRUE(in.Ok() && in.AtEnd());
            const std::string name = "saved_" + entry.path().filename().string();
            ASSERT_TRUE(copy.Save(Register(name)));
            EXPECT_EQ(mDir.Read(name), SampleRead(entry.path()));
        }
        EXPECT_EQ(kits, 7);

        // The actors name their kits, and one of the rifleman's guns is the sample rifle.
        Inventory rifleman;
        const ActorFile* actor = data.GetActorByName(KvString("rifleman_woodland.atr"));
        ASSERT_NE(actor, nullptr);
        ASSERT_TRUE(rifleman.Load(GetFileData()->Register(actor->mKitPath)));
        EXPECT_EQ(rifleman.GetItemId(0), data.FindGunIndex(KvString("rifle_ar7.gun")));
        EXPECT_EQ(rifleman.GetMagazineCapacity(0), 30);
        ASSERT_NE(data.GetActorByName(KvString("marksman_woodland.atr")), nullptr);
        // The anti-armour kit's launcher is of weapon motion type 5 and fires a sample rocket.
        Inventory antiArmour;
        ASSERT_TRUE(antiArmour.Load(GetFileData()->Register(KvString("antiarmour_woodland.kit"))));
        const GunFile* launcher = data.GetGun(antiArmour.GetItemId(1));
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->mWeaponMotionType, 5);
        EXPECT_NE(data.GetProjectileByName(KvFileName(launcher->mProjectileFileName).GetFileName()), nullptr);
        // The script's opposing force draws its soldiers from the numbered files.
        const ActorFile* opposing = data.GetActorByName(KvString("opposing_force_0.atr"));
        ASSERT_NE(opposing, nullptr);
        EXPECT_STREQ(opposing->mKitPath.Chars(), "opposing_force_0.kit");
    }
    objectFactory.reset();
    mFiles.SetDataSources(nullptr);
    KvModsSystem::Destroy();
    PlatSetCurrentFolder(old);
}
