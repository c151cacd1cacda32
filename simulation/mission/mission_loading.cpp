/*
 * Loads a mission as a chain of messages that are handled inside the post that sends them. The
 * mission step posts the environment; the environment step posts the manager reset, the map and
 * then the view, weather, sky and fog settings. Back in the mission step, companies, objects,
 * doors, effects and scripts follow, and the TOE files come last. The map has to come before any
 * population, because its handler sets mSimulationReady, and the mission and TOE steps stop while
 * that is false. The setup lists of the mission and the TOE file drive what is created.
 */
#include <cmath>

#include "data/files/environment_file.h"
#include "data/files/toe_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/mission/map_scene_load.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

namespace {

// Used three ways: as the recipients of the load messages, as the ownership test in LoadPost, and
// as the group whose owner is passed on when mission objects are created.
constexpr uint8_t kLoadGroup = 1;
// The version checks use greater-than, so a mission at exactly 2.0 is taken and one at 2.01 is
// refused. The two limits below work the same way.
constexpr float kNewestMissionVersion = 2.0f;
constexpr float kNewestTOEVersion = 2.0f;
constexpr float kNewestEnvironmentVersion = 1.0f;
// Game state 6.x.0x1A00: in the mission, with this machine's minor state in bits 16 to 23.
constexpr uint32_t kInMissionStateWord = 0x06001A00;
constexpr float kLoadWaitTimeOut = 60.0f;
// The lobby configuration of a co-operative game.
constexpr int32_t kLoadLobbyCoop = 2;

// Every step goes through the owner of group 1, so only the server (or the single player) drives
// the chain; `network` goes with the message to the network side.
void LoadPost(KvGameMessage* message, uint8_t mode, uint8_t network = 0) {
    message->SetRecipientsForGroup(kLoadGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kLoadGroup, message, network);
    }
    // The caller's reference is given up whether or not the message was posted, so a message must
    // not be touched after LoadPost.
    message->RemoveRef();
}

// A string may have no buffer; it then becomes an empty text, so AddStr is never handed a null
// pointer from here.
const char* LoadText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

// The file name a load message names, lower-cased; empty when the message lacks it.
KvFileName LoadNameParam(const KvGameMessage* message) {
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    // A first parameter of another class counts as missing, so GetStr is asked only of a string
    // object.
    if (!param || param->GetClassId() != kClassId_KvStr) {
        return KvFileName("");
    }
    const char* text = param->GetStr();
    return KvFileName(text ? text : "");
}

// A missing parameter or one of another class reads as false. For the map step that means a full
// load, and for the TOE step it means that a platoon joins the allied company if there is one.
bool LoadBoolParam(const KvGameMessage* message, int32_t index) {
    const KvObject* param = message ? message->GetParam(index) : nullptr;
    return param && param->GetClassId() == kClassId_KvBool && param->GetBool();
}

// The steps run nested inside one another's posts, so the loading display is refreshed explicitly
// between them.
void LoadRefresh() {
    gIOruDisplayMgr->RefreshLoading();
}

// Without a rules manager there is no game type, so manipulatable objects are created and doors
// can be barred.
bool LoadHasGameType() {
    return gOruRulesMgr && gOruRulesMgr->HasGameType();
}

// Setup files give a room as a number while the scene finds it by name: room 3 is looked up as
// "3".
KvString LoadRoomName(int32_t number) {
    return KvString(std::to_string(number).c_str());
}

} // namespace

void OruSimulationMgr::PostLoadTOEMessages() {
    // A co-operative game's players share one company; every other configuration gives each
    // file a company of its own.
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    // Without game info the files count as whole companies. In a co-operative game the flag is
    // false, so three files give three platoons in the first allied company, provided the mission
    // made one.
    const bool wholeCompany = !info || info->mLobbyConfig != kLoadLobbyCoop;
    for (int32_t i = 0; i < mTOEFileCount; ++i) {
        KvGameMessage* toe = KvGameMessage::Create(kMsgID_LoadTOE);
        toe->AddStr(LoadText(mTOEFiles[i]));
        toe->AddBool(wholeCompany);
        LoadPost(toe, 0);
    }
}

// Runs the whole load from the mission file down to the start synchronization. The order matters:
// the map must exist before units, doors and effects refer to it, and the mission's companies must
// exist before a TOE platoon can join one of them.
void OruSimulationMgr::HandleLoadMission(KvGameMessage* message) {
    // The units, objects and soldiers name the same files many times over.
    const KvFileLoadScope load;
    const KvFileName name = LoadNameParam(message);
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    // The mission is the data manager's current one; the name in the message serves only the log
    // lines. Without a loaded mission the failure is posted as well as logged, unlike a version
    // that is too new, which is only logged.
    if (!mission || !mission->mLoaded) {
        KvLog("OruSimulationMgr: Could not load mission file ", name);
        KvGameMessage* failed = KvGameMessage::Create(kMsgID_MissionLoadFailed);
        failed->AddUInt(0);
        LoadPost(failed, 1);
        return;
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Mission file loaded");
    if (mission->mVersionNumber > kNewestMissionVersion) {
        KvLog("OruSimulationMgr: You need a more recent version of the game for this mission(mis) file: ",
              name);
        return;
    }
    KvGameMessage* environment = KvGameMessage::Create(kMsgID_LoadEnvironment);
    environment->AddStr(LoadText(mission->mEnvironment));
    // The environment and map handlers run before this returns, so the flag tested next already
    // shows whether the map step got through.
    LoadPost(environment, 0);
    if (!mSimulationReady) {
        return;
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Environment loaded");

    // Takes the place of a missing setup, so the steps below run over empty lists and need no null
    // checks.
    const SetupFile empty;
    const SetupFile& setup = mission->mSetup ? *mission->mSetup : empty;
    for (const SetupFileCompanyEntry& company : setup.mCompanies) {
        // A company that cannot be created is logged and the others are still tried.
        if (!CreateCompany(company, setup, company.mAllied != 0)) {
            KvLog("OruSimulationMgr: Could not create company ", company.mName);
        }
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Setup data loaded");
    LoadRefresh();
    CreateMissionObjects(setup);
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Mission objects created");
    SetDoorAttributes(setup);
    StartInitialEffects(setup);
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Initial effects activated");

    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the function.
    const KvString& compiled = mission->mScript ? mission->mScript->GetScriptCompiled() : KvString("");
    if (compiled.Length() > 0) {
        gIOruScriptMgr->LoadCompiledScript(compiled);
    } else {
        gIOruScriptMgr->SetNoScript();
    }
    // Scripts are started even when the mission has none; SetNoScript has then told the manager so
    // beforehand.
    gIOruScriptMgr->StartScripts();
    LoadRefresh();
    RandomizeInsertionOrder();

    if (gIOruStateMgr->IsMultiplayer()) {
        // Posts one message for each TOE file, where single player below loads exactly one.
        PostLoadTOEMessages();
    } else {
        KvFileName toeName("");
        if (gIOruStateMgr->IsModeFlagSet(kStateFlag_TOE)) {
            // The flag is good for one load: it is cleared as the chosen file is taken, so unless
            // it is set again the next load falls back to avatar.toe in the temporary folder.
            gIOruStateMgr->SetModeFlag(kStateFlag_TOE, false);
            toeName = gIOruStateMgr->GetTOEFileName();
        } else {
            const auto* directories = dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories());
            // The cast gives null when the directories are absent or of another type; the path
            // then becomes \data\temp\avatar.toe.
            const KvString folder = directories ? directories->mTemporary : KvString("\\data\\temp");
            toeName = KvFileName(folder + "\\avatar.toe");
        }
        KvGameMessage* toe = KvGameMessage::Create(kMsgID_LoadTOE);
        toe->AddStr(LoadText(toeName));
        // False asks for the file's first platoon to join the mission's allied company, rather
        // than for a company of its own.
        toe->AddBool(false);
        LoadPost(toe, 0);
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: TOE file loaded");

    // Comes after the mission's units and the TOE files, so that the soldiers of both exist when
    // observees are chosen.
    SelectObserveesForAll();
    KvGameMessage* loaded = KvGameMessage::Create(kMsgID_MissionLoaded);
    loaded->AddUShort(mControllerCount);
    // Without a rules manager -1 is sent as the initial observee.
    loaded->AddLong(gOruRulesMgr ? gOruRulesMgr->DetermineInitialObservee() : -1);
    LoadPost(loaded, 1);

    KvGameMessage* wait = KvGameMessage::Create(kMsgID_OpenSyncWait);
    wait->AddInt(1);
    wait->AddInt(1);
    // The constant has zeros in bits 16 to 23, so the OR simply inserts the minor state: 1 gives
    // 0x06011A00. Widening to 32 bits first keeps the shift unsigned.
    wait->AddULong(kInMissionStateWord | (uint32_t{gIOruStateMgr->GetLevel2()} << 16));
    wait->AddFloat(gIOruStateMgr->GetGameTimeLimit());
    wait->AddBool(true);
    LoadPost(wait, 0);
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Start synchronized");

    const uint32_t controlled = gIOruStateMgr->GetControlledObjectId();
    // An id with all bits set means that no object is controlled, and no message is sent.
    if (controlled != 0xFFFFFFFFu) {
        KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
        control->AddLong(static_cast<int32_t>(controlled));
        // This one goes to the local player directly and not through group 1, because it names the
        // object this machine controls.
        KvPostToLocalPlayer(control);
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMission: Done loading mission");
}

// Chooses the kind of object by the extension of its file, in lower case, so "MG.GUN" is a
// stationary gun. An object that fails or has an unknown extension is logged, and the loop goes
// on.
void OruSimulationMgr::CreateMissionObjects(const SetupFile& setup) {
    for (const SetupFileObjectEntry& object : setup.mObjects) {
        KvString extension = object.mFile.GetExtension();
        extension.MakeLower();
        if (extension.EqualsChars("gun")) {
            if (!CreateStationaryGun(object, KvGroupOwner(kLoadGroup))) {
                KvLog("OruSimulationMgr: Could not create stationary gun ", object.mName);
            }
        } else if (extension.EqualsChars("pob")) {
            // Manipulatable objects have no place in a game type.
            if (!LoadHasGameType() && !CreateManipulatableObject(object, KvGroupOwner(kLoadGroup))) {
                KvLog("OruSimulationMgr: Could not create manipulatable object ", object.mName);
            }
        } else {
            KvLog("OruSimulationMgr: Invalid object file extension [ ", extension, " ] for object ",
                  object.mName);
        }
    }
}

// Needs the map's doors to exist already, since each entry is matched to a controller by name. A
// door the map lacks is logged and skipped.
void OruSimulationMgr::SetDoorAttributes(const SetupFile& setup) {
    const bool gameType = LoadHasGameType();
    for (const SetupFileDoorEntry& door : setup.mDoors) {
        OruSimController* controller = FindController(door.mDoor);
        if (!controller) {
            KvLog("OruSimulationMgr::HandleLoadMission: Asked to set attributes for door ", door.mDoor,
                  " but door does not exist");
            continue;
        }
        // A lock applies in every kind of game, but a bar is dropped when a game type is active.
        controller->SetDoorAttributes(door.mLocked != 0, door.mBarred != 0 && !gameType);
    }
}

void OruSimulationMgr::StartInitialEffects(const SetupFile& setup) {
    for (const SetupFileEffectEntry& effect : setup.mEffects) {
        if (!effect.mStartup) {
            continue;
        }
        // Without a scene the room is null too, so the first startup effect ends the loop.
        const KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoom(LoadRoomName(effect.mRoom)) : nullptr;
        if (!room) {
            // The effects after a missing room are not started either.
            KvLog("Room ", effect.mRoom, " not found for effect ", effect.mName);
            return;
        }
        KvGameMessage* start = KvGameMessage::Create(kMsgID_StartEffect);
        start->AddStr(LoadText(effect.mType));
        start->AddFloat3(effect.mPos.x, effect.mPos.y, effect.mPos.z);
        // Turns the facing angle, in radians, into a level direction: 0 gives (1, 0, 0) and a
        // quarter turn gives (0, 1, 0).
        start->AddFloat3(std::cos(effect.mFacing), std::sin(effect.mFacing), 0.0f);
        // The message carries the scene's id of the room, which need not equal the number in the
        // setup file.
        start->AddUShort(room->mId);
        LoadPost(start, 1);
    }
}

// Posts the reset and the map first and the look of the world after them. On an early return no
// map is asked for, so this step does nothing to make the simulation ready.
void OruSimulationMgr::HandleLoadEnvironment(KvGameMessage* message) {
    const KvFileName name = LoadNameParam(message);
    // A game saved outside a mission names no environment: there is no map to load.
    if (name.Length() == 0) {
        KvLog("OruSimulationMgr::HandleLoadEnvironment: No environment file named, nothing loaded");
        return;
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: About to load environment");
    EnvironmentFile* environment = gIOruDataMgr->GetEnvironmentByName(name);
    LoadRefresh();
    if (!environment) {
        KvLog("OruSimulationMgr: Could not load environment file ", name);
        return;
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: Environment file loaded");
    if (environment->mVersionNumber > kNewestEnvironmentVersion) {
        KvLog("OruSimulationMgr: You need a more recent version of the game for this environment(env) file: ",
              name);
        return;
    }
    // True when the environment names the map the state manager already holds. The reset and the
    // map step both receive it, and the skybox is then left as it is.
    const bool same = environment->mMapFileName.EqualsString(gIOruStateMgr->GetMapName());

    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(same);
    // The reset and the map below are the two posts here that pass 1 for the network side; the
    // others leave it at 0.
    LoadPost(reset, 1, 1);
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: Mission reset");
    LoadRefresh();

    KvGameMessage* map = KvGameMessage::Create(kMsgID_LoadMap);
    map->AddStr(LoadText(environment->mMapFileName));
    map->AddBool(same);
    LoadPost(map, 1, 1);
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: Map loaded");
    LoadRefresh();

    KvGameMessage* view = KvGameMessage::Create(kMsgID_ViewDistance);
    view->AddFloat(environment->mFarPlane);
    LoadPost(view, 1);
    LoadRefresh();

    // The mission may override the environment's fog and spotting distance.
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    const bool missionLoaded = mission && mission->mLoaded;
    const bool missionFog = missionLoaded && mission->mFogOverride;
    // A mission override switches fog on even where the environment has none. The colour, the
    // distances and the spotting distance then all come from the mission; the two sources are not
    // mixed field by field.
    const bool fogOn = missionFog || environment->mFog != 0;
    const uint32_t red = static_cast<uint32_t>(missionFog ? mission->mRed : environment->mFogRed);
    const uint32_t green = static_cast<uint32_t>(missionFog ? mission->mGreen : environment->mFogGreen);
    const uint32_t blue = static_cast<uint32_t>(missionFog ? mission->mBlue : environment->mFogBlue);
    const float fogNear = missionFog ? mission->mNear : environment->mFogNear;
    const float fogFar = missionFog ? mission->mFar : environment->mFogFar;
    const float spotting = missionFog ? mission->mSpot : environment->mMaxSpot;

    if (missionLoaded) {
        KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
        // Rain is sent as 1, snow as 2 and neither as 0; rain wins when the mission sets both.
        weather->AddInt(mission->mRain ? 1 : (mission->mSnow ? 2 : 0));
        weather->AddFloat(mission->mWeather);
        weather->AddFloat(mission->mWind);
        LoadPost(weather, 1);
    }
    KvGameMessage* spot = KvGameMessage::Create(kMsgID_SpottingDistance);
    spot->AddFloat(spotting);
    LoadPost(spot, 1);
    KvGameMessage* night = KvGameMessage::Create(kMsgID_SetSimFlag);
    night->AddBool(environment->mNight != 0);
    LoadPost(night, 1);
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: Weather and spotting distance set");
    LoadRefresh();

    if (!same && environment->mHasSkybox) {
        KvGameMessage* skybox = KvGameMessage::Create(kMsgID_Skybox);
        skybox->AddStr(LoadText(environment->mSkyboxFileName));
        // The skybox takes the fog state and colour too, which is why these are settled before it
        // is posted.
        skybox->AddBool(fogOn);
        skybox->AddUInt(red);
        skybox->AddUInt(green);
        skybox->AddUInt(blue);
        skybox->AddFloat(environment->mLayerRange);
        skybox->AddFloat(environment->mLayerHeight);
        LoadPost(skybox, 1);
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadEnvironment: Skybox loaded");
    LoadRefresh();

    // Posted even when fog is off or the skybox was skipped, so the receivers get the current fog
    // state on each environment load.
    KvGameMessage* fog = KvGameMessage::Create(kMsgID_Fog);
    fog->AddBool(fogOn);
    fog->AddUInt(red);
    fog->AddUInt(green);
    fog->AddUInt(blue);
    fog->AddFloat(fogNear);
    fog->AddFloat(fogFar);
    LoadPost(fog, 1);
    LoadRefresh();
}

// Adds one unit from a TOE file to the mission: its first platoon or its first company. Further
// entries at the top of those lists are not used here.
void OruSimulationMgr::HandleLoadTOE(KvGameMessage* message) {
    const KvFileName name = LoadNameParam(message);
    const bool wholeCompany = LoadBoolParam(message, 1);
    KvMemoryLog("OruSimulationMgr::HandleLoadTOE: About to load TOE file");
    TOEFile* toe = gIOruDataMgr->GetTOEByName(name);
    if (!toe || !toe->mLoaded) {
        KvLog("OruSimulationMgr: Could not load toe file ", name);
        return;
    }
    if (toe->mVersionNumber > kNewestTOEVersion) {
        KvLog("OruSimulationMgr: You need a more recent version of the game for this .toe file: ", name);
        return;
    }
    if (!mSimulationReady) {
        return;
    }
    // A file without a setup ends in the "no platoon" or "no company" log line below.
    const SetupFile empty;
    const SetupFile& units = toe->mSetup ? *toe->mSetup : empty;
    int32_t alliedCompany = -1;
    const int32_t companies = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
    // Stops at the first flagged company, so with flags 0, 1, 1 the index is 1. It stays -1 when
    // none is flagged or there is no rules manager.
    for (int32_t i = 0; i < companies && alliedCompany < 0; ++i) {
        const MPCompanyRecord* record = gOruRulesMgr->GetCompany(i);
        if (record && record->mFlag) {
            alliedCompany = i;
        }
    }
    // A platoon needs a company to join. Without an allied one the code falls through to creating
    // the file's own company, even when the message asked for the platoon.
    if (!wholeCompany && alliedCompany >= 0) {
        if (units.mPlatoons.GetCount() == 0) {
            KvLog("OruSimulationMgr: The toe file has no platoon: ", name);
        } else if (!CreatePlatoon(units.mPlatoons[0], units, static_cast<uint32_t>(alliedCompany), true)) {
            KvLog("OruSimulationMgr: Could not create platoon ", units.mPlatoons[0].mName);
        }
    } else if (units.mCompanies.GetCount() == 0) {
        KvLog("OruSimulationMgr: The toe file has no company: ", name);
    } else if (!CreateCompany(units.mCompanies[0], units, true)) {
        KvLog("OruSimulationMgr: Could not create company ", units.mCompanies[0].mName);
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadTOE: TOE file loaded");
    LoadRefresh();
}

// Brings in the map, hands the scene to the camera and then fits the mission's setup to the map. A
// quick load skips the effects resources, the scene build and the object lighting, but still
// relights the rooms and rebuilds the room graph.
void OruSimulationMgr::HandleLoadMap(KvGameMessage* message) {
    const KvFileName name = LoadNameParam(message);
    const bool quick = LoadBoolParam(message, 1);
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Starting map load");
    KvFileData* files = GetFileData();
    const KvString resolved = files && name.Length() > 0 ? files->FindFileByName(name) : KvString("");
    // Falls back to the name as given when the file lookup is not available or finds nothing.
    const KvString path = resolved.Length() > 0 ? resolved : KvString(name);

    if (!quick) {
        gIOruEffectsMgr->LoadResources();
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Special effects initialized");
        if (!LoadMapScene(path)) {
            KvLog("SIMENGINE: LoadMap: Could not load map file ", name);
            // Leaves before the ready flag is set, so this call does not open the way for units.
            return;
        }
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Map loaded");
        // The scene is built: tagged model nodes find their rooms.
        gIOruDisplayMgr->CreateMapObjects();
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Scene built");
        LoadRefresh();
        GetWorldInterface().InitObjectLighting();
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Lighting burned to actors");
        LoadRefresh();
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Shadow callback set");
        LoadRefresh();
    } else {
        // The scene keeps its map; it has no mission state of its own to reset yet.
        KvMemoryLog("OruSimulationMgr::HandleLoadMap: Scene quickbuilt");
        LoadRefresh();
    }
    // What the map shipped is baked again from its lights, as every later relight bakes it.
    GetWorldInterface().RelightAllRooms();
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Lighting refreshed");
    LoadRefresh();
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Map controllers initialized");
    LoadRefresh();
    // After the map's own controllers: its doors decide what the graph's portals cost.
    if (mAwarenessMgr && gKvSimScene) {
        mAwarenessMgr->GetRoomGraph().Build(*gKvSimScene);
    }

    if (!mSimCamera || !mSimCamera->SetScene(gKvSimScene)) {
        KvLog("SIMENGINE: SetScene: Could set the scene for map file ", name);
        return;
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Camera scene set");
    // Set only once the camera has accepted the scene. HandleLoadMission and HandleLoadTOE test it
    // before they create anything.
    mSimulationReady = true;

    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    SetupFile empty;
    // A reference to the mission's own setup and not a copy: heights adjusted here are the ones
    // HandleLoadMission later creates its units from.
    SetupFile& setup = mission && mission->mSetup ? *mission->mSetup : empty;
    AdjustSetupHeights(setup);
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Floor heights adjusted");
    AddStationCoverPoints(setup);
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Station cover points added");
    MarkColdRooms(setup);
    // The test runs only after a full load, and only when it is enabled.
    if (mVoxelTest.mEnabled && !quick) {
        RunVoxelPerformanceTest();
    }
    KvMemoryLog("OruSimulationMgr::HandleLoadMap: Done with map load");
}

// Sets the cold flag of the rooms from the mission's list. All flags are cleared first, because a
// quick load keeps the rooms along with the marks of the previous mission.
void OruSimulationMgr::MarkColdRooms(const SetupFile& setup) {
    if (!gKvSimScene) {
        return;
    }
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        room->mCold = 0;
    }
    for (const SetupFileRoomEntry& entry : setup.mRooms) {
        if (!entry.mCold) {
            continue;
        }
        // An entry for a room the map lacks is passed over without a log line.
        if (KvSimRoom* room = gKvSimScene->FindRoom(LoadRoomName(entry.mRoom))) {
            room->mCold = 1;
        }
    }
}
