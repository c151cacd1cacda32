/*
 * Turns the messages addressed to a soldier into changes of his state. RegisterHandlers binds ids
 * to handlers of their own or to ProcessMessage, which tests a message in a fixed order: mounted
 * gun, linking, sender and values, death, stun. What passes reaches HandleKey, which mostly sets
 * and clears bits of mActionFlags and mItemFlags and hands turns, pitches and gaits to helpers.
 * Those read their parameters unchecked, so IsInputAccepted has to run first. A movement key does
 * not free a mounted gun by itself: it posts a request to the server, and the gun is let go when a
 * leave message is delivered.
 */
#include <cmath>

#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/network_status.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "simulation/camera/sim_camera.h"

namespace {

// In radians, to either side of level.
constexpr float kShotDebugPitch = 0.1f;
constexpr float kStanceRustleVolume = 0.5f;

// The ids that the player's keys, the AI and another machine's soldier send to move and operate
// a soldier. Another machine may send them only for a soldier its player owns.
bool IsInputMessage(uint16_t id) {
    // A control added to HandleKey needs its id here as well; without it the message skips both
    // the sender test and the value test of IsInputAccepted.
    return (id >= 1 && id <= 20) || (id >= 198 && id <= 211) || id == kMsgID_SetMotionStyle ||
           id == kMsgID_BlocksHumans;
}

// Ids that the dead player's soldier turns into "follow the next team member".
bool IsFollowKey(uint16_t id) {
    // The caller does not look at the pressed parameter, so a press and its release each count as
    // a follow key.
    switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 18:
    case 20:
    case 198:
    case 199:
    case 200:
    case 201:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
    case 211:
        return true;
    default:
        return false;
    }
}

// A gait of message 9 and 10: 0 stop, 1 walk, 2 run, 3 shuffle.
bool IsKnownGait(int32_t gait) {
    return gait >= 0 && gait <= 3;
}

// The operators work on int, so the result is cast back to the width of the flags. Clearing 0x2 in
// 0x3 leaves 0x1. Several bits may be passed at once.
void SetBits(uint16_t& flags, uint16_t bits, bool on) {
    flags = static_cast<uint16_t>(on ? flags | bits : flags & ~bits);
}

void SetBits(uint8_t& flags, uint8_t bits, bool on) {
    flags = static_cast<uint8_t>(on ? flags | bits : flags & ~bits);
}

} // namespace

// A case below takes effect only for an id that is listed in kHandlerIds. Ids with a handler of
// their own are not put through the tests of ProcessMessage first, so such a handler has to make
// the checks it needs itself.
void SimHuman::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    for (uint16_t id : kHandlerIds) {
        switch (id) {
        case kMsgID_HumanState:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleNetworkState);
            break;
        case kMsgID_LocalSoldierChanged:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::OnUseFlagSet);
            break;
        case kMsgID_UseFlagOff:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::OnUseFlagCleared);
            break;
        case kMsgID_AnalogZoomIn:
        case kMsgID_AnalogZoomOut:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleAnalogZoom);
            break;
        case kMsgID_SetInventorySlot:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleInventoryChanged);
            break;
        case kMsgID_SetKitFile:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleLoadKit);
            break;
        case kMsgID_MountGun:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleManGun);
            break;
        case kMsgID_SetKitName:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::HandleSetName);
            break;
        case kMsgID_InventoryIdle:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::IgnoreMessage);
            break;
        case kMsgID_RefillInventory:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::OnRefill);
            break;
        case kMsgID_BehaviourFlag:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::OnBehaviourFlag);
            break;
        default:
            RegisterObjectHandler<SimHuman>(id, this, &SimHuman::ProcessMessage);
            break;
        }
    }
}

void SimHuman::UnregisterHandlers() {
    OruSimController::UnregisterHandlers();
    // Walks the same list as RegisterHandlers, so whatever was bound from it is released again.
    for (uint16_t id : kHandlerIds) {
        UnregisterObjectHandler(id);
    }
}

// Decides on the sender first and on the values second. A message of this machine passes the
// sender test unasked but still has its values checked.
bool SimHuman::IsInputAccepted(const KvGameMessage& message) const {
    const uint16_t id = message.GetId();
    // The server puts the first item in the hands of a soldier it equips, whoever plays him; the
    // rest of his controls are his player's alone.
    const bool serverEquips =
        id >= kMsgID_SelectItem0 && id <= kMsgID_SelectItem4 && message.GetSender() == KvGroupOwner(1);
    // With owner 5, a network message from slot 5 passes and one from slot 3 is dropped. The
    // server, as owner of group 1, gets through for the item selection ids alone, so its "move
    // forward" for that soldier is dropped too.
    if (message.IsFromNetwork() && message.GetSender() != GetOwner() && !serverEquips) {
        KvLog("SimHuman::ProcessMessage: message ", id, " for game object id ", GetId(), " from slot ",
              static_cast<int32_t>(message.GetSender()), ", which does not own it, dropped");
        return false;
    }
    bool valid = true;
    if (id == kMsgID_TurnBy || id == kMsgID_PitchBy) {
        // Parameter 0 holds the soldier's id, so the values begin at 1. The null and class tests
        // come before GetFloat is called, and the order of the && terms keeps it so.
        const KvObject* angle = message.GetParam(1);
        valid = angle && angle->GetClassId() == kClassId_KvFloat && std::isfinite(angle->GetFloat());
    } else if (id == kMsgID_MoveWithGait || id == kMsgID_SidestepWithGait) {
        const KvObject* direction = message.GetParam(1);
        const KvObject* gait = message.GetParam(2);
        // Move takes direction 0 for forward and 1 for backward, Sidestep 2 for left and 3 for
        // right, so each id accepts two values starting at low.
        const int32_t low = id == kMsgID_MoveWithGait ? 0 : 2;
        valid = direction && gait && direction->GetClassId() == kClassId_KvInt &&
                gait->GetClassId() == kClassId_KvInt && direction->GetInt() >= low &&
                direction->GetInt() <= low + 1 && IsKnownGait(gait->GetInt());
    }
    if (!valid) {
        KvLog("SimHuman::ProcessMessage: message ", id, " for game object id ", GetId(),
              " with a value out of its range, dropped");
    }
    return valid;
}

void SimHuman::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id == kMsgID_LeaveGun && mMannedGun) {
        // Only the soldier's own machine, or the server's word on it, takes him off the gun.
        if (message->IsFromNetwork() && message->GetSender() != GetOwner() &&
            message->GetSender() != KvGroupOwner(1)) {
            KvLog("SimHuman::ProcessMessage: message ", id, " for game object id ", GetId(), " from slot ",
                  static_cast<int32_t>(message->GetSender()), ", which does not own it, dropped");
            return;
        }
        // There is no return after this: the leave message goes on through the tests below like
        // any other. Standing before the death and stun tests, this step also frees the gun of a
        // soldier who can no longer act.
        LeaveMannedGun();
    }
    // The server's word on leaving and rejoining the simulation holds for the dead and the
    // stunned too, or a body it takes out would stay in.
    if (KvIsLinking() || id == kMsgID_ReturnToWorld || id == kMsgID_TakeOutOfWorld) {
        OruSimController::ProcessMessage(message);
        return;
    }
    // Comes before the death test, so a key from a machine that does not own the soldier cannot
    // make the dead player's view move on either.
    if (IsInputMessage(id) && !IsInputAccepted(*message)) {
        return;
    }
    if (!IsAlive()) {
        // For the dead, keys serve this one purpose, and not before the death motion has finished.
        // Everything else sent to them ends here.
        if (IsFollowKey(id) && IsLocalPlayerSoldier() && mMotion->mDeathMotionDone) {
            PostFollowNextMember();
        }
        return;
    }
    // Releases are dropped along with presses: a soldier stunned with forward held keeps that bit
    // although the key has gone up.
    if (mStunned) {
        return;
    }
    HandleKey(id, message->GetParamBool(1), *message);
}

// Expects mMannedGun to be set. The gun is told first, because the pointer is needed for that
// call.
void SimHuman::LeaveMannedGun() {
    // Left set, this firing byte would keep blocking the magazine change in HandleKey.
    mState.mWeaponByte = 0;
    mMannedGun->ReleaseManner();
    mMannedGun = nullptr;
    for (ItemAction& action : mItemActions) {
        action = &SimHuman::NoItemAction;
    }
    mMotion->mLeavingMountedGun = 1;
    SelectCurrentSlotAgain();
    // The owner of group 1 passes the news on; elsewhere the soldier just leaves the gun. A
    // machine that receives the news therefore does not send it round again.
    if (KvOwnsGroup(1) && gKvGameMessageMgr) {
        KvGameMessage* left = KvGameMessage::Create(kMsgID_LeaveGun);
        left->AddLong(GetId());
        left->SetRecipientsMode1(1);
        gKvGameMessageMgr->PostIfGroupOwner(1, left, 0);
        left->RemoveRef();
    }
}

void SimHuman::PostFollowNextMember() {
    KvGameMessage* follow = KvGameMessage::Create(kMsgID_FollowNextMember);
    follow->AddBool(false);
    KvPostToLocalPlayer(follow);
}

void SimHuman::LeaveGunIfManned() {
    // Without the authority test, each machine that handles the same key would send its own
    // request.
    if (mMannedGun && IsLocalAuthority()) {
        RequestLeaveGun();
    }
}

// Only asks. mMannedGun stays set until a kMsgID_LeaveGun message is delivered and ProcessMessage
// calls LeaveMannedGun.
void SimHuman::RequestLeaveGun() {
    if (!mMannedGun || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveGun);
    leave->AddLong(GetId());
    // Emptied before the server is added, so that the server is the sole recipient.
    leave->SetRecipients(0);
    leave->AddServerRecipient();
    gKvGameMessageMgr->PostAndRelease(leave);
}

// Expects a living, unstunned soldier and values that IsInputAccepted has passed. pressed is
// parameter 1 read as a bool and means nothing for the turn, pitch and gait ids, which read that
// parameter again in its own type.
void SimHuman::HandleKey(uint16_t id, bool pressed, const KvGameMessage& message) {
    uint16_t& input = mState.mActionFlags;
    uint8_t& action = mState.mItemFlags;
    // Taken once, before the switch. A case that calls something able to change the item flags
    // must read action again.
    const bool busyHands = (action & (kActionTrigger | kActionPerform)) != 0;
    // Movement keys of the player's soldier are the free camera's while it flies.
    const bool moves = gFreeCameraActive ? !IsLocalPlayerSoldier() : !mInVehicle;
    // Unlike movement, aiming does not ask about the vehicle.
    const bool aims = !gFreeCameraActive || !IsLocalPlayerSoldier();
    switch (id) {
    case kMsgID_MoveForward:
    case kMsgID_MoveBackward:
    case kMsgID_SidestepLeft:
    case kMsgID_SidestepRight:
    case kMsgID_PeekLeft:
    case kMsgID_PeekRight: {
        // Indexed by the distance from kMsgID_MoveForward, so the four ids must stay consecutive
        // and in this order: id 3 gives index 2, the left sidestep.
        static constexpr uint16_t kBits[] = {kInputForward, kInputBackward, kInputSidestepLeft,
                                             kInputSidestepRight};
        const uint16_t bit = id <= kMsgID_SidestepRight
                                 ? kBits[id - kMsgID_MoveForward]
                                 : (id == kMsgID_PeekLeft ? kInputPeekLeft : kInputPeekRight);
        // While the free camera flies, moves asks only whose soldier it is, so an AI soldier in a
        // vehicle still gets the bit.
        if (moves) {
            SetBits(input, bit, pressed);
        }
        // Reached on a release too, and also when the movement bit was not touched.
        LeaveGunIfManned();
        break;
    }
    case kMsgID_UseItem:
        // Trigger and perform_action exclude each other on the press, but a release goes through
        // regardless: with both held (0x9), letting go of the trigger leaves 0x8.
        if (!pressed) {
            SetBits(action, kActionTrigger, false);
        } else if (!(action & kActionPerform)) {
            SetBits(action, kActionTrigger, true);
        }
        break;
    case kMsgID_Run:
        if (mInVehicle) {
            break;
        }
        // The player's run key sets mRunToggle and leaves kInputRun alone; other soldiers get the
        // bit directly.
        if (IsLocalPlayerSoldier()) {
            mRunToggle = pressed ? 1 : 0;
        } else {
            SetBits(input, kInputRun, pressed);
        }
        break;
    case kMsgID_Shuffle:
        if (!mInVehicle) {
            SetBits(input, kInputShuffle, pressed);
        }
        break;
    case kMsgID_PerformAction:
        if (!pressed) {
            // Besides the trigger, a busy motion also refuses the press. Nothing is remembered, so
            // the key has to be pressed again later.
            SetBits(action, kActionPerform, false);
        } else if (!(action & kActionTrigger) && !mMotion->IsBusy()) {
            SetBits(action, kActionPerform, true);
        }
        break;
    case kMsgID_ToggleStance:
        if (pressed && IsLocalPlayerSoldier() && mMotion->mPosture == 0) {
            gIOruSoundMgr->PlaySound2D("f_side_rustle.wav", kStanceRustleVolume);
        }
        SetBits(input, kInputStanceChange, pressed);
        LeaveGunIfManned();
        break;
    case kMsgID_SelectItem0:
    case kMsgID_SelectItem1:
    case kMsgID_SelectItem2:
    case kMsgID_SelectItem3:
        if (pressed && !busyHands) {
            // The slot is the distance from the first select id, so these ids must be consecutive
            // as well.
            ChangeEquipment(id - kMsgID_SelectItem0);
        }
        break;
    case kMsgID_SelectNextItem:
        if (!pressed) {
            SetBits(action, kActionNextItem, false);
        } else if (!busyHands) {
            SelectNextItem();
            // Reads the live flags rather than busyHands, which dates from before SelectNextItem
            // ran.
            if (!(action & (kActionTrigger | kActionPerform))) {
                SetBits(action, kActionNextItem, true);
            }
        }
        break;
    case kMsgID_NextSelective:
        if (!pressed) {
            SetBits(action, kActionFireModeChange, false);
        } else if (!busyHands) {
            SetBits(action, kActionFireModeChange, true);
        }
        break;
    case kMsgID_ChangeMagazine:
        // The state's firing byte: no magazine change while rounds are going out.
        if (!pressed) {
            SetBits(action, kActionMagazineChange, false);
        } else if (!busyHands && !mState.mWeaponByte) {
            SetBits(action, kActionMagazineChange, true);
        }
        break;
    case kMsgID_WeaponZoomIn:
    case kMsgID_WeaponZoomOut:
        if (pressed) {
            WeaponZoom(id == kMsgID_WeaponZoomIn);
        }
        break;
    case kMsgID_ViewFlagChanged:
        if (pressed) {
            mNightVision = mNightVision ? 0 : 1;
        }
        break;
    case kMsgID_BlocksHumans:
        // The message carries the wanted value, so repeating it changes nothing, unlike the night
        // vision press above.
        mBlocksHumans = pressed ? 1 : 0;
        break;
    case kMsgID_TurnBy:
        if (aims) {
            Turn(message.GetParam(1)->GetFloat());
        }
        break;
    case kMsgID_PitchBy:
        if (aims) {
            Pitch(message.GetParam(1)->GetFloat());
        }
        break;
    case kMsgID_MoveWithGait:
    case kMsgID_SidestepWithGait:
        if (!mInVehicle) {
            const int32_t direction = message.GetParam(1)->GetInt();
            const int32_t gait = message.GetParam(2)->GetInt();
            if (id == kMsgID_MoveWithGait) {
                Move(direction, gait);
            } else {
                Sidestep(direction, gait);
            }
        }
        LeaveGunIfManned();
        break;
    case kMsgID_ReleaseAllControls:
        if (IsLocalPlayerSoldier()) {
            // Perform, fire mode and next item stay as they are: item flags of 0x1F become 0x1C.
            SetBits(action, kActionTrigger | kActionMagazineChange, false);
            SetBits(input, kInputRun | kInputShuffle | kInputPeekLeft | kInputPeekRight, false);
            // Input flags of 0x1FF become 0x100, the stance bit alone; with the free camera flying
            // the four direction bits stay as well, giving 0x10F.
            if (!gFreeCameraActive) {
                SetBits(input, kInputMoving, false);
            }
        }
        break;
    default:
        OruSimController::ProcessMessage(const_cast<KvGameMessage*>(&message));
        break;
    }
}

void SimHuman::Turn(float angle) {
    if (mMotion->IsUsingDevice() || mClimbing) {
        return;
    }
    const float heading = mState.mHeading;
    float yaw = mState.mLookYaw + angle;
    // WrapYaw brings the offset from the body into one turn counted from zero, so a turn the other
    // way shows up as a value above pi. With the body at 0, a turn of 1.67 is held at 1.57; a turn
    // of -1.67 wraps to 4.61 and is held at -1.57.
    if (mMannedGun) {
        // Wrapped in one go: a huge angle from a peer would keep a stepwise wrap going for ever.
        const float d = SimHumanState::WrapYaw(yaw - heading);
        // The aim stays within a quarter turn of the body.
        if (d < kPi && d > kHalfPi) {
            yaw = heading + kHalfPi;
        } else if (d > kPi && d < kPi + kHalfPi) {
            yaw = heading - kHalfPi;
        }
    }
    // Wrapped again because the limit may lie outside one turn: heading 0 less a quarter turn
    // becomes 4.71. The gun is given this wrapped value.
    mState.mLookYaw = SimHumanState::WrapYaw(yaw);
    if (mMannedGun) {
        mMannedGun->SetAimYaw(mState.mLookYaw);
    }
    // The look direction is derived from yaw and pitch and goes stale unless it is updated after
    // either changes.
    mState.UpdateLookDirection();
}

void SimHuman::Pitch(float angle) {
    if (mMotion->IsUsingDevice() || mClimbing) {
        return;
    }
    float pitch = SimHumanState::ClampPitch(mState.mLookPitch + angle);
    // Applied on top of the ordinary clamp, so it can only narrow the range. A pitch of 0.5
    // becomes 0.1.
    if (sShotDebug) {
        pitch =
            pitch < -kShotDebugPitch ? -kShotDebugPitch : (pitch > kShotDebugPitch ? kShotDebugPitch : pitch);
    }
    mState.mLookPitch = pitch;
    mState.UpdateLookDirection();
    if (mMannedGun) {
        mMannedGun->SetAimPitch(pitch);
    }
}

namespace {

// Expects a gait of 1 to 3. Both bits are written each time so that run and shuffle are not left
// on together. Callers deal with 0 beforehand, as it would end up in the shuffle branch.
void SetGait(uint16_t& input, int32_t gait) {
    if (gait == 1) {
        SetBits(input, SimHuman::kInputRun | SimHuman::kInputShuffle, false);
    } else if (gait == 2) {
        SetBits(input, SimHuman::kInputRun, true);
        SetBits(input, SimHuman::kInputShuffle, false);
    } else {
        SetBits(input, SimHuman::kInputRun, false);
        SetBits(input, SimHuman::kInputShuffle, true);
    }
}

} // namespace

void SimHuman::Move(int32_t direction, int32_t gait) {
    uint16_t& input = mState.mActionFlags;
    if (gait == 0) {
        SetBits(input, kInputForward | kInputBackward, false);
        // A sidestep still in progress goes on using the gait. From 0x15 (forward, left, run),
        // stopping leaves 0x14; from 0x11 it leaves 0.
        if (!(input & (kInputSidestepLeft | kInputSidestepRight))) {
            SetBits(input, kInputRun | kInputShuffle, false);
        }
        return;
    }
    SetGait(input, gait);
    // Both bits are written, so the opposite direction goes off in the same step: 0x1 moved
    // backward at a run becomes 0x12.
    SetBits(input, kInputForward, direction == 0);
    SetBits(input, kInputBackward, direction != 0);
}

void SimHuman::Sidestep(int32_t direction, int32_t gait) {
    uint16_t& input = mState.mActionFlags;
    const bool walking = (input & (kInputForward | kInputBackward)) != 0;
    if (gait == 0) {
        SetBits(input, kInputSidestepLeft | kInputSidestepRight, false);
        if (!walking) {
            SetBits(input, kInputRun | kInputShuffle, false);
        }
        return;
    }
    // Walking forward or backward decides the gait, and a sidestep joins it without changing it.
    // From 0x11 (forward, run), a sidestep right at a shuffle gives 0x19, still running.
    if (!walking) {
        SetGait(input, gait);
    }
    SetBits(input, kInputSidestepLeft, direction == 2);
    SetBits(input, kInputSidestepRight, direction != 2);
}
