#pragma once

#include <cstdint>
#include <ostream>

#include "animation/human/human_motion_owner.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/game_object.h"
#include "simulation/controllers/sim_controller.h"

class ActorFile;
class ExplosionData;
class Inventory;
class IOruSoundObject;
class PersistentActor;
struct KvPlane;

class ISimHuman;
class OruSimController;

class ISimVehicle;

// What the AI, the scripts, the awareness, the camera and the HUD may ask of any simulated object
// without knowing its class. Slots, with the other name each goes by:
//    0 GetControllerId (GetId)       12 IsWounded          24 GetRoomId
//    1 GetHuman (AsSimHuman)         13 IsGun              25 GetRoomNumber
//    2 AsSimVehicle                  14 IsHuman            26 GetCompanyIndex
//    3 GetSimController              15 IsVehicle          27 GetParent
//    4 GetOruSimController           16 IsDoor             28 GetChild
//    5 GetFacingDirection            17 QueryHumanFlag     29 GetNext
//    6 GetAimDirection               18 HasTurret          30 GetPrevious
//    7 GetControllerName (GetName)   19 QueryStateFlag     31 TestLowBit
//    8 GetPosition                   20 GetControllerFlag  32 GetSecondaryName
//    9 GetSceneNode                  21 IsInSimulation     33 GetSightFactor3
//   10 GetModel                      22 GetSightPoint      34 GetSightFactor1
//   11 IsDead (IsDestroyed)          23 GetLevelId
// IsPersistent and IsRemoved follow them.
class IOruSimController {
public:
    virtual int32_t GetControllerId() const = 0;
    // Null for anything but a soldier.
    virtual ISimHuman* GetHuman() = 0;
    virtual ISimVehicle* AsSimVehicle() = 0;
    virtual KvSimController* GetSimController() = 0;
    virtual OruSimController* GetOruSimController() = 0;
    virtual KvVector3 GetFacingDirection() = 0;
    virtual KvVector3 GetAimDirection() = 0;
    virtual const KvString& GetControllerName() const = 0;
    virtual KvVector3 GetPosition() = 0;
    virtual IKvNode* GetSceneNode() = 0;
    virtual IKvWorldObject* GetModel() = 0;
    // Placement keeps clear of the living: a soldier whose death time is set, a destroyed object.
    virtual bool IsDead() const = 0;
    virtual bool IsWounded() const = 0;
    virtual bool IsGun() const = 0;
    virtual bool IsHuman() const = 0;
    virtual bool IsVehicle() const = 0;
    virtual bool IsDoor() const = 0;
    virtual bool QueryHumanFlag() const = 0;
    virtual bool HasTurret() const = 0;
    virtual bool QueryStateFlag() const = 0;
    virtual uint8_t GetControllerFlag() const = 0;
    virtual bool IsInSimulation() const = 0;
    virtual KvVector3 GetSightPoint() = 0;
    virtual uint16_t GetLevelId() const = 0;
    // -1 without a room.
    virtual int32_t GetRoomId() const = 0;
    virtual int32_t GetRoomNumber() const = 0;
    virtual int32_t GetCompanyIndex() const = 0;
    virtual IOruSimController* GetParent() = 0;
    // Null at or beyond the child count.
    virtual IOruSimController* GetChild(int32_t index) = 0;
    virtual IOruSimController* GetNext() = 0;
    virtual IOruSimController* GetPrevious() = 0;
    virtual bool TestLowBit(uint32_t value) const = 0;
    virtual const KvString& GetSecondaryName() const = 0;
    virtual float GetSightFactor3() const = 0;
    virtual float GetSightFactor1() const = 0;
    virtual bool IsPersistent() const = 0;
    virtual bool IsRemoved() const = 0;
    // A vehicle that is manned and running; nothing else is.
    virtual bool IsActiveVehicle() const { return false; }

protected:
    ~IOruSimController() = default;
};

// The soldier interface: what the AI, the scripts, the HUD, the camera, the awareness and the
// simulation ask of and tell a soldier without knowing its class. Slots 0 to 34 are the query
// interface's above, under the same names, and a soldier answers both alike; a default answers
// as an object that is no soldier would. Slots, with the other name each goes by:
//    0 GetControllerId (GetId)     25 GetRoomNumber              50 IsLeftArmWounded
//    1 GetHuman (AsSimHuman)       26 GetCompanyIndex            51 IsRightArmWounded
//    2 AsSimVehicle                27 GetParent                  52 IsLeftLegWounded
//    3 GetSimController            28 GetChild                   53 IsRightLegWounded
//    4 GetOruSimController         29 GetNext                    54 GetCampaignRecord
//    5 GetFacingDirection          30 GetPrevious                55 IsBoneWounded
//    6 GetAimDirection             31 TestLowBit                 56 HasPlacedItem
//    7 GetControllerName (GetName) 32 GetSecondaryName           57 IsManningGun
//    8 GetPosition                 33 GetSightFactor3            58 IsInPlayerLedTeam
//    9 GetSceneNode                34 GetSightFactor1            59 HasMaleVoice
//   10 GetModel                    35 GetStatePosition           60 GetVoiceSet
//   11 IsDead (IsDestroyed)        36 GetEyePoint                61 SetVoiceSet
//   12 IsWounded                   37 GetInventory               62 IsMotionHumanSwitchSet
//   13 IsGun                       38 GetDisplayName             63 GetShooterStats
//   14 IsHuman                     39 ItemHasIcon                64 GetExplosiveStats
//   15 IsVehicle                   40 GetPlatoonIndex            65 SetLastAttackerName
//   16 IsDoor                      41 GetTeamIndex               66 GetLastAttackerName
//   17 QueryHumanFlag              42 GetMemberIndex             67 IsMovingOrActing
//   18 HasTurret                   43 GetActorData               68 GetFloorMaterial
//   19 QueryStateFlag              44 GetCurrentSlot             69 IsVoicePlaying
//   20 GetControllerFlag           45 IsNightVisionOn            70 SetVoiceSound
//   21 IsInSimulation              46 GetBrassEjectionPoint      71 GetPosture
//   22 GetSightPoint               47 GetBrassEjectionDirection  72 GetCreationWord15
//   23 GetLevelId                  48 IsHeadWounded              73 IsRemovalRequested
//   24 GetRoomId                   49 IsTorsoWounded
// The operations after the table serve control transfer, respawn, replication and ratings.
// Slots 0, 5, 6, 11, 44, 52 and 53 are declared by the motion owner's interface this extends.
class ISimHuman : public IHumanMotionOwner {
public:
    // ---- slots 0 to 34 ----
    virtual ISimHuman* GetHuman() { return this; }
    virtual ISimVehicle* AsSimVehicle() { return nullptr; }
    virtual KvSimController* GetSimController() { return nullptr; }
    virtual OruSimController* GetOruSimController() { return nullptr; }
    virtual const KvString& GetControllerName() const;
    virtual KvVector3 GetPosition() { return {}; }
    virtual IKvNode* GetSceneNode() { return nullptr; }
    virtual IKvWorldObject* GetModel() { return nullptr; }
    virtual bool IsWounded() const { return false; }
    virtual bool IsGun() const { return false; }
    virtual bool IsHuman() const { return true; }
    virtual bool IsVehicle() const { return false; }
    virtual bool IsDoor() const { return false; }
    virtual bool QueryHumanFlag() const { return false; }
    virtual bool HasTurret() const { return false; }
    virtual bool QueryStateFlag() const { return false; }
    virtual uint8_t GetControllerFlag() const { return 0; }
    virtual bool IsInSimulation() const { return false; }
    virtual KvVector3 GetSightPoint() { return {}; }
    virtual uint16_t GetLevelId() const { return 0; }
    virtual int32_t GetRoomId() const { return -1; }
    virtual int32_t GetRoomNumber() const { return -1; }
    virtual int32_t GetCompanyIndex() const { return -1; }
    virtual IOruSimController* GetParent() { return nullptr; }
    virtual IOruSimController* GetChild(int32_t index) {
        (void)index;
        return nullptr;
    }
    virtual IOruSimController* GetNext() { return nullptr; }
    virtual IOruSimController* GetPrevious() { return nullptr; }
    virtual bool TestLowBit(uint32_t value) const { return (value & 1u) != 0; }
    virtual const KvString& GetSecondaryName() const;
    virtual float GetSightFactor3() const { return 1.0f; }
    virtual float GetSightFactor1() const { return 1.0f; }

    // ---- slots 35 to 73 ----
    virtual KvVector3 GetStatePosition() const { return {}; }
    // Where the soldier's eyes are, in world coordinates.
    virtual KvVector3 GetEyePoint() const { return {}; }
    virtual Inventory* GetInventory() { return nullptr; }
    virtual KvWString GetDisplayName() const { return KvWString(); }
    // Whether the HUD has an icon for the inventory entry; the second value is not looked at.
    virtual bool ItemHasIcon(int32_t index, int32_t unused) const {
        (void)index, (void)unused;
        return false;
    }
    virtual int32_t GetPlatoonIndex() const { return -1; }
    virtual int32_t GetTeamIndex() const { return -1; }
    virtual int32_t GetMemberIndex() const { return -1; }
    // The soldier's own count of the items of a kind that a mission gives; none kept yet.
    virtual int32_t GetItemCountOfKind(int32_t kind) const {
        (void)kind;
        return 0;
    }
    virtual const ActorFile* GetActorData() const { return nullptr; }
    virtual bool IsNightVisionOn() const { return false; }
    virtual KvVector3 GetBrassEjectionPoint() { return {}; }
    virtual KvVector3 GetBrassEjectionDirection() { return {}; }
    virtual bool IsHeadWounded() const { return false; }
    virtual bool IsTorsoWounded() const { return false; }
    virtual bool IsLeftArmWounded() const { return false; }
    virtual bool IsRightArmWounded() const { return false; }
    virtual PersistentActor* GetCampaignRecord() const { return nullptr; }
    virtual bool IsBoneWounded(int32_t bone) const {
        (void)bone;
        return false;
    }
    // A placed charge that has not gone off yet, with the placing slot in hand.
    virtual bool HasPlacedItem() const { return false; }
    virtual bool IsManningGun() const { return false; }
    virtual bool IsInPlayerLedTeam() const { return false; }
    virtual bool HasMaleVoice() const { return true; }
    virtual uint8_t GetVoiceSet() const { return 1; }
    virtual void SetVoiceSet(uint8_t set) { (void)set; }
    // The motions play the second variant of each pair.
    virtual bool IsMotionHumanSwitchSet() const { return false; }
    virtual const OruShooterCounts* GetShooterStats() const { return nullptr; }
    virtual const OruShooterCounts* GetExplosiveStats() const { return nullptr; }
    virtual void SetLastAttackerName(const KvWString& name) { (void)name; }
    virtual KvWString GetLastAttackerName() const { return KvWString(); }
    // Alive and pulling the trigger, changing magazine or moving.
    virtual bool IsMovingOrActing() const { return false; }
    // The material record of the floor underfoot; null off every floor.
    virtual const void* GetFloorMaterial() const { return nullptr; }
    virtual bool IsVoicePlaying() const { return false; }
    // The soldier speaks the sound object (null for silence); the one he held is given back.
    virtual void SetVoiceSound(IOruSoundObject* sound) { (void)sound; }
    // 0 standing, 1 crouched, 2 prone, 3 seated.
    virtual int32_t GetPosture() const { return 0; }
    virtual int32_t GetCreationWord15() const { return 0; }
    virtual uint8_t IsRemovalRequested() const { return 0; }
    // Beyond the table: the platoon of an observing player leaves play.
    virtual void SetRemovalRequested(uint8_t requested) { (void)requested; }
    // What the awareness samples: point `index` (0 to 5) of the body that others' sight rays
    // aim at, where the head looks, and the movement keys held.
    virtual KvVector3 GetAwarenessPoint(uint32_t index) {
        (void)index;
        return GetSightPoint();
    }
    virtual KvVector3 GetHeadFacing() const { return {1.0f, 0.0f, 0.0f}; }
    virtual uint16_t GetInputFlags() const { return 0; }

    // ---- beyond the table ----
    // What the camera shows through the soldier's eyes: the room of his view point; the camera
    // point of the gun he mans and whether it fires (false when he mans none); how far his aim
    // has spread (0 settled to 1); and the kind of fire mode in hand for the HUD (2 for no gun).
    virtual KvSimRoom* GetViewPointRoom() { return nullptr; }
    virtual bool GetMannedGunCamera(KvVector3& point, bool& firing) {
        (void)point, (void)firing;
        return false;
    }
    virtual float GetAimSpreadFraction() const { return 0.0f; }
    virtual int32_t GetFireModeKind() const { return 2; }
    virtual void RequestReload() = 0;
    // 0 (nearest) to 3; the soldier keeps it within the detail levels its model has.
    virtual void SetDetailLevel(int32_t level) = 0;
    // The soldier forgets its fire team's controller when that is the one going away.
    virtual void ClearFireTeamReference(const OruSimController* controller) = 0;
    // What the soldier has kept of his shooting since the mission began, and his shown name.
    virtual ShooterRecord GetShooterRecord() const = 0;

    // Control transfer, observation and respawn.
    // The soldier's place in the organisation and his respawn count, as the rules read them.
    virtual IOruRulesSoldier* GetRulesSoldier() { return nullptr; }
    // The soldier's earlier deaths: every respawn followed one.
    virtual int32_t GetDeathCount() {
        const IOruRulesSoldier* rules = GetRulesSoldier();
        return rules ? rules->GetRespawnCount() : 0;
    }
    virtual KvString GetHumanName() const { return KvString(""); }
    virtual KvString GetActorFileName() const { return KvString(""); }
    virtual KvString GetKitName() const { return KvString(""); }
    virtual uint32_t GetIdleValue() const { return 0; }
    virtual int32_t GetSpawnValue() const { return -1; }
    // The name kept in the soldier's actor record, and a number of that record.
    virtual KvWString GetRosterName() const { return KvWString(); }
    virtual int32_t GetActorNumber() const { return 0; }
    virtual void SetDisplayName(const KvWString& name) { (void)name; }
    virtual uint8_t GetViewFlag() const { return 0; }
    virtual void ResetControls() {}
    virtual void ClearStunned() {}
    // A stun falls from 1 at its start to 0 at its end.
    virtual bool IsStunned() const { return false; }
    virtual float GetStunFraction() const { return 0.0f; }
    // A respawned soldier stays, marked, until `until` in game time.
    virtual void MarkRespawned(float until) { (void)until; }
    virtual void CopyShooterData(const ISimHuman& from) { (void)from; }
    // The actor record again from the data manager.
    virtual void RefreshActorRecord() {}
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
    // The soldier's field of view now, narrower while he looks through a zoomed sight; 0 for
    // the game's default field of view.
    virtual float GetCurrentFieldOfView() const { return 0.0f; }
    // When the soldier died; FLT_MAX while he lives.
    virtual float GetDeathTime() const { return 3.4028235e38f; }
    // The aim has come to rest after turning and firing.
    virtual bool IsAimSettled() const { return false; }
    // What the reticle draws for: a firearm of weapon motion type 5 in hand, a device in use
    // from slot 1, and a soldier carried along by another controller (no reticle of his own).
    virtual bool HoldsWeaponMotionType5() const { return false; }
    virtual bool IsUsingDeviceInSlot1() const { return false; }
    virtual bool IsAttachedToController() const { return false; }
    virtual void SetMotionStyle(uint32_t style) { (void)style; }
    virtual void SetAttachedLight(bool on) { (void)on; }
    // Non-combatants chatter; chatter lines carry the voice byte.
    virtual bool HasChatter() const { return false; }
    virtual int8_t GetVoiceByte() const { return 0; }
    // The name of the node of the soldier's skeleton that a ray struck.
    virtual KvString GetSkeletonNodeName(uint8_t node) const {
        (void)node;
        return KvString("");
    }
    // The actor's "Weapon" skill, which the weapon rating starts from.
    virtual int32_t GetWeaponSkill() const { return 0; }

    // Weapon changes of another machine's soldier, as messages 412 and 413 carry them. The index
    // comes from a peer: one the current firearm does not have is refused (false) and changes
    // nothing.
    // The game's unlimited-ammunition settings, as they apply to this soldier.
    virtual bool HasUnlimitedAmmo() const { return false; }
    // The current firearm takes the magazine; with refill every magazine is filled again.
    virtual bool ApplyMagazineChange(uint16_t index, bool refill) {
        (void)index, (void)refill;
        return false;
    }
    virtual bool ApplyFireOption(uint8_t index) {
        (void)index;
        return false;
    }
    // The player who takes the soldier over gets the fire option his options prefer.
    virtual void ApplyPreferredFireMode() {}
    // Whether the current firearm has the magazine or the selective-fire option.
    virtual bool HasMagazine(uint16_t index) const {
        (void)index;
        return false;
    }
    virtual bool HasFireOption(uint8_t index) const {
        (void)index;
        return false;
    }

protected:
    ~ISimHuman() = default;
};

inline constexpr uint16_t kClassId_OruSimController = 59;

// The engine base of every simulated object: a link of the simulation manager's controller list,
// a game object and the answers of an object that takes no part in hits, blasts, inventory or
// firing, so that any object can be asked any question. The object classes override what they
// are.
//
// The class hooks, by slot, with the other name each goes by (slots 0 to 12 are the controller
// base's):
//   13 AlwaysTrueQuery                     35 IsTracerRound
//   14 ResetForMission (QuickReset)        36 DrawShotTracer (Fire)
//   15 PrepareToDraw (UpdatePresentation)  37 GetItem
//   16 IsDynamic                           38 IsThrownItemAt
//   17 IsProjectile                        39 IsFirearmAt
//   18 IsGlass                             40 IsHandHeldItemAt
//   19 IsTarget                            41 ApplyShotHit (HitByShot)
//   20 IsExplosive                         42 ApplyBlastDamage (HitByBlast)
//   21 IsBird                              43 Operate
//   22 IsManipulatable                     44 ApplyBlast
//      (IsManipulatableObject)             45 ApplyDirectionalBlast
//   23 AcceptsBlast (IsDamageable)         46 ExpendCartridge (FireRound)
//   24 GetPartCount (GetTargetPointCount)  47 BeginFiring (OnShot)
//   25 GetPartPositionByIndex              48 EndFiring (OnStopFiring)
//      (GetTargetPoint)                    49 GetViewPoint
//   26 CanThrowItem (CanThrow)             50 RaiseExposure
//   27 CanFireItem (CanFire)               51 DecayExposure
//   28 CanUseItem (CanUseHandHeld)         52 SetSecondaryName
//   29 GetWeaponPoint                      53 GetViewOffset (GetEyeOffset)
//   30 TransformPartPoint                  54 HandleMessage335
//   31 GetHitPoint                         55 HandleMessage336
//   32 GetBodyCenter
//   33 GetMuzzlePosition (GetMuzzlePoint)
//   34 GetBrassEjectionPoint
class OruSimController : public KvSimController, public KvGameObject, public IOruSimController {
public:
    // Exposure: a noise raises it to its distance less the margin; it falls back to the floor.
    static constexpr float kExposureMargin = 3.0f;
    static constexpr float kExposureFloor = 20.0f;
    static constexpr float kExposureDecayRate = 30.0f;

    explicit OruSimController(const KvString& name);
    OruSimController() : OruSimController(KvString("")) {}
    ~OruSimController() override;

    // The class factory's creator: a controller with an empty name, as its game-object part.
    static KvObject* CreateObject();

    // "box" 0, "cylinder" 1, "polygon" 2, "sphere" 3, anything else 4; exact, case matters.
    static int32_t CollisionKindFromName(const KvString& name);

    uint16_t GetClassId() const override { return kClassId_OruSimController; }

    // ---- the query interface ----
    int32_t GetControllerId() const override { return GetId(); }
    ISimHuman* GetHuman() override { return nullptr; }
    ISimVehicle* AsSimVehicle() override { return nullptr; }
    KvSimController* GetSimController() override { return this; }
    OruSimController* GetOruSimController() override { return this; }
    IOruSimController* AsSimController() override { return this; }
    KvVector3 GetFacingDirection() override { return GetPosition(); }
    KvVector3 GetAimDirection() override { return {1.0f, 0.0f, 0.0f}; }
    const KvString& GetControllerName() const override { return KvSimController::mName; }
    KvVector3 GetPosition() override { return GetWorldPosition(); }
    IKvNode* GetSceneNode() override { return mSceneNode; }
    IKvWorldObject* GetModel() override { return mWorldObject; }
    bool IsDead() const override { return false; }
    bool IsWounded() const override { return false; }
    bool IsGun() const override { return false; }
    bool IsHuman() const override { return false; }
    bool IsVehicle() const override { return false; }
    bool IsDoor() const override { return false; }
    bool QueryHumanFlag() const override { return false; }
    bool HasTurret() const override { return false; }
    bool QueryStateFlag() const override { return false; }
    uint8_t GetControllerFlag() const override { return mPersistent; }
    // Only the soldier and the vehicles answer that they are in the simulation.
    bool IsInSimulation() const override { return false; }
    KvVector3 GetSightPoint() override { return GetPosition(); }
    uint16_t GetLevelId() const override;
    int32_t GetRoomId() const override;
    int32_t GetRoomNumber() const override;
    int32_t GetCompanyIndex() const override { return mCompanyIndex; }
    IOruSimController* GetParent() override { return nullptr; }
    IOruSimController* GetChild(int32_t index) override;
    IOruSimController* GetNext() override { return mNext; }
    IOruSimController* GetPrevious() override { return mPrevious; }
    bool TestLowBit(uint32_t value) const override {
        (void)value;
        return false;
    }
    const KvString& GetSecondaryName() const override { return mSecondaryName; }
    float GetSightFactor3() const override { return mSightFactor3; }
    float GetSightFactor1() const override { return mSightFactor1; }
    bool IsPersistent() const override { return mPersistent != 0; }
    bool IsRemoved() const override { return mRemoved != 0; }

    // ---- the class hooks ----
    virtual bool AlwaysTrueQuery(int32_t a, int32_t b, int32_t c) {
        (void)a, (void)b, (void)c;
        return true;
    }
    // Back to the mission's initial state on a quick restart.
    virtual void ResetForMission() {}
    // Brings what is seen of the object into step with its simulated state, once per drawn frame.
    virtual void PrepareToDraw() {}
    virtual bool IsDynamic() const { return false; }
    virtual bool IsProjectile() const { return false; }
    virtual bool IsGlass() const { return false; }
    virtual bool IsTarget() const { return false; }
    virtual bool IsExplosive() const { return false; }
    virtual bool IsBird() const { return false; }
    virtual bool IsManipulatable() const { return false; }
    // Whether shots and blasts reach the object at all.
    virtual bool AcceptsBlast() const { return false; }
    // The points that sight, shots and blasts aim at.
    virtual uint32_t GetPartCount() const { return 0; }
    virtual KvVector3 GetPartPositionByIndex(uint32_t index) {
        (void)index;
        return {};
    }
    virtual bool CanThrowItem(int8_t slot) {
        (void)slot;
        return false;
    }
    virtual bool CanFireItem(int32_t index) const {
        (void)index;
        return false;
    }
    virtual bool CanUseItem(int8_t slot) {
        (void)slot;
        return false;
    }
    virtual KvVector3 GetWeaponPoint(int32_t slot) {
        (void)slot;
        return {};
    }
    // A point of a collision part's frame in the world.
    virtual KvVector3 TransformPartPoint(uint32_t part, const KvVector3& point) {
        (void)part, (void)point;
        return {};
    }
    virtual KvVector3 GetHitPoint(uint32_t hitCode) {
        (void)hitCode;
        return {};
    }
    virtual KvVector3 GetBodyCenter() { return {}; }
    // Where a shot or a launch from the slot leaves the object.
    virtual KvVector3 GetMuzzlePosition(int32_t index) {
        (void)index;
        return GetWorldPosition();
    }
    virtual KvVector3 GetBrassEjectionPoint() { return {}; }
    virtual KvVector3 GetBrassEjectionDirection() { return {}; }
    virtual bool IsTracerRound(int32_t slot) const {
        (void)slot;
        return false;
    }
    // The seen and heard side of one shot.
    virtual void DrawShotTracer(int32_t index, const KvVector3& direction) { (void)index, (void)direction; }
    // The inventory entry of the slot; an object that holds nothing has none.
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
    virtual InventoryItem GetInventoryItem(int8_t slot) const {
        (void)slot;
        return {};
    }
    bool IsThrownItemAt(int8_t slot) const { return GetInventoryItem(slot).mKind == ItemKind::Thrown; }
    bool IsFirearmAt(int8_t slot) const { return GetInventoryItem(slot).mKind == ItemKind::Firearm; }
    bool IsHandHeldItemAt(int8_t slot) const { return GetInventoryItem(slot).mKind == ItemKind::HandHeld; }
    // A shot reached the object: lowers `energy` by what the object absorbs; above 0 the bullet
    // goes on. The base stops every bullet.
    virtual void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                              const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                              const KvVector3& direction, float& energy) {
        (void)shooter, (void)gunId, (void)part, (void)distance, (void)point, (void)normal, (void)muzzle,
            (void)direction;
        energy = 0.0f;
    }
    // One blast reaching one target point. `planes` are the zone's four side planes (and the near
    // plane after them where the caller has it) when the point is in the zone, else null;
    // `direction` points from the target point towards the origin.
    virtual void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                                  bool direct, bool directional, bool frontSide, bool inZone,
                                  const KvPlane* planes, float distance, const KvVector3& origin,
                                  const KvVector3& direction, bool first) {
        (void)source, (void)data, (void)hitCode, (void)direct, (void)directional, (void)frontSide,
            (void)inZone, (void)planes, (void)distance, (void)origin, (void)direction, (void)first;
    }
    virtual void Operate(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
        (void)a, (void)b, (void)c, (void)d, (void)e;
    }
    // A blast from `point` in room `from` reaching this object: every target point in reach whose
    // line to the blast is clear takes it (the directly hit object, `isTarget`, takes every
    // point). `owner` is credited as the attacker.
    virtual void ApplyBlast(OruSimController* owner, bool isTarget, KvSimRoom* from, const KvVector3& point,
                            const ExplosionData& data, uint32_t stamp);
    // The same for a directional blast: `nearPlane` divides its front from its back, whose
    // zones are the four planes each of `front` and `back`.
    virtual void ApplyDirectionalBlast(OruSimController* owner, bool isTarget, KvSimRoom* from,
                                       const KvVector3& point, const KvVector3& direction,
                                       const KvPlane& nearPlane, const KvPlane front[4],
                                       const KvPlane back[4], const ExplosionData& data, uint32_t stamp);
    // Spends the cartridge and names the fire option's sound.
    virtual KvString ExpendCartridge(int32_t index) {
        (void)index;
        return KvString("Bad Filename");
    }
    virtual void BeginFiring() {}
    virtual void EndFiring() {}
    virtual KvVector3 GetViewPoint() { return GetPosition(); }
    virtual void RaiseExposure(float distance);
    virtual void DecayExposure();
    virtual void SetSecondaryName(const KvString& name) { mSecondaryName = name; }
    // Where the soldier's eye sits above his position.
    virtual KvVector3 GetViewOffset() const { return {}; }
    // Back into the simulation, in the room of the level found 1.0 above the position; without a
    // level there the object stays out (and says so).
    virtual void HandleMessage335();
    // Out of the simulation: no room, no voxels, no update, no drawing.
    virtual void HandleMessage336();

    // ---- what the simulation asks beyond the table ----
    // The mission's lock and bar of a door; anything but a door ignores them.
    virtual void SetDoorAttributes(bool locked, bool barred) {
        (void)locked;
        (void)barred;
    }
    // The data id of the item at the kit index, or -1 when the slot holds none.
    virtual int32_t GetKitItemDataId(int32_t index) const {
        (void)index;
        return -1;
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
    // The item in hand is a silenced firearm.
    virtual bool IsCurrentItemSilenced() const { return false; }
    // Birds and the like take fright at a shot passing.
    virtual bool ReactsToPassingShots() const { return false; }
    virtual void StartleByShot(const KvVector3& origin, const KvVector3& direction, float length) {
        (void)origin, (void)direction, (void)length;
    }
    // The hit bits of the bone the target point was last sampled at.
    virtual uint32_t GetPartHitBits(uint32_t index) const {
        (void)index;
        return 0;
    }
    // A projectile's or charge's own explosion; null for anything else.
    virtual const ExplosionData* GetExplosionData() const { return nullptr; }
    virtual KvVector3 GetVelocity() const { return {}; }
    // The surface normal a projectile last struck; the forward axis until it strikes.
    virtual KvVector3 GetImpactVector() const { return {1.0f, 0.0f, 0.0f}; }
    // ---- damage and explosives, as the game-flow and respawn handlers reach them ----
    // Message 411: the struck bone, the wound flags, the point in the bone's frame and the hit's
    // direction.
    virtual void ApplyCasualty(uint8_t bone, uint8_t flags, const float* point, const float* direction,
                               int32_t deathMotion) {
        (void)bone, (void)flags, (void)point, (void)direction, (void)deathMotion;
    }
    virtual void ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b,
                                  const float* c) {
        (void)value, (void)kind, (void)a, (void)b, (void)c;
    }
    virtual void ApplyVehicleDamage(uint32_t value, uint16_t kind, const float* a, const float* b) {
        (void)value, (void)kind, (void)a, (void)b;
    }
    // An explosive whose item data is of type 1 (a placed charge), and who placed it.
    virtual bool IsItemType1() const { return false; }
    virtual int32_t GetPlacerId() const { return -1; }
    virtual bool IsDisabled() const { return false; }
    // The charge a soldier placed and keeps the link to; -1 drops it with the placing state.
    virtual void SetPlacedExplosiveId(int32_t id) { (void)id; }
    virtual int32_t GetPlacedExplosiveId() const { return -1; }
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

    // ---- the game object ----
    // Messages 335 and 336, when the server sent them.
    void ProcessMessage(KvGameMessage* message) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    // The object id, the controller name, the exposure, side, alert level, awareness list and
    // point, the three flag bytes and the killer. A short stream fails the reader and changes
    // nothing.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    // ---- collision set-up from the model's property lines ----
    // The meshes of every node whose "collision3d=" names a polygon (any named kind when
    // forced), its children's too; nodes the world passes over are left out.
    void CollectCollisionMeshes(IKvNode* node, bool forced);
    // Every node's meshes, whatever its properties say.
    void CollectAllCollisionMeshes(IKvNode* node);

    // "Alpha1[ AI_12 (12) ]".
    void Describe(std::ostream& out) const;

    // The quietest level it hears.
    float mHearingThreshold = 0.0f;
    uint32_t mExplosionStamp = 0;

    // The controller list (mPrevController, mNextController).
    OruSimController* mPrevious = nullptr;
    OruSimController* mNext = nullptr;
    // The room of the eye point; set with the controller's room.
    KvSimRoom* mEyeRoom = nullptr;
    float mViewCosine = 1.0f;
    // How conspicuous the object is, as a target of sight.
    float mSightFactor1 = 1.0f;
    float mSightRangeFactor = 1.0f;
    // How well the object sees.
    float mSightFactor3 = 1.0f;
    // The soldier starts it at the floor.
    float mExposureDistance = 0.0f;
    float mVisibilityFactor = 1.0f;
    int32_t mAlertLevel = 1;
    int32_t mCompanyIndex = -1;
    // Given by the awareness when its lists are built.
    int32_t mAwarenessIndex = -1;
    KvVector3 mReferencePoint;
    OruSimController* mEngagedTarget = nullptr;
    // Out of the simulation (mOutOfSimulation).
    uint8_t mRemoved = 0;
    uint8_t mInAwareness = 1;
    uint8_t mDamageable = 1;
    KvString mSecondaryName{""};
    int32_t mLastBlastAttackerId = -1;
    int32_t mKillerId = -1;

private:
    // The blast's line to the target point is clear of everything but this object.
    bool IsBlastLineClear(KvSimRoom* room, const KvVector3& origin, const KvVector3& direction,
                          float length) const;
    void CollectNodeMeshes(IKvNode* node, bool all, bool forced);
};
