#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/interfaces/data_records.h"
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
    // Placement keeps clear of the living: a soldier whose death time is set, a destroyed object.
    virtual bool IsDead() const { return false; }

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

    OruSimController* mNext = nullptr;
    OruSimController* mPrevious = nullptr;
    uint8_t mRemoved = 0;
};
