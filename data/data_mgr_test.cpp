/*
 * Tests how the data manager loads its records, finds them by name or id, and answers when a file
 * is missing or damaged. The fixture lays out an installation with the game's own folder and a mod
 * in a temporary directory. A test writes its files, calls Start, which builds the mods system and
 * the manager, and then calls Initialize itself, so it can still change files or globals in
 * between. Expected ids rest on the order in which the sources and the names inside them are met.
 * Further tests cover records read on first request, missions, sound volumes and the progress
 * files that the game writes back.
 */
#include "data/data_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/files/kit_item.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The token tells which of several files of the same name was loaded.
std::string Outfit(const std::string& token) {
    return "<OutfitFile>\n\t<NameToken>" + token + "</NameToken>\n</OutfitFile>\n";
}

std::string Item(const std::string& token) {
    return "<HandHeldItemFile>\n\t<NameToken>" + token + "</NameToken>\n</HandHeldItemFile>\n";
}

// Ends inside an open element, so it is not well-formed XML and cannot load.
const char* const kBroken = "<HandHeldItemFile><NameToken>cut off";

// Gives a float's exact bit pattern, for example 0x3F800000 for 1.0f. EXPECT_FLOAT_EQ accepts
// values a few units in the last place apart; comparing the bits does not. The copy through memcpy
// avoids reading a float through an integer pointer, which the language leaves undefined.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// An installation: the game's own "data" and one active mod "tweak", with the game running in it.
class OruDataMgrTest : public ::testing::Test {
protected:
    // Just remembers the current folder; the move into the temporary directory happens in Start.
    OruDataMgrTest() : mOld(PlatGetCurrentFolder()) {}
    // The manager is destroyed before the mods system it was started with. The memory log is
    // closed here too, in case a test ends before its own call, and the old folder is restored
    // before mDir is destroyed.
    ~OruDataMgrTest() override {
        mManager.reset();
        KvModsSystem::Destroy();
        CloseMemoryLog();
        PlatSetCurrentFolder(mOld);
    }

    // Returns the manager uninitialised. The mods list and the current folder are in place before
    // ScanMods runs, and the directories get their root before the manager receives them.
    OruDataMgr& Start() {
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\ntweak\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        // This mod is set up by calls and not through ModsSet.txt, which names tweak alone. No
        // test writes files for it.
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
        mDirectories.SetRoot(KvString(PlatGamePath(mDir.Path()).c_str()));
        mManager = std::make_unique<OruDataMgr>();
        mManager->SetDirectories(&mDirectories);
        return *mManager;
    }
    std::string Root() const { return PlatGamePath(mDir.Path()); }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvDirectories mDirectories;
    std::unique_ptr<OruDataMgr> mManager;
};

// A name gets its id where it is first met: a_urban 0 and b_desert 1 in the game's folder, in name
// order whatever their case, then c_snow 2 from the mod. The mod's a_urban.off supplies the
// content but keeps id 0.
TEST_F(OruDataMgrTest, IdsFollowFirstMeetingOverTheSourcesAndTheModFileWins) {
    mDir.Write("data/outfits/B_Desert.OFF", Outfit("base b"));
    mDir.Write("data/outfits/a_urban.off", Outfit("base a"));
    mDir.Write("mods/tweak/outfits/a_urban.off", Outfit("mod a"));
    mDir.Write("mods/tweak/outfits/c_snow.off", Outfit("mod c"));
    // ModsSet.txt does not name this mod, so its outfit must get no id.
    mDir.Write("mods/other/outfits/d_jungle.off", Outfit("inactive mod"));
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << mLog.Text();
    EXPECT_TRUE(data.IsInitialized());

    struct Case {
        const char* mName;
        int32_t mIndex;
        const char* mToken;
    };
    // A null token marks a name that must not be found: one in the wrong case, one from the
    // inactive mod and one without its extension.
    const Case cases[] = {
        {"a_urban.off", 0, "mod a"},   {"b_desert.off", 1, "base b"}, {"c_snow.off", 2, "mod c"},
        {"B_Desert.OFF", -1, nullptr}, {"d_jungle.off", -1, nullptr}, {"a_urban", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(data.FindOutfitIndex(KvString(c.mName)), c.mIndex);
        OutfitFile* outfit = data.GetOutfitByName(KvString(c.mName));
        if (c.mToken) {
            ASSERT_NE(outfit, nullptr);
            // Both ways have to lead to the same record, not to two equal ones.
            EXPECT_EQ(outfit, data.GetOutfit(c.mIndex));
            EXPECT_EQ(TsText(outfit->mNameToken), c.mToken);
            EXPECT_EQ(TsText(outfit->mFileName), c.mName);
        } else {
            EXPECT_EQ(outfit, nullptr);
        }
    }
    EXPECT_EQ(data.GetOutfitCount(), 3);
    // One past the last index and one below the first both answer null.
    EXPECT_EQ(data.GetOutfit(3), nullptr);
    EXPECT_EQ(data.GetOutfit(-1), nullptr);
}

TEST_F(OruDataMgrTest, AbsentNamesAnswerTheDefaults) {
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    const KvString unknown("nothing.gun");
    EXPECT_EQ(data.FindGunIndex(unknown), 0xFFFF);
    EXPECT_EQ(data.FindHandHeldItemIndex(unknown), 0xFFFF);
    EXPECT_EQ(data.FindProjectileIndex(unknown), 0xFFFF);
    EXPECT_EQ(data.FindVehicleIndex(unknown), 0xFFFF);
    EXPECT_EQ(data.FindOutfitIndex(unknown), -1);
    EXPECT_EQ(data.GetGunByName(unknown), nullptr);
    EXPECT_EQ(data.GetGun(0), nullptr);
    // A caller may pass on the result of a failed lookup unchecked; the not-found id itself must
    // give null.
    EXPECT_EQ(data.GetGun(0xFFFF), nullptr);
    EXPECT_EQ(data.GetVehicleByName(unknown), nullptr);

    mLog.Clear();
    // A default KvString reaches the hashtable as a null key. The table logs that, and the caller
    // still gets the ordinary not-found answer.
    EXPECT_EQ(data.FindGunIndex(KvString()), 0xFFFF);
    EXPECT_TRUE(mLog.Contains("KvHashtable::Get() called with null key")) << mLog.Text();
    EXPECT_EQ(data.GetGunByName(KvString()), nullptr);
}

// Damages both an override and a new file. The ids come out as a_flare 0, b_smoke 1 and d_light 2:
// c_torch is met before d_light but uses up no number when it fails.
TEST_F(OruDataMgrTest, AFileThatDoesNotLoadIsLoggedWithItsPathAndSkipped) {
    mDir.Write("data/equip/a_flare.itm", Item("base flare"));
    mDir.Write("data/equip/b_smoke.itm", Item("base smoke"));
    mDir.Write("mods/tweak/equip/a_flare.itm", kBroken);
    mDir.Write("mods/tweak/equip/c_torch.itm", kBroken);
    mDir.Write("mods/tweak/equip/d_light.itm", Item("mod light"));
    mDir.Write("data/outfits/woodland.off", Outfit("woodland"));
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << "one bad file does not end the loading";

    // The damaged override leaves the game's own record in place; the damaged new file takes no id.
    EXPECT_EQ(data.GetHandHeldItemCount(), 3);
    ASSERT_NE(data.GetHandHeldItemByName(KvString("a_flare.itm")), nullptr);
    EXPECT_EQ(TsText(data.GetHandHeldItemByName(KvString("a_flare.itm"))->mNameToken), "base flare");
    EXPECT_EQ(data.FindHandHeldItemIndex(KvString("c_torch.itm")), 0xFFFF);
    EXPECT_EQ(data.FindHandHeldItemIndex(KvString("d_light.itm")), 2);
    // The failed files must leave no hole: an id below the count has a record behind it.
    for (int32_t id = 0; id < data.GetHandHeldItemCount(); ++id) {
        ASSERT_NE(data.GetHandHeldItem(static_cast<uint16_t>(id)), nullptr);
    }
    // The file as this machine spells it, though the registry keeps it in lower case.
    const std::string mod = mDir.Path() + "/mods/tweak/equip/";
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load hand held item file " + mod + "a_flare.itm"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load hand held item file " + mod + "c_torch.itm"));
    EXPECT_EQ(data.GetOutfitCount(), 1) << "the kinds after the bad file still load";
}

// Finding nothing is reported in the log but is no error, so the result is still 0.
TEST_F(OruDataMgrTest, AnEmptyRootLogsTheFoldersSearchedAndStillSucceeds) {
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    EXPECT_TRUE(data.IsInitialized());
    EXPECT_EQ(data.GetGunCount(), 0);
    EXPECT_EQ(data.GetOutfitCount(), 0);
    // The folders searched, as this machine spells them.
    const std::string equip = mDir.Path() + "/data/equip";
    // The record kinds name the one folder they were sought in. The combat model is a single named
    // file looked for across the sources, so its line names the root instead.
    for (const std::string& line :
         {"OruDataMgr: Found no *.itm in " + equip, "OruDataMgr: Found no *.prj in " + equip,
          "OruDataMgr: Found no *.gun in " + equip,
          "OruDataMgr: Found no *.vcl in " + mDir.Path() + "/data/actor",
          "OruDataMgr: Found no *.off in " + mDir.Path() + "/data/outfits",
          "OruDataMgr: Found no *.gtf in " + mDir.Path() + "/data/mission",
          "OruDataMgr: Found no *.kil in " + mDir.Path() + "/data/kits",
          "OruDataMgr: Found no CmbtModl.xml in any data source under " + mDir.Path()}) {
        EXPECT_TRUE(mLog.Contains(line)) << line << "\n" << mLog.Text();
    }
    // The combat model exists without a file and then holds the values it was built with.
    EXPECT_FLOAT_EQ(data.GetCombatModel()->mRecruitEnemyAimFactor, 1.25f) << "defaults";
}

// Game types number as a_hold 0 and b_sweep 1, and the mod's b_sweep changes the content under the
// same id. Kits show that the source counts before the name: Night.KIL from the game's folder is
// 0, and day.kil, first met in the mod, is 1 although it sorts earlier.
TEST_F(OruDataMgrTest, GameTypesAndKitRestrictionsLoadFromTheirFoldersInEverySource) {
    mDir.Write("data/mission/b_sweep.gtf", "<GameTypeFile>\n\t<Name>base sweep</Name>\n</GameTypeFile>\n");
    mDir.Write("data/mission/a_hold.gtf", "<GameTypeFile>\n\t<Name>base hold</Name>\n</GameTypeFile>\n");
    mDir.Write("mods/tweak/mission/b_sweep.gtf",
               "<GameTypeFile>\n\t<Name>mod sweep</Name>\n</GameTypeFile>\n");
    mDir.Write("data/mission/broken.gtf", "<GameTypeFile><Name>cut");
    mDir.Write("data/kits/Night.KIL", "<KitRestriction Name = \"Night\"/>\n");
    mDir.Write("mods/tweak/kits/day.kil", "<KitRestriction Name = \"Day\"><Actor Name = \"mp_plt1_a.atr\"/>"
                                          "</KitRestriction>\n");
    // Right extension but wrong folder, so it must not become a restriction.
    mDir.Write("data/equip/not_a_kit.kil", "<KitRestriction Name = \"Elsewhere\"/>\n");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << mLog.Text();

    EXPECT_EQ(data.GetGameTypeCount(), 2);
    EXPECT_EQ(data.FindGameTypeIndex(KvString("a_hold.gtf")), 0);
    EXPECT_EQ(data.FindGameTypeIndex(KvString("b_sweep.gtf")), 1);
    EXPECT_EQ(data.FindGameTypeIndex(KvString("broken.gtf")), 0xFFFF);
    ASSERT_NE(data.GetGameTypeByName(KvString("b_sweep.gtf")), nullptr);
    EXPECT_EQ(TsText(data.GetGameTypeByName(KvString("b_sweep.gtf"))->mName), "mod sweep");
    EXPECT_EQ(data.GetGameType(1), data.GetGameTypeByName(KvString("b_sweep.gtf")));
    EXPECT_EQ(data.GetGameType(2), nullptr);
    // The rules ask the same records by file name and id.
    EXPECT_EQ(data.GetGameTypeId(KvString("b_sweep.gtf")), 1);
    // The same failed lookup answers -1 here and 0xFFFF from FindGameTypeIndex, so the two results
    // must not be mixed.
    EXPECT_EQ(data.GetGameTypeId(KvString("broken.gtf")), -1);
    OruRulesShownName shown;
    ASSERT_TRUE(data.GetGameTypeName(1, &shown));
    EXPECT_EQ(TsText(shown.mText), "mod sweep");
    EXPECT_FALSE(data.GetGameTypeName(2, &shown));
    EXPECT_FALSE(data.GetGameTypeName(-1, &shown));
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load game type file " + mDir.Path() +
                              "/data/mission/broken.gtf"))
        << mLog.Text();

    EXPECT_EQ(data.GetKitRestrictionCount(), 2);
    EXPECT_EQ(data.FindKitRestrictionIndex(KvString("night.kil")), 0);
    EXPECT_EQ(data.FindKitRestrictionIndex(KvString("not_a_kit.kil")), -1);
    KitRestriction* day = data.GetKitRestrictionByName(KvString("day.kil"));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day, data.GetKitRestriction(1));
    EXPECT_EQ(TsText(day->mName), "Day");
    EXPECT_TRUE(day->HasActor(KvString("mp_plt1_a.atr")));
    EXPECT_EQ(data.GetKitRestriction(-1), nullptr);
    // The rules find the same record by its file name, so the lobby's choice holds.
    const IOruRulesKitRestriction* rules = data.FindKitRestriction(KvString("day.kil"));
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(TsText(rules->GetName()), "Day");
    EXPECT_TRUE(rules->IsActorAllowed(KvString("mp_plt1_a.atr")));
    EXPECT_EQ(data.FindKitRestriction(KvString("not_a_kit.kil")), nullptr);
    // A restriction loaded on request is the caller's own: the table neither holds nor grows.
    KvFileData* files = GetFileData();
    ASSERT_NE(files, nullptr);
    const auto own = data.LoadKitRestriction(
        files->RegisterPath(KvFileName(PlatGamePath(mDir.File("mods/tweak/kits/day.kil")).c_str())));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own.get(), day);
    EXPECT_EQ(TsText(own->mName), "Day");
    EXPECT_TRUE(own->HasActor(KvString("mp_plt1_a.atr")));
    EXPECT_EQ(data.GetKitRestrictionCount(), 2);
    const auto missing = data.LoadKitRestriction(
        files->RegisterPath(KvFileName(PlatGamePath(mDir.File("data/kits/none.kil")).c_str())));
    // A missing file still yields an object, left at its defaults. A caller cannot tell a failed
    // load by testing for null; here the name Uninitialized and the refused actor show it.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(TsText(missing->mName), "Uninitialized");
    EXPECT_FALSE(missing->HasActor(KvString("mp_plt1_a.atr")));

    // These two exist without a file and show their defaults, while the fallback manager below has
    // no such object and answers null.
    EXPECT_EQ(data.GetTOE()->mVersionNumber, 2.0f);
    EXPECT_EQ(data.GetEnvironment()->mFog, 1);
    EXPECT_EQ(OruDefaultDataMgr::Instance().GetTOE(), nullptr);
    EXPECT_EQ(OruDefaultDataMgr::Instance().GetGameTypeCount(), 0);
    EXPECT_EQ(OruDefaultDataMgr::Instance().FindKitRestrictionIndex(KvString("night.kil")), -1);
}

// Loading texts differ from the record tables: files of the same name in two sources are both
// kept, while a table lets the mod's file replace the game's.
TEST_F(OruDataMgrTest, CombatModelAndLoadingTextsComeFromEverySource) {
    mDir.Write("data/actor/CmbtModl.xml",
               "<CombatModelFile>\n\t<BallisticHeadFactor>4.5</BallisticHeadFactor>\n</CombatModelFile>\n");
    mDir.Write("data/shell/loading1.txt", "base");
    mDir.Write("mods/tweak/shell/loading1.txt", "mod");
    mDir.Write("mods/tweak/shell/other.txt", "not a loading text");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    EXPECT_FLOAT_EQ(data.GetCombatModel()->mBallisticHeadFactor, 4.5f);
    EXPECT_EQ(TsText(data.GetCombatModel()->mFileName), "cmbtmodl.xml");
    ASSERT_EQ(data.GetLoadingTextFileCount(), 2);
    // The game's own text comes first, then the mod's, as full paths in lower case.
    EXPECT_EQ(TsText(*data.GetLoadingTextFile(0)), PlatLowerAscii(Root()) + "\\data\\shell\\loading1.txt");
    EXPECT_EQ(TsText(*data.GetLoadingTextFile(1)),
              PlatLowerAscii(Root()) + "\\mods\\tweak\\shell\\loading1.txt");
    EXPECT_EQ(data.GetLoadingTextFile(2), nullptr);
}

TEST_F(OruDataMgrTest, WithMemdumpEachStepWritesItsLineInOrder) {
    // Start changes the folder too, but the dump flag is set up before that, and the log has to
    // land in the temporary directory where it is read below.
    PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    // Closed before it is read, so that no line is still waiting in a buffer.
    CloseMemoryLog();

    std::ifstream in(mDir.File("memory.log"));
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match at the start of the line alone, which
        // makes this a prefix test. Lines from other writers are passed over.
        if (line.rfind("OruDataMgr::", 0) != 0) {
            continue;
        }
        // A line is the step's text, then " = " and a byte count. The count changes from run to
        // run, so just its form is checked and the text before it is kept for the comparison.
        const size_t at = line.find(" = ");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string bytes = line.substr(at + 3);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << line;
        EXPECT_NE(bytes, "0") << "the address space in use is read";
        texts.push_back(line.substr(0, at));
    }
    // Compared as a whole list, so a step that is missing, doubled or out of turn fails the test.
    const std::vector<std::string> expected = {
        "OruDataMgr::Initialize: Start",
        "OruDataMgr::Initialize: Handheld items done",
        "OruDataMgr::Initialize: Projectiles loaded",
        "OruDataMgr::Initialize: Guns loaded",
        "OruDataMgr::Initialize: Vehicles loaded",
        "OruDataMgr::Initialize: Sound vol entries loaded",
        "OruDataMgr::Initialize: Combat model loaded",
        "OruDataMgr::Initialize: Characters list loaded",
        "OruDataMgr::Initialize: Journals list loaded",
        "OruDataMgr::Initialize: Campaign state files loaded",
        "OruDataMgr::Initialize: Best times loaded",
        "OruDataMgr::Initialize: Game types loaded",
        "OruDataMgr::Initialize: Mission lobbies loaded",
        "OruDataMgr::Initialize: Kit restrictions",
        "OruDataMgr::Initialize: Outfits loaded",
        "OruDataMgr::Initialize: Unlocked missions loaded",
        "OruDataMgr::Initialize: Unlocked outfits loaded",
        "OruDataMgr::Initialize: Multiplayer Actors loaded",
        "OruDataMgr::Initialize: Loading text files loaded",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(OruDataMgrTest, WithoutMemdumpNoMemoryLogIsWritten) {
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    // An input stream does not create a file, so a stream that is not good shows that no log is
    // there.
    EXPECT_FALSE(std::ifstream(mDir.File("memory.log")).good());
}

TEST_F(OruDataMgrTest, WithoutMessageManagerTheFrameworkCodeIsReturnedAndNothingLoads) {
    mDir.Write("data/outfits/woodland.off", Outfit("woodland"));
    OruDataMgr& data = Start();
    KvGameMessageMgr* messages = gKvGameMessageMgr;
    gKvGameMessageMgr = nullptr;
    // A non-fatal check on purpose: an ASSERT that failed would leave the function before the
    // global is put back on the next line.
    EXPECT_NE(data.Initialize(), 0);
    gKvGameMessageMgr = messages;
    EXPECT_TRUE(data.IsInitialized()) << "initialised whatever the result";
    // The outfit file is there to be found, so a count of 0 shows that loading stopped before the
    // tables were filled.
    EXPECT_EQ(data.GetOutfitCount(), 0);
}

TEST_F(OruDataMgrTest, InitialisationRegistersTheRecordClassesWithTheFactory) {
    // The factory has to stand in the global before Initialize runs, because the record classes
    // are registered during that call.
    auto objectFactory = std::make_unique<KvObjectFactory>();
    gKvObjectFactory = objectFactory.get();
    ASSERT_NE(gKvObjectFactory, nullptr);
    gKvObjectFactory->Initialize();
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    for (uint16_t classId :
         {kClassId_GunFile, kClassId_HandHeldItemFile, kClassId_ActorFile, kClassId_ProjectileFile,
          kClassId_VehicleFile, kClassId_CombatModelFile, kClassId_GameTypeFile, kClassId_KitItem,
          kClassId_KitFirearm, kClassId_KitThrownItem, kClassId_KitHandHeldItem}) {
        KvObject* record = gKvObjectFactory->Create(classId);
        ASSERT_NE(record, nullptr) << classId;
        EXPECT_EQ(record->GetClassId(), classId);
        // Gives back the reference that came with Create.
        record->RemoveRef();
    }
    objectFactory.reset();
}

// Runs without the fixture: the explosions are there as soon as the manager is constructed, with
// no files and no Initialize.
TEST(OruDataMgrExplosionTest, TheBuiltInExplosionsHoldTheirValues) {
    OruDataMgr data;
    const ExplosionData* small = data.GetSmallExplosion();
    EXPECT_EQ(small->mDirectional, 1);
    EXPECT_FLOAT_EQ(small->mBlastRadiusSquared, 1.0f);
    EXPECT_FLOAT_EQ(small->mFrontZone.mFarHalfWidth, 0.375f);
    EXPECT_EQ(Bits(small->mCombatCoefficients[0][ExplosionData::kRowK2]), 0x3B03126Fu);
    EXPECT_EQ(Bits(small->mCombatCoefficients[2][ExplosionData::kRowV0]), 0x445F36D9u);
    EXPECT_EQ(Bits(small->mCombatCoefficients[2][ExplosionData::kRowV1]), 0xC2509254u);
    EXPECT_EQ(Bits(small->mCombatCoefficients[2][ExplosionData::kRowK2]), 0x3AC49BA6u);

    // Material code, then the reach of the description it picks.
    const std::pair<int32_t, float> materials[] = {
        {1, 3.0f}, {3, 3.0f},  {11, 3.0f}, {26, 3.0f}, {2, 4.0f}, {5, 4.0f},  {20, 4.0f}, {24, 4.0f},
        {4, 4.0f}, {12, 4.0f}, {13, 4.0f}, {16, 4.0f}, {0, 3.0f}, {17, 3.0f}, {-1, 3.0f}};
    // Three fields have to agree on the reach. For code 2 they are a radius of 4, a squared radius
    // of 16 and a front zone 4 long.
    for (const auto& [code, reach] : materials) {
        SCOPED_TRACE(code);
        const ExplosionData* impact = data.GetMaterialImpactExplosion(code);
        EXPECT_FLOAT_EQ(impact->mBlastRadius, reach);
        EXPECT_FLOAT_EQ(impact->mBlastRadiusSquared, reach * reach);
        EXPECT_FLOAT_EQ(impact->mFrontZone.mLength, reach);
        EXPECT_FLOAT_EQ(impact->mBackZone.mNearHalfWidth, 0.25f);
        EXPECT_EQ(Bits(impact->mCombatCoefficients[2][ExplosionData::kRowV0]), 0x445F36D9u);
    }
    // The four impact descriptions are distinct records; 26 and 24 differ from the plain impact.
    EXPECT_NE(data.GetMaterialImpactExplosion(26), data.GetImpactExplosion());
    EXPECT_NE(data.GetMaterialImpactExplosion(24), data.GetMaterialImpactExplosion(13));
    // Code 0 has no description of its own and gets the very record of the plain impact, not a
    // null.
    EXPECT_EQ(data.GetMaterialImpactExplosion(0), data.GetImpactExplosion());

    ASSERT_EQ(data.GetGeneralExplosionCount(), 3);
    // The squares checked below are 9, 36 and 144.
    const float radii[] = {3.0f, 6.0f, 12.0f};
    for (int32_t i = 0; i < 3; ++i) {
        const ExplosionData* general = data.GetGeneralExplosion(i);
        EXPECT_EQ(general->mDirectional, 0);
        EXPECT_FLOAT_EQ(general->mBlastRadiusSquared, radii[i] * radii[i]);
        // The zone length stays 1 for the three of them and does not follow the radius, unlike the
        // impact descriptions above.
        EXPECT_FLOAT_EQ(general->mFrontZone.mLength, 1.0f);
        EXPECT_EQ(Bits(general->mCombatCoefficients[0][ExplosionData::kRowV0]), 0x4468A48Bu);
        EXPECT_EQ(Bits(general->mCombatCoefficients[0][ExplosionData::kRowV1]), 0xBF83414Au);
        EXPECT_EQ(Bits(general->mCombatCoefficients[0][ExplosionData::kRowV2]), 0x39AC440Eu);
    }
    EXPECT_EQ(data.GetGeneralExplosion(3), nullptr);
    EXPECT_EQ(data.GetGeneralExplosion(-1), nullptr);
}

// The answers have to match those of a manager that has loaded nothing, so that callers need not
// know which of the two they hold.
TEST(OruDataMgrDefaultTest, TheDefaultAnswersAsEmptyTables) {
    IOruDataMgr& fallback = OruDefaultDataMgr::Instance();
    EXPECT_EQ(fallback.GetGunByName(KvString("rifle.gun")), nullptr);
    EXPECT_EQ(fallback.FindGunIndex(KvString("rifle.gun")), 0xFFFF);
    EXPECT_EQ(fallback.FindOutfitIndex(KvString("a.off")), -1);
    EXPECT_EQ(fallback.GetMaterialImpactExplosion(1), nullptr);
    // Class name and id are available from a manager that was not initialised.
    OruDataMgr data;
    EXPECT_STREQ(data.GetClassName(), "Data Manager");
    EXPECT_EQ(data.GetClassId(), 26);
}

// Records that load the first time their name is asked for, as actors do.
TEST_F(OruDataMgrTest, ARecordLoadedOnDemandTakesTheNextIdAndAFailureIsRememberedNotAppended) {
    mDir.Write("data/outfits/woodland.off", Outfit("woodland"));
    mDir.Write("data/outfits/desert.off", Outfit("desert"));
    mDir.Write("mods/tweak/outfits/broken.off", "<OutfitFile><NameToken>cut");
    // Just the surroundings are wanted here, the mods and the folders in which the table below
    // finds its files. The manager stays uninitialised.
    Start();
    // The last argument is the table's answer for none, as the checks for -1 below show.
    OruRecordTable<OutfitFile, int32_t> table(100, 10, -1);
    const char* const failText = "OruDataMgr: Could not load Actor file ";

    // A name without a file takes no id, so the next good record still starts at 0.
    EXPECT_EQ(table.FindOrLoad(KvString("missing.off"), failText), -1);
    EXPECT_EQ(table.GetCount(), 0);

    // Ids follow the order of the requests, not of the names: woodland is asked for first and gets
    // 0, desert gets 1.
    EXPECT_EQ(table.FindOrLoad(KvString("woodland.off"), failText), 0);
    EXPECT_EQ(table.FindOrLoad(KvString("desert.off"), failText), 1);
    mDir.Write("data/outfits/woodland.off", Outfit("changed"));
    EXPECT_EQ(table.FindOrLoad(KvString("woodland.off"), failText), 0) << "found again, not reread";
    EXPECT_EQ(TsText(table.Get(0)->mNameToken), "woodland");
    EXPECT_EQ(TsText(table.Get(0)->mFileName), "woodland.off");

    mLog.Clear();
    // Repeats the request as a caller would from frame to frame. The single log line counted below
    // shows that the failure is remembered and the file is not tried again.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(table.FindOrLoad(KvString("broken.off"), failText), -1);
    }
    EXPECT_EQ(table.GetCount(), 2) << "no dead record is appended";
    size_t lines = 0;
    for (const std::string& message : mLog.Messages()) {
        lines += message.find(std::string(failText) + "broken.off") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << mLog.Text();
    // The plain lookup, which loads nothing, must not find the failed name either.
    EXPECT_EQ(table.GetId(KvString("broken.off")), -1);
    EXPECT_EQ(table.FindOrLoad(KvString("woodland.off"), failText), 0) << "other names still answer";
}

TEST_F(OruDataMgrTest, AnActorLoadsOnItsFirstRequestAndAnUnknownNameCreatesNothing) {
    mDir.Write("data/actor/rifleman.atr", "<ActorFile>\n\t<ActorName>Vale</ActorName>\n</ActorFile>\n");
    mDir.Write("mods/tweak/actor/medic.atr", "<ActorFile>\n\t<ActorName>Cole</ActorName>\n</ActorFile>\n");
    mDir.Write("data/actor/broken.atr", "<ActorFile><ActorName>cut");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0);
    EXPECT_EQ(data.GetActorCount(), 0) << "start-up reads no actor file";
    // The requests go through the interface, so the overrides that other subsystems reach are the
    // ones tested.
    IOruDataMgr& engine = data;

    EXPECT_EQ(engine.GetActorId(KvString("nobody.atr")), 0xFFFF);
    EXPECT_EQ(engine.GetActorByName(KvString("nobody.atr")), nullptr);
    EXPECT_EQ(data.GetActorCount(), 0);

    // The mod's medic is asked for first and gets 0, ahead of the game's own rifleman. Ids
    // therefore depend on the course of the requests and not on the sources.
    EXPECT_EQ(engine.GetActorId(KvString("medic.atr")), 0);
    EXPECT_EQ(engine.GetActorId(KvString("rifleman.atr")), 1);
    EXPECT_EQ(data.GetActorCount(), 2);
    ASSERT_NE(engine.GetActor(1), nullptr);
    EXPECT_EQ(TsText(engine.GetActor(1)->mActorName), "Vale");
    EXPECT_EQ(TsText(engine.GetActor(1)->mFileName), "rifleman.atr");

    // Asked again, the table answers: a changed file is not read again.
    mDir.Write("data/actor/rifleman.atr", "<ActorFile>\n\t<ActorName>Changed</ActorName>\n</ActorFile>\n");
    ActorFile* rifleman = engine.GetActorByName(KvString("rifleman.atr"));
    EXPECT_EQ(rifleman, engine.GetActor(1));
    EXPECT_EQ(TsText(rifleman->mActorName), "Vale");
    EXPECT_EQ(data.GetActorCount(), 2);

    mLog.Clear();
    EXPECT_EQ(engine.GetActorId(KvString("broken.atr")), 0xFFFF);
    EXPECT_EQ(engine.GetActorId(KvString("broken.atr")), 0xFFFF);
    // If the first and the last occurrence are at the same position, the line was logged no more
    // than once. Both searches would also agree if it were missing altogether, so the check after
    // this one asks that it is there.
    EXPECT_EQ(mLog.Text().find("OruDataMgr: Could not load Actor file broken.atr"),
              mLog.Text().rfind("OruDataMgr: Could not load Actor file broken.atr"))
        << "logged once: " << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load Actor file broken.atr")) << mLog.Text();
    EXPECT_EQ(data.GetActorCount(), 2);
    EXPECT_EQ(engine.GetActor(2), nullptr);
}

// Start-up reads a mission just to its shell part, enough for its names. The select message then
// reads the file to the engine level into the current mission, while the list entry serves the
// menus.
TEST_F(OruDataMgrTest, MissionsAreListedAtTheShellDepthAndMessage383MakesOneCurrent) {
    const std::string sample = std::string(TESS_TESTDATA_DIR) + "/../sample/data/mission/hill_patrol.mis";
    std::ifstream in(sample, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Stops with the path when the sample cannot be read, instead of failing later on an empty
    // mission.
    ASSERT_FALSE(text.str().empty()) << sample;
    mDir.Write("data/mission/hill_patrol.mis", text.str());
    mDir.Write("data/mission/broken.mis", "<MissionFile><Shell><Name>cut");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << mLog.Text();

    EXPECT_EQ(data.GetMissionCount(), 1);
    // The damaged mission is logged and takes no place in the list, which is why the good one has
    // id 0.
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load mission lobby file ")) << mLog.Text();
    const int16_t id = data.GetMissionId(KvString("hill_patrol.mis"));
    ASSERT_EQ(id, 0);
    EXPECT_EQ(data.GetMissionId(KvString("none.mis")), -1);
    EXPECT_EQ(data.GetMission(0)->mLoadLevel, MissionFile::kLevel_Shell);
    // Companies lie beyond the shell part: 0 here, and 2 for the same file once it has been
    // selected.
    EXPECT_EQ(data.GetMission(0)->mSetup->mCompanies.GetCount(), 0);
    OruRulesShownName name;
    OruRulesShownName map;
    ASSERT_TRUE(data.GetMissionNames(id, &name, &map));
    EXPECT_EQ(TsText(name.mText), "Hill Patrol");
    EXPECT_EQ(TsText(map.mText), "Hill Road");
    EXPECT_FALSE(data.GetMissionNames(1, &name, &map));
    EXPECT_EQ(TsText(data.GetMissionFileName(id)), "hill_patrol.mis");
    // An id outside the list gives an empty name, both one past the end and below zero.
    EXPECT_EQ(TsText(data.GetMissionFileName(1)), "");
    EXPECT_EQ(TsText(data.GetMissionFileName(-1)), "");

    // The handler is called directly with the mission's file name and a flag, so no delivery
    // through the message manager is involved.
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("hill_patrol.mis");
    select->AddBool(false);
    data.HandleSelectMission(select);
    select->RemoveRef();

    const MissionFile& current = *data.GetCurrentMission();
    EXPECT_EQ(current.mLoaded, 1);
    EXPECT_EQ(current.mLoadLevel, MissionFile::kLevel_Engine);
    EXPECT_EQ(TsText(current.mFileName), "hill_patrol.mis");
    EXPECT_EQ(current.mSetup->mCompanies.GetCount(), 2);
    EXPECT_EQ(current.mSetup->mTeams.GetCount(), 3);
    // The insertion, the hilltop, and the two starts of a team game.
    EXPECT_EQ(current.mSetup->mZones.GetCount(), 4);
    EXPECT_EQ(current.mSetup->mWaypoints.GetCount(), 3);
    // Selecting the mission this way picks no game type, so the id is the not-found value and the
    // record is null.
    EXPECT_EQ(data.GetCurrentGameTypeId(), 0xFFFF);
    EXPECT_EQ(data.GetCurrentGameType(), nullptr);
    ASSERT_EQ(data.GetObjectiveDefinitionCount(), 2);
    EXPECT_EQ(TsText(data.GetObjectiveDefinition(1)->mText), "Hold the hill");
    EXPECT_EQ(data.GetObjectiveDefinition(2), nullptr);
}

// The object remembers the name it was loaded from and reads a file when another name is asked
// for. Traced by the number of companies: 1 after the first load, still 1 after the file changes,
// 0 after the reset and 2 once the name is asked for again.
TEST_F(OruDataMgrTest, TheTOEAndTheEnvironmentLoadByNameOnlyWhenTheNameChanges) {
    mDir.Write("a.toe",
               "<TOEFile><VersionNumber>2.000000</VersionNumber><Company VaskId = \"1\" Name = \"A\"/>"
               "</TOEFile>\n");
    mDir.Write("night.env", "<EnvironmentFile><Night>1</Night></EnvironmentFile>\n");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << mLog.Text();
    // Registered as found files, so the names reach these two files wherever the sources are.
    const KvFileName toeName(PlatGamePath(mDir.File("a.toe")).c_str());
    const KvFileName envName(PlatGamePath(mDir.File("night.env")).c_str());
    ASSERT_NE(GetFileData(), nullptr);
    GetFileData()->RegisterPath(toeName);
    GetFileData()->RegisterPath(envName);

    TOEFile* toe = data.GetTOEByName(toeName);
    ASSERT_EQ(toe, data.GetTOE());
    EXPECT_EQ(toe->mSetup->mCompanies.GetCount(), 1) << mLog.Text();
    EXPECT_EQ(data.GetEnvironmentByName(envName)->mNight, 1);
    // The same name again reads nothing: the changed file is not seen until a reset.
    mDir.Write("a.toe", "<TOEFile><VersionNumber>2.000000</VersionNumber></TOEFile>\n");
    EXPECT_EQ(data.GetTOEByName(toeName)->mSetup->mCompanies.GetCount(), 1);
    // The reset empties the object in place and returns it, so the pointer the test already holds
    // can still be used.
    EXPECT_EQ(data.ResetTOE(), toe);
    EXPECT_EQ(toe->mSetup->mCompanies.GetCount(), 0);
    mDir.Write("a.toe",
               "<TOEFile><VersionNumber>2.000000</VersionNumber><Company VaskId = \"1\" Name = \"A\"/>"
               "<Company VaskId = \"2\" Name = \"B\"/></TOEFile>\n");
    // The reset also forgets the name, so even an unchanged name is read from disk again.
    EXPECT_EQ(data.GetTOEByName(toeName)->mSetup->mCompanies.GetCount(), 2);
    // A missing file is tried once, and its name is kept.
    data.GetEnvironmentByName(KvString("None.env"));
    // The name is kept in lower case, although it was asked for as None.env.
    EXPECT_EQ(TsText(data.GetEnvironment()->mFileName), "none.env");
}

// A sound met again takes the new settings but keeps its first running number and category.
// Shot.WAV is entered as number 0 from effects.xml with volume 0.5; music.xml then raises the
// volume to 0.75, and the entry remains number 0 in category 0.
TEST_F(OruDataMgrTest, SoundVolumesMergeOverCategoriesAndSources) {
    mDir.Write("data/sound/effects.xml", "<SoundVolFile><Entry Filename=\"Shot.WAV\" Volume=\"0.5\"/>"
                                         "<Entry Filename=\"step.wav\" Min=\"3\"/></SoundVolFile>");
    mDir.Write("data/sound/music.xml", "<SoundVolFile><Entry Filename=\"theme.ogg\"/>"
                                       "<Entry Filename=\"shot.wav\" Volume=\"0.75\"/></SoundVolFile>");
    mDir.Write("mods/tweak/sound/music.xml", "<SoundVolFile><Entry Filename=\"theme.ogg\" Ambient=\"1\"/>"
                                             "</SoundVolFile>");
    // The wrong root element has this file refused with a log line, while start-up goes on.
    mDir.Write("data/sound/training.xml", "<NotSoundVol/>");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.Initialize(), 0) << mLog.Text();

    // Five entries in the files name three different sounds.
    EXPECT_EQ(data.GetSoundVolumeCount(), 3u);
    const SoundVolEntry& shot = data.GetSoundVolume(KvString("shot.wav"));
    EXPECT_FLOAT_EQ(shot.mVolume, 0.75f);
    EXPECT_EQ(shot.mRunningNumber, 0u);
    EXPECT_EQ(shot.mCategory, 0u);
    EXPECT_EQ(&data.GetSoundVolume(KvString("Shot.WAV")), &shot) << "found whatever the name's case";
    const SoundVolEntry& step = data.GetSoundVolume(KvString("step.wav"));
    EXPECT_FLOAT_EQ(step.mMinDistance, 3.0f);
    EXPECT_EQ(step.mRunningNumber, 1u);
    const SoundVolEntry& theme = data.GetSoundVolume(KvString("theme.ogg"));
    EXPECT_EQ(theme.mAmbient, 1);
    // Third in order of first meeting, after shot and step. The mod's entry for it added the
    // ambient setting without taking a new number.
    EXPECT_EQ(theme.mRunningNumber, 2u);
    EXPECT_EQ(theme.mCategory, 11u);
    // A category without a file keeps the defaults: an unknown sound answers zeros.
    const SoundVolEntry& none = data.GetSoundVolume(KvString("briefing1.wav"));
    EXPECT_FLOAT_EQ(none.mVolume, 0.0f);
    EXPECT_FLOAT_EQ(none.mMaxDistance, 0.0f);
    EXPECT_NE(mLog.Text().find("SoundVol: Invalid XML root node"), std::string::npos);

    // Loading a second time must find the same names again and not enter them twice.
    data.LoadSoundVolumes();
    EXPECT_EQ(data.GetSoundVolumeCount(), 3u);
}

TEST_F(OruDataMgrTest, ProgressFilesAreLoadedAtStartUpFromTheGameFolderOnly) {
    mDir.Write("unlocked_outfits.xml",
               "<UnlockedOutfits>\r\n\t<Outfit>desert.off</Outfit>\r\n</UnlockedOutfits>\r\n");
    mDir.Write("best_times.xml",
               "<BestTimes>\n\t<Mission filename = \"m02.mis\" player = \"Bo\" time = \"12.0\"/>\n"
               "</BestTimes>\n");
    OruDataMgr& data = Start();
    // Started from another folder, the game still keeps its progress in its own.
    TsTempDir elsewhere;
    // Changed after Start has set the root, so a path built from the current folder would now end
    // up in elsewhere and be noticed.
    PlatSetCurrentFolder(PlatGamePath(elsewhere.Path()));
    ASSERT_EQ(data.Initialize(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    // No test file of this name was written: start-up creates it with an empty list.
    EXPECT_EQ(mDir.Read("unlocked_missions.xml"), "<UnlockedMissions/>\n");
    // The folder part and the case of the asked name do not matter, so this matches the desert.off
    // read from the file.
    EXPECT_TRUE(data.IsOutfitUnlocked(KvFileName("outfits\\Desert.OFF")));
    BestTimeRecord loaded;
    ASSERT_TRUE(data.GetBestTime(KvString("m02.mis"), loaded));
    EXPECT_FLOAT_EQ(loaded.mTime, 12.0f);
    data.UnlockMission(KvFileName("missions\\M01.MIS"));
    EXPECT_TRUE(data.IsMissionUnlocked(KvFileName("m01.mis")));
    // The file already holds the mission although no save was called: unlocking writes it at once.
    EXPECT_EQ(mDir.Read("unlocked_missions.xml"), "<UnlockedMissions>\n\t<Mission>m01.mis</Mission>\n"
                                                  "</UnlockedMissions>\n");
    data.UnlockOutfit(KvFileName("ghillie.off"));
    EXPECT_TRUE(data.IsOutfitUnlocked(KvFileName("GHILLIE.off")));
    data.SetBestTime(KvString("m01.mis"), BestTimeRecord{KvString("m01.mis"), KvString("Ann"), 83.5f});
    ASSERT_TRUE(data.SaveBestTimes());
    // The entry for m01.mis is written ahead of m02.mis although it was added later. Times are
    // written with six decimals, so 12.0 from the file comes back as 12.000000.
    EXPECT_EQ(mDir.Read("best_times.xml"),
              "<BestTimes>\n\t<Mission filename = \"m01.mis\" player = \"Ann\" time = \"83.500000\"/>\n"
              "\t<Mission filename = \"m02.mis\" player = \"Bo\" time = \"12.000000\"/>\n</BestTimes>\n");
    // Asked a second time because the writes made after start-up must keep out of the current
    // folder as well.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    BestTimeRecord record;
    EXPECT_TRUE(data.GetBestTime(KvString("m01.mis"), record));
    EXPECT_FLOAT_EQ(record.mTime, 83.5f);
}
