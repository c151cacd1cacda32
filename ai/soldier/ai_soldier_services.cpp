// What behaviours, the fire team, vehicles and the mission script ask of a soldier beyond his
// frame: what he carries and holds, his orders and locks, the weapon keys, and leaving a vehicle.
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "data/files/inventory.h"
#include "data/files/kit_item.h"
#include "foundation/maths/random.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr int32_t kAIServiceTypeRide = 28;
constexpr int32_t kAIServicePistol = 0;
constexpr int32_t kAIServiceLauncher = 4;
constexpr int32_t kAIServiceAntiArmour = 5;
constexpr int32_t kAIServiceHandHeldType3 = 3;
// The slots the queries read: the weapons in 0 and 1, the thrown and hand-held items up to 3.
constexpr int8_t kAIServiceWeaponSlots = 2;
constexpr int8_t kAIServiceItemSlots = 4;
constexpr int32_t kAIServiceLinePickUp = 44;
constexpr int32_t kAIServiceEventPickUp = 19;
constexpr int32_t kAIServiceEventCapture = 18;

} // namespace

// ---- behaviour tests ----

bool AISoldier::IsRiding() const {
    return GetTopBehaviorType() == kAIServiceTypeRide;
}

// Counts every hostage state except waiting, following and extracting. Avoid leaves such a soldier
// alone entirely.
bool AISoldier::IsUnrestrainedHostage() const {
    const auto* hostage = dynamic_cast<const HostageBehavior*>(mBehaviors->GetTypedAt(0));
    return hostage && hostage->mState != HostageBehavior::kStateWaiting &&
           hostage->mState != HostageBehavior::kStateFollowing &&
           hostage->mState != HostageBehavior::kStateExtracting;
}

bool AISoldier::IsSurrenderedHostage() const {
    return GetTopBehaviorType() == kTypeHostage && mSurrendered;
}

// ---- what he carries ----

int32_t AISoldier::WeaponMotionTypeAt(int8_t slot) const {
    // Without a human the answer is -1, which equals none of the weapon types compared here.
    SimHuman* human = GetSimHuman();
    return human ? human->GetInventoryItem(slot).mWeaponMotionType : -1;
}

// Only the low 16 bits of the magazine count are read, so a value with nothing but higher bits set
// counts as empty.
bool AISoldier::IsLoadedFirearmAt(int8_t slot) const {
    SimHuman* human = GetSimHuman();
    const Inventory* inventory = human ? human->GetInventory() : nullptr;
    return inventory && inventory->IsFirearm(slot) && (inventory->CountLoadedMagazines(slot) & 0xFFFF) > 0;
}

int32_t AISoldier::CountFragRounds() const {
    SimHuman* human = GetSimHuman();
    const Inventory* inventory = human ? human->GetInventory() : nullptr;
    int32_t count = 0;
    // The inventory test sits in the loop condition, so a soldier without one counts 0.
    for (int8_t slot = 0; inventory && slot < kAIServiceItemSlots; ++slot) {
        const auto* thrown = dynamic_cast<const KitThrownItem*>(inventory->GetItem(slot));
        // Thrown items count unless they only stun, and a launcher adds its loaded magazines. Two
        // such grenades and a launcher with three loaded magazines give 5.
        if (thrown && !thrown->IsStunOnly()) {
            count += inventory->GetCount(slot);
        } else if (inventory->IsFirearm(slot) && WeaponMotionTypeAt(slot) == kAIServiceLauncher) {
            count += inventory->CountLoadedMagazines(slot) & 0xFFFF;
        }
    }
    return count;
}

int32_t AISoldier::CountStunGrenades() const {
    SimHuman* human = GetSimHuman();
    const Inventory* inventory = human ? human->GetInventory() : nullptr;
    int32_t count = 0;
    for (int8_t slot = 0; inventory && slot < kAIServiceItemSlots; ++slot) {
        const auto* thrown = dynamic_cast<const KitThrownItem*>(inventory->GetItem(slot));
        if (thrown && thrown->IsStunOnly()) {
            count += inventory->GetCount(slot);
        }
    }
    return count;
}

int32_t AISoldier::CountType3Items() const {
    SimHuman* human = GetSimHuman();
    const Inventory* inventory = human ? human->GetInventory() : nullptr;
    int32_t count = 0;
    for (int8_t slot = 0; inventory && slot < kAIServiceWeaponSlots; ++slot) {
        const auto* item = dynamic_cast<const KitHandHeldItem*>(inventory->GetItem(slot));
        if (item && item->GetItemType() == kAIServiceHandHeldType3) {
            count += inventory->GetCount(slot);
        }
    }
    return count;
}

// A weapon of the right type without a loaded magazine does not count, so callers can take true as
// ready to fire.
bool AISoldier::HasLoadedWeaponOfType(int32_t type) const {
    for (int8_t slot = 0; slot < kAIServiceWeaponSlots; ++slot) {
        if (IsLoadedFirearmAt(slot) && WeaponMotionTypeAt(slot) == type) {
            return true;
        }
    }
    return false;
}

bool AISoldier::HasLoadedType4Weapon() const {
    return HasLoadedWeaponOfType(kAIServiceLauncher);
}

bool AISoldier::HasLoadedType5Weapon() const {
    return HasLoadedWeaponOfType(kAIServiceAntiArmour);
}

bool AISoldier::HasPrimaryGun() const {
    for (int8_t slot = 0; slot < kAIServiceWeaponSlots; ++slot) {
        const int32_t type = WeaponMotionTypeAt(slot);
        // Everything loaded that is neither type 4 nor type 5 counts, a pistol included.
        if (IsLoadedFirearmAt(slot) && type != kAIServiceLauncher && type != kAIServiceAntiArmour) {
            return true;
        }
    }
    return false;
}

int8_t AISoldier::HeldSlot() const {
    SimHuman* human = GetSimHuman();
    // -1 stands for no human, and slot 0 is a real slot, so test for a negative value rather than
    // for zero.
    return human ? static_cast<int8_t>(human->mState.mSelectedSlot) : -1;
}

bool AISoldier::HoldsThrownItem() const {
    SimHuman* human = GetSimHuman();
    return human && human->GetInventory()->IsThrownItem(HeldSlot());
}

bool AISoldier::HoldsLoadedType5Weapon() const {
    const int8_t slot = HeldSlot();
    // The slot is checked first so that -1 never reaches the inventory queries.
    return slot >= 0 && IsLoadedFirearmAt(slot) && WeaponMotionTypeAt(slot) == kAIServiceAntiArmour;
}

bool AISoldier::HoldsPistol() const {
    SimHuman* human = GetSimHuman();
    const int8_t slot = HeldSlot();
    // Unlike the type 5 test above, this does not ask for ammunition: an empty pistol in the hand
    // still counts.
    return human && human->GetInventory()->IsFirearm(slot) && WeaponMotionTypeAt(slot) == kAIServicePistol;
}

// ---- orders, locks and settings ----

void AISoldier::ResetOrders() {
    // Drops the whole behaviour stack and frees a claimed cover, which would otherwise stay
    // excluded for others. A locked gait survives the reset, but the stance does not.
    mBehaviors->Clear();
    ReleaseSpot();
    if (!mGaitLocked) {
        mGait = 1;
    }
    SetStance(0, -0.01f);
}

void AISoldier::SetAssignedPosition(PlatoonPosition* position) {
    mAssignedPosition = position;
    // The id is kept in step with the pointer, with -1 for none, so change the position only
    // through this method.
    mAssignedPositionId = position ? position->mId : -1;
}

void AISoldier::SelectItemSlot(int8_t slot) {
    // A soldier of an autonomous team may select any value, and the cast turns -1 into 255.
    // Everyone else, including a soldier without a team, is held to slots 0 to 4, and other
    // requests are silently ignored.
    const bool anySlot = mFireTeam && mFireTeam->mAutonomous;
    if (anySlot || (slot >= 0 && slot <= 4)) {
        mControls->mSelectedSlot = static_cast<uint8_t>(slot);
    }
}

void AISoldier::LeaveVehicle() {
    SimHuman* human = GetSimHuman();
    // Outside a vehicle nothing below may run: neither the trail, the stance nor the team's
    // setting changes.
    if (!human || !human->mInVehicle || human->mVehicleId < 0) {
        return;
    }
    // Emptying the trail makes UpdateTrail start again at his next position, rather than link it
    // to points from before the ride.
    mTrailCount = 0;
    if (gKvGameMessageMgr) {
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveVehicle);
        // The vehicle goes in first and the human second; whoever reads the message must take them
        // in the same order.
        leave->AddLong(human->mVehicleId);
        leave->AddLong(human->GetId());
        leave->SetRecipientsMode1(1);
        gKvGameMessageMgr->PostIfGroupOwner(1, leave, 0);
        // Gives up the reference held here since Create; the message must not be touched after
        // this.
        leave->RemoveRef();
    }
    SetStance(0, -0.01f);
    if (mFireTeam) {
        mFireTeam->mEngagementAllowed = true;
    }
}

// ---- weapon keys ----

void AISoldier::PressFire() {
    // Sets the trigger bit for this frame beside any other item keys, without disturbing them.
    mControls->mItemFlags |= SimHuman::kActionTrigger;
}

void AISoldier::PressPerformAction() {
    mControls->mItemFlags |= SimHuman::kActionPerform;
}

void AISoldier::ToggleItemKey(uint8_t bit) {
    SimHuman* human = GetSimHuman();
    // Looks at the key state of the human, not at the controls. If the human already has the key
    // down, the request is lifted, otherwise it is set. Repeated calls therefore alternate between
    // press and release, which gives a new press each time instead of one long hold.
    if (human && (human->mState.mItemFlags & bit)) {
        mControls->mItemFlags = static_cast<uint8_t>(mControls->mItemFlags & ~bit);
    } else {
        mControls->mItemFlags |= bit;
    }
}

void AISoldier::ToggleChangeMagazine() {
    ToggleItemKey(SimHuman::kActionMagazineChange);
}

void AISoldier::ToggleNextSelective() {
    ToggleItemKey(SimHuman::kActionFireModeChange);
}

// ---- reports ----

void AISoldier::OnCaptiveShot(IOruSimController* shooter) {
    (void)shooter;
    if (!mFireTeam) {
        return;
    }
    const bool rescue =
        gOruRulesMgr && gOruRulesMgr->HasGameType() && gOruRulesMgr->GetGameTypeName() == u"SAR";
    // In the "SAR" game type the team gets the shot-at report, and in others the report of a
    // member shot. A soldier without a team reports nothing.
    if (rescue) {
        mFireTeam->OnMemberShotAt(this);
    } else {
        mFireTeam->OnMemberShot(this);
    }
}

void AISoldier::ReportPickUp() {
    if (mFireTeam) {
        // The last argument is drawn anew between 1 and 2 for each report.
        mFireTeam->Say(kAIServiceLinePickUp, mHumanObjectId, GetGlobalRandom().RangeFloat(1.0f, 2.0f));
        mFireTeam->PostTeamEvent(kAIServiceEventPickUp);
    }
}

void AISoldier::ReportCapture() {
    // In "SAR" a capture is reported just like a pick-up, spoken line included. In other game
    // types the team gets only the capture event and nothing is said.
    if (gOruRulesMgr && gOruRulesMgr->HasGameType() && gOruRulesMgr->GetGameTypeName() == u"SAR") {
        ReportPickUp();
    } else if (mFireTeam) {
        mFireTeam->PostTeamEvent(kAIServiceEventCapture);
    }
}

void AISoldier::OnHostageShotAt(IOruSimController* shooter) {
    (void)shooter;
    // Unlike OnCaptiveShot, this gives the same report in every game type.
    if (mFireTeam) {
        mFireTeam->OnMemberShotAt(this);
    }
}

void AISoldier::NotifyGrenadeThrown() {
    // Only a throw behaviour on top of the stack is moved on. If another one has covered it, the
    // news is dropped and not kept for later.
    if (auto* throwing = dynamic_cast<AIRoomThrowBehavior*>(mBehaviors->GetTypedAt(0))) {
        throwing->SkipToAfterThrow();
    }
}
