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

    // Weapon and item actions of another machine's soldier, as the replicated messages carry them.
    // The game's unlimited-ammunition settings, as they apply to this soldier.
    virtual bool HasUnlimitedAmmo() const { return false; }
    // The current firearm takes the magazine; with refill every magazine is filled again.
    virtual void TakeMagazine(uint16_t index, bool refill) {
        (void)index;
        (void)refill;
    }
    virtual void SelectMagazine(uint8_t index) { (void)index; }
    // Puts the soldier at the point on the level; false when he cannot stand there.
    virtual bool TeleportTo(const KvVector3& point, KvSimLevel* level) {
        (void)point;
        (void)level;
        return false;
    }
    virtual int32_t RandomHeadDeathMotion() { return 0; }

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

    // Weapon and item actions. The object classes answer; the base is a thing that holds nothing,
    // cannot fire and is never disabled.
    enum class ItemKind : uint8_t { None, Firearm, Thrown, HandHeld };
    struct InventoryItem {
        ItemKind mKind = ItemKind::None;
        // A firearm's launched projectile, or the thrown item's own projectile.
        KvString mProjectile;
        int32_t mWeaponMotionType = 0;
        // A hand-held item's data id and type.
        uint16_t mDataId = 0;
        int32_t mHandHeldType = 0;
    };
    virtual bool IsDisabled() const { return false; }
    // The side: the index of the company it belongs to.
    virtual int32_t GetCompanyIndex() const { return -1; }
    virtual bool IsGun() const { return false; }
    virtual bool IsVehicle() const { return false; }
    virtual bool IsDoor() const { return false; }
    virtual bool IsManipulatable() const { return false; }
    virtual void BeginFiring() {}
    virtual void EndFiring() {}
    virtual bool CanFireItem(int8_t slot) {
        (void)slot;
        return false;
    }
    virtual bool CanThrowItem(int8_t slot) {
        (void)slot;
        return false;
    }
    virtual bool CanUseItem(int8_t slot) {
        (void)slot;
        return false;
    }
    virtual InventoryItem GetInventoryItem(int8_t slot) const {
        (void)slot;
        return {};
    }
    // Where a launch from the slot leaves the object.
    virtual KvVector3 GetMuzzlePosition(int8_t slot) {
        (void)slot;
        return GetWorldPosition();
    }
    virtual bool IsDoorClosed() const { return false; }
    virtual bool IsDoorLocked() const { return false; }
    virtual bool CanBeMannedBy(const OruSimController* human) const {
        (void)human;
        return false;
    }

    OruSimController* mNext = nullptr;
    OruSimController* mPrevious = nullptr;
    uint8_t mRemoved = 0;
};
