/*
 * Gives an AI vehicle its senses, its gunnery and its choice of weapon slot. The perception update
 * rebuilds the contact list from the vehicle's awareness records, best first; the engagement aims
 * at contact 0, sets the weapon mode by distance and runs its gunner, or keeps firing at the last
 * point for a while once no contact is left. The weapon choice turns that mode into an inventory
 * slot and reports readiness. The three parts share state through their owner: the contacts, the
 * mode and the drive state, whose weapon bits and slot are how aim, trigger and selection leave
 * this code.
 */
#include "ai/vehicle/ai_vehicle_parts.h"

#include "ai/behaviors/vehicle_engage_threat_behavior.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/files/kit_firearm.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"

namespace {

constexpr uint32_t kAIVPSoldier = 1;
constexpr uint32_t kAIVPNamedNoise = 5;
constexpr uint32_t kAIVPShotPassing = 7;
constexpr float kAIVPLoudNoise = 39.0f;
// Squared metres, 75 * 75, to be compared with AIVPDistance2 and not with a plain distance.
constexpr float kAIVPNear2 = 5625.0f;
// In combat an enemy soldier this near is too close to become a contact.
constexpr float kAIVPTooClose2 = 14.5f;
// The alert level from which the vehicle counts as in combat, and also the level Scan raises a
// calm vehicle to.
constexpr int32_t kAIVPCombat = 3;
constexpr int32_t kAIVPAntiArmour = 5;
constexpr float kAIVPPursuitLeast = 5.0f;
constexpr float kAIVPPursuitMost = 15.0f;
constexpr int32_t kAIVPWeaponSlots = 2;

float AIVPNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Null for a negative id, an id with no object, or an object that is no OruSimController, so
// callers test only the result.
OruSimController* AIVPFind(int32_t objectId) {
    if (!gKvGameObjectMgr || objectId < 0) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId));
}

bool AIVPOutOfPlay(const IOruSimController& object) {
    return object.IsDead() || object.IsRemoved();
}

float AIVPDistance2(const KvVector3& a, const KvVector3& b) {
    return (a - b).LengthSquared();
}

bool AIVPHoldsAntiArmour(IOruSimController* object) {
    auto* human = dynamic_cast<SimHuman*>(object);
    const KitFirearm* held = human ? human->GetCurrentFirearm() : nullptr;
    return held && held->GetWeaponMotionType() == kAIVPAntiArmour;
}

KvVector3 AIVPTorsoPoint(IOruSimController* object) {
    if (auto* human = dynamic_cast<SimHuman*>(object)) {
        return human->GetBonePosition(kHumanBoneSpineLast);
    }
    return object->GetSightPoint();
}

} // namespace

// ---- perception ----

AwarenessList* AIVehiclePerception::FindList() const {
    SimVehicle* vehicle = mOwner->GetVehicle();
    AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    return vehicle && awareness ? awareness->GetList(vehicle) : nullptr;
}

// Contacts hold raw pointers to objects and awareness records, so they are thrown away and rebuilt
// on each update and should not be kept beyond it. The clearing comes before the early return,
// which leaves a vehicle without an awareness list with no contacts instead of old ones.
void AIVehiclePerception::Update() {
    mContactCount = 0;
    for (Contact& contact : mContacts) {
        contact = Contact();
    }
    SimVehicle* vehicle = mOwner->GetVehicle();
    AwarenessList* list = FindList();
    if (!vehicle || !list) {
        return;
    }
    // Read before Scan, which may raise the alert level: the noise delay below still uses the
    // level the frame began with.
    const bool combat = vehicle->mAlertLevel >= kAIVPCombat;
    Scan(combat);
    // Loud noises are taken note of, and nothing more.
    const float delay =
        combat ? GetGlobalRandom().RangeFloat(0.1f, 0.25f) : GetGlobalRandom().RangeFloat(0.25f, 0.75f);
    const float now = AIVPNow();
    for (AwarenessRecord* r = list->GetNoiseHead(); r; r = r->nextNoise) {
        const uint32_t state = r->GetStimulusType();
        // Only a record that has waited longer than this frame's random delay qualifies, and the
        // break leaves further noises for later updates, one at a time.
        if (!(r->status & AwarenessRecord::kHandled) && now - r->acquiredTime > delay &&
            r->value > kAIVPLoudNoise && (state == kAIVPNamedNoise || state == kAIVPShotPassing)) {
            r->status |= AwarenessRecord::kHandled;
            break;
        }
    }
}

// Needs a vehicle and an awareness list, both checked by Update. The combat flag is fixed for the
// whole pass, so a calm vehicle that spots an enemy only grows alert now and gains its first
// contact on a later update.
void AIVehiclePerception::Scan(bool combat) {
    SimVehicle* vehicle = mOwner->GetVehicle();
    if (!vehicle->HasTurret()) {
        return;
    }
    AwarenessList* list = FindList();
    const float delay =
        combat ? GetGlobalRandom().RangeFloat(0.1f, 0.25f) : GetGlobalRandom().RangeFloat(0.25f, 0.75f);
    const float now = AIVPNow();
    const KvVector3 own = mOwner->mPosition;
    const int32_t side = vehicle->GetCompanyIndex();
    for (AwarenessRecord* r = list->GetPerceivedHead(); r; r = r->nextPerceived) {
        if (r->GetStimulusType() != kAIVPSoldier) {
            continue;
        }
        OruSimController* object = AIVPFind(r->key);
        if (!object || object->GetCompanyIndex() == side || AIVPOutOfPlay(*object) ||
            object->QueryStateFlag()) {
            continue;
        }
        // The reaction delay holds back new records only. Once handled, a record passes at once,
        // which keeps an enemy in the contact list from frame to frame.
        if (!(r->status & AwarenessRecord::kHandled) && !(now - r->acquiredTime > delay)) {
            continue;
        }
        // Measured to the recorded position, not to where the enemy stands now.
        const float d2 = AIVPDistance2(r->position, own);
        if (!(d2 < kAIVPNear2)) {
            continue;
        }
        if (!combat) {
            mOwner->SetAlertLevel(kAIVPCombat);
        } else if (d2 > kAIVPTooClose2) {
            if (object->IsHuman()) {
                InsertContact(r, object);
            }
        } else {
            // Skips the handled mark below, so a soldier at 3 m (9 against 14.5) stays unhandled
            // and is weighed again next update. A calm vehicle never gets here and does grow alert
            // at that range.
            continue;
        }
        r->status |= AwarenessRecord::kHandled;
    }
}

// Walks the sorted list until the new contact beats a slot or reaches the first free one. With
// kinds a > b, a contact of kind a goes in front of the first b whatever the weapon held. One that
// beats none of six slots is dropped.
void AIVehiclePerception::InsertContact(AwarenessRecord* entry, IOruSimController* object) {
    if (!entry || !object) {
        return;
    }
    const bool antiArmour = AIVPHoldsAntiArmour(object);
    const KvVector3 at = object->GetPosition();
    for (int32_t i = 0; i < kMaxContacts; ++i) {
        Contact& slot = mContacts[i];
        if (i >= mContactCount) {
            slot = Contact{object, entry};
            ++mContactCount;
            return;
        }
        const uint32_t kind = entry->GetKind();
        const uint32_t theirs = slot.mEntry->GetKind();
        // Equal kinds: the object's distance to the new record against its distance to the one
        // in the slot, as the soldier weighs them.
        const bool nearer = AIVPDistance2(at, entry->position) < AIVPDistance2(at, slot.mEntry->position);
        const bool first = kind == theirs ? antiArmour || nearer : kind > theirs;
        if (first) {
            // Runs from the back so that no slot is overwritten before it has been copied; in a
            // full list the sixth contact falls off and the count stays at six.
            for (int32_t j = kMaxContacts - 1; j > i; --j) {
                mContacts[j] = mContacts[j - 1];
            }
            slot = Contact{object, entry};
            if (mContactCount < kMaxContacts) {
                ++mContactCount;
            }
            return;
        }
    }
}

// ---- engagement ----

AIVehicleEngagement::AIVehicleEngagement(AIVehicle* owner)
    : mOwner(owner), mGunner(std::make_unique<VehicleEngageThreatBehavior>()) {}

// Defined here because the header only forward-declares the gunner's class, and unique_ptr needs
// the complete type to delete it.
AIVehicleEngagement::~AIVehicleEngagement() = default;

void AIVehicleEngagement::Update() {
    SimVehicle* vehicle = mOwner->GetVehicle();
    if (!vehicle || !vehicle->HasTurret()) {
        return;
    }
    // Must come before Engage, whose gunner works on the same weapon bits afterwards; in the other
    // order this would wipe out the trigger it had just pulled.
    if (mOwner->GetDriveSpeed() > 0.0f) {
        mOwner->HoldFire();
    }
    const AIBehavior* top = mOwner->GetBehaviors()->GetTypedAt(0);
    if (!top || mOwner->GetBehaviors()->GetTop()->GetPriority() == 0) {
        Engage();
    }
}

// The engagement owns the gunner's progress: state, aim point and state time are copied in,
// advanced and copied back. The target point goes in only, so the gunner cannot move the target.
void AIVehicleEngagement::RunGunner() {
    VehicleEngageThreatBehavior& gunner = *mGunner;
    gunner.mTargetPoint = mTargetPoint;
    gunner.mState = mGunnerState;
    gunner.mAimPoint = mGunnerAimPoint;
    gunner.mStateTime = mGunnerStateTime;
    gunner.UpdateGunner(mOwner);
    mGunnerState = gunner.mState;
    mGunnerAimPoint = gunner.mAimPoint;
    mGunnerStateTime = gunner.mStateTime;
}

// Without a contact the target point and the weapon mode stay as the last engagement left them,
// and mLastEngaged stands still, so the pursuit time is counted from then.
void AIVehicleEngagement::Engage() {
    AIVehiclePerception::Contact* contact = mOwner->mPerception.GetContact(0);
    if (!contact) {
        if (!mPursuing) {
            return;
        }
        // A target killed since it was last seen is not fired at again.
        const OruSimController* target = AIVPFind(mTargetId);
        if (!target || AIVPOutOfPlay(*target)) {
            mPursuing = 0;
            return;
        }
        RunGunner();
        // The limit is drawn anew each frame, so pursuit cannot end within 5 seconds, may end on
        // any frame after that, and is over on the first frame past 15. The gunner has already run
        // on the frame that ends it.
        if (AIVPNow() - mLastEngaged > GetGlobalRandom().RangeFloat(kAIVPPursuitLeast, kAIVPPursuitMost)) {
            mPursuing = 0;
        }
        return;
    }
    mTargetPoint = AIVPTorsoPoint(contact->mObject);
    mTargetId = contact->mObject->GetControllerId();
    mPursuing = 0;
    const uint32_t kind = contact->mEntry->GetKind();
    if (kind == AwarenessRecord::kSeen || kind == AwarenessRecord::kLost ||
        kind == AwarenessRecord::kSensed) {
        ChooseWeaponMode();
        RunGunner();
        mLastEngaged = mGunnerStateTime;
        // Set only after an engagement with one of the three kinds above; a contact of another
        // kind is not fired at and leaves pursuit off.
        mPursuing = AIVPOutOfPlay(*contact->mObject) ? 0 : 1;
    }
}

// Requires a vehicle, which Update has checked. Only the kind of weapon is settled here, by
// possession and not by rounds; ChooseSlot finds the slot later and may still find none.
void AIVehicleEngagement::ChooseWeaponMode() {
    SimVehicle* vehicle = mOwner->GetVehicle();
    AIVehicleWeaponChoice& weapons = mOwner->mWeaponChoice;
    const float d = (vehicle->GetViewPoint() - mTargetPoint).Length();
    if (mOwner->UseBurstAt(d)) {
        weapons.mMode = weapons.HasWeaponKind(AIVehicleWeaponChoice::kFirearm)
                            ? AIVehicleWeaponChoice::kFirearm
                            : AIVehicleWeaponChoice::kNone;
    } else {
        weapons.mMode = weapons.HasWeaponKind(AIVehicleWeaponChoice::kThrown) ? AIVehicleWeaponChoice::kThrown
                                                                              : AIVehicleWeaponChoice::kNone;
    }
}

// ---- weapon choice ----

void AIVehicleWeaponChoice::Load(KvBinaryReader& in) {
    mHasWeapons = in.ReadU8();
    mMode = in.ReadI32();
    mReady = in.ReadU8();
}

// The order and widths must match Load, 1 + 4 + 1 bytes, and kRecordSize, which the owner's
// minimum record size includes. mFirstUpdate is not written, so a newly built vehicle takes stock
// of its weapons again after loading.
void AIVehicleWeaponChoice::Save(KvBinaryWriter& out) const {
    out.WriteU8(mHasWeapons);
    out.WriteI32(mMode);
    out.WriteU8(mReady);
}

bool AIVehicleWeaponChoice::HasWeaponKind(int32_t kind) const {
    const SimVehicle* vehicle = mOwner->GetVehicle();
    for (int8_t slot = 0; vehicle && slot < kAIVPWeaponSlots; ++slot) {
        if ((kind == kFirearm && vehicle->mInventory.IsFirearm(slot)) ||
            (kind == kThrown && vehicle->mInventory.IsThrownItem(slot))) {
            return true;
        }
    }
    return false;
}

// There is no break, so slot 1 wins over slot 0 when both fit. A firearm without a loaded magazine
// does not fit, even though HasWeaponKind still counts it.
int32_t AIVehicleWeaponChoice::ChooseSlot() const {
    const SimVehicle* vehicle = mOwner->GetVehicle();
    int32_t choice = -1;
    for (int8_t slot = 0; vehicle && slot < kAIVPWeaponSlots; ++slot) {
        const Inventory& inventory = vehicle->mInventory;
        if ((mMode == kFirearm && inventory.IsFirearm(slot) && inventory.CountLoadedMagazines(slot) > 0) ||
            (mMode == kThrown && inventory.IsThrownItem(slot))) {
            choice = slot;
        }
    }
    return choice;
}

bool AIVehicleWeaponChoice::SelectWeapon() {
    // The cast turns -1 into 255, which is kNoWeapon, so having no fitting slot compares and
    // selects like any other choice.
    const auto choice = static_cast<uint8_t>(ChooseSlot());
    if (choice != mOwner->GetSelectedWeapon()) {
        mOwner->SelectWeapon(choice);
        return false;
    }
    return true;
}

bool AIVehicleWeaponChoice::CheckAmmo() const {
    const SimVehicle* vehicle = mOwner->GetVehicle();
    const uint8_t current = mOwner->GetSelectedWeapon();
    if (!vehicle || current == AIVehicle::kNoWeapon || mMode != kFirearm) {
        return true;
    }
    const auto slot = static_cast<int8_t>(current);
    if (!vehicle->mInventory.GetItem(slot) || !vehicle->mInventory.IsFirearm(slot)) {
        return true;
    }
    const int32_t capacity = vehicle->mInventory.GetMagazineCapacity(slot);
    // A gun whose magazine holds nothing is never ready, and no division by it is made.
    if (capacity <= 0) {
        return false;
    }
    // Both sides are cast because integer division would give 0 for any part-filled magazine. Of
    // 30 rounds, 16 give 0.53 and are ready; 15 give exactly 0.5 and are not.
    return static_cast<float>(vehicle->mInventory.GetRounds(slot)) / static_cast<float>(capacity) > 0.5f;
}

void AIVehicleWeaponChoice::Update() {
    const SimVehicle* vehicle = mOwner->GetVehicle();
    if (!vehicle) {
        return;
    }
    // Stock is taken once, on the first update that has a vehicle; an item added or lost later
    // does not change mHasWeapons.
    if (mFirstUpdate) {
        mHasWeapons = 0;
        for (int8_t slot = 0; slot < kAIVPWeaponSlots; ++slot) {
            if (vehicle->mInventory.GetItem(slot)) {
                mHasWeapons = 1;
            }
        }
        mFirstUpdate = 0;
    }
    if (!mHasWeapons) {
        return;
    }
    // A change of slot costs at least one update: SelectWeapon asks for it and returns false, and
    // the rounds are looked at only once the wanted slot is the selected one.
    mReady = SelectWeapon() ? 1 : 0;
    if (mReady) {
        mReady = CheckAmmo() ? 1 : 0;
    }
}
