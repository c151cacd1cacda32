/*
 * Stands in for the game around the script manager, so that a hand-made script can run against
 * known data. ScrTestWorld is the centre: AddObject registers an object by id, PlaceIn turns it
 * into a soldier, and the company, platoon and team helpers build the organisation that refers to
 * such ids. Several fixtures save a global manager pointer when made, put their own object there
 * and restore the old one when destroyed, so they must go in the reverse order of their making.
 * The small Scr functions produce the script's code words, each a type tag with a 32-bit value.
 */
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/inventory.h"
#include "data/mission/mission_file.h"
#include "data/mission/script_data.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "script/oru_script_mgr.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "world/scene/sim_scene.h"

// What the rules manager asks of a soldier before it lets him come back.
class ScrTestRulesSoldier final : public IOruRulesSoldier {
public:
    int32_t GetObjectId() const override { return mObjectId; }
    bool IsHuman() const override { return true; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    int32_t GetPlatoonIndex() const override { return mPlatoon; }
    int32_t GetFireTeamIndex() const override { return mTeam; }
    // Fixed at 0, whatever slot his id fills in a team record.
    int32_t GetMemberIndex() const override { return 0; }
    // Casualties of every type are accepted and the respawn count stays 0, so among these answers
    // mBarred is the one switch a test has for holding a soldier back.
    bool AcceptsCasualty(uint8_t) override { return true; }
    int32_t GetRespawnCount() const override { return 0; }
    bool IsRespawnBarred() const override { return mBarred; }

    // Stays -1 until ScrTestObject::PlaceIn copies the object's id here.
    int32_t mObjectId = -1;
    int32_t mCompany = 0;
    int32_t mPlatoon = 0;
    int32_t mTeam = 0;
    bool mBarred = false;
};

// A soldier's place in the organisation, his kills, his kit and where he may be put.
class ScrTestHuman final : public ISimHuman {
public:
    // The rules soldier holds its own copy of these three indices. PlaceIn sets both; changing one
    // by hand leaves the other as it was.
    int32_t GetCompanyIndex() const override { return mCompany; }
    int32_t GetPlatoonIndex() const override { return mPlatoon; }
    int32_t GetTeamIndex() const override { return mTeam; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    const ActorFile* GetActorData() const override { return mActor; }
    // Points at the live counts, so what a test writes to mShots or mBlasts shows through a
    // pointer fetched earlier.
    const OruShooterCounts* GetShooterStats() const override { return &mShots; }
    const OruShooterCounts* GetExplosiveStats() const override { return &mBlasts; }
    Inventory* GetInventory() override { return &mInventory; }
    IOruRulesSoldier* GetRulesSoldier() override { return &mRulesSoldier; }
    // A fixed number instead of a random one, so that a test can expect exactly 12.
    int32_t RandomHeadDeathMotion() override { return 12; }
    // Only where the test lets him stand.
    bool TeleportTo(const KvVector3& point, KvSimLevel*) override {
        // A refusal leaves the position untouched. The level is ignored: a move succeeds or fails
        // by mCanStand and by whether there is a position to write to.
        if (!mCanStand || !mPlace) {
            return false;
        }
        *mPlace = point;
        return true;
    }

    // Not owned; null unless the test sets it.
    const ActorFile* mActor = nullptr;
    int32_t mCompany = 0;
    int32_t mPlatoon = 0;
    int32_t mTeam = 0;
    OruShooterCounts mShots;
    OruShooterCounts mBlasts;
    Inventory mInventory;
    ScrTestRulesSoldier mRulesSoldier;
    // The position a teleport writes to. ScrTestObject points it at its own mAt, so the object's
    // GetPosition reports the new place at once.
    KvVector3* mPlace = nullptr;
    bool mCanStand = true;
};

// A soldier or object standing where a test puts it; a soldier once it has a place.
class ScrTestObject final : public OruSimController {
public:
    // The human part keeps the address of this object's mAt, so the object must stay where it was
    // built. ScrTestWorld holds each one by unique_ptr, which keeps the address steady when its
    // list grows.
    explicit ScrTestObject(const KvVector3& at) : mAt(at) { mHuman.mPlace = &mAt; }
    KvVector3 GetPosition() override { return mAt; }
    bool IsDead() const override { return mDead; }
    bool IsWounded() const override { return mWounded; }
    bool IsHuman() const override { return mIsHuman; }
    ISimHuman* GetHuman() override { return mIsHuman ? &mHuman : nullptr; }
    // Call it after SetId, because the id is copied here and not followed later; AddObject has
    // done that by the time it returns. The indices go to the human, his rules soldier and the
    // controller itself: for an object with id 40, PlaceIn(1, 0, 2) makes all three report company
    // 1 and gives the rules soldier id 40.
    void PlaceIn(int32_t company, int32_t platoon, int32_t team) {
        mIsHuman = true;
        mHuman.mCompany = company;
        mHuman.mPlatoon = platoon;
        mHuman.mTeam = team;
        mHuman.mRulesSoldier.mObjectId = GetId();
        mHuman.mRulesSoldier.mCompany = company;
        mHuman.mRulesSoldier.mPlatoon = platoon;
        mHuman.mRulesSoldier.mTeam = team;
        mCompanyIndex = company;
    }

    KvVector3 mAt;
    bool mDead = false;
    bool mWounded = false;
    bool mIsHuman = false;
    ScrTestHuman mHuman;
};

// The current mission as the data manager gives it.
class ScrTestData final : public OruDefaultDataMgr {
public:
    ScrTestData() {
        // Both parts must exist, since ScrTestWorld's Setup and Script dereference them without a
        // check.
        mMission.mSetup = std::make_unique<SetupFile>();
        mMission.mScript = std::make_unique<ScriptData>();
    }
    MissionFile* GetCurrentMission() override { return &mMission; }
    bool IsCampaignActive() const override { return mCampaignActive; }
    // Null while no campaign is active, so set mCampaignActive before asking. The state is mutable
    // because this const method hands out a writable pointer.
    CampaignStateFile* GetCurrentCampaignState() const override {
        return mCampaignActive ? &mCampaign : nullptr;
    }
    // Gathers nothing; it counts the calls so that a test can tell whether the script asked.
    void GatherShooterStatistics() override { ++mGatherCalls; }

    MissionFile mMission;
    bool mCampaignActive = false;
    mutable CampaignStateFile mCampaign;
    int mGatherCalls = 0;
};

// A state manager that keeps the broadcasts it was asked for, installed for its lifetime.
class ScrTestStateMgr final : public OruDefaultStateMgr {
public:
    ScrTestStateMgr() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~ScrTestStateMgr() override { gIOruStateMgr = mPrevious; }
    ScrTestStateMgr(const ScrTestStateMgr&) = delete;
    ScrTestStateMgr& operator=(const ScrTestStateMgr&) = delete;
    void SendStateToGroup(uint32_t group, bool a, bool b, bool c, bool d) override {
        // The group, a space, then the four flags as digits: group 3 with true, false, false, true
        // is kept as "3 1001". Entries stay in the order of the calls.
        mBroadcasts.push_back(std::to_string(group) + " " + std::to_string(a) + std::to_string(b) +
                              std::to_string(c) + std::to_string(d));
    }

    std::vector<std::string> mBroadcasts;

private:
    IOruStateMgr* mPrevious;
};

// A game in a running mission (main state 6), installed for its lifetime.
class ScrTestMissionState final : public IKvGameStateView {
public:
    ScrTestMissionState() : mPrevious(gKvGameStateView) { gKvGameStateView = this; }
    ~ScrTestMissionState() { gKvGameStateView = mPrevious; }
    ScrTestMissionState(const ScrTestMissionState&) = delete;
    ScrTestMissionState& operator=(const ScrTestMissionState&) = delete;
    // The top byte carries the main state, 6.
    uint32_t GetGameState() const override { return 0x06010000u; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return -1; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString(""); }

private:
    IKvGameStateView* mPrevious;
};

// A mission world for the script manager: the current mission, objects by id and the rules
// manager's organisation, each installed for the world's lifetime.
class ScrTestWorld {
public:
    ScrTestWorld() : mPreviousData(gIOruDataMgr), mPreviousRules(gOruRulesMgr) {
        gIOruDataMgr = &mData;
        gOruRulesMgr = &mRules;
    }
    ~ScrTestWorld() {
        // This runs before the members are destroyed, so neither global is left pointing at a dead
        // manager.
        gIOruDataMgr = mPreviousData;
        gOruRulesMgr = mPreviousRules;
    }
    ScrTestWorld(const ScrTestWorld&) = delete;
    ScrTestWorld& operator=(const ScrTestWorld&) = delete;

    ScrTestObject* AddObject(int32_t id, const KvVector3& at) {
        mObjectsOwned.push_back(std::make_unique<ScrTestObject>(at));
        // The id is set before the object is registered, so both agree from the start. The world
        // owns the object; the returned pointer is good for as long as the world lives.
        mObjectsOwned.back()->SetId(id);
        mObjects.Add(id, mObjectsOwned.back().get());
        return mObjectsOwned.back().get();
    }
    // An object of one of the game's own classes, found by its id.
    template <typename T> T* AddSimObject(int32_t id) {
        auto object = std::make_unique<T>();
        // Taken before the move below, which empties `object`. T needs a default constructor and
        // must derive from OruSimController to fit the owning list.
        T* added = object.get();
        added->SetId(id);
        mObjects.Add(id, added);
        mSimObjectsOwned.push_back(std::move(object));
        return added;
    }
    MPCompanyRecord* AddCompany(const char* name) {
        // The company goes in through the rules manager's own message handler instead of being
        // built directly. The order of the three values is the message's layout, so it must not
        // change.
        KvGameMessage* message = KvGameMessage::Create(141);
        message->AddStr(name);
        message->AddULong(0);
        message->AddBool(true);
        mRules.HandleAddCompany(message);
        // Gives up the reference held since Create; the message isn't used afterwards.
        message->RemoveRef();
        // The handler's result isn't used here, so the new company is taken to be the last: with
        // two companies that is index 1.
        return mRules.GetCompany(mRules.GetCompanyCount() - 1);
    }
    static MPTeamRecord* AddTeam(MPPlatoonRecord* platoon, const char* name, std::vector<int32_t> members) {
        platoon->AddTeam(KvString(name));
        MPTeamRecord* team = platoon->GetTeam(platoon->GetTeamCount() - 1);
        // Slots are appended in the order given, so {7, 9} puts 7 ahead of 9. The ids are plain
        // numbers here; no object with that id has to exist yet.
        for (const int32_t id : members) {
            team->AppendSlot(id);
        }
        return team;
    }
    static MPPlatoonRecord* AddPlatoon(MPCompanyRecord* company, const char* name) {
        company->AddPlatoon(KvString(name));
        return company->GetPlatoon(company->GetPlatoonCount() - 1);
    }
    SetupFile& Setup() { return *mData.mMission.mSetup; }
    ScriptData& Script() { return *mData.mMission.mScript; }

    ScrTestData mData;
    OruRulesMgr mRules;
    TsRecordingObjectMgr mObjects;
    // These lists own the objects; mObjects is given plain pointers to them.
    std::vector<std::unique_ptr<ScrTestObject>> mObjectsOwned;
    std::vector<std::unique_ptr<OruSimController>> mSimObjectsOwned;

private:
    IOruDataMgr* mPreviousData;
    OruRulesMgr* mPreviousRules;
};

inline int32_t ScrFloatWord(float value) {
    int32_t word = 0;
    // Copies the bits, not the value: 1.0f becomes 0x3F800000, which is 1065353216, and not 1.
    // Copying bytes is the defined way to do this in C++.
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Code words of a hand-made script.
inline CodeItem ScrInt(int32_t value) {
    // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF and reads back as -1
    // when taken as signed.
    return {KvScriptMgr::kCode_Integer, static_cast<uint32_t>(value)};
}
inline CodeItem ScrFlt(float value) {
    // A direct cast to an integer would cut 0.5f down to 0, so the bits go through ScrFloatWord.
    return {KvScriptMgr::kCode_Float, static_cast<uint32_t>(ScrFloatWord(value))};
}
inline CodeItem ScrBool(bool value) {
    return {KvScriptMgr::kCode_Bool, value ? 1u : 0u};
}
inline CodeItem ScrStr(int32_t id) {
    // Carries the number of a string, not its text.
    return {KvScriptMgr::kCode_String, static_cast<uint32_t>(id)};
}
inline CodeItem ScrAct(int32_t action) {
    return {KvScriptMgr::kCode_Action, static_cast<uint32_t>(action)};
}
inline CodeItem ScrFn(int32_t function) {
    // ScrFn(5) and ScrAct(5) hold the same value and differ in the tag alone, so picking the wrong
    // helper still compiles.
    return {KvScriptMgr::kCode_Function, static_cast<uint32_t>(function)};
}

// The game's string manager, for its lifetime, with table `table` holding the given texts as its
// entries 0, 1, ...
class ScrTestStrings {
public:
    // Writes a string resource into a temporary directory and loads it through the manager's own
    // reader, so lookups follow the game's path. The order and width of the writes below are the
    // file format.
    ScrTestStrings(uint32_t table, const std::vector<const char*>& texts) {
        KvBinaryWriter w;
        // Tables count from 0, so reaching table 3 takes four of them.
        w.WriteI32(static_cast<int32_t>(table + 1));
        for (uint32_t t = 0; t < table; ++t) {
            // Each table ahead of the wanted one is empty: a text count of 0, then another 0.
            w.WriteI32(0);
            w.WriteI32(0);
        }
        w.WriteI32(static_cast<int32_t>(texts.size()));
        for (const char* text : texts) {
            WriteKvWString(w, KvWString(text));
            // Every text is followed by a 16-bit zero. A text's place in `texts` is its entry
            // number.
            w.WriteU16(0);
        }
        w.WriteI32(0);
        w.WriteI32(0);
        // Built from a pair of iterators because the bytes contain zeros, at which a C string
        // would end.
        mDir.Write("strings.res", std::string(w.Bytes().begin(), w.Bytes().end()));
        CreateStrMgr();
        // A failed load raises nothing here; tests should check mLoaded before relying on the
        // texts.
        mLoaded = GetStrMgr()->LoadBinary(mDir.File("strings.res").c_str());
    }
    // No earlier manager is saved or put back, so keep one of these alive at a time. The temporary
    // directory is a member and outlasts this call.
    ~ScrTestStrings() { DestroyStrMgr(); }
    ScrTestStrings(const ScrTestStrings&) = delete;
    ScrTestStrings& operator=(const ScrTestStrings&) = delete;
    bool mLoaded = false;

private:
    TsTempDir mDir;
};

// The game's simulation manager with its controller list and name table, and its awareness, for
// the lifetime of the fixture; the objects stay the test world's. Made after the world, so that
// it goes first.
class ScrTestSimulation {
public:
    ScrTestSimulation() : mPrevious(gOruSimulationMgr), mPreviousInterface(gIOruSimulationMgr) {
        // The manager is started before either global points at it. Both globals name the same
        // object under two types, so they are switched and restored together.
        mSim.Initialize();
        mSim.Startup();
        gOruSimulationMgr = &mSim;
        gIOruSimulationMgr = &mSim;
    }
    ~ScrTestSimulation() {
        // The controllers belong to the test world, so they are taken out of the manager while
        // they are still alive and before mSim is destroyed.
        for (OruSimController* controller : mListed) {
            mSim.RemoveController(controller);
        }
        gOruSimulationMgr = mPrevious;
        gIOruSimulationMgr = mPreviousInterface;
        KvSimScene::Destroy();
    }
    ScrTestSimulation(const ScrTestSimulation&) = delete;
    ScrTestSimulation& operator=(const ScrTestSimulation&) = delete;

    // Listed last, and found by the name.
    void List(OruSimController* controller, const char* name) {
        // Set before the controller is added, so that the manager has the name when it lists it.
        // The base class is spelled out to reach its own mName, whatever a derived class declares.
        controller->KvSimController::mName = KvString(name);
        mSim.AddController(controller);
        mListed.push_back(controller);
    }
    // What the observer has noted of the source: on the first chain, and on the second too when
    // it perceives it. The awareness gives its lists to the listed soldiers on the first call.
    AwarenessRecord* Note(OruSimController* observer, int32_t sourceId, uint32_t stimulus, bool perceived) {
        AwarenessMgr& awareness = *mSim.GetAwarenessMgr();
        // Must come before GetList. List every observer before the first Note, because that call
        // hands out the lists; an observer without one makes Note return null.
        awareness.EnsureIndexed();
        AwarenessList* list = awareness.GetList(observer);
        if (!list) {
            return nullptr;
        }
        AwarenessRecord* record = list->Add(awareness.GetRecordPool(), sourceId);
        record->sourceId = sourceId;
        record->SetStimulusType(stimulus);
        if (perceived) {
            // The same record joins the second chain, not a copy, so later changes to it show on
            // both.
            list->PushPerceived(record);
        }
        return record;
    }

    OruSimulationMgr mSim;

private:
    OruSimulationMgr* mPrevious;
    IOruSimulationMgr* mPreviousInterface;
    // Remembers what List added, for the destructor to take out again. Not owned.
    std::vector<OruSimController*> mListed;
};
