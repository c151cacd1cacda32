/*
 * Tests how the data manager lists and reloads actors, replays and campaign states, and how it
 * gathers and exchanges shooter statistics, against real files in a temporary installation. The
 * fixture swaps the process-wide interfaces for small test doubles, moves the current folder into
 * the temporary directory and puts both back afterwards. A test writes its files first and then
 * calls Start, because the listings are built while the manager initialises; later changes on disk
 * are picked up through the reload calls. The statistics tests carry recorded messages from one
 * manager to another as bytes, so gathering, writing and receiving are covered together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_mgr.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

// The local slot decides who is the authority: OwnsGroup answers true while mLocal is 0, so a test
// turns the same process into a client by giving it another slot.
class CampaignStorageGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    // Mode 3 leaves out bit 0, the slot of the group's owner: 0x7 covers slots 0 to 2, and 0x6
    // keeps slots 1 and 2.
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override { return mode == 3 ? 0x6u : 0x7u; }
    bool OwnsGroup(uint8_t) const override { return mLocal == 0; }
    int8_t mLocal = 0;
};

// Gives fixed answers except for the game state, which a test rewrites through mState to go from a
// multiplayer to a single-player game.
class CampaignStorageStateView final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return mState; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString("Local"); }
    // Level 2 is 2: a multiplayer game.
    uint32_t mState = 0x06020000u;
};

// Source of the tallies that GatherShooterStatistics collects; a test fills mTallies before it
// gathers.
class CampaignStorageSoldiers final : public OruDefaultSimulationMgr {
public:
    void GetShooterTallies(std::vector<OruShooterTally>& out) const override {
        // Appends instead of assigning, so entries already in the caller's vector are kept.
        out.insert(out.end(), mTallies.begin(), mTallies.end());
    }
    std::vector<OruShooterTally> mTallies;
};

namespace {

// The numbers follow from the id, so a receiver can check a soldier without a second table. Id 400
// gives 400 shots, 2 hits and 400 % 3 = 1 friendly kill by explosives.
OruShooterTally CampaignStorageTally(int32_t id) {
    OruShooterTally tally;
    tally.mObjectId = id;
    // The cast is needed because braces refuse to narrow an int32_t. The ids used here end at 400,
    // far below 65535, so nothing is cut off.
    tally.mRecord.mGunfire = {static_cast<uint16_t>(id), 2, 1, 0};
    tally.mRecord.mExplosives = {1, 0, 0, static_cast<uint16_t>(id % 3)};
    tally.mRecord.mName = KvWString(("Soldier " + std::to_string(id)).c_str());
    return tally;
}

// A null name becomes a readable text, so a missing entry shows up as a failed comparison instead
// of a null dereference.
std::string CampaignStorageName(const KvFileName* name) {
    return name ? TsText(*name) : "(none)";
}

} // namespace

// An installation with the game's own data, started like the game starts its data manager.
class OruDataMgrCampaignTest : public ::testing::Test {
protected:
    // The current folder is remembered in the initialiser list, before the body changes it. The
    // mods list holds just its header, so no mod is enabled unless a test overwrites the file
    // before Start.
    OruDataMgrCampaignTest() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        gKvObjectFactory = &mObjectFactory;
        gKvObjectFactory->Initialize();
        mOldGroups = gKvRecipientGroups;
        gKvRecipientGroups = &mGroups;
        mOldView = gKvGameStateView;
        gKvGameStateView = &mView;
        mOldSimulation = gIOruSimulationMgr;
        gIOruSimulationMgr = &mSoldiers;
    }
    // The manager goes first, while the interfaces it was given still point to live objects. The
    // globals are put back in the body, which runs before the members they point to are destroyed.
    ~OruDataMgrCampaignTest() override {
        mManager.reset();
        gIOruSimulationMgr = mOldSimulation;
        gKvGameStateView = mOldView;
        gKvRecipientGroups = mOldGroups;
        gKvObjectFactory = nullptr;
        KvModsSystem::Destroy();
        // Leaves the temporary directory before mDir is destroyed.
        PlatSetCurrentFolder(mOld);
    }

    // Scans the mods before the manager initialises, because the listings take in the enabled
    // mods' folders. A failed initialisation is recorded but does not stop the test, and the
    // manager is returned even then.
    OruDataMgr& Start() {
        KvModsSystem* mods = KvModsSystem::Create();
        mods->ScanMods();
        // The root has to be set before Initialize, which searches the folders below it.
        mDirectories.SetRoot(KvString(Root().c_str()));
        mManager = std::make_unique<OruDataMgr>();
        mManager->SetDirectories(&mDirectories);
        EXPECT_EQ(mManager->Initialize(), 0) << mLog.Text();
        return *mManager;
    }
    std::string Root() const { return PlatGamePath(mDir.Path()); }
    // Listed paths come back in lower case, so expected paths go through this first.
    std::string Lower(const std::string& text) const { return PlatLowerAscii(text); }
    // A state written by the state's own writer into the folder.
    void WriteState(const std::string& relative, int32_t missionIndex) {
        CampaignStateFile state;
        // The other fields keep their defaults, so the mission index is what tells one written
        // state from another.
        state.mMissionIndex = missionIndex;
        KvBinaryWriter out;
        state.WriteBin(out, true);
        // Built from the byte range, so zero bytes inside the binary state do not end the string.
        mDir.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()));
    }

    KvObjectFactory mObjectFactory;
    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    CampaignStorageGroups mGroups;
    CampaignStorageStateView mView;
    CampaignStorageSoldiers mSoldiers;
    IKvRecipientGroups* mOldGroups = nullptr;
    IKvGameStateView* mOldView = nullptr;
    IOruSimulationMgr* mOldSimulation = nullptr;
    OruDirectories mDirectories;
    // Declared last, so it would be destroyed before the objects it points to even without the
    // explicit reset.
    std::unique_ptr<OruDataMgr> mManager;
};

// A reload has to replace the listing, not add to it: two actors stay two, and one is left after
// a.atr is deleted.
TEST_F(OruDataMgrCampaignTest, StartUpListsTheActorAndReplayFilesAndARefreshNeverDoublesThem) {
    mDir.Write("data/actor/b.atr", "<ActorFile/>");
    mDir.Write("data/actor/a.atr", "<ActorFile/>");
    // A vehicle beside the actors, to show that sharing their folder does not put a file on the
    // actor list.
    mDir.Write("data/actor/tank.vcl", "<VehicleFile/>");
    mDir.Write("data/save/replay/first.rpf", "r");
    OruDataMgr& data = Start();
    ASSERT_EQ(data.GetActorFileNameCount(), 2);
    std::vector<std::string> actors{CampaignStorageName(data.GetActorFileName(0)),
                                    CampaignStorageName(data.GetActorFileName(1))};
    // Sorted so that the check does not depend on the order in which the folder is read.
    std::sort(actors.begin(), actors.end());
    EXPECT_EQ(actors, (std::vector<std::string>{"a.atr", "b.atr"})) << "bare names";
    ASSERT_EQ(data.GetReplayFileNameCount(), 1);
    EXPECT_EQ(CampaignStorageName(data.GetReplayFileName(0)),
              Lower(Root() + "\\data\\save\\replay\\first.rpf"))
        << "full paths";
    EXPECT_EQ(data.GetActorFileName(2), nullptr);

    data.ReloadActorFileNames();
    data.ReloadReplayFileNames();
    EXPECT_EQ(data.GetActorFileNameCount(), 2);
    EXPECT_EQ(data.GetReplayFileNameCount(), 1);
    // A deleted file has to drop out, which a reload that merely added new names would miss.
    std::filesystem::remove(mDir.File("data/actor/a.atr"));
    data.ReloadActorFileNames();
    ASSERT_EQ(data.GetActorFileNameCount(), 1);
    EXPECT_EQ(CampaignStorageName(data.GetActorFileName(0)), "b.atr");
}

// A damaged state is logged and passed over: the other states and the rest of start-up load.
TEST_F(OruDataMgrCampaignTest, CampaignStatesAreReadAtStartUpAndAReloadSelectsTheCurrentOneAgain) {
    WriteState("data/save/game/alpha.csf", 1);
    WriteState("data/save/game/bravo.csf", 2);
    // Two bytes cannot hold a whole state, so reading this one fails.
    mDir.Write("data/save/game/damaged.csf", "\x01\x01");
    mDir.Write("data/outfits/w.off", "<OutfitFile/>");
    OruDataMgr& data = Start();
    EXPECT_TRUE(mLog.Contains("OruDataMgr: Could not load CampaignState file " +
                              mDir.File("data/save/game/damaged.csf")))
        << mLog.Text();
    EXPECT_EQ(data.GetOutfitCount(), 1) << "start-up went on";
    ASSERT_EQ(data.GetCampaignStateCount(), 2);
    EXPECT_EQ(data.GetCampaignStateFileCount(), 2);
    CampaignStateFile* bravo = data.GetCampaignStateByName(KvString("bravo.csf"));
    ASSERT_NE(bravo, nullptr);
    EXPECT_EQ(bravo->mMissionIndex, 2);
    // State names are matched by exact case: the upper-case spelling finds nothing although
    // bravo.csf is loaded.
    EXPECT_EQ(data.GetCampaignStateId(KvString("BRAVO.csf")), IOruDataMgr::kNoId);
    EXPECT_EQ(data.GetCurrentCampaignState(), nullptr);

    // The file changes from index 2 to 5 behind the current state. After the reload the test asks
    // for the current state again and no longer uses bravo, since the states have been read
    // afresh.
    data.SetCurrentCampaignState(bravo);
    WriteState("data/save/game/bravo.csf", 5);
    data.ReloadCampaignStates();
    ASSERT_NE(data.GetCurrentCampaignState(), nullptr);
    EXPECT_EQ(data.GetCurrentCampaignState()->mMissionIndex, 5) << "the state read again";
    EXPECT_EQ(data.GetCampaignStateCount(), 2) << "not doubled";

    std::filesystem::remove(mDir.File("data/save/game/bravo.csf"));
    data.ReloadCampaignStates();
    EXPECT_EQ(data.GetCurrentCampaignState(), nullptr) << "its file is gone";
    EXPECT_EQ(data.GetCampaignStateCount(), 1);

    // An added state counts as a state but has no file yet, so the counts part: 2 states and 1
    // file. Adding it does not make it current.
    CampaignStateFile* added = data.AddCampaignState();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(data.GetCampaignStateCount(), 2);
    EXPECT_EQ(data.GetCampaignStateFileCount(), 1);
    EXPECT_EQ(data.GetCurrentCampaignState(), nullptr);
}

// The save folders move for a campaign file that lies inside a mod. One directly under data is
// loaded too, but LoadNewCampaign answers false and leaves the replay folder as it was.
TEST_F(OruDataMgrCampaignTest, ANewCampaignMovesTheSaveFoldersIntoItsModAndItsStateIsSavedThere) {
    mDir.Write("mods/push/campaign/campaign.xml",
               "<Campaign>\n\t<Mission>\n\t\t<Filename>M1.mis</Filename>\n\t</Mission>\n</Campaign>\n");
    mDir.Write("data/camp.xml", "<Campaign>\n\t<Mission/>\n\t<Mission/>\n</Campaign>\n");
    OruDataMgr& data = Start();
    const KvString replays = mDirectories.mCurrentReplays;
    EXPECT_FALSE(data.LoadNewCampaign(KvFileName((Root() + "\\data\\camp.xml").c_str())));
    EXPECT_TRUE(mLog.Contains("OruDataMgr::LoadNewCampaign: Could not set save path"));
    EXPECT_EQ(TsText(mDirectories.mCurrentReplays), TsText(replays));
    EXPECT_EQ(data.GetCampaignFile()->GetMissionCount(), 2) << "the campaign loads all the same";

    ASSERT_TRUE(data.LoadNewCampaign(KvFileName((Root() + "\\mods\\push\\campaign\\campaign.xml").c_str())));
    const std::string mod = Lower(Root() + "\\mods\\push");
    EXPECT_EQ(TsText(mDirectories.mCurrentReplays), mod + "\\save\\replay");
    EXPECT_EQ(TsText(mDirectories.mCurrentSavedGames), mod + "\\save\\game");
    EXPECT_TRUE(std::filesystem::is_directory(mDir.File("mods/push/save/replay")));
    EXPECT_TRUE(std::filesystem::is_directory(mDir.File("mods/push/save/game")));
    // One mission here against two in the first campaign shows which file is loaded now.
    EXPECT_EQ(data.GetCampaignFile()->GetMissionCount(), 1);
    EXPECT_EQ(TsText(mDirectories.mSavedGames), Root() + "\\data\\save\\game")
        << "the listings' folder stays";

    // A state first found in the game's own folder has its header rewritten in the mod's.
    CampaignStateFile* state = data.AddCampaignState();
    data.SetCurrentCampaignState(state);
    state->mMissionIndex = 3;
    ASSERT_TRUE(data.SaveCurrentCampaignStateAs(KvFileName((mod + "\\save\\game\\s1.csf").c_str())));
    // The state now names the game's folder, while its file exists in the mod's folder. The save
    // has to go to the mod's file and must not create one under data.
    state->mFileName = KvFileName((Root() + "\\data\\save\\game\\s1.csf").c_str());
    // The test looks for this zero in the four bytes at offset 4 of the saved file.
    state->mAutoTarget = 0;
    ASSERT_TRUE(data.SaveCurrentCampaignState()) << mLog.Text();
    const std::string saved = mDir.Read("mods/push/save/game/s1.csf");
    // With fewer than eight bytes substr(4, 4) would come back short or throw.
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(saved.substr(4, 4), std::string(4, '\0'));
    EXPECT_FALSE(std::filesystem::exists(mDir.File("data/save/game/s1.csf")));

    // The whole state, moved on to its next mission, replaces the same file and reads back so.
    state->AdvanceMission();
    ASSERT_TRUE(data.SaveCampaignStateFile()) << mLog.Text();
    const std::string whole = mDir.Read("mods/push/save/game/s1.csf");
    CampaignStateFile back;
    KvBinaryReader in(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), "s1.csf");
    ASSERT_TRUE(back.ReadBin(in, true)) << mLog.Text();
    // AdvanceMission took the index from 3 to 4 and kept 3 as the previous one.
    EXPECT_EQ(back.mMissionIndex, 4);
    EXPECT_EQ(back.mPreviousMissionIndex, 3);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("data/save/game/s1.csf")));

    // Cleared so that the file name searched for below can come from this failing save alone.
    mLog.Clear();
    state->mFileName = KvFileName("never_saved.csf");
    EXPECT_FALSE(data.SaveCurrentCampaignState()) << "no file to rewrite: reported";
    EXPECT_TRUE(mLog.Contains("never_saved.csf")) << mLog.Text();
}

// A campaign started in a mod keeps its state in the mod's save folder, which the listing reaches
// through the data sources while the mod is enabled; the current state is found again by its own
// file when two folders hold its name.
TEST_F(OruDataMgrCampaignTest, TheModsSaveFoldersAreListedAndTheCurrentStateIsFoundAgainByItsOwnFile) {
    // Replaces the header-only list written by the constructor. The mod named off stays disabled
    // although its folder exists.
    mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\npush\r\n");
    WriteState("data/save/game/alpha.csf", 1);
    WriteState("mods/push/save/game/alpha.csf", 2);
    WriteState("mods/push/save/game/bravo.csf", 3);
    WriteState("mods/off/save/game/charlie.csf", 4);
    OruDataMgr& data = Start();
    // Two alphas and one bravo: states of the same name in different folders are separate entries.
    ASSERT_EQ(data.GetCampaignStateCount(), 3) << mLog.Text();
    EXPECT_EQ(data.GetCampaignState(0)->mMissionIndex, 1) << "the game's own folder first";
    EXPECT_EQ(data.GetCampaignStateByName(KvString("charlie.csf")), nullptr) << "its mod is not enabled";
    ASSERT_NE(data.GetCampaignStateByName(KvString("bravo.csf")), nullptr);

    // The order of the mod's two states is not relied on. The mod's alpha is entry 1 or 2 and is
    // known by its index 2; the assertion below stops the test if neither fits.
    CampaignStateFile* modsAlpha =
        data.GetCampaignState(1)->mMissionIndex == 2 ? data.GetCampaignState(1) : data.GetCampaignState(2);
    ASSERT_EQ(modsAlpha->mMissionIndex, 2);
    data.SetCurrentCampaignState(modsAlpha);
    data.ReloadCampaignStates();
    ASSERT_NE(data.GetCurrentCampaignState(), nullptr);
    EXPECT_EQ(data.GetCurrentCampaignState()->mMissionIndex, 2) << "not the game folder's state of that name";
}

// Of 200 soldiers at 63 to a message, 189 fill three messages and the remaining 11 go into a
// fourth.
TEST_F(OruDataMgrCampaignTest, ShooterStatisticsOfTwoHundredSoldiersReachTheOtherMachineWhole) {
    // Ids run down from 400 to 201, so the result cannot rest on tallies arriving in ascending
    // order.
    for (int32_t id = 400; id > 200; --id) {
        mSoldiers.mTallies.push_back(CampaignStorageTally(id));
    }
    OruDataMgr& server = Start();
    // Drops what start-up may have sent, leaving just the gathering's messages.
    mMessages.Clear();
    server.GatherShooterStatistics();
    const auto sent = mMessages.WithId(kMsgID_ShooterStatistics);
    ASSERT_EQ(sent.size(), 4u) << "63 soldiers fill a message";
    // One marker, then four parameters for a soldier: id, gunfire counts, explosive counts and
    // name. That makes 253.
    EXPECT_EQ(sent[0]->ParamCount(), 1 + 4 * 63);
    EXPECT_EQ(sent[0]->message->GetRecipients(), 0x6u) << "group 1 but its owner";
    ShooterRecord record;
    ASSERT_TRUE(server.GetShooterStatistics(400, record));
    EXPECT_EQ(record.mGunfire.mShots, 400);

    // The client is not initialised, as receiving statistics needs no loaded records. Slot 2 takes
    // the group's ownership away from this process.
    OruDataMgr client;
    mGroups.mLocal = 2;
    for (const TsRecordedMessage* recorded : sent) {
        KvBinaryWriter out;
        // Passing through bytes tests the written form as well as the handler, and AtEnd shows
        // that reading takes exactly what was written.
        recorded->message->Write(out);
        KvBinaryReader in(out.Data(), out.Size(), "peer");
        KvGameMessage* arrived = KvGameMessage::Alloc();
        arrived->Read(in);
        ASSERT_TRUE(in.Ok() && in.AtEnd());
        // The test carries the message itself, so it has to name the sender. Slot 0 owns the
        // group, and its statistics are accepted.
        arrived->SetSender(0);
        client.HandleShooterStatistics(arrived);
        arrived->RemoveRef();
    }
    // The whole range must be present: later messages add to the table that the first part
    // started.
    for (int32_t id = 201; id <= 400; ++id) {
        SCOPED_TRACE(id);
        ShooterRecord got;
        ASSERT_TRUE(client.GetShooterStatistics(id, got));
        EXPECT_EQ(got.mGunfire.mShots, id);
        EXPECT_EQ(got.mGunfire.mHits, 2);
        EXPECT_EQ(got.mExplosives.mFriendlyKills, id % 3);
        EXPECT_TRUE(got.mName.EqualsString(KvWString(("Soldier " + std::to_string(id)).c_str())));
    }
    EXPECT_FALSE(client.GetShooterStatistics(200, record));
}

// Two conditions rule a gathering: the local machine must own the group for the table to be
// filled, and the game must be multiplayer for messages to go out.
TEST_F(OruDataMgrCampaignTest, OnlyTheAuthorityGathersAndOnlyItsWholeMessagesAreTaken) {
    mSoldiers.mTallies.push_back(CampaignStorageTally(7));
    OruDataMgr& data = Start();
    mView.mState = 0x06010000u; // single player
    data.GatherShooterStatistics();
    EXPECT_EQ(mMessages.Count(kMsgID_ShooterStatistics), 0u) << "nobody to tell";
    ShooterRecord record;
    ASSERT_TRUE(data.GetShooterStatistics(7, record));

    // Slot 1 does not own the group, so soldier 8 stays out although his tally is available.
    mGroups.mLocal = 1;
    mSoldiers.mTallies.push_back(CampaignStorageTally(8));
    data.GatherShooterStatistics();
    EXPECT_FALSE(data.GetShooterStatistics(8, record)) << "a client leaves gathering to the server";

    // The receiver's checks: each case holds soldier 9 and must leave soldier 7 alone.
    struct Case {
        const char* mWhat;
        int8_t mSender;
        // Leaves out the name, the last of a soldier's four parameters.
        bool mShort;
        // The first parameter of the message; kShooterFirstPart makes the receiver begin a new
        // table.
        uint16_t mMarker;
    };
    // Each case breaks one rule and keeps the other two, so a failure points to a single check.
    const Case cases[] = {
        {"from a client", 3, false, kShooterFirstPart},
        {"a group cut short", 0, true, kShooterFirstPart},
        {"an unknown marker", 0, false, 171},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        KvGameMessage* message = KvGameMessage::Create(kMsgID_ShooterStatistics);
        message->AddUShort(c.mMarker);
        message->AddLong(9);
        message->AddParam(new ShooterData(OruShooterCounts{3, 1, 1, 0}));
        message->AddParam(new ShooterData());
        if (!c.mShort) {
            message->AddParam(KvUIStr::CreateWith(KvWString("Nine")));
        }
        message->SetSender(c.mSender);
        data.HandleShooterStatistics(message);
        message->RemoveRef();
        // Soldier 7 has to survive as well, so a message must be checked in full before its
        // first-part marker clears the table.
        EXPECT_TRUE(data.GetShooterStatistics(7, record));
        EXPECT_FALSE(data.GetShooterStatistics(9, record));
    }

    // The same message with nothing broken is accepted, which shows that the cases above were
    // refused for their one difference.
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ShooterStatistics);
    message->AddUShort(kShooterFirstPart);
    message->AddLong(9);
    message->AddParam(new ShooterData(OruShooterCounts{3, 1, 1, 0}));
    message->AddParam(new ShooterData());
    message->AddParam(KvUIStr::CreateWith(KvWString("Nine")));
    message->SetSender(0);
    data.HandleShooterStatistics(message);
    message->RemoveRef();
    EXPECT_FALSE(data.GetShooterStatistics(7, record)) << "a first part starts the table again";
    ASSERT_TRUE(data.GetShooterStatistics(9, record));
    EXPECT_EQ(record.mGunfire.mShots, 3);
    EXPECT_EQ(record.mGunfire.mKills, 1);
    // The second ShooterData was built without counts and arrives as zeros.
    EXPECT_EQ(record.mExplosives.mShots, 0);
    EXPECT_TRUE(record.mName.EqualsString(KvWString("Nine")));
}

// Each counter takes two bytes, low byte first, so 1 becomes 1, 0 and the four counters fill eight
// bytes. The bytes carry no names, so a reader depends on this order.
TEST_F(OruDataMgrCampaignTest, ShooterDataWritesItsFourCountersInOrder) {
    ShooterData data(OruShooterCounts{1, 2, 3, 4});
    KvBinaryWriter out;
    data.Write(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0}));
    EXPECT_EQ(data.GetClassId(), 172);
}
