#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "data/files/inventory.h"
#include "foundation/containers/array.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/object_parts.h"
#include "objects/vehicles/sim_turret.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/sim_vehicle_interface.h"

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
class SimVehicle : public OruSimController, public ISimVehicle, public IOruRulesVehicle {
public:
    static constexpr uint32_t kNoVehicleIndex = 0xFFFFFFFFu;
    static constexpr int8_t kNoWeapon = -1;
    // More seats than any model carries; a model that answers for more is damage.
    static constexpr int32_t kMaxSeats = 32;
    // What the voxel and collision queries read of a vehicle.
    static constexpr uint32_t kCollisionFlags = 8;
    static constexpr float kSoundUpdateThreshold = 2.0f;

    explicit SimVehicle(const KvString& name = KvString(""));
    ~SimVehicle() override;

    uint16_t GetClassId() const override { return kClassId_SimVehicle; }

    // ---- the query interface, answered alike through the vehicle interface ----
    int32_t GetControllerId() const override { return OruSimController::GetControllerId(); }
    ISimHuman* GetHuman() override { return nullptr; }
    ISimVehicle* AsSimVehicle() override { return this; }
    KvSimController* GetSimController() override { return this; }
    OruSimController* GetOruSimController() override { return this; }
    const KvString& GetControllerName() const override { return OruSimController::GetControllerName(); }
    KvVector3 GetPosition() override { return OruSimController::GetPosition(); }
    IKvNode* GetSceneNode() override { return mSceneNode; }
    IKvWorldObject* GetModel() override { return mWorldObject; }
    bool IsWounded() const override { return false; }
    bool IsGun() const override { return false; }
    bool IsHuman() const override { return false; }
    bool IsVehicle() const override { return true; }
    bool IsDoor() const override { return false; }
    bool QueryHumanFlag() const override { return false; }
    bool QueryStateFlag() const override { return false; }
    uint8_t GetControllerFlag() const override { return OruSimController::GetControllerFlag(); }
    bool IsInSimulation() const override { return mRemoved == 0; }
    KvVector3 GetSightPoint() override { return mViewPoint; }
    uint16_t GetLevelId() const override { return OruSimController::GetLevelId(); }
    int32_t GetRoomId() const override { return OruSimController::GetRoomId(); }
    int32_t GetRoomNumber() const override { return OruSimController::GetRoomNumber(); }
    int32_t GetCompanyIndex() const override { return mCompanyIndex; }
    IOruSimController* GetParent() override { return OruSimController::GetParent(); }
    IOruSimController* GetChild(int32_t index) override { return OruSimController::GetChild(index); }
    IOruSimController* GetNext() override { return mNext; }
    IOruSimController* GetPrevious() override { return mPrevious; }
    bool TestLowBit(uint32_t value) const override { return OruSimController::TestLowBit(value); }
    const KvString& GetSecondaryName() const override { return mSecondaryName; }
    float GetSightFactor3() const override { return mSightFactor3; }
    float GetSightFactor1() const override { return mSightFactor1; }
    bool IsPersistent() const override { return mPersistent != 0; }
    bool IsRemoved() const override { return mRemoved != 0; }
    // Running in the mission once its first update has run, destroyed or not.
    bool IsActiveVehicle() const override { return mStarted != 0; }
    // Blasts reach every vehicle, as they reach soldiers.
    bool AcceptsBlast() const override { return true; }

    // ---- the vehicle interface's own ----
    const KvVector3& GetStatePosition() const override { return mCurrentState.mPosition; }
    uint32_t GetCompanyVehicleIndex() const override { return mCompanyVehicleIndex; }
    int32_t GetVehicleType() const override;
    bool IsAboard(const IOruSimController* controller) const override;

    // ---- hit codes: the collision part in bits 0-7, its material in 8-15, a class byte in 16-23 ----
    void PackHitCodeByte(uint8_t index, uint32_t& code) override { code |= index; }
    void PackHitCodeMaterial(const KvCollisionFace* face, uint32_t& code) override {
        PackMaterialHitBits(face, code);
    }
    uint8_t GetHitCodeByte(uint32_t code) const override { return static_cast<uint8_t>(code & 0xFFu); }
    int32_t GetHitCodeMaterial(uint32_t code) const override {
        return static_cast<int32_t>((code >> 8) & 0xFFu);
    }
    static void SetHitCodeByte2(uint32_t value, uint32_t& code) { code |= (value & 0xFFu) << 16; }
    static uint8_t GetHitCodeByte2(uint32_t code) { return static_cast<uint8_t>((code >> 16) & 0xFFu); }
    // The model's own point: its node's place in the world.
    KvVector3 GetBodyCenter() override { return OruSimController::GetPosition(); }

    // Message 331: name, vehicle file, position, a value it ignores, company index, company
    // vehicle index and heading. A vehicle whose file gives no record stays out of the world.
    void Initialize(KvObject* data) override;
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    bool LoadVehicleFile(const KvString& fileName);

    // ---- the saved game ----
    // The controller's part, then the vehicle's; the reader rebuilds the model, turret, seats and
    // room from it. Damage fails the reader; a model, room or level it cannot find throws.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    // More lights than a model carries; a longer list is damage.
    static constexpr uint32_t kMaxLights = 64;

    // ---- the timed model animation ----
    // False when the model has no animation of that name.
    bool PlayModelAnimation(const KvString& name);
    virtual void UpdateModelAnimation();
    // Loads the model and what is found in it; the derived classes add theirs and may refuse.
    virtual bool InitializeModels();
    // Runs once the vehicle stands where it was put; the derived classes settle it there.
    virtual void SettleOnGround() {}
    virtual void RegisterModelEffects();
    // Stops the weapon points' effects and takes the model's effects out of its room.
    void ResetForMission() override;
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
    // The room's lights on the model, its light level, and its shadow on the ground for the frame.
    void UpdateLighting();
    // Speeds up or brakes toward the desired speed along the forward vector, by the drive bits.
    virtual void UpdateSpeed();
    bool IsDead() const override { return IsDestroyed(); }
    // Its own destruction time is set, or its driver is dead.
    bool IsDestroyed() const;
    bool IsIntact() const { return mCurrentState.mDestroyedTime == FLT_MAX; }
    // Message 335: back into the room of the level under its state's position.
    void HandleMessage335() override;
    // The room a point lies in, seen from the state's position raised by `lift`: through a portal
    // of the current room, else the current room.
    KvSimRoom* RoomOfPoint(const KvVector3& point, float lift);
    // The level across the first transition line the move from a to b crosses becomes the
    // vehicle's, with its room; a move that crosses none keeps them.
    void MoveToLevelAcross(const KvVector3& a, const KvVector3& b);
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

    const VehicleFile* GetVehicleData() const override { return mVehicleData; }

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
    // The name the record was asked for, which a saved game keeps.
    KvString mVehicleFileName{""};
    uint8_t mDerivedFlag1 = 0;
    uint8_t mDerivedFlag2 = 0;
    uint8_t mAuxFlag = 0;
    KvVector3 mAuxVector;
    KvArray<IKvNode*> mLights{1};
    uint8_t mAnimationActive = 0;
    float mAnimationStartTime = 0.0f;
    float mAnimationLength = 0.0f;
    KvString mAnimationName{""};

    uint8_t mStarted = 0;
    // Passengers may get off once the vehicle stands. Nothing of the vehicle's own sets it yet.
    uint8_t mDismount = 0;
    // The last step of the move was blocked.
    uint8_t mCollided = 0;
    // A hit reached the vehicle; its AI stops it.
    uint8_t mHit = 0;
    // After a load the seats hold only their occupants' ids.
    uint8_t mSeatsPending = 0;
    float mMovingTime = 0.0f;
    // Game times of the last light sample and of the last full lighting, and the sun test's kept
    // answer between samples.
    float mLightSampleTime = 0.0f;
    float mLightRefreshTime = 0.0f;
    uint8_t mLightQueryFlag = 0;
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
    // Everything the reader entered is left again, so a failed load leaves no links behind.
    void UndoLoadPlacement();
    // The soldier in the seat; a seat whose soldier is gone is freed.
    SimHuman* SeatedHuman(int32_t seat);
    KitFirearm* FirearmAt(int32_t slot) const;
    const SelectiveOption* FireOptionAt(int32_t slot) const;
    // Model space to world space through the vehicle's transform.
    KvVector3 ToWorldPoint(const KvVector3& point);
    KvVector3 ToWorldDirection(const KvVector3& direction);
};
