#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"

class AIVehicle;
class AwarenessList;
class IOruSimController;
class KvBinaryReader;
class KvBinaryWriter;
class VehicleEngageThreatBehavior;
struct AwarenessRecord;

// What the vehicle knows of its enemies, from its own awareness list: a turret vehicle grows
// alert at enemy soldiers within 75 m and, in combat, keeps the nearest of them as contacts, best
// first. It saves nothing: a loaded vehicle starts with no contact.
class AIVehiclePerception {
public:
    static constexpr int32_t kMaxContacts = 6;
    struct Contact {
        IOruSimController* mObject = nullptr;
        AwarenessRecord* mEntry = nullptr;
    };

    explicit AIVehiclePerception(AIVehicle* owner) : mOwner(owner) {}
    void Update();
    void Load(KvBinaryReader& in) { (void)in; }
    void Save(KvBinaryWriter& out) const { (void)out; }

    int32_t GetContactCount() const { return mContactCount; }
    // Null past the count.
    Contact* GetContact(int32_t i) { return i >= 0 && i < mContactCount ? &mContacts[i] : nullptr; }
    // Kind first; among equal kinds the nearer record, and before any other a soldier who holds
    // an anti-armour weapon. A full list drops its last.
    void InsertContact(AwarenessRecord* entry, IOruSimController* object);

    AIVehicle* mOwner;
    int32_t mContactCount = 0;
    Contact mContacts[kMaxContacts];

private:
    AwarenessList* FindList() const;
    // The enemy soldiers the vehicle may react to; in combat they become contacts.
    void Scan(bool combat);
};

// The vehicle's fight against its best contact: a gunner of its own, on no stack, lays the
// weapon and fires; after the contact is lost it goes on firing at the last point for a while.
// It saves nothing: a loaded vehicle starts without a target.
class AIVehicleEngagement {
public:
    explicit AIVehicleEngagement(AIVehicle* owner);
    ~AIVehicleEngagement();
    AIVehicleEngagement(const AIVehicleEngagement&) = delete;
    AIVehicleEngagement& operator=(const AIVehicleEngagement&) = delete;

    void Update();
    void Load(KvBinaryReader& in) { (void)in; }
    void Save(KvBinaryWriter& out) const { (void)out; }
    void Engage();
    // The firearm within burst range, the thrown item beyond; 0 without the one that fits.
    void ChooseWeaponMode();

    AIVehicle* mOwner;
    std::unique_ptr<VehicleEngageThreatBehavior> mGunner;
    int32_t mGunnerState = 0;
    KvVector3 mGunnerAimPoint;
    KvVector3 mTargetPoint;
    float mGunnerStateTime = FLT_MAX;
    float mLastEngaged = 0.0f;
    uint8_t mPursuing = 0;
    // The object last engaged, found again by id: a kill ends the pursuit.
    int32_t mTargetId = -1;

private:
    void RunGunner();
};

// The vehicle's weapon slot and whether it is ready. Its record: whether the vehicle has weapons
// (u8), the mode (i32) and readiness (u8).
class AIVehicleWeaponChoice {
public:
    static constexpr size_t kRecordSize = 6;
    enum Mode : int32_t { kNone = 0, kFirearm = 1, kThrown = 2 };

    explicit AIVehicleWeaponChoice(AIVehicle* owner) : mOwner(owner) {}
    void Update();
    void Load(KvBinaryReader& in);
    void Save(KvBinaryWriter& out) const;

    // Kind 1 a firearm, 2 a thrown item, in either of the vehicle's two slots.
    bool HasWeaponKind(int32_t kind) const;
    // The last slot that fits the mode, -1 for none.
    int32_t ChooseSlot() const;
    // True when the choice is already in hand; otherwise it is asked for.
    bool SelectWeapon();
    // A firearm in hand is ready with more than half a magazine; nothing else waits for rounds.
    bool CheckAmmo() const;

    AIVehicle* mOwner;
    uint8_t mHasWeapons = 0;
    uint8_t mFirstUpdate = 1;
    int32_t mMode = kFirearm;
    uint8_t mReady = 0;
};
