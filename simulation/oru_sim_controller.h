#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object.h"
#include "simulation/controllers/sim_controller.h"

class ExplosionData;
struct KvPlane;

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
    // Where the soldier's eyes are, in world coordinates.
    virtual KvVector3 GetEyePoint() const { return {}; }
    virtual void ResetControls() {}
    virtual bool IsDead() const { return false; }
    virtual void ClearStunned() {}
    // A respawned soldier stays, marked, until `until` in game time.
    virtual void MarkRespawned(float until) { (void)until; }
    virtual void CopyShooterData(const ISimHuman& from) { (void)from; }
    // The actor record again from the data manager.
    virtual void RefreshActorRecord() {}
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
    // Switching between soldiers: the dead soldier's respawn request is asked for once, and only
    // when his motion's flag byte says he may ask.
    virtual bool IsRespawnRequested() const { return false; }
    virtual void SetRespawnRequested(bool requested) { (void)requested; }
    virtual uint8_t GetMotionFlag() const { return 0; }
    // The console's spawn turns the soldier to the zone's heading.
    virtual void TurnTo(float facing) { (void)facing; }
    // 2 while the soldier lies down.
    virtual int32_t GetPosture() const { return 0; }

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

    // Shots and blasts. The object classes override these; the base answers as an inert object
    // that cannot fire, takes no hits and stops every bullet.
    // The data id of the item at the kit index, or -1 when the slot holds none.
    virtual int32_t GetKitItemDataId(int32_t index) const {
        (void)index;
        return -1;
    }
    virtual bool CanFireItem(int32_t index) const {
        (void)index;
        return false;
    }
    virtual KvVector3 GetMuzzlePosition(int32_t index) {
        (void)index;
        return GetWorldPosition();
    }
    virtual KvVector3 GetPartPosition(uint32_t part) {
        (void)part;
        return GetWorldPosition();
    }
    virtual KvVector3 GetHitPointForPart(uint32_t part, const KvVector3& point) {
        (void)part;
        return point;
    }
    // Whether a struck part code names something this object has.
    virtual bool IsValidPartCode(uint32_t part) const { return IsHuman() ? part < GetPartCount() : true; }
    // Lowers `energy` by what the object absorbs; above 0 the bullet goes on.
    virtual void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                              const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                              const KvVector3& direction, float& energy) {
        (void)shooter, (void)gunId, (void)part, (void)distance, (void)point, (void)normal, (void)muzzle,
            (void)direction;
        energy = 0.0f;
    }
    virtual int32_t GetCompanyIndex() const { return -1; }
    // The item in hand is a silenced firearm.
    virtual bool IsCurrentItemSilenced() const { return false; }
    // Birds and the like take fright at a shot passing.
    virtual bool ReactsToPassingShots() const { return false; }
    virtual void StartleByShot(const KvVector3& origin, const KvVector3& direction, float length) {
        (void)origin, (void)direction, (void)length;
    }
    // Spends the cartridge and names the fire option's sound.
    virtual KvString ExpendCartridge(int32_t index) {
        (void)index;
        return KvString("Bad Filename");
    }
    virtual void DrawShotTracer(int32_t index, const KvVector3& direction) { (void)index, (void)direction; }
    // Where the soldier's eye sits above his position.
    virtual KvVector3 GetViewOffset() const { return {}; }
    virtual bool AcceptsBlast() const { return false; }
    virtual void ApplyBlast(OruSimController* owner, bool isTarget, KvSimRoom* from, const KvVector3& point,
                            const ExplosionData& data, uint32_t stamp) {
        (void)owner, (void)isTarget, (void)from, (void)point, (void)data;
        mExplosionStamp = stamp;
    }
    virtual void ApplyDirectionalBlast(OruSimController* owner, bool isTarget, KvSimRoom* from,
                                       const KvVector3& point, const KvVector3& direction,
                                       const KvPlane& nearPlane, const KvPlane front[4],
                                       const KvPlane back[4], const ExplosionData& data, uint32_t stamp) {
        (void)owner, (void)isTarget, (void)from, (void)point, (void)direction, (void)nearPlane, (void)front,
            (void)back, (void)data;
        mExplosionStamp = stamp;
    }
    virtual uint32_t GetPartCount() const { return 0; }
    virtual KvVector3 GetPartPositionByIndex(uint32_t index) {
        (void)index;
        return GetWorldPosition();
    }
    // The hit bits of the bone the part was last sampled at.
    virtual uint32_t GetPartHitBits(uint32_t index) const {
        (void)index;
        return 0;
    }
    virtual void ApplyBlastDamage(OruSimController* owner, const ExplosionData& zone, uint32_t hitBits,
                                  const KvPlane planes[5], float distance, const KvVector3& point,
                                  const KvVector3& direction, bool firstPart) {
        (void)owner, (void)zone, (void)hitBits, (void)planes, (void)distance, (void)point, (void)direction,
            (void)firstPart;
    }
    // A projectile's or charge's own explosion; null for anything else.
    virtual const ExplosionData* GetExplosionData() const { return nullptr; }
    virtual KvVector3 GetVelocity() const { return {}; }
    // The surface normal a projectile last struck; the forward axis until it strikes.
    virtual KvVector3 GetImpactVector() const { return {1.0f, 0.0f, 0.0f}; }
    uint32_t mExplosionStamp = 0;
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
    virtual bool IsGun() const { return false; }
    virtual bool IsVehicle() const { return false; }
    virtual bool IsDoor() const { return false; }
    virtual bool IsManipulatable() const { return false; }
    virtual void BeginFiring() {}
    virtual void EndFiring() {}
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

    // ---- hearing: noises reported through the rooms, and the listener's surroundings ----
    // Whether the object listens for noises at all.
    virtual bool IsListening() const { return false; }
    // A noise reached it at this level (0 to 100), at least its hearing threshold.
    virtual void ReceiveNoise(float level) { (void)level; }
    // What the soldier says of his surroundings outdoors; false when he says nothing.
    virtual bool GetOutdoorEnvironment(uint32_t& value) const {
        (void)value;
        return false;
    }
    // The quietest level it hears.
    float mHearingThreshold = 0.0f;

    OruSimController* mNext = nullptr;
    OruSimController* mPrevious = nullptr;
    uint8_t mRemoved = 0;
};
