#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/files/inventory.h"
#include "foundation/containers/array.h"
#include "foundation/containers/hash_table.h"
#include "foundation/containers/list.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/simulation_mgr.h"
#include "simulation/oru_sim_controller.h"

class AIPath;
class AwarenessMgr;
class ExplosionData;
struct KvRayHitInfo;
class KvRenderRoom;
class KvSimRoom;
class SetupFile;
class SetupFileActorEntry;
class SetupFileCompanyEntry;
class SetupFilePlatoonEntry;
class SetupFileTeamEntry;
class SetupFileVehicleEntry;
class SetupFileObjectEntry;
class SetupFileZoneEntry;
class OruObstacleMap;
class OruGameInfo;
class SimCamera;
class SimMiniMap;
class VaskObstacleMap;

// The simulation manager: the controllers of the current mission in a list and a name table, the
// camera, awareness, mini map and obstacle map, the mission resets and the frame. It hears the
// simulation's game messages; the handlers whose subjects are not built yet take their messages
// and do nothing with them.
class OruSimulationMgr : public KvSimulationMgr, public OruDefaultSimulationMgr {
public:
    static constexpr int32_t kHandlerCount = 56;
    static constexpr int32_t kCreatorCount = 30;
    static constexpr int32_t kTOEFileCount = 36;
    static constexpr int32_t kControllerTableSize = 256;
    static constexpr float kPausedStep = 1e-6f;
    static constexpr uint32_t kWaitingForPlayersTextId = 0x026001FC;
    // Game state 6.2.0x1A0F: in the mission, networked, synchronised start.
    static constexpr uint32_t kMissionStartWaitCode = 0x06021A0F;

    using ControllerTable = KvHashTable<KvString, OruSimController*>;

    struct PendingExplosion {
        float mFireTime = 0.0f;
        int32_t mIndex = 0;
        float mPosition[3] = {};
        KvSimRoom* mRoom = nullptr;
    };

    OruSimulationMgr();
    ~OruSimulationMgr() override;

    KvManager* AsManager() { return this; }
    // The framework part's start-up, then the awareness manager and the mini map; the
    // framework's code is returned, but the manager counts as initialised whatever it was.
    int32_t Initialize() override;
    int32_t RegisterHandlers() override;
    int32_t RegisterCreators() override;
    // The game manager's mission reset: quick keeps the map, its scene and its own controllers.
    void Reset(uint8_t flag) override { ResetMission(flag != 0); }
    void ResetMission(bool quick) override;
    void Update() override { Run(); }
    void Terminate() override { Shutdown(); }
    // Message 55 makes the simulation ready; 109 {KvFloat} sets the world's far distance to 10
    // less than the view distance.
    void ProcessMessage(KvGameMessage* message) override;
    // 55 and 109 reach ProcessMessage through this handler.
    void HandleProcessorMessage(KvGameMessage* message);
    // Message 469 {KvBool}: the obstacle map fills the window, or goes back to its corner.
    void HandleObstacleCapture(KvGameMessage* message);
    // The corner view of 150 x 150 cells, 160 pixels from the display's right edge.
    void CreateObstacleMapView();

    void Startup();
    void QuickStartup();
    void Shutdown();
    void QuickShutdown();
    void ReleaseControllers();
    void RemoveTransientControllers();
    void ReleaseViewObjects();
    // Takes the controller out of the table and the list and drops the list's reference. Of two
    // controllers under one name only this one's table entry goes.
    void RemoveController(OruSimController* controller);
    // At the end of the list; the list holds one reference.
    void AppendController(OruSimController* controller);
    // Into the name table and at the end of the list, with the registry's reference. A controller
    // already listed is left as it is: entered twice it would be linked to itself.
    void AddController(OruSimController* controller);
    // The first controller of that name in the table's probe order, or null.
    OruSimController* FindController(const KvString& name) const override;
    // Every soldier and vehicle gets the next number.
    void AdvanceControllerNumber() { ++mControllerCount; }

    // Mission population: each posts its announcements and creation messages through the owner of
    // group 1 and makes the AI units; false when a unit or one of its children could not be made.
    bool CreateCompany(const SetupFileCompanyEntry& entry, const SetupFile& units, bool allied) override;
    bool CreatePlatoon(const SetupFilePlatoonEntry& entry, const SetupFile& units, uint32_t company,
                       bool allied) override;
    bool CreateFireTeam(const SetupFileTeamEntry& entry, const SetupFile& units, uint32_t company,
                        uint32_t platoon, bool aiLed, bool allied) override;
    bool CreateVehicle(const SetupFileVehicleEntry& entry, const SetupFile& units, uint32_t company);
    bool CreateHuman(const SetupFileActorEntry& actor, uint32_t company, uint32_t platoon, uint32_t team,
                     uint32_t member, bool allied) override;
    // Slots 0 to 3 of the kit, then the kit's name and the choice of slot 0.
    void EquipFromKitFile(int32_t objectId, const KvFileName& kit);
    // The flag of the difficulty (0 easy, 1 normal, 2 hard); any other difficulty creates nothing.
    static bool IsCreatedAtDifficulty(uint8_t easy, uint8_t normal, uint8_t hard, int32_t difficulty);
    // Where a soldier without a set position starts (see the placement block below).
    void PlaceInInsertionZone(KvVector3& position, float& facing, uint32_t company, int32_t ownerSlot);
    void PlaceAwayFromRecon(KvVector3& position, float& facing);
    // The order in which the four team zones and the 36 slot points are handed out: shuffled in a
    // multiplayer game with random zones, else the identity.
    void RandomizeInsertionOrder();
    const int32_t* GetZoneOrder() const { return mZoneOrder; }
    const int32_t* GetSlotOrder() const { return mSlotOrder; }

    // The frame: see the gates in the body.
    void Run();
    void PrepareView() override;
    // 3 beyond the row's third distance times the zoom, 2 beyond its second, 1 beyond its
    // first, else 0; a detail level outside 0 to 2 takes the nearest row.
    static int32_t HumanDetailLevel(float distance, float zoom, int32_t detailLevel);
    // Room for the blasts that are not built yet.
    void SpreadBlast(const PendingExplosion& explosion);
    // Queued for its fire time.
    void CreateGeneralExplosion(float fireTime, int32_t index, const float position[3], KvSimRoom* room);

    bool SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                      int32_t increments, int32_t lineChecks, bool enabled) override;
    // The command line's seventh value switches the test on.
    struct VoxelTest {
        float mIndoorStart = 2.0f;
        float mIndoorStep = 0.5f;
        float mOutdoorStart = 4.0f;
        float mOutdoorStep = 2.0f;
        int32_t mIncrements = 10;
        int32_t mLineChecks = 1000;
        bool mEnabled = false;
    };
    const VoxelTest& GetVoxelTest() const { return mVoxelTest; }
    // Beyond these a command line would keep the game timing rays for days.
    static constexpr int32_t kVoxelTestMaxIncrements = 1000;
    static constexpr int32_t kVoxelTestMaxLineChecks = 1000000;
    // After the map load: every room rebuilt with each size of the series and timed, then left
    // with its fastest, and "voxeltest.txt" written. False (logged, nothing rebuilt) for sizes
    // that do not stay above 0 or counts out of range.
    bool RunVoxelPerformanceTest();
    // Out of every voxel; back into them for the map's doors, glass and other dynamic objects,
    // which take their portals again.
    void UnlinkAllControllers();
    void RelinkAllControllers();

    bool IsMissionStarted() const override { return mMissionStarted; }
    bool AreObjectsActive() const override { return KvSimulationMgr::AreObjectsActive(); }
    float GetSpottingDistance() const override { return mSpottingDistance; }
    void SetDetailLevel(int32_t level) override { mDetailLevel = level; }
    void GetShooterTallies(std::vector<OruShooterTally>& out) const override;
    void GetHumans(std::vector<ISimHuman*>& out) const override;
    ISimHuman* GetHuman(int32_t objectId) const override;
    uint32_t GetMapCheckValue() const override;

    bool IsSimulationReady() const { return mSimulationReady; }
    // The run test of the members that keep per-frame state (the awareness): the mission's
    // map and objects are loaded.
    bool ForwardToChild() const { return mSimulationReady; }
    bool IsFirstFrameDone() const { return mFirstFrameDone; }
    int32_t GetDetailLevel() const { return mDetailLevel; }
    uint32_t GetExplosionStamp() const { return mExplosionStamp; }
    int32_t GetPendingExplosionCount() const { return mPendingExplosions.GetCount(); }
    // The soldier of an object id as the rules manager asks of him; null for any other object.
    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override;
    IOruRulesVehicle* GetVehicle(int32_t objectId, int32_t* company) const override;
    bool GetObjectOwner(int32_t objectId, int8_t* owner) const override;
    bool IsPlayerControlled(int32_t objectId, int8_t* player) const override;
    bool IsSwitchingEnabled() const { return mSwitchingEnabled; }
    // Whether the server takes the players' requests to follow another soldier (message 21).
    void SetSwitchingEnabled(bool on) override { mSwitchingEnabled = on; }
    uint16_t GetControllerCount() const { return mControllerCount; }
    float GetRunSpeedFactor() const override { return mRunSpeedFactor; }
    // What the side knows of the object: 1 and its true position once a member perceives it,
    // 2 and the last known position when members only lost sight of it, else 0.
    int32_t FindSideKnowledgeOf(OruSimController* object, int32_t side, KvVector3& outPoint, float* outTime);
    // 0 the local player's own object, 2 one another machine drives, 1 anything else (the AI's,
    // or no object).
    int32_t ClassifyObject(int32_t id) const;
    // The mission never ends by itself here: always true with the result 2.
    static bool CheckMissionEnd(uint32_t& result);
    IOruSimController* FindUseTarget(IOruSimController* soldier, float distance) override;
    const KvVector3* FindChargePointNear(const KvVector3& point, float radius) const override;
    // Where demolition charges may be placed; nothing fills it from the mission files yet.
    std::vector<KvVector3> mChargePoints;
    // One path request at a time, a search per candidate goal; a new request joins the pending
    // searches. The searches are the AI manager's.
    bool RequestPath(bool snap, const KvVector3& start, const KvVector3& end, std::vector<KvVector3>& path,
                     int32_t requestId) override;
    int32_t PollPath(std::vector<KvVector3>& path, int32_t stepBudget) override;
    void CancelPath() override;
    void ClearPathRequests();
    int32_t GetPathRequestId() const { return mPathRequestId; }
    size_t GetPathSearchCount() const { return mPathRequests.size(); }
    // The watched soldier's stun, for the HUD: false and 0 while he is not stunned or there is
    // none.
    bool IsPlayerStunned() const override;
    float GetPlayerStunFraction() const override;
    // Every soldier's actor name, in list order.
    void CollectHumanActorNames(KvArray<KvString>& names) const;
    // An empty inventory for the kit screens.
    static std::unique_ptr<Inventory> CreateInventory();
    // A grid view of the scene for the AI, the caller's to keep.
    static std::unique_ptr<VaskObstacleMap> CreateObstacleMap();
    // The first soldier whose fire team a player leads (or who has none): whom spotlights follow.
    OruSimController* FindFirstHumanWithSoldierAI() const;
    // The brass effect asks a gun where its cases fly out; null gives zero vectors.
    static void GetBrassEjectionPoint(KvVector3& out, IOruSimController* gun);
    static void GetBrassEjectionDirection(KvVector3& out, IOruSimController* gun);
    // The mission script's 429 for the named controller, through the server.
    void PostMessage429ForController(const KvString& name) const;
    // Whether a message about the object comes from its owner or from the server; logged if not.
    static bool IsFromOwnerOrServer(const KvGameMessage* message, const OruSimController* object,
                                    const char* handler);
    uint8_t GetEnvironmentFlag() const override { return mEnvironmentFlag; }
    // Once a frame, after the awareness update: the player's aim point and whether it is on an
    // enemy soldier.
    void UpdateAimTarget();
    bool IsAimTargetValid() const { return mAimTargetValid; }
    const float* GetAimTarget() const { return mAimTarget; }
    // The aim target is the aim point the player's rounds go to and the reticle is drawn over.
    bool IsAimPointValid() const override { return mAimTargetValid; }
    KvVector3 GetAimPoint() const override { return KvVector3(mAimTarget[0], mAimTarget[1], mAimTarget[2]); }
    int32_t GetStoredIndex() const { return mStoredIndex; }
    int32_t GetServerSoldierId() const { return mServerSoldierId; }
    int32_t GetTOEFileCount() const { return mTOEFileCount; }
    OruSimController* GetControllerListHead() override { return &mControllerHead; }
    OruSimController* GetControllerListTail() override { return &mControllerTail; }
    ControllerTable* GetControllerTable() const { return mControllerTable.get(); }
    SimCamera* GetSimCamera() const override { return mSimCamera.get(); }
    int32_t GetCameraMode() const override;
    AwarenessMgr* GetAwarenessMgr() const override { return mAwarenessMgr.get(); }
    SimMiniMap* GetMiniMap() const override { return mMiniMap.get(); }
    OruObstacleMap* GetObstacleMap() const { return mObstacleMap.get(); }
    KvList<OruSimController*>& GetRemovalQueue() { return mRemovalQueue; }
    KvList<OruSimController*>& GetTakeOutQueue() { return mTakeOutQueue; }

    // The mission load chain: 116 posts 117, which resets the mission (122) and loads the map
    // (120); 116 then populates the mission and posts 118, 376, 94 and 23.
    void HandleLoadMission(KvGameMessage* message);
    void HandleLoadEnvironment(KvGameMessage* message);
    void HandleLoadTOE(KvGameMessage* message);
    void HandleLoadMap(KvGameMessage* message);
    // 70 enters the soldiers, projectiles, vehicles, guns, explosives and manipulatable objects;
    // 71 and 425 queue a controller for removal or take-out at the end of the frame.
    void HandleObjectCreated(KvGameMessage* message);
    void HandleDeleteObject(KvGameMessage* message);
    void HandleRemoveFromWorld(KvGameMessage* message);

    // The handlers of subjects that are not built yet.
    void HandleCreateMPToe(KvGameMessage* message);
    void HandleHumanReplaced(KvGameMessage* message);
    void HandleObserverModeEntered(KvGameMessage* message);
    void HandleObserverModeLeft(KvGameMessage* message);
    void HandleControllerCount(KvGameMessage* message);
    void HandleControlTransfer(KvGameMessage* message);
    void HandleObserveHuman(KvGameMessage* message);
    void HandleWaitFinished(KvGameMessage* message);
    void HandleFollowNextTeam(KvGameMessage* message);
    void HandleFollowPreviousTeam(KvGameMessage* message);
    void HandleFollowNextMember(KvGameMessage* message);
    void HandleFollowPreviousMember(KvGameMessage* message);
    void HandleFollowTeam(KvGameMessage* message);
    void HandleMagazineChanged(KvGameMessage* message);
    void HandleMagazineSelected(KvGameMessage* message);
    void HandleProjectileDetonation(KvGameMessage* message);
    void HandleExplosiveDetonation(KvGameMessage* message);
    void HandleShot(KvGameMessage* message);
    void HandleSurfaceHit(KvGameMessage* message);
    void HandleControllerHit(KvGameMessage* message);
    void HandleShotMiss(KvGameMessage* message);
    void HandleImpactEffect(KvGameMessage* message);
    void HandleCasualty(KvGameMessage* message);
    // Message 411's parameters applied to the soldier when they name a bone and a death motion;
    // false (logged) when they do not.
    static bool TakeCasualty(KvGameMessage* message, OruSimController& controller);
    void HandleStunEnd(KvGameMessage* message);
    void HandleObjectDamage(KvGameMessage* message);
    void HandleVehicleDamage(KvGameMessage* message);
    void HandleShotReport(KvGameMessage* message);
    void HandleBeginFiring(KvGameMessage* message);
    void HandleEndFiring(KvGameMessage* message);
    void HandleProjectileLaunch(KvGameMessage* message);
    void HandleItemPlaced(KvGameMessage* message);
    void HandleUseTarget(KvGameMessage* message);
    void HandleSkybox(KvGameMessage* message);
    void HandleFog(KvGameMessage* message);
    void HandleMotionStyle(KvGameMessage* message);
    void HandleRespawnHuman(KvGameMessage* message);
    void HandleKitChange(KvGameMessage* message);
    void HandleSpottingDistance(KvGameMessage* message);
    void HandleSimFlag(KvGameMessage* message);
    void HandlePlayerStatus(KvGameMessage* message);
    void HandleProjectileSubstitute(KvGameMessage* message);
    void HandleAttachedLight(KvGameMessage* message);

    // Shots, impacts, detonations, blasts and the shot report.
    static constexpr int32_t kMaxShotContinuations = 16;
    void ReportShotPassing(OruSimController* shooter, const KvVector3& origin, const KvVector3& direction,
                           float length);
    static KvVector3 DeflectDirection(const KvVector3& direction, float before, float after);
    void ContinueShot(OruSimController* shooter, int32_t index, const KvVector3& start,
                      const KvVector3& direction, float distance, KvSimController* ignored, KvSimRoom* room,
                      float& energy, int32_t depth);
    // The crossed faces of one ray up to its hit: 399 now and then, 410 for marked faces.
    void PostPassThroughEffects(const KvRayHitInfo& hit);
    void SpreadBlast(OruSimController* source, OruSimController* owner, OruSimController* target,
                     KvSimRoom* room, KvSimRoom* from, const KvVector3& point, const ExplosionData& data);
    void ApplyBlastToRoom(OruSimController* source, OruSimController* owner, OruSimController* target,
                          KvSimRoom* room, KvSimRoom* from, const KvVector3& point,
                          const ExplosionData& data);
    void ApplyDirectionalBlast(OruSimController* source, OruSimController* owner, OruSimController* target,
                               KvSimRoom* room, KvSimRoom* from, const KvVector3& point,
                               const KvVector3& direction, const ExplosionData& data);
    struct BlastZones {
        KvPlane mNear;
        KvPlane mFront[4];
        KvPlane mBack[4];
    };
    void SpreadDirectionalBlast(OruSimController* source, OruSimController* owner, OruSimController* target,
                                KvSimRoom* room, KvSimRoom* from, const KvVector3& point,
                                const KvVector3& direction, const BlastZones& zones,
                                const ExplosionData& data);
    void ApplyBlastThroughWalls(OruSimController* source, OruSimController* owner, KvSimRoom* room,
                                const KvVector3& point, const KvVector3& direction, float reach);
    void ReportExplosionNoise(OruSimController* owner, const KvVector3& position, int32_t flag);
    // The one way shot noise reaches the awareness manager: through the room graph, from the shooter.
    void ReportShotNoise(const KvString& sound, OruSimController* shooter);
    void SpawnTracerEffect(KvSimRoom* room, const KvVector3& muzzle, const KvVector3& direction,
                           OruSimController* shooter) override;
    uint32_t NextExplosionStamp() { return ++mExplosionStamp; }
    // The index in the first parentheses, the delay in the second: "(2)(0.5)"; an index the data
    // has no general explosion for is logged and queues nothing.
    void CreateGeneralExplosion(const char* text, const KvVector3& position, KvSimRoom* room) override;
    const PendingExplosion& GetPendingExplosion(int32_t i) const { return mPendingExplosions[i]; }
    // ---- control transfer, observation, respawn and the game flow ----
    // The controllers whose object ids the state manager names as controlled and viewed; null
    // when there is none.
    OruSimController* GetPlayerController() const override;
    // The object id of the soldier the local player controls, as the state manager keeps it.
    int32_t GetLocalSoldierId() const override;
    IOruSimController* GetPlayerInterface() const;
    OruSimController* GetViewedController() const override;
    IOruSimController* GetViewedInterface() const;
    void GetViewPosition(KvVector3& out) const override;
    uint8_t GetViewFlag() const override;
    IOruSimController* GetCameraFollowed() const override;
    bool GetCameraPosition(KvVector3& out) const override;
    // Whether the player of the system id may watch soldiers of other companies: an observer,
    // or anyone known outside a "Team" game. An unknown id is logged and may not.
    bool CanObserveAnyone(int8_t systemId) const;
    // Hands each player slot of a company's kind-1 mask that has not joined group 1 its own
    // soldier of its platoon; when the whole platoon is simulated here, the platoon leaves play.
    void SelectObserveesForAll();
    void SelectObservee(int8_t slot);
    void RefreshHumanActorRecords();
    // Stand-in until the departed-player pass is built: it only counts the slots it is given.
    void HandleDepartedPlayer(int8_t slot);
    const std::vector<int8_t>& GetDepartedPlayers() const { return mDepartedPlayers; }
    // Resets awareness, which rebuilds the room-portal graph from the loaded scene.
    void ResetAwareness();
    // Saves the setup as the named TOE file of the temporary folder and records it for the
    // mission load; false when it could not be written.
    bool WriteMPTOEFile(const char* name, const SetupFile& setup);
    // One file per player, per team or for every player together; a company nobody joined
    // writes no file.
    void CreateSoloTOEFiles();
    void CreateTeamTOEFiles();
    void CreateCoopTOEFiles();
    const KvFileName& GetTOEFileName(int32_t index) const { return mTOEFiles[index]; }
    // Fills the fire team with AI soldiers of the platoon's restricted actors up to three
    // members; their actor files carry the digit.
    void AddBackupActors(int32_t platoon, SetupFileTeamEntry& fireTeam, SetupFile& setup, char digit);
    // Players without a position are placed: into the platoons that need them most through the
    // rules manager's request (253), or, when nobody has one yet, at random (254); whoever fits
    // nowhere becomes an observer (285). Each assignment marks its player before the next pick.
    void AssignOpenPositions();
    // The free positions of the platoons in use, members before fire teams before platoons;
    // answers how many free positions the partly filled platoons have.
    int32_t CollectOpenPositions();
    void CollectUnassignedPlayers();
    // Whether a placed player holds the position.
    static bool IsPositionTaken(int32_t platoon, int32_t fireTeam, int32_t member);
    // At least two different teams among the platoons in use.
    bool HasAtLeastTwoTeams() const;
    struct OpenPosition {
        int32_t mPlatoon = 0;
        int32_t mFireTeam = 0;
        int32_t mMember = 0;
        bool mValid = false;
    };
    int32_t GetOpenPositionCount() const { return mOpenPositionCount; }
    const OpenPosition& GetOpenPosition(int32_t index) const { return mOpenPositions[index]; }
    int32_t GetUnassignedPlayerCount() const { return mUnassignedPlayerCount; }
    int32_t GetFreeInPlatoon(int32_t platoon) const { return mFreePerPlatoon[platoon - 1]; }
    // One load message (118) per recorded TOE file, for the mission load of a multiplayer game.
    void PostLoadTOEMessages();
    // True when the message comes from the server (or the game is local); otherwise logged.
    static bool IsFromServer(const KvGameMessage* message, const char* handler);

private:
    // Before the Team and Coop builders: positions for whoever has none (for everybody with
    // random teams), then every player is placed again.
    void PlaceLobbyPlayers();
    // The random pass of AssignOpenPositions.
    void AssignPositionsAtRandom();
    // 285 for the slot: nowhere to play, so the player observes.
    static void TurnAway(int8_t slot);
    std::vector<int8_t> mDepartedPlayers;
    OpenPosition mOpenPositions[kTOEFileCount];
    int32_t mOpenPositionCount = 0;
    int32_t mUnassignedPlayers[kTOEFileCount] = {};
    int32_t mUnassignedPlayerCount = 0;
    int32_t mFreePerPlatoon[4] = {};

public:
    // ---- ratings, line of fire and awards ----
    static constexpr float kLeaderShare = 0.33333334f;
    // The actor's skill plus the platoon leader's bonus and the difficulty's adjustment, less 2
    // for a wound; the integer form ignores the wound and is 8 in arcade mode. Whatever the
    // actor file says, the ratings stay within 0 to 8.
    int32_t GetWeaponRatingInt(IOruSimController* soldier) const override;
    float GetWeaponRating(IOruSimController* soldier) const override;
    float GetStealthRating(IOruSimController* soldier) const override;
    // The actor's leadership, less 2 when wounded, within 0 to 8.
    static int32_t GetLeadership(const ISimHuman& soldier);
    // A third of the leadership of the platoon's best leader; 0 without one. The leader is
    // remembered per soldier until he is destroyed or the mission resets.
    float GetLeaderBonus(ISimHuman& soldier) const;
    // The difficulty's skill adjustment of the combat model for the soldier's side.
    static int32_t GetSkillAdjustment(const ISimHuman& soldier);
    bool IsLineOfFireClear(IOruSimController* shooter, const KvVector3& target, float radius) override;
    bool IsLineOfFireClearByAngle(IOruSimController* shooter, const KvVector3& target, float maxAngle,
                                  float minDistance2) override;
    // The campaign's medals and ribbons (message 447) for every soldier with a campaign record,
    // from his record and the mission's shooting. The statistics screen asks once per mission it
    // evaluates, after the shooting is gathered.
    void AwardMissionResults() override;
    void OnGameStateChanged(KvGameMessage* message) override;

private:
    float RateSkill(ISimHuman& soldier, int32_t skill, bool wounds) const;
    // Soldier object id to his platoon leader's.
    mutable std::unordered_map<int32_t, int32_t> mLeaderCache;

public:
    // Weapons, items, switching between soldiers, the platoon set-up and the console commands.
    // How far from the placer an explosive may be put down.
    static constexpr float kMaxPlacementDistance = 4.0f;
    // Launched projectiles become chickens or squirrels; set by the console.
    static bool mChickenSwitch;
    static bool mSquirrelSwitch;
    // Where a launch or placement becomes a run-time object; the run-time objects join here.
    virtual void LaunchProjectile(const KvString& projectile, const KvVector3& muzzle,
                                  const KvVector3& velocity, int32_t shooterId, int32_t roomId);
    virtual void PlaceExplosive(uint16_t dataId, const KvVector3& position, const float orientation[4],
                                int32_t placerId);
    void SetRunSpeedFactor(float factor) { mRunSpeedFactor = factor; }
    // The lobby's players of the team become actor entries of the setup, filed into the platoon's
    // fire teams.
    void AddPlayersToPlatoon(int32_t team, SetupFile& setup, SetupFilePlatoonEntry& platoon);
    // 1 to 3 for a name that starts with "mp_plt1" to "mp_plt3", else 4.
    static int32_t GetMultiplayerPlatoonIndex(const KvString& name);
    // The first kit the game's kit restriction gives the actor, from the list the actor is found
    // in; "default.kit" when it gives none.
    static KvString GetRestrictedKit(const OruGameInfo* info, const KvString& actor);
    // A kit named from outside: a file name of the kits folder, never a path.
    static bool IsBareKitFileName(const char* name);
    // The twelve debug commands; once per process, before any console line runs them.
    static void RegisterConsoleCommands();
    // Switching between soldiers. Each search writes the found soldier's object id and says
    // whether there was one; the observable searches write -1 when there is none.
    bool FindNextTeamMember(int32_t& id, bool requireAvailable);
    bool FindPreviousTeamMember(int32_t& id, bool requireAvailable);
    bool FindNextObservable(int32_t& id, bool sameSideOnly) { return FindObservable(id, sameSideOnly, true); }
    bool FindPreviousObservable(int32_t& id, bool sameSideOnly) {
        return FindObservable(id, sameSideOnly, false);
    }
    bool FindObservable(int32_t& id, bool sameSideOnly, bool forward);
    // True when the key press is spent on the dead soldier's respawn.
    bool RequestRespawnIfDead(OruSimController* human);
    void SwitchView(int32_t newId, int32_t oldId);
    // 0 while a player steers the object, 2 while another machine does, else 1 (also for none).
    int32_t GetAvailability(int32_t objectId) const;

    // ---- noise and the sound listener: reports through the room graph, door changes, saves ----
    void ReportNoise(int32_t objectId, const KvString& sound, const KvVector3& position) override;
    void ReportNoise(OruSimController* source, const KvString& sound, const KvVector3& position);
    void UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor) override;
    bool GetListenerEnvironment(KvListenerEnvironment& out) override;

    // ---- the manager's block of a saved game ----
    // A marker put down by a loaded game: a value and a point in a room.
    struct PlacedMarker {
        // Not saved: a load keeps what the entry held.
        uint32_t mUnsaved = 0;
        uint32_t mValue = 0;
        KvVector3 mPoint;
        KvSimRoom* mRoom = nullptr;
    };
    // 18 bytes a marker, 12 a position.
    static constexpr size_t kMarkerRecordSize = 18;
    static constexpr size_t kPositionRecordSize = 12;
    static constexpr uint16_t kNoRoomId = 0xFFFF;
    static constexpr uint32_t kMaxSavedRecords = 1u << 20;
    // The game objects, the unit counter, awareness, the message 21 switch, the markers, the
    // positions and the mini map. A block that ends early or counts more records than it holds
    // fails the reader and changes none of the manager's own members; a saved game's objects
    // are then back, and the room graph follows their doors.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint8_t GetMessage21Enabled() const { return mMessage21Enabled; }
    void SetMessage21Enabled(uint8_t enabled) { mMessage21Enabled = enabled; }
    std::vector<PlacedMarker>& GetPlacedMarkers() { return mPlacedMarkers; }
    std::vector<KvVector3>& GetMarkedPositions() { return mMarkedPositions; }
    void SetControllerCount(uint16_t count) { mControllerCount = count; }

    // ---- placement: insertion zones, setup positions, tagged map and mission objects ----
    static constexpr int32_t kZonePointCount = 36;
    static constexpr int32_t kZoneBaseCount = 4;
    // The owner slot stands for the player information: it names the player's team.
    void PlaceInRespawnZone(KvVector3& position, float& facing, uint32_t company, int32_t ownerSlot);
    void PlaceRandomly(KvVector3& position, float& facing);
    bool PickPointInZone(KvVector3& position, const SetupFileZoneEntry& zone);
    const SetupFileZoneEntry* FindRespawnZone(uint32_t base, uint32_t subZone) const;
    void PlaceAtRandomFloorTriangle(KvVector3& position);
    void BuildPlacementPoints();
    void ReleasePlacementPoints() { mPlacementPoints.reset(); }
    const KvArray<KvVector3>* GetPlacementPoints() const { return mPlacementPoints.get(); }
    bool PickPointInExtractionZone(const KvVector3& position, KvVector3& point) override;
    // The floor under the point becomes its z (see the scene queries below).
    bool DropToFloor(KvVector3& point) const override;
    bool DropToPlanFloor(KvVector3& point, float planFloor) const override;
    bool DropByRay(KvVector3& point) const { return DropToGeometry(point); }
    bool AdjustToWater(KvVector3& point, int32_t elevation) const;
    bool HasPlanFloorElevations() const;
    // Drops onto the plan floor of elevation `level` when the scene has elevations (z 0 and
    // false for a level it has not), else onto any floor.
    bool DropAtLevel(KvVector3& point, int32_t level) const;

    void AdjustSetupHeights(SetupFile& units);
    void AddStationCoverPoints(const SetupFile& units);
    bool FindWaypointPointNear(const KvVector3& position, KvVector3& point, float radius) const;
    const KvArray<KvVector3>& GetWaypointPoints() const { return mWaypointPoints; }

    bool CreateStationaryGun(const SetupFileObjectEntry& entry, int8_t owner);
    bool CreateManipulatableObject(const SetupFileObjectEntry& entry, int8_t owner);
    void CreateProjectile(uint16_t projectile, const KvVector3& position, const KvVector3& velocity,
                          int32_t thrower, uint16_t throwerRoom, int8_t owner);
    void CreateExplosive(uint16_t item, const KvVector3& position, const float orientation[4], int32_t placer,
                         int8_t owner);

    // ---- the static world: rooms, floors, plan floors, rays and picks ----
    static constexpr float kPickRange = 60.0f;
    static constexpr float kDefaultFieldOfView = 1.57079632679f;
    // A see-through layer too many for a pick.
    static constexpr uint32_t kPickLayerLimit = 10;
    uint32_t GetRoomMapLinkByIndex(int32_t index) const override;
    uint32_t GetRoomMapLinkAt(const KvVector3& point) const override;
    int16_t GetRoomIdAt(const KvVector3& point) const override;
    int32_t GetRoomNumberAt(const KvVector3& point) const override;
    // The render side's room of the scene room numbered `number`; null for a number past the
    // scene's rooms.
    KvRenderRoom* GetWorldRoom(int32_t number) const override;
    bool DropToGeometry(KvVector3& point) const override;
    bool FindFloorHeight(const KvVector3& point, float& outHeight) const override;
    bool FindFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                   KvVector3& outNormal) const override;
    bool SweepSphereInRoom(uint32_t roomLink, const KvVector3& from, const KvVector3& to, float radius,
                           KvVector3& outPoint, KvVector3& outNormal, float& outDistance,
                           uint32_t& outHitObject, uint32_t& outRoomLink, uint32_t typeMask,
                           uint32_t mode) override;
    float GetOcclusion(const KvVector3& target, const KvVector3* origin, KvSimRoom* room,
                       uint32_t extraMask) override;
    OcclusionFunction GetCameraOcclusionCallback() const override;
    float GetCameraOcclusion(const KvVector3& target);
    IOruSimController* PickTarget(IOruSimController* viewer, bool& outSameSide, float& outDistance) override;
    bool PickSurface(IOruSimController* viewer, uint32_t& outHandle, float& outDistance,
                     uint32_t& outMaterial, KvString& outName) override;
    IOruSimController* PickAlongView(IOruSimController* viewer, float& inOutRange) override;
    RoomRayFunction GetRayCallback() const override;
    RoomReaderFunction GetRoomReaderCallback() const override;
    RoomWriterFunction GetRoomWriterCallback() const override;
    bool CastRayFromPoint(KvSimRoom* room, int32_t ignoreId, const KvVector3& from, const KvVector3& to,
                          KvVector3& outPoint, KvVector3& outNormal, float& outDistance,
                          uint32_t& outRoomId) override;
    bool FindOutdoorFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                          KvVector3& outNormal) const override;
    bool GetHeightAboveOutdoorGround(const KvVector3& point, float& out) override;
    float GetPlanFloor(int32_t index) const override;
    float GetControllerPlanFloor(IOruSimController* controller) const override;
    bool ShareAPlanFloor(IOruSimController* a, IOruSimController* b) const override;
    bool GetOtherPlanFloorAt(KvVector3& point, float planFloor, float& out) const override;
    uint32_t FindPlanFloorIndex(float planFloor) const override;
    int32_t GetTransitionLineCount() const override;
    void GetTransitionLine(int32_t index, KvVector2& a, KvVector2& b) const override;
    void CollectCoverPoints(std::vector<const KvCoverPoint*>& out) const override;
    bool AdjustPointToFloor(KvVector3& point) const override;
    bool FindNearestPathPointOnPlanFloor(float planFloor, const KvVector3& point,
                                         KvVector3& out) const override;
    bool IsCameraFirstPerson() const override;
    uint8_t IsSquirrelKiteOn() const override { return mSquirrelSwitch ? 1 : 0; }
    // The scene room that the render side's word names; null for none.
    static KvSimRoom* FindRoomByMapLink(uint32_t link);
    // A range the viewer's zoomed sight stretches.
    static float ZoomScaledRange(IOruSimController* viewer, float range);

private:
    bool FindFloorIn(KvVector3& point, const KvMaterialRecord*& outMaterial, KvVector3& outNormal,
                     bool outdoorOnly) const;
    // The zones of the current mission's setup data; none without a mission.
    const KvArray<SetupFileZoneEntry>* PlacementZones() const;
    bool IsLivingSoldierWithin(const KvVector3& point, float squaredDistance);
    // A candidate fails near a living soldier (squared distance below `soldierSquared`) or, when a
    // recon centre is given, inside the exclusion (squared) around it.
    bool PlaceOnPathPoint(KvVector3& position, float soldierSquared, const KvVector3* reconCentre,
                          float exclusion);
    bool PlaceOnZonePoint(KvVector3& position, float& facing, int32_t pass, float soldierSquared,
                          const KvVector3* reconCentre, float exclusion);
    void PlaceInChosenZone(const SetupFileZoneEntry* zone, KvVector3& position, float& facing);
    std::unique_ptr<KvArray<KvVector3>> mPlacementPoints;

public:
private:
    void CreateViewObjects();
    void RunFirstFrame();
    void RunSecondFrame();
    void RunControllers();
    void HumanDetailPass();
    void CreateMissionObjects(const SetupFile& setup);
    void SetDoorAttributes(const SetupFile& setup);
    void StartInitialEffects(const SetupFile& setup);
    void MarkColdRooms(const SetupFile& setup);

    bool mMissionStarted = false;
    int32_t mDetailLevel = 1;
    OruSimController mControllerHead;
    OruSimController mControllerTail;
    std::unique_ptr<ControllerTable> mControllerTable;
    std::unique_ptr<SimCamera> mSimCamera;
    KvList<OruSimController*> mRemovalQueue;
    KvList<OruSimController*> mTakeOutQueue;
    int32_t mStoredIndex = -1;
    std::unique_ptr<AwarenessMgr> mAwarenessMgr;
    std::unique_ptr<OruObstacleMap> mObstacleMap;
    bool mSimulationReady = false;
    uint16_t mControllerCount = 0;
    KvFileName mTOEFiles[kTOEFileCount];
    int32_t mTOEFileCount = 0;
    bool mSwitchingEnabled = true;
    KvArray<PendingExplosion> mPendingExplosions{8};
    int32_t mServerSoldierId = -1;
    bool mFirstFrameDone = false;
    std::unique_ptr<SimMiniMap> mMiniMap;
    float mSpottingDistance = 0.0f;
    uint32_t mExplosionStamp = 0;
    KvArray<KvVector3> mWaypointPoints{8};
    float mRunSpeedFactor = 1.0f;
    uint8_t mEnvironmentFlag = 0;
    // The soldier the local player's ownership last changed on; -1 for none.
    int32_t mLocalTakeoverId = -1;
    std::vector<AIPath*> mPathRequests;
    int32_t mPathRequestId = -1;
    float mAimTarget[3] = {};
    bool mAimTargetValid = false;
    VoxelTest mVoxelTest;
    int32_t mZoneOrder[4] = {0, 1, 2, 3};
    int32_t mSlotOrder[36] = {};
    uint8_t mMessage21Enabled = 1;
    std::vector<PlacedMarker> mPlacedMarkers;
    std::vector<KvVector3> mMarkedPositions;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSimulationMgr* gOruSimulationMgr;
