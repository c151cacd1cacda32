#pragma once

#include <cstdint>
#include <memory>

#include "data/files/inventory.h"
#include "foundation/containers/array.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/sim_turret.h"
#include "objects/sim_vehicle_state.h"
#include "simulation/oru_sim_controller.h"

class IOruSoundObject;
class VehicleFile;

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
    // The weapon whose firing the state carries; none when the record lists no such weapon.
    void SelectWeapon(int32_t weapon);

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

protected:
    // Model space to world space through the vehicle's transform.
    KvVector3 ToWorldPoint(const KvVector3& point);
    KvVector3 ToWorldDirection(const KvVector3& direction);
};
