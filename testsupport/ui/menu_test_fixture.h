/*
 * Supplies what a menu screen test needs around the screen: game data, kit files on disk, and a
 * root container that opens screens by message. The data double keeps its objects in vectors
 * filled by the Add methods, and an object's position there is the id or index its lookups take
 * and return. The kit writer puts XML files into the test's folder and names them to a file
 * source. The fixture publishes its own state manager and root through global pointers in SetUp
 * and withdraws them in TearDown, so the code under test reaches them as it would in the game.
 * Messages posted in between are recorded as well as delivered, which is how a test sees what a
 * screen asked for.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/actor_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/toe_file.h"
#include "data/mission/mission_file.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/typed_values.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/selector.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"

// The missions, game types and campaign the menu screens ask the data manager for.
class MenuTestData final : public OruDefaultDataMgr {
public:
    // Installed for the object's lifetime, with the earlier manager put back at the end. Screens
    // that read the global pointer therefore see whatever the test has added up to that moment.
    MenuTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~MenuTestData() { gIOruDataMgr = mPrevious; }
    MenuTestData(const MenuTestData&) = delete;
    MenuTestData& operator=(const MenuTestData&) = delete;

    // The new mission's id is the count before the call: the first gets 0, the second 1. Nothing
    // is removed by the methods here, so ids stay fixed once given.
    MissionFile& AddMission(const char* name, const char* file, uint8_t singlePlayer) {
        mMissions.push_back(std::make_unique<MissionFile>());
        MissionFile& mission = *mMissions.back();
        mission.mName = name;
        mission.mFileName = KvFileName(file);
        mission.mSinglePlayer = singlePlayer;
        return mission;
    }
    // Does not set mFileName, which is what GetGameTypeId compares. A test that looks a type up by
    // file name has to fill that in through the returned reference.
    GameTypeFile& AddGameType(const char* name, int32_t lobbyCfg) {
        mGameTypes.push_back(std::make_unique<GameTypeFile>());
        GameTypeFile& type = *mGameTypes.back();
        type.mName = name;
        type.mLobbyCfg = lobbyCfg;
        return type;
    }

    // The id is unsigned, so the -1 of a failed GetMissionId arrives as 65535 and gives null
    // unless there are that many missions.
    MissionFile* GetMission(uint16_t id) const override {
        return id < mMissions.size() ? mMissions[id].get() : nullptr;
    }
    int32_t GetMissionCount() const override { return static_cast<int32_t>(mMissions.size()); }
    // The argument is compared as it comes with the stored GetFileName, so it must already be in
    // that form. Among duplicates the first one added wins.
    int16_t GetMissionId(const KvString& fileName) const override {
        for (size_t i = 0; i < mMissions.size(); ++i) {
            if (mMissions[i]->mFileName.GetFileName() == fileName) {
                return static_cast<int16_t>(i);
            }
        }
        return -1;
    }
    KvString GetMissionFileName(int16_t id) const override {
        // The sign is tested before the cast to size_t, so the -1 of a failed lookup takes the
        // fallback and does not index the vector.
        return id >= 0 && static_cast<size_t>(id) < mMissions.size() ? mMissions[id]->mFileName.GetFileName()
                                                                     : KvString("");
    }
    GameTypeFile* GetGameType(uint16_t id) const override {
        return id < mGameTypes.size() ? mGameTypes[id].get() : nullptr;
    }
    int32_t GetGameTypeCount() const override { return static_cast<int32_t>(mGameTypes.size()); }
    int16_t GetGameTypeId(const KvString& fileName) const override {
        for (size_t i = 0; i < mGameTypes.size(); ++i) {
            if (mGameTypes[i]->mFileName == fileName) {
                return static_cast<int16_t>(i);
            }
        }
        return -1;
    }
    MissionFile* GetCurrentMission() override { return mCurrent; }
    bool IsCampaignActive() const override { return mCampaignActive; }
    // Both conditions are needed: setting mNoSaves without an active campaign refuses nothing.
    bool IsQuickSaveRefused() const override { return mCampaignActive && mNoSaves; }
    // One mission at a time can be unlocked, the one whose file name mUnlocked holds. Chars is
    // tested first so that a string without characters unlocks nothing.
    bool IsMissionUnlocked(const KvFileName& mission) const override {
        return mUnlocked.Chars() && mission.GetFileName() == mUnlocked;
    }
    // Kept apart from mCampaignActive: turning the mode on does not make IsCampaignActive true,
    // and a test that needs both sets both.
    void SetCampaignMode(uint8_t on) override { mCampaignMode = on; }
    uint8_t IsCampaignMode() const override { return mCampaignMode; }
    OutfitFile& AddOutfit(const char* file, const char* nameToken, std::vector<const char*> kits) {
        mOutfits.push_back(std::make_unique<OutfitFile>());
        OutfitFile& outfit = *mOutfits.back();
        outfit.mFileName = KvFileName(file);
        outfit.mNameToken = nameToken;
        for (const char* kit : kits) {
            // The kits keep the order of the list passed in, so a kit's position in the outfit is
            // its position in the call.
            outfit.mKitFileNames.Add(KvString(kit));
        }
        return outfit;
    }
    HandHeldItemFile& AddHandHeldItem(const char* file, const char* nameToken) {
        mHandHeldItems.push_back(std::make_unique<HandHeldItemFile>());
        HandHeldItemFile& item = *mHandHeldItems.back();
        item.mFileName = KvFileName(file);
        item.mNameToken = nameToken;
        // The description's token is derived from the name's: "KNIFE" gives "KNIFE_DESC". A string
        // table used with these items needs entries under both.
        item.mDescriptionToken = KvString((std::string(nameToken) + "_DESC").c_str());
        return item;
    }
    OutfitFile* GetOutfit(int32_t index) const override {
        return index >= 0 && static_cast<size_t>(index) < mOutfits.size() ? mOutfits[index].get() : nullptr;
    }
    int32_t GetOutfitCount() const override { return static_cast<int32_t>(mOutfits.size()); }
    // The argument goes through KvFileName like the stored name, so both sides are reduced by the
    // same GetFileName before they are compared. The mission and actor lookups do not do this to
    // theirs.
    int32_t FindOutfitIndex(const KvString& name) const override {
        for (size_t i = 0; i < mOutfits.size(); ++i) {
            if (mOutfits[i]->mFileName.GetFileName() == KvFileName(name).GetFileName()) {
                return static_cast<int32_t>(i);
            }
        }
        return kNoIndex;
    }
    // The names in mUnlockedOutfits are compared with GetFileName's result, so they must be
    // written in that form.
    bool IsOutfitUnlocked(const KvFileName& outfit) const override {
        for (const std::string& name : mUnlockedOutfits) {
            if (outfit.GetFileName() == KvString(name.c_str())) {
                return true;
            }
        }
        return false;
    }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id < mHandHeldItems.size() ? mHandHeldItems[id].get() : nullptr;
    }
    // Scans from the front, so the first of two items with the same file name is found. A miss
    // gives kNoId, not the -1 used for missions.
    uint16_t FindHandHeldItemIndex(const KvString& name) const override {
        for (size_t i = 0; i < mHandHeldItems.size(); ++i) {
            if (mHandHeldItems[i]->mFileName.GetFileName() == KvFileName(name).GetFileName()) {
                return static_cast<uint16_t>(i);
            }
        }
        return kNoId;
    }
    // The multiplayer soldiers: each in the list it is given (0 for none), by bare file name.
    ActorFile& AddActor(const char* file, const char* name, int32_t list) {
        mActors.push_back(std::make_unique<ActorFile>());
        ActorFile& actor = *mActors.back();
        actor.mFileName = KvFileName(file);
        actor.mActorName = name;
        // Runs in step with mActors: entry i is the list of actor i. An actor added to one vector
        // without the other would shift the lists of those after it.
        mActorLists.push_back(list);
        return actor;
    }
    uint16_t GetActorId(const KvString& name) override {
        for (size_t i = 0; i < mActors.size(); ++i) {
            if (mActors[i]->mFileName.GetFileName() == name) {
                return static_cast<uint16_t>(i);
            }
        }
        return kNoId;
    }
    ActorFile* GetActor(uint16_t id) const override {
        return id < mActors.size() ? mActors[id].get() : nullptr;
    }
    // A miss passes kNoId on to GetActor, which answers null because that id lies past the last
    // actor.
    ActorFile* GetActorByName(const KvString& name) override { return GetActor(GetActorId(name)); }
    int32_t GetActorCount() const override { return static_cast<int32_t>(mActors.size()); }
    bool IsPlatoonActor(int32_t list, uint16_t id) const override {
        // The test for at least 1 keeps list 0 from matching. An actor added with list 2 is found
        // in list 2, while one added with 0 belongs to no list, even when list 0 is asked for.
        return id < mActorLists.size() && list >= 1 && mActorLists[id] == list;
    }
    bool IsSelectionSyncEnabled() const override { return mSelectionSync; }
    // A kit restriction of the file name; its entries are filed by the platoon of their names.
    KitRestriction& AddKitRestriction(const char* file,
                                      std::vector<std::pair<const char*, std::vector<const char*>>> entries) {
        mKitRestrictions.push_back(std::make_unique<KitRestriction>());
        KitRestriction& restriction = *mKitRestrictions.back();
        restriction.mFileName = KvFileName(file);
        for (const auto& [actor, kits] : entries) {
            KitRestrictionEntry entry;
            entry.mActorName = actor;
            for (const char* kit : kits) {
                entry.mKits.Add(KvString(kit));
            }
            // The count is read before the entry is added, so it equals the index the entry is
            // about to get: the first files 0 under its platoon, the second 1. Adding the entry
            // first would make these indexes one too high.
            restriction.mPlatoonLists[KitRestriction::GetPlatoonOf(entry.mActorName)].Add(
                restriction.mEntries.GetCount());
            restriction.mEntries.Add(entry);
        }
        return restriction;
    }
    // Returns the first restriction of that file name, whichever of the two AddKitRestriction
    // overloads made it.
    KitRestriction* GetKitRestrictionByName(const KvString& name) const override {
        for (const std::unique_ptr<KitRestriction>& restriction : mKitRestrictions) {
            if (restriction->mFileName.GetFileName() == name) {
                return restriction.get();
            }
        }
        return nullptr;
    }
    GunFile& AddGun(const char* file, const char* nameToken, uint16_t capacity) {
        mGuns.push_back(std::make_unique<GunFile>());
        GunFile& gun = *mGuns.back();
        gun.mFileName = KvFileName(file);
        gun.mNameToken = nameToken;
        gun.mMagazineCapacity = capacity;
        return gun;
    }
    GunFile* GetGun(uint16_t id) const override { return id < mGuns.size() ? mGuns[id].get() : nullptr; }
    uint16_t FindGunIndex(const KvString& name) const override {
        for (size_t i = 0; i < mGuns.size(); ++i) {
            if (mGuns[i]->mFileName.GetFileName() == KvFileName(name).GetFileName()) {
                return static_cast<uint16_t>(i);
            }
        }
        return kNoId;
    }
    // Makes a restriction with a display name and no entries. It goes into the same vector as
    // those of the other overload, so an index counts both kinds in the order they were added.
    KitRestriction& AddKitRestriction(const char* file, const char* name) {
        mKitRestrictions.push_back(std::make_unique<KitRestriction>());
        KitRestriction& kit = *mKitRestrictions.back();
        kit.mFileName = KvFileName(file);
        kit.mName = name;
        return kit;
    }
    KitRestriction* GetKitRestriction(int32_t index) const override {
        return index >= 0 && static_cast<size_t>(index) < mKitRestrictions.size()
                   ? mKitRestrictions[index].get()
                   : nullptr;
    }
    int32_t GetKitRestrictionCount() const override { return static_cast<int32_t>(mKitRestrictions.size()); }
    // A miss is -1, which GetKitRestriction turns into null, so the result can be passed straight
    // on.
    int32_t FindKitRestrictionIndex(const KvString& name) const override {
        for (size_t i = 0; i < mKitRestrictions.size(); ++i) {
            if (mKitRestrictions[i]->mFileName.GetFileName() == name) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }
    // The same object is handed out at each call, so a pointer kept from an earlier call sees its
    // contents reset.
    TOEFile* ResetTOE() override {
        mTOE.Reset();
        return &mTOE;
    }
    KvString GetCurrentCampaignStateName() const override { return mCampaignState; }
    CampaignFile* GetCampaignFile() override { return mCampaign; }
    CampaignStateFile* GetCurrentCampaignState() const override { return mCampaignStateFile; }

    // The objects are held by pointer so that the references returned by the Add methods stay
    // valid when a vector grows.
    std::vector<std::unique_ptr<MissionFile>> mMissions;
    std::vector<std::unique_ptr<GameTypeFile>> mGameTypes;
    KvString mUnlocked{""};
    uint8_t mCampaignMode = 0;
    KvString mCampaignState{""};
    // Not owned. A test points it at a mission it has added, or at one of its own that outlives
    // its use; until then the current mission is null.
    MissionFile* mCurrent = nullptr;
    bool mCampaignActive = false;
    // Not owned and null until a test sets it, as is mCampaignStateFile below.
    CampaignFile* mCampaign = nullptr;
    std::vector<std::unique_ptr<OutfitFile>> mOutfits;
    std::vector<std::unique_ptr<HandHeldItemFile>> mHandHeldItems;
    std::vector<std::unique_ptr<KitRestriction>> mKitRestrictions;
    std::vector<std::string> mUnlockedOutfits;
    TOEFile mTOE;
    CampaignStateFile* mCampaignStateFile = nullptr;
    // The campaign's option that refuses saves.
    bool mNoSaves = false;
    std::vector<std::unique_ptr<ActorFile>> mActors;
    std::vector<int32_t> mActorLists;
    std::vector<std::unique_ptr<GunFile>> mGuns;
    bool mSelectionSync = true;

private:
    IOruDataMgr* mPrevious;
};

// Kit files in a data folder of the test's own, each item slot by slot: a firearm by its
// magazines, a hand-held item by its count.
class MenuTestKits {
public:
    // The flag decides both the XML element and the name of its count: a firearm's mCount is
    // written as magazines, another item's as a plain count. mFile is borrowed and has to stay
    // valid until WriteItems returns.
    struct Item {
        const char* mFile;
        int32_t mCount;
        bool mFirearm = false;
    };

    explicit MenuTestKits(TsTempDir& folder) : mFolder(folder) {
        // The folder ends in a separator, so a kit's name can be appended directly. It is the same
        // folder WriteItems writes to, and the two have to change together.
        mSource.mFolder = PlatGamePath(mFolder.File("data/kits")) + "\\";
        mFiles.SetDataSources(&mSource);
    }
    // mSource is declared after mFiles and so is destroyed before it. Taking the source away here
    // keeps mFiles from holding a pointer to a destroyed object.
    ~MenuTestKits() { mFiles.SetDataSources(nullptr); }
    MenuTestKits(const MenuTestKits&) = delete;
    MenuTestKits& operator=(const MenuTestKits&) = delete;
    // A shorthand for kits without firearms: the pairs become items with the flag off, in the same
    // order and so in the same slots.
    void Write(const char* kit, std::vector<std::pair<const char*, int32_t>> items) {
        std::vector<Item> held;
        for (const auto& [file, count] : items) {
            held.push_back({file, count, false});
        }
        WriteItems(kit, held);
    }
    void WriteItems(const char* kit, const std::vector<Item>& items) {
        std::string xml = "<KitFile>\n\t<VersionNumber>1.000000</VersionNumber>\n";
        // The slot number is the item's place in the list, so slots cannot be skipped. A firearm
        // with count 4 in first place becomes a Firearm element with SlotNumber 0 and
        // MagazineCount 4.
        for (size_t slot = 0; slot < items.size(); ++slot) {
            const char* element = items[slot].mFirearm ? "Firearm" : "HandHeldItem";
            xml += std::string("\t<") + element + " SlotNumber = \"" + std::to_string(slot) +
                   "\">\n\t\t<VersionNumber>1.000000</VersionNumber>\n\t\t<ItemFileName>" +
                   items[slot].mFile + "</ItemFileName>\n\t\t<" +
                   (items[slot].mFirearm ? "MagazineCount" : "Count") + ">" +
                   std::to_string(items[slot].mCount) + "</" +
                   (items[slot].mFirearm ? "MagazineCount" : "Count") + ">\n\t</" + element + ">\n";
        }
        mFolder.Write(std::string("data/kits/") + kit, xml + "</KitFile>\n");
        // Writing the file is half of the work: the name is also entered in the source that mFiles
        // was given.
        mSource.mFiles.insert(kit);
    }

private:
    // Held by reference, so the folder must outlive this object.
    TsTempDir& mFolder;
    KvFileData mFiles;
    TsNamedModels mSource;
};

// A root of the screens under test in a game folder of its own, with the state manager's folders
// rooted there, every message recorded and passed on, and the sound and data doubles.
class MenuScreenTest : public ::testing::Test {
protected:
    static constexpr uint32_t kShellState = 0x03010A00u;

    // The order matters: the state manager is published first, and its directories have to exist
    // before a root can be set on them. The root container is named, sized and given its focus
    // trackers before the global pointer shows it to other code.
    void SetUp() override {
        mPreviousState = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        mState.CreateDirectories();
        mState.GetDirectories()->SetRoot(KvString(PlatGamePath(mFolder.Path()).c_str()));
        mState.ChangeState(kShellState);
        mRoot.SetStateWord(0x93);
        mRoot.SetName(KvWString("ROOT"));
        mRoot.SetSize(640, 480);
        mRoot.CreateFocusTrackers(1);
        gKvRootContainer = &mRoot;
        // Without this, messages would be recorded and go no further, and Open would leave the
        // screen closed.
        mMessages.SetPassThrough(true);
    }
    // The global pointers refer to members of this fixture, which is destroyed soon after this, so
    // they must be withdrawn here. A derived fixture calls this last.
    void TearDown() override {
        gKvRootContainer = nullptr;
        gKvGameStateMgr = mPreviousState;
    }
    // Adds the screen to the root with its controls, ready to be opened.
    template <typename Screen> Screen& AddScreen(std::unique_ptr<KvComponent> screen) {
        // The cast comes before the move, while `screen` still points at the object. A wrong type
        // throws std::bad_cast, so the mistake shows here and not later in the test. The reference
        // stays good for as long as the root keeps the screen.
        Screen& added = dynamic_cast<Screen&>(*screen);
        mRoot.AddChild(std::move(screen));
        return added;
    }
    // Opens the screen as the root does, by name; the root then shows it.
    void Open(const char* name) {
        // The screen's name is the second parameter, so the opener's place before it has to be
        // filled even though no opener is given.
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString("")));
        open->AddParam(KvUIStr::CreateWith(KvWString(name)));
        open->AddBool(false);
        mMessages.Post(open, 0);
        // Gives back this function's own reference once the message has been posted, so `open`
        // must not be used afterwards.
        open->RemoveRef();
    }
    void Activate(KvComponent& screen, KvComponent* control) {
        // A null control is a fatal failure that returns from this method alone. The caller
        // carries on unless it checks for the failure itself.
        ASSERT_NE(control, nullptr);
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        KvUIAddComponentParam(activated, control);
        activated->AddBool(false);
        // Handed straight to the given screen and not posted through mMessages, so the test
        // chooses the receiver.
        TsDeliver(screen, activated);
    }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : mRoot.GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    // One id per recorded message, repeats included, in the recorder's order. Clearing the
    // recorder beforehand limits the result to what follows.
    std::vector<uint16_t> PostedIds() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            ids.push_back(m.id);
        }
        return ids;
    }
    static std::unique_ptr<KvComponent> Button(const char* name) {
        std::unique_ptr<KvComponent> button = UIComponentFactory(kUIType_TextButton);
        // Focusable is added to the default state, which Box and List leave as it is for their own
        // components.
        button->SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
        button->SetName(KvWString(name));
        button->SetSize(100, 16);
        return button;
    }
    static std::unique_ptr<KvComponent> Box(const char* name) {
        std::unique_ptr<KvComponent> box = UIComponentFactory(kUIType_Container);
        static_cast<KvContainer&>(*box).SetForwarding(true, false);
        box->SetStateWord(KvComponent::kDefaultState);
        box->SetName(KvWString(name));
        return box;
    }
    // A list of `rows` slots from `first` between PREV and NEXT.
    static std::unique_ptr<KvComponent> List(const char* name, const char* first, int32_t rows);

    // Members are destroyed from the last to the first, so mRoot goes while the data, sound and
    // message doubles its screens may use still exist, and the folder goes after everything kept
    // in it.
    TsTempDir mFolder;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsFakeSoundMgr mSound;
    MenuTestData mData;
    KvGameStateMgr mState;
    KvGameStateMgr* mPreviousState = nullptr;
    KvRootContainer mRoot;
};

// List("KITS", "KIT", 3) makes the children PREV, KIT0, KIT1, KIT2 and NEXT, in that order. With 0
// rows, PREV and NEXT remain.
inline std::unique_ptr<KvComponent> MenuScreenTest::List(const char* name, const char* first, int32_t rows) {
    std::unique_ptr<KvComponent> component = UIComponentFactory(kUIType_Selector);
    // Refers to the object `component` owns. Returning the pointer moves ownership and not the
    // object, so what is set through `list` stays with the result.
    auto& list = static_cast<UISelector&>(*component);
    list.SetStateWord(KvComponent::kDefaultState);
    list.SetName(KvWString(name));
    // Has to equal the number of slot buttons added below, which is why both come from `rows`.
    list.mPageSize = rows;
    list.AddChild(Button("PREV"));
    for (int32_t i = 0; i < rows; ++i) {
        list.AddChild(Button((first + std::to_string(i)).c_str()));
    }
    list.AddChild(Button("NEXT"));
    return component;
}
