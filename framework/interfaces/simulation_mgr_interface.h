#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/sound_mgr_interface.h"

class AwarenessMgr;
class IOruSimController;
class ISimHuman;
class KvBinaryReader;
class KvBinaryWriter;
class KvCoverPoint;
class KvRenderRoom;
class KvSimRoom;
struct KvMaterialRecord;
class OruSimController;
class SimCamera;
class SimMiniMap;

// A soldier's facet that the rules manager reads: its place in the organisation and its casualty
// and respawn rules.
class IOruRulesSoldier {
public:
    virtual int32_t GetObjectId() const = 0;
    virtual bool IsHuman() const = 0;
    virtual int32_t GetCompanyIndex() const = 0;
    virtual int32_t GetPlatoonIndex() const = 0;
    virtual int32_t GetFireTeamIndex() const = 0;
    virtual int32_t GetMemberIndex() const = 0;
    // True when the soldier takes the casualty report of this state.
    virtual bool AcceptsCasualty(uint8_t state) = 0;
    virtual int32_t GetRespawnCount() const = 0;
    virtual bool IsRespawnBarred() const = 0;

protected:
    ~IOruRulesSoldier() = default;
};

// One soldier of the controller list with what he keeps of his shooting for the mission.
struct OruShooterTally {
    int32_t mObjectId = 0;
    ShooterRecord mRecord;
};

class IOruRulesVehicle {
public:
    virtual bool AcceptsCasualty(uint16_t state) = 0;
    // The vehicle's entry in its company's entry list.
    virtual int32_t GetEntryIndex() const = 0;

protected:
    ~IOruRulesVehicle() = default;
};

class SetupFile;
class SetupFileActorEntry;
class SetupFileCompanyEntry;
class SetupFilePlatoonEntry;
class SetupFileTeamEntry;

// What lower layers ask of the simulation manager: the soldiers and vehicles of the game objects
// it drives, and the voxel performance test it runs after a map load.
class IOruSimulationMgr {
public:
    // ---- what the mission's script asks of the simulation ----
    // Units the script spawns while the mission starts, as the mission's set-up would make them;
    // false when a unit or one of its children could not be made, and always without a
    // simulation.
    virtual bool CreateCompany(const SetupFileCompanyEntry& entry, const SetupFile& units, bool allied) {
        (void)entry, (void)units, (void)allied;
        return false;
    }
    virtual bool CreatePlatoon(const SetupFilePlatoonEntry& entry, const SetupFile& units, uint32_t company,
                               bool allied) {
        (void)entry, (void)units, (void)company, (void)allied;
        return false;
    }
    virtual bool CreateFireTeam(const SetupFileTeamEntry& entry, const SetupFile& units, uint32_t company,
                                uint32_t platoon, bool aiLed, bool allied) {
        (void)entry, (void)units, (void)company, (void)platoon, (void)aiLed, (void)allied;
        return false;
    }
    virtual bool CreateHuman(const SetupFileActorEntry& actor, uint32_t company, uint32_t platoon,
                             uint32_t team, uint32_t member, bool allied) {
        (void)actor, (void)company, (void)platoon, (void)team, (void)member, (void)allied;
        return false;
    }
    // Whether the server takes the players' requests to follow another soldier; nobody asks
    // without a simulation.
    virtual void SetSwitchingEnabled(bool on) { (void)on; }
    // The object id of the soldier the local player controls; -1 for none.
    virtual int32_t GetLocalSoldierId() const { return -1; }
    // The render side's room of the scene room numbered `number`; null without a scene.
    virtual KvRenderRoom* GetWorldRoom(int32_t number) const {
        (void)number;
        return nullptr;
    }

    // The soldier (or vehicle controller) of an object id; null when there is none.
    virtual IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const = 0;
    // The vehicle view of an object's controller and the controller's company index; null when
    // the object has no controller or the controller no vehicle.
    virtual IOruRulesVehicle* GetVehicle(int32_t objectId, int32_t* company) const = 0;
    // The owner slot of the game object; false when there is no such object.
    virtual bool GetObjectOwner(int32_t objectId, int8_t* owner) const = 0;
    // True when the object exists and a player, not the AI, drives it (the object is not in the
    // active state); its owner slot is the player.
    virtual bool IsPlayerControlled(int32_t objectId, int8_t* player) const = 0;
    // True while the simulation has a soldier under the local player's control.
    virtual bool HasLocalSoldier() const = 0;
    // False when nobody takes the test.
    virtual bool SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                              int32_t increments, int32_t lineChecks, bool writeCache) = 0;
    // True from the first simulated frame of a mission until the next mission reset.
    virtual bool IsMissionStarted() const = 0;
    virtual bool AreObjectsActive() const = 0;
    // The view step of every drawn frame, before the scene is drawn.
    virtual void PrepareView() = 0;
    virtual float GetSpottingDistance() const = 0;
    // The row (0 to 2) of the soldiers' detail distances.
    virtual void SetDetailLevel(int32_t level) = 0;

    // Starts the searches of a path request from start to end; with snap set one search goes to
    // each floor under end. True when the path is complete and its points were appended to path
    // (the straight path when no search could start); false while searches run, to be polled.
    virtual bool RequestPath(bool snap, const KvVector3& start, const KvVector3& end,
                             std::vector<KvVector3>& path, int32_t requestId) = 0;
    // Advances the pending searches within the step budget: 0 still searching (or nothing
    // pending), 1 the first path found was appended to path, 2 every search failed.
    static constexpr int32_t kPathSearching = 0;
    static constexpr int32_t kPathFound = 1;
    static constexpr int32_t kPathFailed = 2;
    virtual int32_t PollPath(std::vector<KvVector3>& path, int32_t stepBudget) = 0;
    // Drops the pending request and its searches.
    virtual void CancelPath() {}
    // Appends every soldier of the controller list, first to last.
    virtual void GetShooterTallies(std::vector<OruShooterTally>& out) const = 0;
    // Appends every soldier of the controller list, first to last; none without a simulation.
    virtual void GetHumans(std::vector<ISimHuman*>& out) const { (void)out; }
    // The soldier of an object id; null when the object is none or no soldier.
    virtual ISimHuman* GetHuman(int32_t objectId) const {
        (void)objectId;
        return nullptr;
    }
    // The medals and ribbons the mission just played earned its campaign soldiers, posted to the
    // rules (message 447). Nobody earns any without a simulation.
    virtual void AwardMissionResults() {}

    // ---- the simulation camera's view ----
    // The point the camera views from; the origin while there is no simulation.
    virtual void GetViewPosition(KvVector3& out) const { out = KvVector3(); }
    // The view flag byte of the observer's camera or of the soldier it follows; 0 without one.
    virtual uint8_t GetViewFlag() const { return 0; }
    // 1 while the mission is played at night (vehicles light their headlights); day without a
    // simulation.
    virtual uint8_t GetEnvironmentFlag() const { return 0; }
    // Whether the viewed soldier looks through night vision; nobody does without a simulation.
    virtual bool IsViewedNightVisionOn() const { return false; }
    // The watched soldier's stun: its fraction runs from 1 as it begins down to 0.
    virtual bool IsPlayerStunned() const { return false; }
    virtual float GetPlayerStunFraction() const { return 0.0f; }
    // The simulation camera's mode; 0 is the eye of the soldier it follows.
    virtual int32_t GetCameraMode() const { return 0; }
    // The world point the reticle follows while the simulation projects one; none without it.
    virtual KvVector3 GetAimPoint() const { return KvVector3(); }
    virtual bool IsAimPointValid() const { return false; }
    // General explosions: the text names the explosion and its delay as "(index)(seconds)".
    // Nothing goes off until a simulation manager is wired.
    virtual void CreateGeneralExplosion(const char* text, const KvVector3& position, KvSimRoom* room) {
        (void)text, (void)position, (void)room;
    }
    // Damage where an effect named "damage..." was started, along the direction, in the room.
    // The simulation deals no damage at a bare point yet.
    virtual void DamageAtPoint(const KvVector3& position, KvRenderRoom* room, const KvVector3& direction) {
        (void)position, (void)room, (void)direction;
    }
    // A model's "damage" helper at its world point in the simulation room; kept by no one yet.
    virtual void AddDamagePoint(const KvString& helper, int32_t roomNumber, const KvVector3& point) {
        (void)helper, (void)roomNumber, (void)point;
    }

    // ---- sound through the rooms, for the sound manager and the object classes ----
    // The noise of the object's sound at the position, to the soldiers of the other sides.
    virtual void ReportNoise(int32_t objectId, const KvString& sound, const KvVector3& position) {
        (void)objectId, (void)sound, (void)position;
    }
    // Switches the 3D sound on or off and sets its gain for what stands before the listener.
    virtual void UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor) {
        (void)sound, (void)checkOutdoor;
    }
    // False when there is no listener to describe.
    virtual bool GetListenerEnvironment(KvListenerEnvironment& out) {
        (void)out;
        return false;
    }
    // A voice line of the speaker is about to play.
    virtual void ReportVoiceLine(const char* fileName, int32_t speaker) { (void)fileName, (void)speaker; }

    // ---- the static world: rooms, floors and plan floors, rays and picks ----
    // Rooms are named by their index in the scene, their 16-bit id or their map link (the
    // render side's word for the room); an index or id that names nothing gets the failure value.
    virtual uint32_t GetRoomMapLinkByIndex(int32_t index) const = 0;
    // Of the room with the best floor under the point: 0, -1 and 0 when there is none.
    virtual uint32_t GetRoomMapLinkAt(const KvVector3& point) const = 0;
    virtual int16_t GetRoomIdAt(const KvVector3& point) const = 0;
    // The room's map name read as a decimal number.
    virtual int32_t GetRoomNumberAt(const KvVector3& point) const = 0;
    // The first level of the plan floor under the point gives z; z is 0 when none does. A scene
    // without plan floors drops onto any floor.
    virtual bool DropToPlanFloor(KvVector3& point, float planFloor) const = 0;
    // The highest floor at or below a point 1.0 above this one; z stays when there is none.
    virtual bool DropToFloor(KvVector3& point) const = 0;
    // The nearest map face straight below, whatever its room's bounds.
    virtual bool DropToGeometry(KvVector3& point) const = 0;
    // Down from the point through the rooms whose bounds hold it, in room order: the height the
    // first room that is hit is hit at. False, with no floor to stand on, without a scene.
    virtual bool FindFloorHeight(const KvVector3& point, float& outHeight) const {
        (void)point, (void)outHeight;
        return false;
    }
    // The highest floor under the point over the rooms whose bounds hold it: its height becomes
    // the point's, with the floor's normal and surface record (null when it has none).
    virtual bool FindFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                           KvVector3& outNormal) const {
        (void)point, (void)outNormal;
        outMaterial = nullptr;
        return false;
    }
    virtual bool SweepSphereInRoom(uint32_t roomLink, const KvVector3& from, const KvVector3& to,
                                   float radius, KvVector3& outPoint, KvVector3& outNormal,
                                   float& outDistance, uint32_t& outHitObject, uint32_t& outRoomLink,
                                   uint32_t typeMask, uint32_t mode) = 0;
    // 1.0 behind an object or a wall, else 0.2 for each see-through layer up to five. Without
    // a room the camera's, from the camera's position.
    virtual float GetOcclusion(const KvVector3& target, const KvVector3* origin, KvSimRoom* room,
                               uint32_t extraMask) = 0;
    using OcclusionFunction = float (*)(const KvVector3& target);
    // The occlusion of the target seen from the camera.
    virtual OcclusionFunction GetCameraOcclusionCallback() const = 0;
    // What the viewer looks at within the pick range, through fewer than ten see-through
    // layers; null for nothing.
    virtual IOruSimController* PickTarget(IOruSimController* viewer, bool& outSameSide,
                                          float& outDistance) = 0;
    // The surface under the viewer's aim: the mesh's handle and material, or the body part or
    // name of the object.
    virtual bool PickSurface(IOruSimController* viewer, uint32_t& outHandle, float& outDistance,
                             uint32_t& outMaterial, KvString& outName) = 0;
    virtual IOruSimController* PickAlongView(IOruSimController* viewer, float& inOutRange) = 0;
    using RoomRayFunction = bool (*)(KvSimRoom* room, const KvVector3& from, const KvVector3& to,
                                     KvVector3& outPoint, KvVector3& outNormal, float& outDistance);
    virtual RoomRayFunction GetRayCallback() const = 0;
    // A room in a stream is its map name.
    using RoomReaderFunction = bool (*)(KvBinaryReader& in, KvSimRoom*& outRoom);
    using RoomWriterFunction = bool (*)(KvBinaryWriter& out, const KvSimRoom* room);
    virtual RoomReaderFunction GetRoomReaderCallback() const = 0;
    virtual RoomWriterFunction GetRoomWriterCallback() const = 0;
    // From a point of the room, ignoring the object (-1 for none); the room id becomes the
    // id of the room the ray ended in.
    virtual bool CastRayFromPoint(KvSimRoom* room, int32_t ignoreId, const KvVector3& from,
                                  const KvVector3& to, KvVector3& outPoint, KvVector3& outNormal,
                                  float& outDistance, uint32_t& outRoomId) = 0;
    virtual bool FindOutdoorFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                                  KvVector3& outNormal) const = 0;
    // How far above the outdoor ground or roof below it the point lies.
    virtual bool GetHeightAboveOutdoorGround(const KvVector3& point, float& out) = 0;
    virtual float GetPlanFloor(int32_t index) const = 0;
    // The first plan-floor tag of the level the controller stands on; 0 without one.
    virtual float GetControllerPlanFloor(IOruSimController* controller) const = 0;
    virtual bool ShareAPlanFloor(IOruSimController* a, IOruSimController* b) const = 0;
    // On a stair or ramp (a level of two plan floors), the one that is not `planFloor`, and the
    // floor's height in the point's z.
    virtual bool GetOtherPlanFloorAt(KvVector3& point, float planFloor, float& out) const = 0;
    // 0 also when the scene has no such plan floor.
    virtual uint32_t FindPlanFloorIndex(float planFloor) const = 0;
    virtual int32_t GetTransitionLineCount() const = 0;
    // Zero points for an index outside the lines.
    virtual void GetTransitionLine(int32_t index, KvVector2& a, KvVector2& b) const = 0;
    virtual void CollectCoverPoints(std::vector<const KvCoverPoint*>& out) const = 0;
    // True when the point was moved onto the floor of its level, or could not be placed.
    virtual bool AdjustPointToFloor(KvVector3& point) const = 0;
    virtual bool FindNearestPathPointOnPlanFloor(float planFloor, const KvVector3& point,
                                                 KvVector3& out) const = 0;
    virtual bool IsCameraFirstPerson() const = 0;
    virtual uint8_t IsSquirrelKiteOn() const = 0;
    // What the soldier would use within `distance`: the door or manipulatable object a ray from
    // his eye along his aim meets, else a mounted gun near him that he can man; null for nothing.
    virtual IOruSimController* FindUseTarget(IOruSimController* soldier, float distance) {
        (void)soldier, (void)distance;
        return nullptr;
    }
    // The first listed demolition-charge point nearer than the radius to the point; null for none.
    virtual const KvVector3* FindChargePointNear(const KvVector3& point, float radius) const {
        (void)point, (void)radius;
        return nullptr;
    }
    // The controller the simulation camera follows, null for none.
    virtual IOruSimController* GetCameraFollowed() const { return nullptr; }
    // Where the simulation camera is; false without one.
    virtual bool GetCameraPosition(KvVector3& out) const {
        (void)out;
        return false;
    }
    // The soldier's weapon rating, 0 to 8; 0 for anything but a soldier.
    virtual int32_t GetWeaponRatingInt(IOruSimController* soldier) const {
        (void)soldier;
        return 0;
    }
    // The soldier's effective weapon and stealth ratings, 0.0 to 8.0; 0 for anything but a soldier.
    virtual float GetWeaponRating(IOruSimController* soldier) const {
        (void)soldier;
        return 0.0f;
    }
    virtual float GetStealthRating(IOruSimController* soldier) const {
        (void)soldier;
        return 0.0f;
    }
    // Whether a shot from the shooter's sight point at the target would pass no living soldier
    // of its own side: within `radius` of his view point, or (by angle) within `maxAngle` of
    // the line or nearer than the square root of `minDistance2` ahead. Without a simulation
    // nothing stands in the way.
    virtual bool IsLineOfFireClear(IOruSimController* shooter, const KvVector3& target, float radius) {
        (void)shooter, (void)target, (void)radius;
        return true;
    }
    virtual bool IsLineOfFireClearByAngle(IOruSimController* shooter, const KvVector3& target, float maxAngle,
                                          float minDistance2) {
        (void)shooter, (void)target, (void)maxAngle, (void)minDistance2;
        return true;
    }

    // ---- the simulation's own records, for the AI, the objects and the display ----
    // Without a simulation there is nothing to hand out: no awareness, camera or mini map, no
    // controllers and no player or viewed soldier.
    virtual AwarenessMgr* GetAwarenessMgr() const { return nullptr; }
    virtual SimCamera* GetSimCamera() const { return nullptr; }
    virtual SimMiniMap* GetMiniMap() const { return nullptr; }
    // The first controller of that name; null for none.
    virtual OruSimController* FindController(const KvString& name) const {
        (void)name;
        return nullptr;
    }
    // The ends of the controller list, whose members lie between them; null for both without a
    // simulation.
    virtual OruSimController* GetControllerListHead() { return nullptr; }
    virtual OruSimController* GetControllerListTail() { return nullptr; }
    // The soldier the local player controls, and the one the camera shows.
    virtual OruSimController* GetPlayerController() const { return nullptr; }
    virtual OruSimController* GetViewedController() const { return nullptr; }
    // A free point of the extraction zone the position stands in; false when it stands in none.
    virtual bool PickPointInExtractionZone(const KvVector3& position, KvVector3& point) {
        (void)position, (void)point;
        return false;
    }
    // The tracer of a shot leaving the muzzle along the direction.
    virtual void SpawnTracerEffect(KvSimRoom* room, const KvVector3& muzzle, const KvVector3& direction,
                                   OruSimController* shooter) {
        (void)room, (void)muzzle, (void)direction, (void)shooter;
    }
    // What the soldiers' running speed is multiplied by; unchanged without a simulation.
    virtual float GetRunSpeedFactor() const { return 1.0f; }

protected:
    ~IOruSimulationMgr() = default;
};

// Until a simulation manager is wired: no objects, no soldiers, and no one to take a voxel test.
class OruDefaultSimulationMgr : public IOruSimulationMgr {
public:
    static OruDefaultSimulationMgr& Instance();

    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override;
    IOruRulesVehicle* GetVehicle(int32_t objectId, int32_t* company) const override;
    bool GetObjectOwner(int32_t objectId, int8_t* owner) const override;
    bool IsPlayerControlled(int32_t objectId, int8_t* player) const override;
    bool HasLocalSoldier() const override { return false; }
    bool SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                      int32_t increments, int32_t lineChecks, bool writeCache) override;
    bool IsMissionStarted() const override { return false; }
    bool AreObjectsActive() const override { return false; }
    void PrepareView() override {}
    float GetSpottingDistance() const override { return 0.0f; }
    void SetDetailLevel(int32_t level) override { (void)level; }
    // Without a scene every search ends at once with no points.
    bool RequestPath(bool, const KvVector3&, const KvVector3&, std::vector<KvVector3>&, int32_t) override {
        return true;
    }
    int32_t PollPath(std::vector<KvVector3>&, int32_t) override { return kPathSearching; }
    void GetShooterTallies(std::vector<OruShooterTally>&) const override {}

    // Without a scene no query finds anything.
    uint32_t GetRoomMapLinkByIndex(int32_t) const override { return 0; }
    uint32_t GetRoomMapLinkAt(const KvVector3&) const override { return 0; }
    int16_t GetRoomIdAt(const KvVector3&) const override { return -1; }
    int32_t GetRoomNumberAt(const KvVector3&) const override { return 0; }
    bool DropToPlanFloor(KvVector3& point, float) const override {
        point.z = 0.0f;
        return false;
    }
    bool DropToFloor(KvVector3&) const override { return false; }
    bool DropToGeometry(KvVector3&) const override { return false; }
    bool SweepSphereInRoom(uint32_t roomLink, const KvVector3&, const KvVector3&, float, KvVector3&,
                           KvVector3&, float&, uint32_t& outHitObject, uint32_t& outRoomLink, uint32_t,
                           uint32_t) override {
        outHitObject = 0;
        outRoomLink = roomLink;
        return false;
    }
    float GetOcclusion(const KvVector3&, const KvVector3*, KvSimRoom*, uint32_t) override { return 0.0f; }
    OcclusionFunction GetCameraOcclusionCallback() const override;
    IOruSimController* PickTarget(IOruSimController*, bool&, float&) override { return nullptr; }
    bool PickSurface(IOruSimController*, uint32_t& outHandle, float& outDistance, uint32_t& outMaterial,
                     KvString&) override {
        outHandle = 0;
        outDistance = 0.0f;
        outMaterial = 0;
        return false;
    }
    IOruSimController* PickAlongView(IOruSimController*, float&) override { return nullptr; }
    RoomRayFunction GetRayCallback() const override;
    RoomReaderFunction GetRoomReaderCallback() const override;
    RoomWriterFunction GetRoomWriterCallback() const override;
    bool CastRayFromPoint(KvSimRoom*, int32_t, const KvVector3&, const KvVector3&, KvVector3&, KvVector3&,
                          float&, uint32_t&) override {
        return false;
    }
    bool FindOutdoorFloor(KvVector3&, const KvMaterialRecord*& outMaterial, KvVector3&) const override {
        outMaterial = nullptr;
        return false;
    }
    bool GetHeightAboveOutdoorGround(const KvVector3&, float&) override { return false; }
    float GetPlanFloor(int32_t) const override { return 0.0f; }
    float GetControllerPlanFloor(IOruSimController*) const override { return 0.0f; }
    bool ShareAPlanFloor(IOruSimController*, IOruSimController*) const override { return false; }
    bool GetOtherPlanFloorAt(KvVector3&, float, float&) const override { return false; }
    uint32_t FindPlanFloorIndex(float) const override { return 0; }
    int32_t GetTransitionLineCount() const override { return 0; }
    void GetTransitionLine(int32_t, KvVector2& a, KvVector2& b) const override { a = b = KvVector2(); }
    void CollectCoverPoints(std::vector<const KvCoverPoint*>&) const override {}
    bool AdjustPointToFloor(KvVector3&) const override { return false; }
    bool FindNearestPathPointOnPlanFloor(float, const KvVector3&, KvVector3&) const override { return false; }
    bool IsCameraFirstPerson() const override { return false; }
    uint8_t IsSquirrelKiteOn() const override { return 0; }
};

// Never null: the default until the composition root wires the simulation manager.
extern IOruSimulationMgr* gIOruSimulationMgr;
