/*
 * Loads the game's data records at start-up, answers look-ups by name, id or index, and keeps the
 * selected mission and the player's progress. Initialize runs the base class first and then one
 * load step per kind of data; most steps go through LoadFolder, which searches a folder and hands
 * each file found to the table for that kind. Actors are the exception: GetActorId loads them on
 * demand and tells the clients. The TOE, the environment and the current mission each live in a
 * single slot that the next request overwrites. Selecting a mission arrives as a message and
 * rebuilds the mission, its game type and the objective definitions together.
 */
#include "data/data_mgr.h"

#include <exception>
#include <string>

#include "data/files/data_record_stream.h"
#include "data/files/sound_vol_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"

// Neither the constructor nor the destructor sets this pointer, so creating a manager does not by
// itself make it the global one.
OruDataMgr* gOruDataMgr = nullptr;

namespace {

// A folder searched on this machine, as it spells it.
std::string DataMgrHostPath(const KvString& path) {
    // An unallocated string has a null character pointer, which is passed on as an empty path.
    return PlatHostPath(path.Chars() ? path.Chars() : "");
}

void DataMgrSetZone(ExplosionZone& zone, float nearHalfHeight, float nearHalfWidth, float farHalfHeight,
                    float farHalfWidth, float length) {
    // The values are assigned by position, so the parameters must stay in the order of
    // ExplosionZone's fields.
    zone = ExplosionZone{nearHalfHeight, nearHalfWidth, farHalfHeight, farHalfWidth, length};
}

// Fills the five coefficient rows of one column. Columns that are not set keep the defaults of
// ExplosionData, and the column number is not checked here.
void DataMgrSetColumn(ExplosionData& explosion, int32_t column, float v0, float v1, float v2, float k1,
                      float k2) {
    float* values = explosion.mCombatCoefficients[column];
    values[ExplosionData::kRowV0] = v0;
    values[ExplosionData::kRowV1] = v1;
    values[ExplosionData::kRowV2] = v2;
    values[ExplosionData::kRowK1] = k1;
    values[ExplosionData::kRowK2] = k2;
}

// The radius and its square are stored together and have to agree: a radius of 3 is kept with 9.
// Changing one alone would leave the other out of step.
void DataMgrSetBlast(ExplosionData& explosion, bool directional, float radius) {
    explosion.mDirectional = directional ? 1 : 0;
    explosion.mBlastRadius = radius;
    explosion.mBlastRadiusSquared = radius * radius;
}

// The impact explosions differ only in their reach.
ExplosionData DataMgrImpactExplosion(float reach) {
    ExplosionData explosion;
    DataMgrSetBlast(explosion, true, reach);
    // The reach serves both as blast radius and as length of the front zone, while the back zone
    // stays 1.0 long whatever the reach.
    DataMgrSetZone(explosion.mFrontZone, 0.75f, 0.75f, 1.25f, 1.25f, reach);
    DataMgrSetZone(explosion.mBackZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetColumn(explosion, 2, 892.857f, -52.1429f, -25.0f, 2.5f, 0.0015f);
    return explosion;
}

} // namespace

OruDataMgr::OruDataMgr() {
    // The explosions are constants in the code and need no data file, so they can be used before
    // Initialize has run.
    BuildExplosions();
}

OruDataMgr::~OruDataMgr() = default;

// Run once, from the constructor: the general explosions are appended to their list, so a second
// run would leave six of them.
void OruDataMgr::BuildExplosions() {
    DataMgrSetBlast(mSmallExplosion, true, 1.0f);
    DataMgrSetZone(mSmallExplosion.mFrontZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetZone(mSmallExplosion.mBackZone, 1.0f, 0.25f, 1.25f, 0.375f, 1.0f);
    DataMgrSetColumn(mSmallExplosion, 0, 0.0f, 0.0f, 0.0f, 0.5f, 0.002f);
    DataMgrSetColumn(mSmallExplosion, 2, 892.857f, -52.1429f, -25.0f, 2.5f, 0.0015f);
    // The plain explosion and B reach 3, A and C reach 4. Equal pairs are still separate objects,
    // and GetMaterialImpactExplosion hands out their addresses.
    mImpactExplosion = DataMgrImpactExplosion(3.0f);
    mImpactExplosionA = DataMgrImpactExplosion(4.0f);
    mImpactExplosionB = DataMgrImpactExplosion(3.0f);
    mImpactExplosionC = DataMgrImpactExplosion(4.0f);
    // The order gives the index for GetGeneralExplosion: 0 has radius 3, 1 has radius 6 and 2 has
    // radius 12. These are not directional, so no zones are set.
    for (float radius : {3.0f, 6.0f, 12.0f}) {
        ExplosionData general;
        DataMgrSetBlast(general, false, radius);
        DataMgrSetColumn(general, 0, 930.571f, -1.02543f, 0.000328571f, 0.5f, 0.002f);
        mGeneralExplosions.Add(general);
    }
}

int32_t OruDataMgr::RegisterCreators() {
    // Without an object factory there is nowhere to register, which is not counted as an error:
    // the result is 0 either way.
    if (gKvObjectFactory) {
        RegisterDataFileCreators(*gKvObjectFactory);
        gKvObjectFactory->Register(kClassId_MissionFile, &MissionFile::Create);
    }
    return 0;
}

// Returns the base class's code if that is not 0, and then loads nothing. Otherwise it returns 0,
// or -1 when a load step threw. Records loaded before the exception stay in their tables.
int32_t OruDataMgr::Initialize() {
    int32_t result = KvGameDataMgr::Initialize();
    if (result == 0) {
        try {
            // A line follows each finished step, so when loading stops, the last of these lines in
            // the log shows which step was reached.
            KvMemoryLog("OruDataMgr::Initialize: Start");
            LoadHandHeldItems();
            KvMemoryLog("OruDataMgr::Initialize: Handheld items done");
            LoadProjectiles();
            KvMemoryLog("OruDataMgr::Initialize: Projectiles loaded");
            LoadGuns();
            KvMemoryLog("OruDataMgr::Initialize: Guns loaded");
            // A single file that cannot be loaded is left to the table, which is given the text to
            // report it with; the catch blocks below are for exceptions that end the whole
            // sequence.
            LoadVehicles();
            KvMemoryLog("OruDataMgr::Initialize: Vehicles loaded");
            LoadSoundVolumes();
            KvMemoryLog("OruDataMgr::Initialize: Sound vol entries loaded");
            LoadCombatModel();
            KvMemoryLog("OruDataMgr::Initialize: Combat model loaded");
            ListActorFiles();
            KvMemoryLog("OruDataMgr::Initialize: Characters list loaded");
            ListReplayFiles();
            KvMemoryLog("OruDataMgr::Initialize: Journals list loaded");
            LoadCampaignStates();
            KvMemoryLog("OruDataMgr::Initialize: Campaign state files loaded");
            LoadBestTimes();
            KvMemoryLog("OruDataMgr::Initialize: Best times loaded");
            LoadGameTypes();
            KvMemoryLog("OruDataMgr::Initialize: Game types loaded");
            LoadMissions();
            KvMemoryLog("OruDataMgr::Initialize: Mission lobbies loaded");
            LoadKitRestrictions();
            KvMemoryLog("OruDataMgr::Initialize: Kit restrictions");
            LoadOutfits();
            KvMemoryLog("OruDataMgr::Initialize: Outfits loaded");
            LoadUnlockedMissions();
            KvMemoryLog("OruDataMgr::Initialize: Unlocked missions loaded");
            LoadUnlockedOutfits();
            KvMemoryLog("OruDataMgr::Initialize: Unlocked outfits loaded");
            LoadMPActorFiles();
            KvMemoryLog("OruDataMgr::Initialize: Multiplayer Actors loaded");
            LoadLoadingTextFiles();
            KvMemoryLog("OruDataMgr::Initialize: Loading text files loaded");
        } catch (const std::exception& error) {
            KvLog("OruDataMgr::Initialize: Loading stopped: ", error.what());
            result = -1;
        } catch (...) {
            KvLog("OruDataMgr::Initialize: Loading stopped");
            result = -1;
        }
    }
    // Reached after a failure too, so callers have to read the returned code to learn whether the
    // loading was complete.
    SetInitialized(true);
    return result;
}

KvString OruDataMgr::GetRoot() const {
    // A manager that was given no directories works from the default root.
    return mDirectories ? mDirectories->mRoot : KvDirectories::GetDefaultRoot();
}

// Calls `load` once for each match. The argument is the search object itself, which FindNext moves
// on to the next file, so a callback that wants to keep the name has to copy it, as
// LoadLoadingTextFiles does.
template <typename Load> void OruDataMgr::ForEachFound(const char* folder, const char* pattern, Load load) {
    // The folder is appended without a separator, so it must begin with a backslash, as in
    // "\\data\\equip".
    const KvString folderPath = GetRoot() + folder;
    KvFileName search;
    bool found = search.FindFirstIn(KvString(pattern), folderPath);
    if (!found) {
        // An empty table is legal, but a missing data folder is the usual reason for one.
        KvLog("OruDataMgr: Found no ", pattern, " in ", DataMgrHostPath(folderPath));
    }
    while (found) {
        // Passed as const, so that a callback cannot alter the search while it is running.
        load(static_cast<const KvFileName&>(search));
        found = search.FindNext();
    }
    // Closed after an empty search as well as after a full one.
    search.FindClose();
}

template <typename R, typename Id>
void OruDataMgr::LoadFolder(OruRecordTable<R, Id>& table, const char* folder, const char* pattern,
                            const char* failText) {
    ForEachFound(folder, pattern, [&](const KvFileName& found) { table.LoadFound(found, failText); });
}

// Hand-held items, projectiles and guns share the folder "equip" and are told apart by extension
// alone.
void OruDataMgr::LoadHandHeldItems() {
    LoadFolder(mHandHeldItems, "\\data\\equip", "*.itm", "OruDataMgr: Could not load hand held item file ");
}

void OruDataMgr::LoadProjectiles() {
    LoadFolder(mProjectiles, "\\data\\equip", "*.prj", "OruDataMgr: Could not load projectile file ");
}

void OruDataMgr::LoadGuns() {
    LoadFolder(mGuns, "\\data\\equip", "*.gun", "OruDataMgr: Could not load gun file ");
}

void OruDataMgr::LoadVehicles() {
    LoadFolder(mVehicles, "\\data\\actor", "*.vcl", "OruDataMgr: Could not load vehicle file ");
}

void OruDataMgr::LoadOutfits() {
    LoadFolder(mOutfits, "\\data\\outfits", "*.off", "OruDataMgr: Could not load outfits file ");
}

// Game types lie in the same folder as the missions, which LoadMissions picks out by "*.mis".
void OruDataMgr::LoadGameTypes() {
    LoadFolder(mGameTypes, "\\data\\mission", "*.gtf", "OruDataMgr: Could not load game type file ");
}

void OruDataMgr::LoadKitRestrictions() {
    LoadFolder(mKitRestrictions, "\\data\\kits", "*.kil", "OruDataMgr: Could not load KitRestriction file ");
}

namespace {

// The file name is set after a failed load too, so a missing file is not tried on every call.
template <typename R> R* DataMgrLoadByName(R& record, const KvString& name) {
    // The record is a single slot: the same name again returns it without touching the disk, while
    // another name loads over the old contents.
    if (!(name == record.mFileName)) {
        // Without a file registry nothing is loaded, yet the name is still noted below, so a later
        // call with the same name does not try again.
        KvFileData* files = GetFileData();
        if (files) {
            record.Load(files->Register(name));
        }
        record.mFileName = KvFileName(name.Chars() ? name.Chars() : "");
    }
    return &record;
}

} // namespace

// The pointer is never null and leads to a member of the manager. Asking for a second name changes
// what a pointer from the first call shows, so callers must not hold two at once.
TOEFile* OruDataMgr::GetTOEByName(const KvString& name) {
    return DataMgrLoadByName(mTOE, name);
}

EnvironmentFile* OruDataMgr::GetEnvironmentByName(const KvString& name) {
    return DataMgrLoadByName(mEnvironment, name);
}

TOEFile* OruDataMgr::ResetTOE() {
    // Works on the same slot that GetTOEByName returns, so a TOE obtained earlier is reset with
    // it.
    mTOE.Reset();
    return &mTOE;
}

// Gives the caller a separate object to own; it does not enter the table of kit restrictions. The
// outcome of Load is not passed on, so a pointer comes back in either case.
std::unique_ptr<KitRestriction> OruDataMgr::LoadKitRestriction(int32_t fileId) const {
    auto restriction = std::make_unique<KitRestriction>();
    restriction->Load(fileId);
    return restriction;
}

void OruDataMgr::LoadCombatModel() {
    static const char* const kName = "CmbtModl.xml";
    KvFileData* files = GetFileData();
    KvFileName resolved;
    // Looked up by name alone, without a folder, so the search decides which data source supplies
    // the file.
    resolved.FindNamed(KvString(kName));
    if (!files || !resolved.IsFound()) {
        KvLog("OruDataMgr: Found no ", kName, " in any data source under ", DataMgrHostPath(GetRoot()),
              "; the combat model keeps its defaults");
        return;
    }
    const KvString key = resolved.GetFileName();
    // A failed load has logged its reason; the defaults are a playable combat model.
    if (!mCombatModel.Load(files->Register(key))) {
        // A load that fails midway may have changed some values, so all of them are put back to
        // the defaults.
        mCombatModel.Reset();
    }
    // Set even after a failed load, and so names the file that was found, not necessarily one
    // whose values are in use.
    mCombatModel.mFileName = KvFileName(key);
}

void OruDataMgr::LoadLoadingTextFiles() {
    // Only the paths are kept here; the texts themselves are not read. Each path is copied because
    // the search object is reused for the next match.
    ForEachFound("\\data\\shell", "loading*.txt",
                 [&](const KvFileName& found) { mLoadingTextFiles.Add(KvFileName(found.GetPath())); });
}

HandHeldItemFile* OruDataMgr::GetHandHeldItemByName(const KvString& name) const {
    return mHandHeldItems.GetByName(name);
}

ProjectileFile* OruDataMgr::GetProjectileByName(const KvString& name) const {
    return mProjectiles.GetByName(name);
}

// Looks the name up and loads the actor on its first use. This can read a file and post a message,
// so it is more than a plain query.
uint16_t OruDataMgr::GetActorId(const KvString& name) {
    // FindOrLoad returns only an id, so a grown table is the sign of a new load: a count going
    // from 12 to 13 means that this call loaded the actor, while an unchanged count means it was
    // already there or could not be loaded.
    const int32_t before = mActors.GetCount();
    const uint16_t id = mActors.FindOrLoad(name, "OruDataMgr: Could not load Actor file ");
    ActorFile* loaded = mActors.GetCount() > before ? mActors.Get(id) : nullptr;
    // The server's clients learn of each actor it loads; elsewhere nothing leaves.
    if (loaded && gKvGameMessageMgr && loaded->AddRef()) {
        // The message id and the class id come before the actor itself, and a receiver has to read
        // the parameters in that order.
        KvGameMessage* envelope = KvGameMessage::Create(kMsgID_SynchEnvelope);
        envelope->AddUShort(kMsgID_SynchActors);
        envelope->AddUShort(kClassId_ActorFile);
        envelope->AddParam(loaded);
        envelope->SetRecipientsMode3(1);
        gKvGameMessageMgr->PostIfGroupOwner(1, envelope, 1);
        // Gives up the reference that came with Create, so the envelope must not be used after
        // this.
        envelope->RemoveRef();
    }
    return id;
}

ActorFile* OruDataMgr::GetActorByName(const KvString& name) {
    // Goes through GetActorId, so an actor asked for by name for the first time is loaded and
    // announced as well.
    return mActors.Get(GetActorId(name));
}

GunFile* OruDataMgr::GetGunByName(const KvString& name) const {
    return mGuns.GetByName(name);
}

VehicleFile* OruDataMgr::GetVehicleByName(const KvString& name) const {
    return mVehicles.GetByName(name);
}

OutfitFile* OruDataMgr::GetOutfitByName(const KvString& name) const {
    return mOutfits.GetByName(name);
}

// Picks the explosion for a hit by material code and never returns null. Code 20, for example,
// gives C with a reach of 4, while a code not listed, such as 7, gives the plain one with a reach
// of 3. The pointers lead to members and last as long as the manager.
const ExplosionData* OruDataMgr::GetMaterialImpactExplosion(int32_t materialCode) const {
    switch (materialCode) {
    case 1:
    case 3:
    case 11:
    case 26:
        return &mImpactExplosionB;
    case 2:
    case 5:
    case 20:
    case 24:
        return &mImpactExplosionC;
    case 4:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return &mImpactExplosionA;
    default:
        return &mImpactExplosion;
    }
}

const ExplosionData* OruDataMgr::GetGeneralExplosion(int32_t i) const {
    // With the three explosions built by the constructor, 0 to 2 are valid; -1 or 3 gives null.
    return i >= 0 && i < mGeneralExplosions.GetCount() ? &mGeneralExplosions[i] : nullptr;
}

const KvFileName* OruDataMgr::GetLoadingTextFile(int32_t i) const {
    // The paths are in the order in which the search found them. The pointer leads into the list,
    // so it should not be kept across a reload.
    return i >= 0 && i < mLoadingTextFiles.GetCount() ? &mLoadingTextFiles[i] : nullptr;
}

void OruDataMgr::LoadMissions() {
    // Fills the table that the mission ids refer to. The mission being played is kept apart from
    // it, in mCurrentMission, and is loaded when it is selected.
    LoadFolder(mMissions, "\\data\\mission", "*.mis", "OruDataMgr: Could not load mission lobby file ");
}

int32_t OruDataMgr::RegisterHandlers() {
    // The first code that is not 0 ends the registration and is returned, so the later handlers
    // are then not registered.
    if (int32_t code = RegisterCampaignHandlers()) {
        return code;
    }
    const int32_t result = RegisterHandler(kMsgID_LoadMission, this, &OruDataMgr::HandleSelectMission, 0);
    return result != 0 ? result : RegisterSynchHandlers();
}

// Turns the table's unsigned id into a signed one, with -1 for an empty or unknown name. Ids must
// stay at or below 32767, since a larger one would turn negative in the cast.
int16_t OruDataMgr::GetMissionId(const KvString& fileName) const {
    if (!fileName.IsAllocated()) {
        return -1;
    }
    const uint16_t id = mMissions.GetId(fileName);
    return id == kNoId ? int16_t{-1} : static_cast<int16_t>(id);
}

KvString OruDataMgr::GetMissionFileName(int16_t id) const {
    // Accepts the -1 that GetMissionId gives for an unknown name and answers with an empty string.
    const MissionFile* mission = id < 0 ? nullptr : mMissions.Get(static_cast<uint16_t>(id));
    return mission ? KvString(mission->mFileName) : KvString("");
}

// Either output may be null when the caller does not need it. If there is no such mission, the
// result is false and both outputs keep their old contents.
bool OruDataMgr::GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const {
    const MissionFile* mission = mMissions.Get(static_cast<uint16_t>(id));
    if (!mission) {
        return false;
    }
    if (name) {
        name->mStringId = mission->mNameId;
        name->mText = mission->mName;
    }
    if (mapName) {
        mapName->mStringId = mission->mMapNameId;
        mapName->mText = mission->mMapName;
    }
    return true;
}

// Follows the same rule as GetMissionId: -1 for an empty or unknown name.
int16_t OruDataMgr::GetGameTypeId(const KvString& fileName) const {
    if (!fileName.IsAllocated()) {
        return -1;
    }
    const uint16_t id = mGameTypes.GetId(fileName);
    return id == kNoId ? int16_t{-1} : static_cast<int16_t>(id);
}

// A negative or unknown id gives false and leaves `name` as it was; with a null `name` the call
// only tests whether the game type exists.
bool OruDataMgr::GetGameTypeName(int16_t id, OruRulesShownName* name) const {
    const GameTypeFile* gameType = id < 0 ? nullptr : mGameTypes.Get(static_cast<uint16_t>(id));
    if (!gameType) {
        return false;
    }
    if (name) {
        name->mStringId = gameType->mNameId;
        name->mText = gameType->mName;
    }
    return true;
}

// The index counts the objectives of the current mission's script. The pointer leads into a vector
// that HandleSelectMission clears, so it must not be kept across a mission change.
const OruObjectiveDefinition* OruDataMgr::GetObjectiveDefinition(int32_t index) const {
    if (index < 0 || index >= GetObjectiveDefinitionCount()) {
        return nullptr;
    }
    return &mObjectiveDefinitions[static_cast<size_t>(index)];
}

// Reads three parameters: the mission's file name, a flag that says whether a game type applies,
// and the game type's file name. The mission is loaded first, then altered by the game type, and
// only then are the objectives listed and the clients told.
void OruDataMgr::HandleSelectMission(KvGameMessage* message) {
    const KvObject* missionParam = message->GetParam(0);
    const char* missionText = missionParam ? missionParam->GetStr() : nullptr;
    const KvString missionName(missionText ? missionText : "");
    KvFileData* files = GetFileData();
    // A missing or empty name means that no mission is selected, and the current one is emptied.
    if (files && missionText && *missionText) {
        mCurrentMission.LoadEngine(files->Register(missionName));
    } else {
        mCurrentMission.Reset();
    }
    // Set after the load or the reset, so the requested name stands whatever either of them did to
    // the record.
    mCurrentMission.mFileName = KvFileName(missionName);

    const KvObject* withGameType = message->GetParam(1);
    const KvObject* gameTypeParam = message->GetParam(2);
    const char* gameTypeText = gameTypeParam ? gameTypeParam->GetStr() : nullptr;
    // The flag alone is not enough: without a name in the third parameter the mission is treated
    // as having no game type.
    if (withGameType && withGameType->GetBool() && gameTypeText) {
        mCurrentGameTypeId = mGameTypes.GetId(KvString(gameTypeText));
        // The mission lends only its setting here: its own forces and notes are removed, and below
        // its script gives way to the game type's.
        mCurrentMission.mSetup->ClearForcesAndNotes();
        // A game type we do not know brings no script, so the mission keeps none either.
        const GameTypeFile* gameType = mGameTypes.Get(mCurrentGameTypeId);
        if (gameType) {
            *mCurrentMission.mScript = *gameType->mScript;
        } else {
            mCurrentMission.mScript->Clear();
        }
        // The briefing belongs to the mission's own script, so both its string id and its text are
        // cleared.
        mCurrentMission.mBriefingId = -1;
        mCurrentMission.mBriefingText = "";
    } else {
        mCurrentGameTypeId = kNoId;
    }

    // Rebuilt only now because the game type may have replaced the script; done earlier, the list
    // would show the mission's own objectives. The order is that of the script, so index 0 is its
    // first objective.
    mObjectiveDefinitions.clear();
    for (const ScriptObjective& objective : mCurrentMission.mScript->mObjectives) {
        OruObjectiveDefinition definition;
        definition.mScriptId = objective.mScriptId;
        definition.mText = objective.mText;
        definition.mStringId = objective.mStringId;
        definition.mDescription = objective.mDescription;
        definition.mDescriptionId = objective.mDescriptionId;
        definition.mAddPregame = objective.mAddPregame;
        mObjectiveDefinitions.push_back(definition);
    }

    // Sent once the mission, the script and the objectives are final. The message that resets the
    // objectives is posted after it.
    SendCurrentMissionToClients();
    if (gKvGameMessageMgr) {
        KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetObjectives);
        reset->SetRecipientsMode1(1);
        gKvGameMessageMgr->PostIfGroupOwner(1, reset, 0);
        // The creator's reference is dropped once the message has been posted, as GetActorId does
        // with its envelope.
        reset->RemoveRef();
    }
}

namespace {

// Makes the map key from the characters and their stored length; an unallocated string becomes the
// empty key.
std::string DataMgrKey(const KvString& s) {
    return s.Chars() ? std::string(s.Chars(), s.Length()) : std::string();
}

const char* const kBestTimesName = "best_times.xml";
const char* const kUnlockedMissionsName = "unlocked_missions.xml";
const char* const kUnlockedOutfitsName = "unlocked_outfits.xml";

} // namespace

// The player's progress lives in the game's folder, never in whatever folder the process was
// started from; without a directory set there is no such folder and nothing is read or written.
KvFileName OruDataMgr::GetProgressPath(const char* name) const {
    return KvFileName(mDirectories ? (mDirectories->mRoot + "\\" + name).Chars() : "");
}

// Goes from the registry's id to the path and then asks the platform layer, which reports through
// `exists`; the path it returns is not needed. Without a registry the path is empty.
bool OruDataMgr::ProgressFileExists(int32_t file) const {
    KvFileData* files = GetFileData();
    const KvString path = files ? files->FindFile(file) : KvString();
    bool exists = false;
    PlatResolveHostPath(path.Chars() ? path.Chars() : "", exists);
    return exists;
}

// Gives -1 when there is no registry or no directory. The load methods test for that before they
// touch a file.
int32_t OruDataMgr::RegisterProgressFile(const char* name) const {
    KvFileData* files = GetFileData();
    return files && mDirectories ? files->RegisterPath(GetProgressPath(name)) : -1;
}

const SoundVolEntry& OruDataMgr::GetSoundVolume(const KvString& soundName) const {
    // The tables keep their names lowered, so a caller's "Low_Amb1.wav" finds its entry.
    KvString lowered = soundName;
    lowered.MakeLower();
    const auto found = mSoundVolumes.find(DataMgrKey(lowered));
    // A sound without an entry of its own falls back to the base class, which is asked with the
    // name as the caller spelled it. A reference to a found entry holds until LoadSoundVolumes
    // clears the table.
    return found == mSoundVolumes.end() ? OruDefaultDataMgr::GetSoundVolume(soundName) : found->second;
}

void OruDataMgr::LoadSoundVolumes() {
    // The table and its counter start again together, so the running numbers after a reload begin
    // at 0 once more.
    mSoundVolumes.clear();
    mSoundVolumeCount = 0;
    KvFileData* files = GetFileData();
    if (!files) {
        return;
    }
    const KvString folder = GetRoot() + "\\data\\sound";
    for (int32_t category = 0; category < SoundVolFile::kCategoryCount; ++category) {
        SoundVolFile volumes;
        KvFileName search;
        // Most installations lack some categories: a missing file is no news.
        for (bool found = search.FindFirstIn(KvString(SoundVolFile::GetFileName(category)), folder); found;
             found = search.FindNext()) {
            // Registered by its full path, not by its name, because the search can find files of
            // the same name in more than one place and each has to be read. One that does not load
            // is skipped and the search goes on.
            if (!volumes.Load(files->RegisterPath(KvFileName(search.GetPath())))) {
                continue;
            }
            for (const SoundVolEntry& entry : volumes.mEntries) {
                // The first entry for a sound fixes its running number and category; later ones
                // replace only the other values. If a sound gets number 5 in category 0 and turns
                // up again in category 2, it takes the new settings but stays number 5 in category
                // 0.
                auto [slot, added] = mSoundVolumes.try_emplace(DataMgrKey(entry.mSoundName), entry);
                if (added) {
                    slot->second.mRunningNumber = mSoundVolumeCount++;
                    slot->second.mCategory = static_cast<uint32_t>(category);
                } else {
                    // Both values are saved first, because the assignment below overwrites the
                    // whole entry, these two fields included.
                    const uint32_t number = slot->second.mRunningNumber;
                    const uint32_t firstCategory = slot->second.mCategory;
                    slot->second = entry;
                    slot->second.mRunningNumber = number;
                    slot->second.mCategory = firstCategory;
                }
            }
        }
        search.FindClose();
    }
}

void OruDataMgr::UnlockMission(const KvFileName& mission) {
    // The progress file is registered at the moment of unlocking, so a directory set after
    // start-up is respected. Without one the id handed over is -1.
    mUnlockedMissions.Unlock(mission, RegisterProgressFile(kUnlockedMissionsName));
}

void OruDataMgr::UnlockOutfit(const KvFileName& outfit) {
    mUnlockedOutfits.Unlock(outfit, RegisterProgressFile(kUnlockedOutfitsName));
}

bool OruDataMgr::SaveBestTimes() {
    return mBestTimes.Save(RegisterProgressFile(kBestTimesName));
}

void OruDataMgr::LoadBestTimes() {
    // Unlike the unlocked missions and outfits, a missing file of best times is not created here.
    if (const int32_t file = RegisterProgressFile(kBestTimesName); file >= 0) {
        mBestTimes.Load(file);
    }
}

void OruDataMgr::LoadUnlockedMissions() {
    const int32_t file = RegisterProgressFile(kUnlockedMissionsName);
    if (file < 0) {
        return;
    }
    // On a first start there is no file yet, so the list is reset to its initial state and written
    // out at once. Resetting before saving matters, since the new file must hold that state and
    // not what was in memory.
    if (ProgressFileExists(file)) {
        mUnlockedMissions.Load(file);
    } else {
        mUnlockedMissions.Reset();
        mUnlockedMissions.Save(file);
    }
}

// Works as LoadUnlockedMissions does, with its own list and file: load what exists, otherwise
// reset and write a first version.
void OruDataMgr::LoadUnlockedOutfits() {
    const int32_t file = RegisterProgressFile(kUnlockedOutfitsName);
    if (file < 0) {
        return;
    }
    if (ProgressFileExists(file)) {
        mUnlockedOutfits.Load(file);
    } else {
        mUnlockedOutfits.Reset();
        mUnlockedOutfits.Save(file);
    }
}
