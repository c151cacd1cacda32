#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/sound_mgr_interface.h"

class KvSimRoom;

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

// What lower layers ask of the simulation manager: the soldiers and vehicles of the game objects
// it drives, and the voxel performance test it runs after a map load.
class IOruSimulationMgr {
public:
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

    // Starts a path search from start to end; with fromFloors set it starts from the floors of
    // the levels under start. True when the path is complete and its points were appended to
    // path; false when the search could not finish at once.
    virtual bool FindPath(bool fromFloors, const KvVector3& start, const KvVector3& end,
                          std::vector<KvVector3>& path, int32_t options) = 0;
    // Advances the pending searches within the step budget and appends the points of a finished
    // search to path.
    virtual bool ContinuePathSearch(std::vector<KvVector3>& path, int32_t stepBudget) = 0;
    // Appends every soldier of the controller list, first to last.
    virtual void GetShooterTallies(std::vector<OruShooterTally>& out) const = 0;

    // ---- the simulation camera's view ----
    // The point the camera views from; the origin while there is no simulation.
    virtual void GetViewPosition(KvVector3& out) const { out = KvVector3(); }
    // The view flag byte of the observer's camera or of the soldier it follows; 0 without one.
    virtual uint8_t GetViewFlag() const { return 0; }
    // General explosions: the text names the explosion and its delay as "(index)(seconds)".
    // Nothing goes off until a simulation manager is wired.
    virtual void CreateGeneralExplosion(const char* text, const KvVector3& position, KvSimRoom* room) {
        (void)text, (void)position, (void)room;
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
    bool FindPath(bool, const KvVector3&, const KvVector3&, std::vector<KvVector3>&, int32_t) override {
        return true;
    }
    bool ContinuePathSearch(std::vector<KvVector3>&, int32_t) override { return true; }
    void GetShooterTallies(std::vector<OruShooterTally>&) const override {}
};

// Never null: the default until the composition root wires the simulation manager.
extern IOruSimulationMgr* gIOruSimulationMgr;
