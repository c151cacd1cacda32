/*
 * Runs a server and a client of one multiplayer game inside one process and checks that the
 * exchange of data tables leaves the client with the server's data. A server machine answers a
 * connect message by handing packets to a fake network; the fixture then replays those packets
 * into a client machine that has its own folder, message manager and data manager. Tables are
 * compared as lists of text that hold record names and binary forms. The local slot, the current
 * folder and the mods system are shared by both machines, so the server's sending is finished
 * before the client is started. Other tests skip the server and hand the client messages built by
 * hand, to show what it refuses.
 */
#include "data/data_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_mgr.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/fake_network_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Each installation is a copy of this folder, so the expected soldier counts are taken from it and
// not written as numbers.
const std::filesystem::path kSyncSampleData =
    std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data";
// The two slots differ so that the recipients of a message tell whether it was meant for the
// server or for the client.
constexpr int8_t kSyncServerSlot = 0;
constexpr int8_t kSyncClientSlot = 3;

// Group 1 is the game: its owner is the server; the local slot says which machine this is.
class SyncTestGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return kSyncServerSlot; }
    // Modes matter for group 1 only: mode 1 reaches both slots, mode 2 the server, and a higher
    // mode both slots less the server's, which leaves the client. Another group, or mode 0, means
    // this machine alone.
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override {
        const uint64_t members = KvSlotBit(kSyncServerSlot) | KvSlotBit(kSyncClientSlot);
        if (group != 1 || mode == 0) {
            return KvSlotBit(mLocal);
        }
        return mode == 1   ? members
               : mode == 2 ? KvSlotBit(kSyncServerSlot)
                           : members & ~KvSlotBit(kSyncServerSlot);
    }
    bool OwnsGroup(uint8_t) const override { return mLocal == kSyncServerSlot; }

    // StartServer and StartClient set this before they build their machine. It is one value for
    // the whole process, so the machine started last is the one that counts as local.
    int8_t mLocal = kSyncServerSlot;
};

// Records what the data manager asks of the UI and the sound manager, in order.
class SyncTestNeighbours final : public IOruUIMgr, public OruDefaultSoundMgr {
public:
    // Returns an empty text and is not recorded, as is the case with DrawFrameNow; the call lists
    // that the tests compare hold just the calls below.
    KvWString LookUpText(const KvString&) const override { return KvWString(); }
    void DrawFrameNow() override {}
    void ReleaseScreenGraphics() override { mCalls.emplace_back("release graphics"); }
    void ReloadStringTables() override { mCalls.emplace_back("reload strings"); }
    void StopMusic(bool fade) override { mCalls.push_back(fade ? "fade music" : "stop music"); }
    void ResetMission(bool destroy) override {
        mCalls.push_back(destroy ? "destroy sounds" : "reset sounds");
    }
    void ResetSampleCount() override { mCalls.emplace_back("sample count"); }
    void PlayMenuMusic() override { mCalls.emplace_back("menu music"); }

    // Start-up loading may add entries too, so a test clears the list just before the step whose
    // calls it compares.
    std::vector<std::string> mCalls;
};

// The smallest item file the size test needs: one name token, whose length is changed later to set
// the size of the record.
std::string SyncItem(const std::string& token) {
    return "<HandHeldItemFile>\n\t<NameToken>" + token + "</NameToken>\n</HandHeldItemFile>\n";
}

// A gun of the sample set under another name.
std::string SyncGun(const TsTempDir& dir) {
    return dir.Read("data/equip/rifle_ar7.gun");
}

// Each record of a table in id order: its name and its binary form, which is what travels.
template <typename Get> std::vector<std::string> SyncForms(int32_t count, Get get) {
    // A record that is absent still takes a place as "(none)", so that the number of forms equals
    // `count` and a missing record cannot compare equal to a present one. The file name goes in
    // front of the bytes, so two records with the same content under different names also differ.
    std::vector<std::string> forms;
    for (int32_t i = 0; i < count; ++i) {
        const XMLDataFile* record = get(i);
        if (!record) {
            forms.emplace_back("(none)");
            continue;
        }
        KvBinaryWriter out;
        record->Write(out);
        forms.push_back(TsText(record->mFileName) + ":" +
                        std::string(reinterpret_cast<const char*>(out.Data()), out.Size()));
    }
    return forms;
}

// Flattens the whole state that an exchange replaces into one list, so that two machines, or one
// machine at two moments, compare with a single ==. Each kind opens with its name and count, for
// example "guns 3", which keeps a record from passing for one of the next kind. Order counts: the
// same records under other ids give a different list.
std::vector<std::string> SyncTables(OruDataMgr& d) {
    std::vector<std::string> all;
    auto append = [&](const std::string& kind, const std::vector<std::string>& forms) {
        all.push_back(kind + " " + std::to_string(forms.size()));
        all.insert(all.end(), forms.begin(), forms.end());
    };
    append("guns", SyncForms(d.GetGunCount(), [&](int32_t i) { return d.GetGun(static_cast<uint16_t>(i)); }));
    append("items", SyncForms(d.GetHandHeldItemCount(),
                              [&](int32_t i) { return d.GetHandHeldItem(static_cast<uint16_t>(i)); }));
    append("actors",
           SyncForms(d.GetActorCount(), [&](int32_t i) { return d.GetActor(static_cast<uint16_t>(i)); }));
    append("vehicles",
           SyncForms(d.GetVehicleCount(), [&](int32_t i) { return d.GetVehicle(static_cast<uint16_t>(i)); }));
    append("projectiles", SyncForms(d.GetProjectileCount(),
                                    [&](int32_t i) { return d.GetProjectile(static_cast<uint16_t>(i)); }));
    append("game types", SyncForms(d.GetGameTypeCount(),
                                   [&](int32_t i) { return d.GetGameType(static_cast<uint16_t>(i)); }));
    append("missions",
           SyncForms(d.GetMissionCount(), [&](int32_t i) { return d.GetMission(static_cast<uint16_t>(i)); }));
    // The combat model and the current mission are single records, not tables. They go through
    // SyncForms with a count of 1 so that a null one becomes "(none)" instead of being
    // dereferenced.
    append("combat model", SyncForms(1, [&](int32_t) { return d.GetCombatModel(); }));
    append("current mission", SyncForms(1, [&](int32_t) { return d.GetCurrentMission(); }));
    for (int32_t i = 0; i < d.GetActorFileNameCount(); ++i) {
        all.push_back("actor file " + TsText(*d.GetActorFileName(i)));
    }
    // Platoons are numbered from 1. Their lists hold actor ids, which are turned into file names
    // here, so an id that points at the wrong actor shows up as a difference. Each id must have an
    // actor, as the result is dereferenced unchecked.
    for (int32_t p = 1; p <= 4; ++p) {
        all.push_back("platoon " + std::to_string(p) + ": " + std::to_string(d.GetPlatoonActorCount(p)));
        for (int32_t i = 0; i < d.GetPlatoonActorCount(p); ++i) {
            all.push_back(TsText(d.GetActor((*d.GetPlatoonActorList(p))[i])->mFileName));
        }
    }
    return all;
}

// Machines of one game in one process. Each machine has its own folder, its own message manager
// and its own data manager; the fake network carries what the server hands off to its client.
class DataSyncTest : public ::testing::Test {
protected:
    // Keeps the current folder and the recipient groups as they were, then puts the test's own
    // objects behind the global pointers. This has to come before a machine is started, because
    // the managers reach their neighbours through these globals.
    DataSyncTest() : mOldFolder(PlatGetCurrentFolder()), mOldGroups(gKvRecipientGroups) {
        gKvRecipientGroups = &mGroups;
        gIOruUIMgr = &mNeighbours;
        gIOruSoundMgr = &mNeighbours;
        gKvObjectFactory = &mObjectFactory;
        gKvObjectFactory->Initialize();
    }
    // Takes things down in the reverse of their dependence: messages, data managers, mods system,
    // object factory, then the other globals. The old folder is restored last, in the body, so the
    // process has left the temporary folders by the time the TsTempDir members are destroyed.
    ~DataSyncTest() override {
        // Messages hold records: they go before the managers that made them.
        mClientMessages.reset();
        mServerMessages.reset();
        mClient.reset();
        mServer.reset();
        KvModsSystem::Destroy();
        gKvObjectFactory = nullptr;
        gKvRecipientGroups = mOldGroups;
        gIOruUIMgr = &OruDefaultUIMgr::Instance();
        gIOruSoundMgr = &OruDefaultSoundMgr::Instance();
        PlatSetCurrentFolder(mOldFolder);
    }

    // The multiplayer soldiers the sample data set files under platoon `p`.
    static int32_t SampleSoldiers(int32_t p) {
        // Counts the files of the sample set itself, before WriteInstallation adds one soldier
        // each to platoons 1 and 2. A test that expects the installed number therefore adds 1.
        const std::filesystem::path folder =
            kSyncSampleData / "actor" / "MP Actor Files" / ("Platoon " + std::to_string(p));
        int32_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            count += entry.path().extension() == ".atr" ? 1 : 0;
        }
        return count;
    }

    // The sample data set with two more multiplayer soldiers, and a mod "extra" with a gun of its
    // own.
    static void WriteInstallation(const TsTempDir& dir, const std::string& modsSet) {
        // The copy comes first because the files written below are made from records read back out
        // of it. `modsSet` holds the lines that follow the header in ModsSet.txt: "extra\r\n"
        // enables the mod, while an empty text leaves it on disk but disabled.
        std::filesystem::copy(kSyncSampleData, dir.File("data"), std::filesystem::copy_options::recursive);
        const std::string rifleman = dir.Read("data/actor/rifleman_woodland.atr");
        dir.Write("data/actor/MP Actor Files/Platoon 1/mp_plt1_pointman.atr", rifleman);
        dir.Write("data/actor/MP Actor Files/Platoon 2/mp_plt2_spotter.atr",
                  dir.Read("data/actor/marksman_woodland.atr"));
        dir.Write("mods/extra/equip/extra_rifle.gun", SyncGun(dir));
        dir.Write("mods/extra/ModsCont.txt",
                  "NAME \"Extra Arms\"\nAUTHOR \"Quartermaster\"\nSUPPORT \"www\"\n");
        dir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n" + modsSet);
    }

    // A machine's start: its sources, then its data manager's start-up loading.
    std::unique_ptr<OruDataMgr> StartMachine(const TsTempDir& dir, KvDirectories& directories) {
        // There is one mods system per process, so the one of an earlier machine is destroyed
        // here, even if that machine's data manager lives on. The current folder is changed before
        // the scan, which is given no path of its own, and the mods are scanned and their settings
        // loaded before Initialize, since the tables are filled from the sources that are active
        // by then. Initialize returns 0 when it succeeds.
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(PlatGamePath(dir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->ScanMods();
        mods->LoadModsSettings(nullptr);
        directories.SetRoot(KvString(PlatGamePath(dir.Path()).c_str()));
        auto data = std::make_unique<OruDataMgr>();
        data->SetDirectories(&directories);
        EXPECT_EQ(data->Initialize(), 0) << mLog.Text();
        return data;
    }

    // The slot is set first, so that the machine already counts as the server while it loads.
    // Pass-through makes the message manager hand messages on to the handlers besides recording
    // them; without it nothing posted would reach the data manager.
    OruDataMgr& StartServer(const TsTempDir& dir) {
        mGroups.mLocal = kSyncServerSlot;
        mServerMessages = std::make_unique<TsRecordingMessageMgr>();
        mServerMessages->SetPassThrough(true);
        mServer = StartMachine(dir, mServerDirectories);
        return *mServer;
    }

    // Leaves mServer alive, so a test can still look at the server's tables and flags. The slot
    // and the mods system now belong to the client, however, so anything the server has to send
    // must have been sent before this call.
    OruDataMgr& StartClient(const TsTempDir& dir) {
        mGroups.mLocal = kSyncClientSlot;
        mClientMessages = std::make_unique<TsRecordingMessageMgr>();
        mClientMessages->SetPassThrough(true);
        mClient = StartMachine(dir, mClientDirectories);
        return *mClient;
    }

    // What the server's network manager does when the client reaches the connected state.
    void ClientConnects() {
        // The parameter names the slot that is to receive the tables. The message is posted on
        // this machine and is not marked as coming from the network, which is what separates it
        // from a request sent by a peer. RemoveRef gives up the reference that Create returned.
        KvGameMessage* connected = KvGameMessage::Create(kMsgID_SynchData);
        connected->AddParam(KvChar::CreateWith(kSyncClientSlot));
        gKvGameMessageMgr->Post(connected, 0);
        connected->RemoveRef();
    }

    // Everything the server handed off, as the client's network layer receives it.
    void DeliverToClient() {
        // The packets are copied and the record is cleared before the first one is delivered. The
        // client's handlers run during delivery and could send through the same fake network,
        // which would change the list while it is being walked. The order of sending is kept, so
        // the begin message arrives first and the end message last.
        std::vector<std::vector<uint8_t>> packets;
        for (const TsRecordedMessage& sent : mNetwork.Sent()) {
            packets.push_back(sent.packet);
        }
        mNetwork.Clear();
        for (const std::vector<uint8_t>& packet : packets) {
            EXPECT_TRUE(mNetwork.DeliverFromPeer(packet, kSyncServerSlot));
        }
    }

    // Parameter 0 of an envelope is the id of the message it stands for. The pointers lead into
    // the network's own record of sent messages, so they must not be used after mNetwork.Clear().
    std::vector<const TsRecordedMessage*> Envelopes(uint16_t innerId) const {
        std::vector<const TsRecordedMessage*> found;
        for (const TsRecordedMessage& sent : mNetwork.Sent()) {
            if (sent.id == kMsgID_SynchEnvelope && sent.Param(0)->GetUShort() == innerId) {
                found.push_back(&sent);
            }
        }
        return found;
    }

    // A message as if it came from a peer's slot.
    static KvGameMessage* FromPeer(uint16_t id, int8_t sender) {
        // Sets the marks that the handlers' checks depend on: who sent the message and that it
        // came over the network. The recipient is the client; a test that addresses the server has
        // to set it again. The caller holds the reference and normally passes it to Deliver.
        KvGameMessage* message = KvGameMessage::Create(id);
        message->SetSender(sender);
        message->SetFromNetwork(true);
        message->SetRecipient(kSyncClientSlot);
        return message;
    }
    // Gives up the caller's reference after posting, so the message must not be touched once this
    // returns.
    static void Deliver(KvGameMessage* message) {
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
    }

    KvObjectFactory mObjectFactory;
    TsLogCapture mLog;
    std::string mOldFolder;
    IKvRecipientGroups* mOldGroups;
    SyncTestGroups mGroups;
    SyncTestNeighbours mNeighbours;
    TsFakeNetworkMgr mNetwork;
    // The folders and the directories are declared before the managers, which are given the
    // directories by address, so they also outlive them in the order in which members are
    // destroyed.
    TsTempDir mServerDir;
    TsTempDir mClientDir;
    KvDirectories mServerDirectories;
    KvDirectories mClientDirectories;
    std::unique_ptr<TsRecordingMessageMgr> mServerMessages;
    std::unique_ptr<TsRecordingMessageMgr> mClientMessages;
    std::unique_ptr<OruDataMgr> mServer;
    std::unique_ptr<OruDataMgr> mClient;
};

// Follows a whole exchange. The server has the mod's gun and a chosen mission, and the client
// differs by a disabled mod, a missing gun and a gun of its own. Afterwards the client must match
// the server record for record, and ReloadData must undo all of it.
TEST_F(DataSyncTest, AJoiningClientEndsWithTheServersTablesAndMods) {
    WriteInstallation(mServerDir, "extra\r\n");
    OruDataMgr& server = StartServer(mServerDir);
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("hill_patrol.mis");
    server.HandleSelectMission(select);
    select->RemoveRef();
    ASSERT_NE(server.GetGunByName(KvString("extra_rifle.gun")), nullptr) << mLog.Text();
    ASSERT_EQ(server.GetPlatoonActorCount(1), SampleSoldiers(1) + 1);
    mNetwork.Clear();

    ClientConnects();
    ASSERT_FALSE(mNetwork.Sent().empty());
    // The exchange is framed: the begin message opens it, and the objectives reset comes right
    // before the end message that closes it.
    EXPECT_EQ(mNetwork.Sent().front().id, kMsgID_SynchBegin);
    EXPECT_EQ(mNetwork.Sent()[mNetwork.Sent().size() - 2].id, kMsgID_ResetObjectives);
    EXPECT_EQ(mNetwork.Sent().back().id, kMsgID_SynchEnd);
    for (const TsRecordedMessage& sent : mNetwork.Sent()) {
        // The tables go to the joining slot alone, so players who are already in the game do not
        // receive them again.
        EXPECT_EQ(sent.recipients, KvSlotBit(kSyncClientSlot)) << sent.id;
    }
    // Taken while the server's own folder and mods are still the active ones, because StartClient
    // replaces both.
    const std::vector<std::string> serverTables = SyncTables(server);

    // The client has the mod but not enabled, lacks a sample gun and has one of its own.
    WriteInstallation(mClientDir, "");
    std::filesystem::remove(mClientDir.File("data/equip/launcher_gl1.gun"));
    mClientDir.Write("data/equip/client_only.gun", SyncGun(mClientDir));
    OruDataMgr& client = StartClient(mClientDir);
    ASSERT_NE(client.GetGunByName(KvString("client_only.gun")), nullptr);
    const std::vector<std::string> clientTables = SyncTables(client);
    // Guards the comparison after delivery, which would prove nothing if both machines had started
    // with equal tables.
    ASSERT_NE(clientTables, serverTables);

    mNeighbours.mCalls.clear();
    DeliverToClient();
    EXPECT_EQ(SyncTables(client), serverTables) << mLog.Text();
    EXPECT_EQ(client.GetGunByName(KvString("client_only.gun")), nullptr);
    EXPECT_EQ(TsText(client.GetCurrentMission()->mFileName), "hill_patrol.mis");
    EXPECT_FALSE(client.GetSynchronisationFlag1());
    EXPECT_TRUE(client.GetSynchronisationFlag2());
    EXPECT_EQ(client.GetMissingModCount(), 0);
    EXPECT_EQ(mClientMessages->Count(kMsgID_MapMismatch), 0u);
    KvModsSystem* mods = GetModsSystem();
    // The client's ModsSet.txt does not list this mod, so it can only have been enabled by the
    // exchange.
    EXPECT_TRUE(mods->IsModEnabled(mods->FindMod(KvString("\\mods\\extra"))));
    // The server's own handlers never ran on what it sent.
    EXPECT_FALSE(server.GetSynchronisationFlag2());
    const std::vector<std::string> afterEnd = {"reload strings", "stop music", "destroy sounds",
                                               "sample count", "menu music"};
    EXPECT_EQ(mNeighbours.mCalls, afterEnd);

    // When the game ends the client goes back to its own data.
    client.ReloadData();
    // The exchange left ModsSet.txt as it was, so reloading from it disables the mod again and
    // brings back client_only.gun along with the gun that was missing.
    EXPECT_EQ(SyncTables(client), clientTables) << mLog.Text();
    EXPECT_FALSE(mods->IsModEnabled(mods->FindMod(KvString("\\mods\\extra"))));
}

// Covers a client that has no folder for one of the server's mods. The texts it lists can only
// have come from the server, whose ModsCont.txt holds them. The client tells itself to leave, with
// a message addressed to its own slot that carries that slot as a KvChar.
TEST_F(DataSyncTest, AClientLackingAModListsItRestoresItsOwnModsAndLeaves) {
    WriteInstallation(mServerDir, "extra\r\n");
    StartServer(mServerDir);
    mNetwork.Clear();
    ClientConnects();

    WriteInstallation(mClientDir, "");
    std::filesystem::remove_all(mClientDir.File("mods/extra"));
    mClientDir.Write("mods/own/equip/own.gun", SyncGun(mClientDir));
    mClientDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\nown\r\n");
    OruDataMgr& client = StartClient(mClientDir);
    DeliverToClient();

    ASSERT_EQ(client.GetMissingModCount(), 1);
    EXPECT_EQ(TsText(client.GetMissingMod(0)->mName), "Extra Arms");
    EXPECT_EQ(TsText(client.GetMissingMod(0)->mAuthor), "Quartermaster");
    EXPECT_EQ(TsText(client.GetMissingMod(0)->mSupport), "www");
    // An index past the end gives null instead of a record.
    EXPECT_EQ(client.GetMissingMod(1), nullptr);
    const TsRecordedMessage* leave = mClientMessages->Find(kMsgID_MapMismatch);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->operation, "Post");
    EXPECT_EQ(leave->recipients, KvSlotBit(kSyncClientSlot));
    ASSERT_EQ(leave->ParamCount(), 1);
    EXPECT_EQ(leave->ParamClassId(0), kClassId_KvChar);
    EXPECT_EQ(leave->Param(0)->GetChar(), kSyncClientSlot);
    KvModsSystem* mods = GetModsSystem();
    EXPECT_TRUE(mods->IsModEnabled(mods->FindMod(KvString("\\mods\\own")))) << "its own settings again";
    // Reaching the end message sets this flag even when a mod was missing, so the flag alone does
    // not mean that the tables match.
    EXPECT_TRUE(client.GetSynchronisationFlag2());
}

// Pins the splitting rule: an envelope is closed when the next record would take it over
// kSizeLimit, which is 1000. For 400, 400 and 300 the sum is 800 after two records and would be
// 1100 with the third, so the third starts a new envelope. Two of 500 make exactly 1000 and stay
// together. A single 1500 is over the limit even in an empty envelope, so that one is closed with
// no records and the large one follows alone.
TEST_F(DataSyncTest, TablesSplitIntoEnvelopesOfAtMostTheLimit) {
    struct Case {
        const char* mName;
        std::vector<uint32_t> mSizes;
        std::vector<int32_t> mRecordsPerEnvelope;
    };
    const Case cases[] = {
        {"fits two then one", {400, 400, 300}, {2, 1}},
        {"one too large travels alone after an empty envelope", {1500}, {0, 1}},
        {"too large after a small one", {400, 1500}, {1, 1}},
        {"exactly the limit", {500, 500}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // A folder per case, holding nothing but the items, so the item table has just the records
        // whose sizes the case sets.
        TsTempDir dir;
        for (size_t i = 0; i < c.mSizes.size(); ++i) {
            dir.Write("data/equip/item" + std::to_string(i) + ".itm", SyncItem("x"));
        }
        dir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        OruDataMgr& server = StartServer(dir);
        ASSERT_EQ(server.GetHandHeldItemCount(), static_cast<int32_t>(c.mSizes.size()));
        for (size_t i = 0; i < c.mSizes.size(); ++i) {
            HandHeldItemFile* item = server.GetHandHeldItem(static_cast<uint16_t>(i));
            // Lengthens the name token until the record has the wanted size, counting one byte for
            // each added character: a record of 50 bytes would need 350 more to reach 400. The
            // assertion confirms the count. The wanted size must not be below the starting size,
            // or the unsigned subtraction would wrap.
            const uint32_t padding = c.mSizes[i] - item->GetStreamSize();
            item->mNameToken = KvString(std::string(TsText(item->mNameToken).size() + padding, 'x').c_str());
            ASSERT_EQ(item->GetStreamSize(), c.mSizes[i]);
        }
        mNetwork.Clear();
        ClientConnects();

        const std::vector<const TsRecordedMessage*> envelopes = Envelopes(kMsgID_SynchHandHeldItems);
        ASSERT_EQ(envelopes.size(), c.mRecordsPerEnvelope.size());
        // Runs on across the envelopes instead of starting again in each, so the check also shows
        // that the records travel in table order with none left out or repeated.
        int32_t next = 0;
        for (size_t e = 0; e < envelopes.size(); ++e) {
            const TsRecordedMessage& envelope = *envelopes[e];
            EXPECT_EQ(envelope.Param(1)->GetUShort(), kClassId_HandHeldItemFile);
            // Parameters 0 and 1 are the inner id and the class id, so the records start at 2 and
            // an envelope without records has two parameters.
            ASSERT_EQ(envelope.ParamCount() - 2, c.mRecordsPerEnvelope[e]);
            for (int32_t r = 2; r < envelope.ParamCount(); ++r) {
                // Shared with the table, not copied.
                EXPECT_EQ(envelope.Param(r), server.GetHandHeldItem(static_cast<uint16_t>(next++)));
            }
        }
        EXPECT_EQ(next, static_cast<int32_t>(c.mSizes.size()));
        EXPECT_TRUE(Envelopes(kMsgID_SynchVehicles).empty()) << "an empty table sends nothing";
        // The recorded messages share their records with the item table, so both message stores
        // are emptied before the data manager that owns the table goes away.
        mServerMessages.reset();
        mNetwork.Clear();
        mServer.reset();
    }
}

// Tries 9 message ids with 9 classes, both directly and in an envelope, which makes 162 messages.
// A record is accepted only if its class is the one that OruSynchRecordClass gives for the id. The
// begin message comes first because most tables take records only during an exchange.
TEST_F(DataSyncTest, AMessageTakesOnlyRecordsOfTheClassItsIdExpects) {
    WriteInstallation(mClientDir, "");
    OruDataMgr& client = StartClient(mClientDir);
    Deliver(FromPeer(kMsgID_SynchBegin, kSyncServerSlot));
    ASSERT_TRUE(client.GetSynchronisationFlag1());

    struct Case {
        uint16_t mId;
        uint16_t mExpected;
    };
    const Case cases[] = {{kMsgID_SynchGuns, kClassId_GunFile},
                          {kMsgID_SynchHandHeldItems, kClassId_HandHeldItemFile},
                          {kMsgID_SynchActors, kClassId_ActorFile},
                          {kMsgID_SynchProjectiles, kClassId_ProjectileFile},
                          {kMsgID_SynchVehicles, kClassId_VehicleFile},
                          {kMsgID_SynchCombatModel, kClassId_CombatModelFile},
                          {kMsgID_SynchGameTypes, kClassId_GameTypeFile},
                          {kMsgID_SynchMissions, kClassId_MissionFile},
                          {kMsgID_SynchCurrentMission, kClassId_MissionFile}};
    // KvStr is the odd one out: it is no data file at all, so it must be refused for each of the
    // ids above.
    const uint16_t classes[] = {kClassId_GunFile,        kClassId_HandHeldItemFile, kClassId_ActorFile,
                                kClassId_ProjectileFile, kClassId_VehicleFile,      kClassId_CombatModelFile,
                                kClassId_GameTypeFile,   kClassId_MissionFile,      kClassId_KvStr};
    for (const Case& c : cases) {
        EXPECT_EQ(OruSynchRecordClass(c.mId), c.mExpected);
        for (uint16_t classId : classes) {
            SCOPED_TRACE(std::to_string(c.mId) + " carrying class " + std::to_string(classId));
            // Taken anew for each pair, because records accepted by earlier pairs stay in the
            // client's tables.
            const std::vector<std::string> before = SyncTables(client);
            mLog.Clear();
            // Straight as the message of the kind, and inside an envelope.
            for (bool inEnvelope : {false, true}) {
                KvGameMessage* message = FromPeer(inEnvelope ? kMsgID_SynchEnvelope : c.mId, kSyncServerSlot);
                if (inEnvelope) {
                    // An envelope names the inner id and the class ahead of the record. The class
                    // given here is the record's true one, so in a wrong pair it disagrees with
                    // the id.
                    message->AddUShort(c.mId);
                    message->AddUShort(classId);
                }
                KvObject* record = gKvObjectFactory->Create(classId);
                ASSERT_NE(record, nullptr);
                if (auto* file = dynamic_cast<XMLDataFile*>(record)) {
                    // A bare file name, so that a refusal comes from the class and not from the
                    // check on names. A KvStr has no file name, hence the cast.
                    file->mFileName = KvFileName("wrong_kind.rec");
                }
                message->AddParam(record);
                Deliver(message);
            }
            if (classId == c.mExpected) {
                EXPECT_NE(SyncTables(client), before);
            } else {
                EXPECT_EQ(SyncTables(client), before);
                EXPECT_TRUE(mLog.Contains("Dropped")) << mLog.Text();
            }
        }
    }
    // File names travel as plain strings and the begin message carries no record, so neither id
    // has a class.
    EXPECT_EQ(OruSynchRecordClass(kMsgID_SynchActorFileNames), 0);
    EXPECT_EQ(OruSynchRecordClass(kMsgID_SynchBegin), 0);
}

TEST_F(DataSyncTest, NamesFromAPeerMustBeBareNames) {
    struct Case {
        const char* mName;
        bool mBare;
    };
    // Two dots in a row are refused wherever they stand, so "x..y.atr" fails although it has no
    // folder part, while the single dots of "a.b.c" pass. An empty name and a null pointer are
    // refused as well.
    const Case cases[] = {
        {"mp_plt1_rifleman.atr", true},
        {"rifle.gun", true},
        {"a.b.c", true},
        {"..\\evil.atr", false},
        {"../evil.atr", false},
        {"sub\\a.atr", false},
        {"sub/a.atr", false},
        {"c:evil.atr", false},
        {"..", false},
        {"", false},
        {"x..y.atr", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OruIsBareFileName(c.mName), c.mBare) << c.mName;
    }
    EXPECT_FALSE(OruIsBareFileName(nullptr));

    WriteInstallation(mClientDir, "");
    OruDataMgr& client = StartClient(mClientDir);
    Deliver(FromPeer(kMsgID_SynchBegin, kSyncServerSlot));
    mLog.Clear();
    KvGameMessage* actors = FromPeer(kMsgID_SynchActors, kSyncServerSlot);
    // The bad name comes first, to show that dropping one record does not stop the rest of the
    // message. The count of 1 below also shows that the begin message had emptied the actor table,
    // so the good actor gets id 0.
    for (const char* name : {"..\\..\\mp_plt1_evil.atr", "mp_plt1_good.atr"}) {
        auto* actor = new ActorFile();
        actor->mFileName = KvFileName(name);
        actors->AddParam(actor);
    }
    Deliver(actors);
    EXPECT_EQ(client.GetActorCount(), 1);
    EXPECT_EQ(TsText(client.GetActor(0)->mFileName), "mp_plt1_good.atr");
    EXPECT_TRUE(
        mLog.Contains("OruDataMgr::HandleSynchActors - Dropped a record whose name is not a bare file name"))
        << mLog.Text();

    KvGameMessage* names = FromPeer(kMsgID_SynchActorFileNames, kSyncServerSlot);
    names->AddStr("c:\\windows\\x.atr");
    names->AddStr("kept.atr");
    names->AddStr("a/b.atr");
    Deliver(names);
    ASSERT_EQ(client.GetActorFileNameCount(), 1);
    EXPECT_EQ(TsText(*client.GetActorFileName(0)), "kept.atr");

    // A mod outside its own folder under "mods" is one this machine cannot have.
    KvGameMessage* mod = FromPeer(kMsgID_SynchMod, kSyncServerSlot);
    // A mod message carries the folder, an integer, and then the name, author and support texts.
    // The folder starts under "mods" but climbs out of it again. Refusing it still adds the mod to
    // the missing list, so the screens have its texts to show.
    mod->AddStr("\\mods\\..\\..\\data");
    mod->AddInt(1);
    mod->AddStr("Bad");
    mod->AddStr("Someone");
    mod->AddStr("none");
    Deliver(mod);
    ASSERT_EQ(client.GetMissingModCount(), 1);
    EXPECT_EQ(TsText(client.GetMissingMod(0)->mName), "Bad");
    EXPECT_TRUE(mLog.Contains("OruDataMgr::HandleSynchMod - Refused a mod folder")) << mLog.Text();
}

TEST_F(DataSyncTest, OnlyTheServerMaySendAndOnlyThisMachineAsksForTheExchange) {
    WriteInstallation(mClientDir, "");
    OruDataMgr& client = StartClient(mClientDir);
    const std::vector<std::string> before = SyncTables(client);
    // Neither the server's slot nor the client's own, so the sender is the only thing wrong with
    // the messages below.
    const int8_t otherClient = 5;
    for (uint16_t id : {kMsgID_SynchBegin, kMsgID_SynchActors, kMsgID_SynchCurrentMission,
                        kMsgID_SynchEnvelope, kMsgID_SynchEnd}) {
        Deliver(FromPeer(id, otherClient));
    }
    EXPECT_EQ(SyncTables(client), before);
    EXPECT_FALSE(client.GetSynchronisationFlag1());
    EXPECT_FALSE(client.GetSynchronisationFlag2());
    EXPECT_TRUE(mLog.Contains("OruDataMgr::HandleSynchBegin - Only server should send this")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruDataMgr::HandleSynchEnd - Only server should send this"));

    // A client asked for the exchange sends nothing.
    mLog.Clear();
    mNetwork.Clear();
    // The request is a local one this time, but the machine is a client, so it is refused for its
    // role.
    ClientConnects();
    EXPECT_TRUE(mNetwork.Sent().empty());
    EXPECT_TRUE(mLog.Contains("OruDataMgr::HandleSynchData - Possible cheat detected"));
    mClientMessages.reset();
    mClient.reset();

    // Nor does a server asked by a peer.
    WriteInstallation(mServerDir, "");
    StartServer(mServerDir);
    mLog.Clear();
    KvGameMessage* request = FromPeer(kMsgID_SynchData, kSyncClientSlot);
    request->AddParam(KvChar::CreateWith(kSyncClientSlot));
    // FromPeer addresses the client. With the server as the recipient, the refusal can only come
    // from where the request originated.
    request->SetRecipient(kSyncServerSlot);
    Deliver(request);
    EXPECT_TRUE(mNetwork.Sent().empty());
    EXPECT_TRUE(mLog.Contains("OruDataMgr::HandleSynchData - Possible cheat detected"));
}

// No begin message is sent here, so the client is outside an exchange: the gun is ignored, while
// the actor is taken and joins the client's own tables instead of replacing them.
TEST_F(DataSyncTest, OutsideAnExchangeOnlyActorsAndTheCurrentMissionAreTaken) {
    WriteInstallation(mClientDir, "");
    OruDataMgr& client = StartClient(mClientDir);
    const int32_t guns = client.GetGunCount();
    const int32_t actors = client.GetActorCount();

    KvGameMessage* gun = FromPeer(kMsgID_SynchGuns, kSyncServerSlot);
    auto* record = new GunFile();
    record->mFileName = KvFileName("late.gun");
    gun->AddParam(record);
    Deliver(gun);
    EXPECT_EQ(client.GetGunCount(), guns);

    // The same file name is sent twice with different actor names. The second must overwrite the
    // first, adding neither an actor nor a platoon entry.
    for (int round = 0; round < 2; ++round) {
        KvGameMessage* message = FromPeer(kMsgID_SynchActors, kSyncServerSlot);
        auto* actor = new ActorFile();
        actor->mFileName = KvFileName("mp_plt2_scout.atr");
        actor->mActorName = KvString(round == 0 ? "First" : "Second");
        message->AddParam(actor);
        Deliver(message);
    }
    EXPECT_EQ(client.GetActorCount(), actors + 1);
    // WriteInstallation added one soldier to platoon 2 and the message adds another. With 3 sample
    // soldiers the count would be 5 and the new actor would stand last, at index 4. The platoon
    // follows from the "mp_plt2" in the file name, as the actor sets no platoon itself.
    ASSERT_EQ(client.GetPlatoonActorCount(2), SampleSoldiers(2) + 2)
        << "its own mp_plt2 soldiers and the server's";
    const uint16_t id = client.GetActorId(KvString("mp_plt2_scout.atr"));
    EXPECT_EQ((*client.GetPlatoonActorList(2))[SampleSoldiers(2) + 1], id);
    EXPECT_EQ(TsText(client.GetActor(id)->mActorName), "Second") << "overwritten in place";
}

TEST_F(DataSyncTest, ReloadDataEmptiesAndRefillsTheTablesFromTheModsNowActive) {
    WriteInstallation(mServerDir, "extra\r\n");
    OruDataMgr& data = StartServer(mServerDir);
    ASSERT_NE(data.GetGunByName(KvString("extra_rifle.gun")), nullptr);
    // What a game leaves behind: a mission chosen, an actor loaded on demand, a record changed.
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("hill_patrol.mis");
    data.HandleSelectMission(select);
    select->RemoveRef();
    ASSERT_NE(data.GetActorId(KvString("rifleman_woodland.atr")), IOruDataMgr::kNoId);
    data.GetCombatModel()->mVersionNumber = 9.0f;
    data.GetHandHeldItem(0)->mNameToken = KvString("changed");

    // Disables the mod on disk while its gun is still loaded; ReloadData has to read this file
    // again for the gun to disappear.
    mServerDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
    mNeighbours.mCalls.clear();
    data.ReloadData();
    EXPECT_EQ(data.GetGunByName(KvString("extra_rifle.gun")), nullptr);
    // Unlike the end of an exchange, a reload releases the screen graphics first and does not
    // start the menu music.
    const std::vector<std::string> calls = {"release graphics", "reload strings", "stop music",
                                            "destroy sounds", "sample count"};
    EXPECT_EQ(mNeighbours.mCalls, calls);
    const std::vector<std::string> reloaded = SyncTables(data);

    // The same as a machine that starts with these settings.
    mServerMessages.reset();
    mServer.reset();
    OruDataMgr& fresh = StartServer(mServerDir);
    EXPECT_EQ(reloaded, SyncTables(fresh));
    // Two empty machines would also compare equal, so these lines make sure that there was
    // something to reload.
    EXPECT_GT(fresh.GetGunCount(), 0);
    EXPECT_EQ(fresh.GetPlatoonActorCount(2), SampleSoldiers(2) + 1);
    EXPECT_GT(fresh.GetActorFileNameCount(), 0);
}

TEST_F(DataSyncTest, TheTOEAndTheEnvironmentAreFoundByTheirBareNames) {
    WriteInstallation(mServerDir, "extra\r\n");
    // A mod's file of the name wins over the game's own.
    mServerDir.Write("mods/extra/mission/woodland_day.env",
                     "<EnvironmentFile>\n\t<FarPlane>777</FarPlane>\n</EnvironmentFile>\n");
    OruDataMgr& data = StartServer(mServerDir);
    // The name is asked for in mixed case and found in lower case. The lookup gives the same
    // object that GetTOE returns, so the data manager holds one TOE and not a table of them; the
    // environment below works the same way.
    TOEFile* toe = data.GetTOEByName(KvString("Alpha_Company.toe"));
    ASSERT_EQ(toe, data.GetTOE());
    EXPECT_EQ(toe->mSetup->mCompanies.GetCount(), 1) << mLog.Text();
    EXPECT_EQ(TsText(toe->mFileName), "alpha_company.toe");
    EnvironmentFile* environment = data.GetEnvironmentByName(KvString("woodland_day.env"));
    ASSERT_EQ(environment, data.GetEnvironment());
    EXPECT_EQ(environment->mFarPlane, 777.0f) << mLog.Text();
}

} // namespace
