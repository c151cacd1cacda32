#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object.h"
#include "simulation/controllers/sim_controller.h"

class ISimHuman;
class OruSimController;

// The simulation's view of any controller, as the simulation manager's walks read it.
class IOruSimController {
public:
    virtual int32_t GetControllerId() const = 0;
    virtual bool IsHuman() const = 0;
    virtual bool IsPersistent() const = 0;
    virtual bool IsRemoved() const = 0;
    // Null for anything but a soldier.
    virtual ISimHuman* GetHuman() = 0;

protected:
    ~IOruSimController() = default;
};

// What the simulation asks of a soldier. The soldier class lives with the game objects.
class ISimHuman {
public:
    virtual void RequestReload() = 0;
    // 0 (nearest) to 3; the soldier keeps it within the detail levels its model has.
    virtual void SetDetailLevel(int32_t level) = 0;
    // The soldier forgets its fire team's controller when that is the one going away.
    virtual void ClearFireTeamReference(const OruSimController* controller) = 0;
    // What the soldier has kept of his shooting since the mission began, and his shown name.
    virtual ShooterRecord GetShooterRecord() const = 0;

    // ---- control transfer, observation and respawn; the soldier class answers these ----
    // The soldier's place in the organisation and his respawn count, as the rules read them.
    virtual IOruRulesSoldier* GetRulesSoldier() { return nullptr; }
    virtual KvVector3 GetPosition() const { return {}; }
    virtual KvString GetHumanName() const { return KvString(""); }
    virtual KvString GetActorFileName() const { return KvString(""); }
    virtual KvString GetKitName() const { return KvString(""); }
    virtual uint32_t GetIdleValue() const { return 0; }
    virtual int32_t GetSpawnValue() const { return -1; }
    // The name kept in the soldier's actor record, and a number of that record.
    virtual KvWString GetRosterName() const { return KvWString(); }
    virtual int32_t GetActorNumber() const { return 0; }
    virtual KvWString GetDisplayName() const { return KvWString(); }
    virtual void SetDisplayName(const KvWString& name) { (void)name; }
    virtual uint8_t GetViewFlag() const { return 0; }
    virtual void ResetControls() {}
    virtual bool IsDead() const { return false; }
    virtual void ClearStunned() {}
    // A respawned soldier stays, marked, until `until` in game time.
    virtual void MarkRespawned(float until) { (void)until; }
    virtual void CopyShooterData(const ISimHuman& from) { (void)from; }
    // The actor record again from the data manager.
    virtual void RefreshActorRecord() {}

protected:
    ~ISimHuman() = default;
};

inline constexpr uint16_t kClassId_OruSimController = 59;

// The engine base of every simulated object: a link of the simulation manager's controller list
// and a game object. Stand-in: the object classes grow it with their behaviour.
class OruSimController : public KvSimController, public KvGameObject, public IOruSimController {
public:
    explicit OruSimController(const KvString& name);
    ~OruSimController() override;

    // The class factory's creator: a controller with an empty name, as its game-object part.
    static KvObject* CreateObject();

    uint16_t GetClassId() const override { return kClassId_OruSimController; }
    int32_t GetControllerId() const override { return GetId(); }
    bool IsHuman() const override { return false; }
    bool IsPersistent() const override { return mPersistent != 0; }
    bool IsRemoved() const override { return mRemoved != 0; }
    ISimHuman* GetHuman() override { return nullptr; }

    // Back to the mission's initial state; the object classes define it.
    virtual void ResetForMission() {}
    // The step before the controller is drawn.
    virtual void PrepareToDraw() {}
    // The mission's lock and bar of a door; anything but a door ignores them.
    virtual void SetDoorAttributes(bool locked, bool barred) {
        (void)locked;
        (void)barred;
    }

    // ---- damage and explosives, as the game-flow and respawn handlers reach them ----
    virtual void ApplyCasualty(uint8_t flags, uint8_t location, const float* first, const float* second,
                               int32_t deathMotion) {
        (void)flags, (void)location, (void)first, (void)second, (void)deathMotion;
    }
    virtual void ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b,
                                  const float* c) {
        (void)value, (void)kind, (void)a, (void)b, (void)c;
    }
    virtual void ApplyVehicleDamage(uint32_t value, uint16_t kind, const float* a, const float* b) {
        (void)value, (void)kind, (void)a, (void)b;
    }
    virtual bool IsExplosive() const { return false; }
    // An explosive whose item data is of type 1 (a placed charge), and who placed it.
    virtual bool IsItemType1() const { return false; }
    virtual int32_t GetPlacerId() const { return -1; }

    OruSimController* mNext = nullptr;
    OruSimController* mPrevious = nullptr;
    uint8_t mRemoved = 0;
};
