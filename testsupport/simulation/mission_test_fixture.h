/*
 * Loads missions through the real simulation and rules managers while the state, data, AI, script,
 * effects and world managers around them are fakes. A test fills mData and mState, calls
 * LoadMission, and the recording message manager passes the message on to the registered handlers.
 * The fakes note what they are asked, and the test reads those notes and PostedIds. The managers
 * are reached through globals, which SetUp saves and replaces and TearDown puts back after the
 * simulation is gone. A reset message empties the AI notes and resets the simulation.
 */
#pragma once

// A mission load as the server sees it: a recording message manager that passes every message on
// to its handlers, the real rules manager counting the organisation from the announcements, an AI
// manager and a script manager that note what they were asked, and a reset of the simulation on
// message 122 as the game manager does it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/files/environment_file.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/objects/clock.h"
#include "platform/files/path.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/synthetic_map.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

// The state of a single-player game in a mission, unless a test says otherwise.
class TsMissionState final : public OruDefaultStateMgr {
public:
    uint8_t GetLevel3() const override { return 6; }
    // One switch, mNetworked, drives this and IsMultiplayer, so the two cannot disagree.
    uint8_t GetLevel2() const override { return mNetworked ? 2 : 1; }
    bool IsMultiplayer() const override { return mNetworked; }
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    // Other bits are left alone: flags 5 with bits 6 turned on become 7, and turning 6 off again
    // leaves 1. IsModeFlagSet answers true if one of the asked bits is set.
    void SetModeFlag(uint32_t bits, bool on) override { mFlags = on ? (mFlags | bits) : (mFlags & ~bits); }
    uint32_t GetControlledObjectId() const override { return mControlled; }
    const KvFileName& GetTOEFileName() const override { return mTOEName; }
    const KvFileName& GetMapName() const override { return mMapName; }
    void ClearMapName() override { mMapName = KvFileName(""); }
    float GetGameTimeLimit() const override { return 600.0f; }

    bool mNetworked = false;
    uint32_t mFlags = 0;
    uint32_t mControlled = 0xFFFFFFFFu;
    // The getters return these by reference, so a name set by a test before the load is what the
    // simulation reads.
    KvFileName mTOEName{""};
    KvFileName mMapName{""};
};

// The data files of one mission, whatever name they are asked for by.
class TsMissionData final : public OruDefaultDataMgr {
public:
    // Gives the smallest mission the load can work with. The environment names "valley.map", the
    // same name under which TsMissionWorld writes its map file; change both together.
    TsMissionData() {
        mMission.mLoaded = 1;
        mMission.mVersionNumber = 2.0f;
        mMission.mEnvironment = KvFileName("valley.env");
        mEnvironment.mMapFileName = KvFileName("valley.map");
        mTOE.mLoaded = 1;
        mTOE.mVersionNumber = 2.0f;
        mAirVehicle.mType = 5;
    }
    MissionFile* GetCurrentMission() override { return &mMission; }
    EnvironmentFile* GetEnvironmentByName(const KvString& name) override {
        // The null check is needed because a std::string must not be built from a null pointer; a
        // null name is noted as "".
        mEnvironmentNames.emplace_back(name.Chars() ? name.Chars() : "");
        return &mEnvironment;
    }
    TOEFile* GetTOEByName(const KvString& name) override {
        mTOENames.emplace_back(name.Chars() ? name.Chars() : "");
        return &mTOE;
    }
    VehicleFile* GetVehicleByName(const KvString& name) const override {
        // The name decides the kind of vehicle: "heli.vcl" gives the one record, of type 5, and
        // other names give null, which a test uses for a vehicle without a file.
        return name.EqualsChars("heli.vcl") ? const_cast<VehicleFile*>(&mAirVehicle) : nullptr;
    }

    MissionFile mMission;
    EnvironmentFile mEnvironment;
    TOEFile mTOE;
    VehicleFile mAirVehicle;
    std::vector<std::string> mEnvironmentNames;
    std::vector<std::string> mTOENames;
};

// Takes every unit, company indices only in order and vehicle indices only in order, as the AI
// manager does, and notes each one.
class TsMissionAI final : public IOruAIMgr {
public:
    // One accepted unit. mPlace holds its indices from the company down, so a soldier has four
    // entries and a vehicle two. mAILed and mObjectId keep their defaults for kinds that have no
    // such value.
    struct Unit {
        std::string mKind;
        std::string mName;
        std::vector<int32_t> mPlace;
        bool mAILed = false;
        int32_t mObjectId = -1;
    };

    AICompany* AddCompanyAI(uint32_t company, const KvString& name) override {
        // A company is accepted just when its index equals the number already taken: after company
        // 0 the next must be 1. A refused one gets null and leaves no note.
        if (company != mCompanies) {
            return nullptr;
        }
        ++mCompanies;
        // Opens the new company's vehicle counter at 0. mVehicles thus has one entry per accepted
        // company, which the range check in Vehicle relies on.
        mVehicles.push_back(0);
        return Note<AICompany>("company", name, {static_cast<int32_t>(company)});
    }
    AIPlatoon* AddPlatoonAI(int32_t company, int32_t platoon, const KvString& name) override {
        // Platoons, teams and soldiers are noted without an order check, so a wrong index shows in
        // mPlace and not as a null result.
        return Note<AIPlatoon>("platoon", name, {company, platoon});
    }
    AIFireTeam* AddFireTeamAI(int32_t company, int32_t platoon, int32_t team, const KvString& name,
                              bool aiLed) override {
        AIFireTeam* unit = Note<AIFireTeam>("team", name, {company, platoon, team});
        // Note has just appended the unit, so back() is this team. Nothing may be added between
        // the two lines.
        mUnits.back().mAILed = aiLed;
        return unit;
    }
    AISoldier* AddSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member,
                            const KvString& name, int32_t objectId) override {
        AISoldier* unit = Note<AISoldier>("soldier", name, {company, platoon, team, member});
        mUnits.back().mObjectId = objectId;
        return unit;
    }
    AIVehicle* AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name,
                            int32_t objectId) override {
        return Vehicle("ground vehicle", company, vehicle, name, objectId);
    }
    AIVehicle* AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name,
                                   int32_t objectId) override {
        return Vehicle("air vehicle", company, vehicle, name, objectId);
    }
    void AddPlatoonStation(AIPlatoon*, const OruAIStation& station) override { mStations.push_back(station); }

    // A new mission: the AI manager starts its units again.
    void Reset() {
        // mCompanies and mVehicles must go together with the units: if the count stayed at 2,
        // company 0 of the next mission would be refused.
        mUnits.clear();
        mStations.clear();
        mCompanies = 0;
        mVehicles.clear();
    }

    // The pointers lead into mUnits, in the order the units were added. They are dead after a
    // further Add call or a Reset, so fetch them once the load is done.
    std::vector<const Unit*> OfKind(const std::string& kind) const {
        std::vector<const Unit*> found;
        for (const Unit& unit : mUnits) {
            if (unit.mKind == kind) {
                found.push_back(&unit);
            }
        }
        return found;
    }

    std::vector<Unit> mUnits;
    std::vector<OruAIStation> mStations;
    uint32_t mCompanies = 0;
    std::vector<int32_t> mVehicles;

private:
    // The units are never looked into by the simulation: any distinct address will do.
    template <typename T> T* Note(const char* kind, const KvString& name, std::vector<int32_t> place) {
        // Called for accepted units only, so mUnits has no entry for a refused company or vehicle.
        mUnits.push_back({kind, name.Chars() ? name.Chars() : "", std::move(place)});
        // The address serves as a handle and must never be dereferenced, since no T lives there.
        // The index wraps at kTokenCount: the first unit gets token 1, the 64th token 0 and the
        // 65th token 1 again.
        return reinterpret_cast<T*>(&mTokens[mUnits.size() % kTokenCount]);
    }
    AIVehicle* Vehicle(const char* kind, int32_t company, int32_t vehicle, const KvString& name,
                       int32_t objectId) {
        // The negative test comes first because the cast would turn -1 into a huge index. The
        // vehicle index must then equal the company's counter: with two vehicles taken, 2 is
        // accepted and 0 or 3 gives null. Ground and air vehicles share that counter.
        if (company < 0 || static_cast<size_t>(company) >= mVehicles.size() ||
            vehicle != mVehicles[static_cast<size_t>(company)]) {
            return nullptr;
        }
        ++mVehicles[static_cast<size_t>(company)];
        AIVehicle* unit = Note<AIVehicle>(kind, name, {company, vehicle});
        mUnits.back().mObjectId = objectId;
        return unit;
    }
    static constexpr size_t kTokenCount = 64;
    char mTokens[kTokenCount] = {};
};

// Turns the script calls into one list of strings, so a test can check their order as well as
// their arguments.
class TsMissionScript final : public OruDefaultScriptMgr {
public:
    void LoadCompiledScript(const KvString& compiled) override {
        mCalls.push_back(std::string("load ") + (compiled.Chars() ? compiled.Chars() : ""));
    }
    void SetNoScript() override { mCalls.push_back("none"); }
    void StartScripts() override { mCalls.push_back("start"); }
    void ItemPlacedAt(const KvVector3& p) override {
        // The casts drop the fraction towards zero, which keeps the text short: (2.9, -0.5, 7) is
        // noted as "placed at 2 0 7".
        mCalls.push_back("placed at " + std::to_string(static_cast<int>(p.x)) + " " +
                         std::to_string(static_cast<int>(p.y)) + " " + std::to_string(static_cast<int>(p.z)));
    }
    void ObjectUsed(int32_t objectId) override { mCalls.push_back("used " + std::to_string(objectId)); }
    void BuildFireTeamPlan(AIFireTeam*, const KvArray<SetupFilePlanEntry>& plans, int32_t plan) override {
        // Notes the chosen plan and the size of the list, not the plan's entries: plan 1 out of
        // three gives "team plan 1 of 3".
        mCalls.push_back("team plan " + std::to_string(plan) + " of " + std::to_string(plans.GetCount()));
    }
    void BuildVehiclePlan(AIVehicle*, const KvArray<SetupFilePlanEntry>& plans, int32_t plan) override {
        mCalls.push_back("vehicle plan " + std::to_string(plan) + " of " + std::to_string(plans.GetCount()));
    }
    std::vector<std::string> mCalls;
};

// Counts the calls, so a test can tell a second map setup from the first.
class TsMissionEffects final : public IOruEffectsMgr {
public:
    void LoadResources() override { ++mMapSetups; }
    int32_t mMapSetups = 0;
};

// The map file the missions name, with an empty room list and no transition lines.
inline void TsWriteEmptyMap(const std::string& path) {
    const std::vector<uint8_t> bytes = TsSynthMapBytes(TsSynthMap());
    // Binary mode keeps the bytes as they are on platforms that translate line ends. The temporary
    // stream is closed at the end of the statement, so the file is complete when the function
    // returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The world the map is drawn in: it only notes what it is told, and loads every map. The game
// runs in a folder of its own that holds the missions' map files.
class TsMissionWorld final : public IKvWorldInterface {
public:
    // The old world and folder are taken in the initialiser list, before the body replaces them.
    // The map is written through its path in mFolder, and then the current folder moves there so
    // that the bare name "valley.map" finds it.
    TsMissionWorld() : mPrevious(gKvWorldInterface), mOldFolder(PlatGetCurrentFolder()) {
        gKvWorldInterface = this;
        TsWriteEmptyMap(mFolder.File("valley.map"));
        PlatSetCurrentFolder(PlatGamePath(mFolder.Path()));
    }
    ~TsMissionWorld() {
        // This body runs before mFolder is destroyed, so the process has left the folder by the
        // time its owner goes.
        PlatSetCurrentFolder(mOldFolder);
        gKvWorldInterface = mPrevious;
    }
    // A copy would put the globals back a second time when it is destroyed.
    TsMissionWorld(const TsMissionWorld&) = delete;
    TsMissionWorld& operator=(const TsMissionWorld&) = delete;

    void SetFarDistance(float distance) override { mFarDistances.push_back(distance); }
    void DestroyWorldScene() override { ++mSceneDestroyed; }
    // Reports success without reading from the reader or writing the output argument.
    bool LoadMap(const KvFileName&, KvBinaryReader&, uint32_t&, int32_t) override { return true; }

    std::vector<float> mFarDistances;
    int32_t mSceneDestroyed = 0;

private:
    IKvWorldInterface* mPrevious;
    std::string mOldFolder;
    TsTempDir mFolder;
};

// Reads "<Engine>...</Engine>" sections into the setup.
inline bool TsReadSetup(SetupFile& setup, const std::string& engine) {
    KvXMLDocument document;
    std::istringstream in(engine);
    if (!document.Load(in) || !document.GetRoot()) {
        return false;
    }
    for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
        if (!setup.ReadEngineElement(*child)) {
            return false;
        }
    }
    return true;
}

class TsMissionLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals are saved before the first one is replaced. gKvGameStateView is saved too,
        // though not set here, so that a change during a test is undone.
        mPrevious.mState = gIOruStateMgr;
        mPrevious.mView = gKvGameStateView;
        mPrevious.mData = gIOruDataMgr;
        mPrevious.mAI = gIOruAIMgr;
        mPrevious.mScript = gIOruScriptMgr;
        mPrevious.mEffects = gIOruEffectsMgr;
        mPrevious.mRules = gOruRulesMgr;
        gIOruStateMgr = &mState;
        gIOruDataMgr = &mData;
        gIOruAIMgr = &mAI;
        gIOruScriptMgr = &mScript;
        gIOruEffectsMgr = &mEffects;
        gOruRulesMgr = &mRules;
        gKvClock = &mClock;
        gKvSimDataMgr = &mSimData;
        // Without pass-through, messages would be recorded but not reach the handlers registered
        // below.
        mMessages.SetPassThrough(true);
        mRules.RegisterHandlers();
        // Created after the globals are set, so the simulation finds the fakes from its
        // constructor on.
        mSim = std::make_unique<OruSimulationMgr>();
        EXPECT_EQ(mSim->Initialize(), 0);
        mSim->RegisterHandlers();
        // This handler plays the game manager's part: a posted kMsgID_ResetManagers ends up in
        // OnReset.
        mMessages.RegisterProcessor(
            kMsgID_ResetManagers,
            new KvGameMessageHandler<TsMissionLoadTest>(this, &TsMissionLoadTest::OnReset), 0, 1);
        mMessages.Clear();
    }
    void TearDown() override {
        // The simulation goes first, while the globals still point at the managers it worked with;
        // the scene follows.
        mSim.reset();
        KvSimScene::Destroy();
        // The data manager and the clock are set to null rather than put back, as SetUp keeps no
        // earlier value for them.
        gKvSimDataMgr = nullptr;
        gKvClock = nullptr;
        gOruRulesMgr = mPrevious.mRules;
        gIOruEffectsMgr = mPrevious.mEffects;
        gIOruScriptMgr = mPrevious.mScript;
        gIOruAIMgr = mPrevious.mAI;
        gIOruDataMgr = mPrevious.mData;
        gKvGameStateView = mPrevious.mView;
        gIOruStateMgr = mPrevious.mState;
    }

    // What the game manager does on 122: every manager resets the mission.
    void OnReset(KvGameMessage* message) {
        // A message without parameters counts as a full reset; the count is checked before
        // parameter 0 is read.
        const bool quick = message->GetParamCount() > 0 && message->GetParam(0)->GetBool();
        mResets.push_back(quick);
        // Empties the AI notes before the simulation resets, so units added from then on are
        // counted from company 0.
        mAI.Reset();
        mSim->ResetMission(quick);
    }

    void Post(KvGameMessage* message) {
        // Addresses the message to every one of the 64 slots, replacing recipients a test may have
        // set. RemoveRef then gives up the creator's reference, so the caller must not use the
        // message again.
        message->SetRecipients(~uint64_t{0});
        mMessages.Post(message, 0);
        message->RemoveRef();
    }
    // The name travels in the message, but mData hands out the same mission for it; set up
    // mData.mMission before this call.
    void LoadMission(const char* name = "m01.mis") {
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
        load->AddStr(name);
        Post(load);
    }
    // Keeps the order of posting and repeated ids, and leaves out records of other operations.
    std::vector<uint16_t> PostedIds() const {
        std::vector<uint16_t> ids;
        for (const TsRecordedMessage& record : mMessages.Messages()) {
            if (record.operation == "Post") {
                ids.push_back(record.id);
            }
        }
        return ids;
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsMissionState mState;
    TsMissionData mData;
    TsMissionAI mAI;
    TsMissionScript mScript;
    TsMissionEffects mEffects;
    // Works from construction to destruction and not from SetUp, so the folder and the world
    // interface are in place before the simulation exists.
    TsMissionWorld mWorld;
    OruRulesMgr mRules;
    KvClock mClock;
    KvSimDataMgr mSimData;
    std::unique_ptr<OruSimulationMgr> mSim;
    // One entry per reset message, true for a quick one; its size is the number of resets.
    std::vector<bool> mResets;

private:
    struct {
        IOruStateMgr* mState;
        IKvGameStateView* mView;
        IOruDataMgr* mData;
        IOruAIMgr* mAI;
        IOruScriptMgr* mScript;
        IOruEffectsMgr* mEffects;
        OruRulesMgr* mRules;
    } mPrevious{};
};
