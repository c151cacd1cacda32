/*
 * Turns the perform action into the use of a nearby object, or into a climb when no target takes
 * it. ChooseAction asks the simulation manager for a target. A door or manipulatable object starts
 * a motion and leaves its id in mUseTargetId, from which RequestUseTarget posts the use message,
 * while other objects get that message at once. Further methods cancel or reset such uses and take
 * the soldier's name from a message.
 */
#include <cstring>

#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "objects/human/sim_human.h"

namespace {

// Table 38, entry 580: the door is locked.
constexpr uint32_t kLockedDoorText = (38u << 20) | 580u;
constexpr uint32_t kClimbMotionStyle = 4;
// Longer names are no kit name a mission gives.
constexpr size_t kMaxSoldierName = 128;

void PostUseTarget(int32_t soldierId, int32_t targetId) {
    // Checked before the message is created, because PostAndRelease is what gives up its
    // reference.
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* use = KvGameMessage::Create(kMsgID_UseTarget);
    use->AddLong(soldierId);
    use->AddLong(targetId);
    use->SetRecipientsMode2(1);
    gKvGameMessageMgr->PostAndRelease(use);
}

bool IsFollowedByCamera(SimHuman* soldier) {
    const IOruSimController* followed = gIOruSimulationMgr->GetCameraFollowed();
    return followed && followed == static_cast<IOruSimController*>(soldier);
}

void ShowLockedDoor() {
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, kLockedDoorText);
    }
    KvGameMessage* line = KvGameMessage::Create(kMsgID_HudText);
    line->AddChar(KvLocalPlayerSlot());
    line->AddChar(0);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(0);
    KvPostToLocalPlayer(line);
}

} // namespace

void SimHuman::ChooseAction() {
    // A door use in progress blocks a new search, so an action held at an unlocked door counts as
    // one use.
    if (mMotion->IsUsingDoor() || mMotion->IsUsingSensor() || mMotion->IsPeekHeld()) {
        return;
    }
    IOruSimController* found = gIOruSimulationMgr->FindUseTarget(this, kUseDistance);
    OruSimController* target = found ? found->GetOruSimController() : nullptr;
    const int32_t posture = mMotion->mPosture;
    // In another posture the target is passed over and control goes on to the climb test.
    if (target && (posture == 0 || posture == 1)) {
        if (target->IsDoor()) {
            if (!target->IsDoorLocked()) {
                mUseTargetId = target->GetId();
                if (!mMotion->IsUsingDoor()) {
                    mMotion->StartDoorUse(target->IsDoorClosed());
                }
            } else if (IsFollowedByCamera(this) && !(mPrevState.mItemFlags & kActionPerform)) {
                // The previous step's flags must lack the action, so holding it for five steps
                // shows one line, not five.
                ShowLockedDoor();
            }
        } else if (target->IsManipulatable()) {
            mUseTargetId = target->GetId();
            // The object's own motion and duration come with the manipulatable objects.
            mMotion->StartManipulation(posture == 1 ? 1 : 0, 0.0f);
        } else {
            // mUseTargetId stays as it was and no motion starts to block the next step, so holding
            // the action for three steps posts three messages.
            PostUseTarget(GetId(), target->GetId());
            if (target->IsGun() && IsLocalAuthority()) {
                target->ResetUpdateTime();
            }
        }
        // A locked door ends here too, so a target in reach keeps a climb from starting.
        return;
    }
    if (!mClimbing) {
        if (const int32_t climb = TestClimb()) {
            StartClimb(climb);
        }
    }
}

void SimHuman::StartClimb(int32_t kind) {
    SetMotionStyle(kClimbMotionStyle);
    mClimbing = 1;
    mMotion->BeginClimb(kind);
}

void SimHuman::RequestUseTarget() {
    // -1 means no target. The id is kept after posting, so a second call posts again.
    if (mUseTargetId != -1) {
        PostUseTarget(GetId(), mUseTargetId);
    }
}

void SimHuman::CancelMotionActions() {
    if (mMotion->IsUsingDoor()) {
        mMotion->CancelDoorUse();
    }
    if (mMotion->IsUsingSensor()) {
        mMotion->CancelSensorUse();
    }
    mMotion->EndManipulation();
}

void SimHuman::ResetItemUse() {
    mItemByte = 0;
    mMotion->EndSensorUse();
    mMotion->mItemPlaced = 0;
    mItemIndex = -1;
}

void SimHuman::HandleSetName(KvGameMessage* message) {
    if (!message || !KvHasParams(message, {kClassId_KvLong, kClassId_KvStr}, "SimHuman::HandleSetName")) {
        return;
    }
    if (message->GetParam(0)->GetLong() != GetId()) {
        return;
    }
    const char* name = message->GetParam(1)->GetStr();
    // The null test must come before strlen. A name of 128 characters passes; one of 129 is
    // refused.
    if (!name || std::strlen(name) > kMaxSoldierName) {
        KvLog("SimHuman::HandleSetName: game object id ", GetId(), " was sent a name over ", kMaxSoldierName,
              " characters, kept its own");
        return;
    }
    mNameString = KvString(name);
}

void SimHuman::SetPlacedExplosiveId(int32_t id) {
    mPlacedExplosiveId = id;
    // The motion may not exist yet when the id is set, hence the null test.
    if (id == -1 && mMotion) {
        mMotion->mItemPlaced = 0;
    }
}
