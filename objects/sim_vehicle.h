#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "data/files/inventory.h"
#include "foundation/containers/array.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/sim_turret.h"
#include "objects/sim_vehicle_state.h"
#include "simulation/oru_sim_controller.h"

class IOruSoundObject;
class KitFirearm;
class SimHuman;
class VehicleFile;
struct SelectiveOption;

inline constexpr uint16_t kClassId_SimVehicle = 67;

// A passenger seat: where its occupant sits and faces, and where he gets out, in model space.
struct VehicleSeat {
    KvVector3 mSeatPosition;
    KvVector3 mSeatDirection;
    KvVector3 mEjectPosition;
    KvVector3 mEjectDirection;
    uint8_t mOccupied = 0;
    uint8_t mDriverSeat = 0;
    OruSimController* mOccupant = nullptr;
    uint32_t mOccupantId = 0xFFFFFFFFu;
};

// Where the effects of one weapon appear.
struct VehicleWeaponFx {
    uint8_t mWeaponIndex = 0;
    IKvNode* mHelperNode = nullptr;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
};

// The base of the air and ground vehicles: the vehicle data record, the weapons of that record in
// an inventory, an optional turret with a main gun, the weapon effect points, the seats (the
// driver's first) and the three states. Its class id is registered, but a stream or message under
// it builds a plain controller: only the derived classes are real vehicles.
class SimVehicle : public OruSimController, public IOruRulesVehicle {
public:
    static constexpr uint32_t kNoVehicleIndex = 0xFFFFFFFFu;
    static constexpr int8_t kNoWeapon = -1;
    // More seats than any model carries; a model that answers for more is damage.
    static constexpr int32_t kMaxSeats = 32;

    explicit SimVehicle(const KvString& name = KvString(""));
    ~SimVehicle() override;

    uint16_t GetClassId() const override { return kClassId_SimVehicle; }
    bool IsVehicle() const override { return true; }

    // Message 331: name, vehicle file, position, a value it ignores, company index, company
    // vehicle index and heading. A vehicle whose file gives no record stays out of the world.
    void Initialize(KvObject* data) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    bool LoadVehicleFile(const KvString& fileName);
    // Loads the model and what is found in it; the derived classes add theirs and may refuse.
    virtual bool InitializeModels();
    // Runs once the vehicle stands where it was put; the derived classes settle it there.
    virtual void SettleOnGround() {}
    void RegisterModelEffects();
    // Seats numbered from 0 while both the "seat%d" and the "eject%d" helper exist.
    void LoadSeats(IKvNode* node);
    void SetHeading(float heading);
    // Message 123: object id, slot, item class, data index.
    void HandleAddItem(KvGameMessage* message);
    void IgnoreMessage(KvGameMessage* message) { (void)message; }

    // ---- the frame ----
    void Update() override;
    KvGameObjectState* GetState() override { return &mCurrentState; }
    using KvRunnable::GetState;
    // The trigger's edges between the previous and the current state become the weapon's actions.
    virtual void ProcessTrigger();
    // The derived classes move the vehicle here.
    virtual void UpdateMovement() {}
    virtual void OnFirstUpdate() {}
    // Turret, passengers, view point and rooms, after the move.
    virtual void UpdateAfterMove();
    // Speeds up or brakes toward the desired speed along the forward vector, by the drive bits.
    void UpdateSpeed();
    bool IsDead() const override { return IsDestroyed(); }
    // Its own destruction time is set, or its driver is dead.
    bool IsDestroyed() const;
    bool IsIntact() const { return mCurrentState.mDestroyedTime == FLT_MAX; }
    // Message 335: back into the room of the level under its state's position.
    void HandleMessage335() override;
    // The room a point lies in, seen from the state's position raised by `lift`: through a portal
    // of the current room, else the current room.
    KvSimRoom* RoomOfPoint(const KvVector3& point, float lift);
    KvVector3 GetViewPoint() override { return mViewPoint; }

    // ---- weapons ----
    using TriggerAction = void (SimVehicle::*)();
    static constexpr float kFiringGrace = 0.3f;
    static constexpr uint8_t kTriggerBit = 1;
    static constexpr uint8_t kAimBit = 2;
    static constexpr uint8_t kRestBit = 4;
    // Chooses the inventory slot the trigger fires and the four actions for what it holds; a slot
    // outside the inventory selects none.
    void SelectWeapon(int32_t weapon);
    void PullTrigger();
    void HoldTrigger();
    void ReleaseTrigger();
    void IdleTrigger();
    void LaunchThrownItem();
    void NoTriggerAction() {}
    void FireDueShots();
    void EndBurst();
    virtual bool CanLaunch(int32_t slot) const;
    virtual bool CanFire(int32_t slot) const;
    virtual KvVector3 GetShotOrigin(int32_t slot);
    virtual KvVector3 GetShotDirection(int32_t slot);
    KvVector3 GetMuzzlePosition(int32_t slot) override;
    KvVector3 GetMuzzlePosition(int8_t slot) override {
        return GetMuzzlePosition(static_cast<int32_t>(slot));
    }
    virtual KvVector3 GetMuzzleDirection(int32_t slot);
    virtual bool IsTracerDue(int32_t slot) const;
    virtual KvString GetStartSound(int32_t slot) const;
    virtual void StartFireEffects();
    virtual void StopFireEffects();
    // Messages 414 and 415 on the other machines.
    void BeginFiring() override { StartFireEffects(); }
    void EndFiring() override { StopFireEffects(); }
    KvVector3 GetAimDirection() override;
    KvVector3 GetFacingDirection() override { return mCurrentState.mFacingDir; }
    // Seconds between two shots of the slot's fire option; FLT_MAX when it fires none.
    float GetShotInterval(int32_t slot) const;
    // What the shot and launch handlers ask of the shooter.
    int32_t GetKitItemDataId(int32_t index) const override;
    InventoryItem GetInventoryItem(int8_t slot) const override;
    bool CanFireItem(int32_t index) const override { return CanFire(index); }
    bool CanThrowItem(int8_t slot) override { return CanLaunch(slot); }

    // ---- the turret, as its controllers use it ----
    bool HasTurret() const override { return mTurret != nullptr; }
    void SetTurretTarget(const KvVector3& point);
    void SetTurretTolerance(float tolerance);
    bool IsTurretAimed() const;
    bool IsTurretWithinLimits() const;
    bool IsTurretWithinTolerance() const;
    void AimTurret();

    // ---- passengers ----
    // Message 449: human object id, driver seat wanted. Message 450: human object id.
    void HandleEnterVehicle(KvGameMessage* message);
    void HandleLeaveVehicle(KvGameMessage* message);
    // Every occupant onto its seat.
    void UpdatePassengers();
    // The vehicle entered the room: its occupants follow.
    void MoveOccupantsToRoom(KvSimRoom* room);

    // ---- state updates from the machine that drives it ----
    static constexpr int32_t kArrivalCount = 16;
    static constexpr float kSnapDistance2 = 1600.0f;
    // Message 332.
    void HandleStateUpdate(KvGameMessage* message);
    void RecordUpdateArrival(float time);
    // The current state follows the received one: snapped, or reckoned toward where the sender's
    // vehicle will be when its next update is due.
    void ApplyNetworkState(uint8_t snap);
    // Whether the vehicle stands still without a driver (the ground vehicles do).
    virtual bool StopsWithoutDriver() const { return false; }

    // ---- seats, as the soldier asks ----
    virtual int32_t GetSeatCount() const { return mSeats.GetCount(); }
    // The seat's point and direction, and where its occupant gets out; false for no such seat.
    virtual bool GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const;
    virtual bool GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const;
    virtual OruSimController* GetOccupant(int32_t seat) const;
    virtual OruSimController* GetDriver() const { return mDriver; }
    // A shot struck one of its occupants.
    virtual void SetOccupantShot() {}

    // ---- what the rules ask ----
    bool AcceptsCasualty(uint16_t state) override;
    int32_t GetEntryIndex() const override { return static_cast<int32_t>(mCompanyVehicleIndex); }

    const VehicleFile* GetVehicleData() const { return mVehicleData; }

    std::unique_ptr<SimTurret> mTurret;
    Inventory mInventory;
    KvArray<VehicleWeaponFx> mWeaponFx{1};
    IOruSoundObject* mSound = nullptr;
    SimVehicleState mReceivedState;
    SimVehicleState mCurrentState;
    SimVehicleState mPreviousState;
    KvVector3 mForward{1.0f, 0.0f, 0.0f};
    float mArmour = 0.0f;
    float mHitPoints = 0.0f;
    uint32_t mCompanyVehicleIndex = kNoVehicleIndex;
    OruSimController* mDriver = nullptr;
    KvArray<VehicleSeat> mSeats{1};
    const VehicleFile* mVehicleData = nullptr;

    uint8_t mStarted = 0;
    // Passengers may get off once the vehicle stands. Nothing of the vehicle's own sets it yet.
    uint8_t mDismount = 0;
    // After a load the seats hold only their occupants' ids.
    uint8_t mSeatsPending = 0;
    float mMovingTime = 0.0f;
    KvVector3 mViewPoint;
    KvSimRoom* mWeaponRoom = nullptr;
    TriggerAction mPressedAction = &SimVehicle::NoTriggerAction;
    TriggerAction mHeldAction = &SimVehicle::NoTriggerAction;
    TriggerAction mReleasedAction = &SimVehicle::NoTriggerAction;
    TriggerAction mIdleAction = &SimVehicle::NoTriggerAction;
    float mArrivalTimes[kArrivalCount] = {};
    float mAverageInterval = 0.0f;
    float mExpectedUpdateTime = 0.0f;
    uint8_t mLate = 0;
    // A fire option that fires no rounds a pull is said once.
    mutable uint8_t mEmptyOptionLogged = 0;

protected:
    // The soldier in the seat; a seat whose soldier is gone is freed.
    SimHuman* SeatedHuman(int32_t seat);
    KitFirearm* FirearmAt(int32_t slot) const;
    const SelectiveOption* FireOptionAt(int32_t slot) const;
    // Model space to world space through the vehicle's transform.
    KvVector3 ToWorldPoint(const KvVector3& point);
    KvVector3 ToWorldDirection(const KvVector3& direction);
};
