/*
 * Implements what game objects have in common: owner, name, activation, update schedule, id and
 * message handlers. Handlers are filed with the object manager under the object's id, so the id
 * must be set before they are registered and stay the same until they are removed. Deactivation
 * posts a name message that OnNameMessage answers, and state messages pass a sender check before
 * they touch the live state.
 */
#include "framework/objects/game_object.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/framework_ids.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/game_object_state.h"
#include "framework/objects/network_status.h"

namespace {
float GameObjectNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}
} // namespace

void KvGameObject::SetOwner(int8_t slot) {
    mOwner = slot;
    // Only state 1 takes the AI name again; in any other state the present name stays, even though
    // the owner has changed.
    if (mActivationState == 1) {
        SetDefaultName();
    }
}

bool KvGameObject::IsLocalAuthority() const {
    return mOwner == KvLocalPlayerSlot() && !KvIsLinking();
}

void KvGameObject::ScheduleNextUpdate() {
    // Counts from the present game time, not from the previous due time: an update run at 10.3 s
    // with the default interval is next due at 12.3 s.
    mNextUpdateTime = GameObjectNow() + mUpdateInterval;
}

void KvGameObject::ResetUpdateTime() {
    mNextUpdateTime = GameObjectNow();
}

void KvGameObject::SetPeriodicUpdate(bool on) {
    const uint8_t value = on ? 1 : 0;
    // Repeating the current setting must not touch the schedule; only a real switch to on makes
    // the object due at once.
    if (value == mPeriodic) {
        return;
    }
    mPeriodic = value;
    if (on) {
        ResetUpdateTime();
    }
}

void KvGameObject::SetActivationState(int32_t state) {
    mActivationState = state;
    if (state != 0) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectName);
    // The order matters: the id is parameter 0 and the flag parameter 1, where OnNameMessage looks
    // for it.
    message->AddLong(mId);
    message->AddBool(true);
    message->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostAndRelease(message);
    } else {
        // Without a manager to take over the reference, it is dropped here, or the message would
        // leak.
        message->RemoveRef();
    }
}

void KvGameObject::OnNameMessage(KvGameMessage* message) {
    if (!message->GetParamBool(1)) {
        SetDefaultName();
        return;
    }
    // When the global needed for the chosen branch is null, the old name stays.
    if (IsLocalAuthority() || KvIsLinking()) {
        if (gKvGameStateView) {
            mName = gKvGameStateView->GetLocalPlayerName();
        }
    } else if (gKvNetworkStatus) {
        mName = gKvNetworkStatus->GetPlayerName(mOwner);
    }
}

void KvGameObject::SetDefaultName() {
    mName = ("AI_" + std::to_string(mId)).c_str();
}

bool KvGameObject::IsStateSenderAllowed(const KvGameMessage& message) const {
    const int8_t sender = message.GetSender();
    if (!message.IsFromNetwork() || sender == KvGroupOwner(1) || sender == mOwner) {
        return true;
    }
    KvLog("KvGameObjectMgr::OnStateUpdate: state update for game object id ", mId, " from slot ",
          static_cast<int32_t>(sender), " refused");
    return false;
}

void KvGameObject::ApplyStateMessage(KvGameMessage* message) {
    if (!message || !IsStateSenderAllowed(*message)) {
        return;
    }
    KvGameObjectState* state = GetState();
    if (state && !state->ApplyUpdate(*message, 1)) {
        KvLog("KvGameObjectMgr::OnStateUpdate: damaged state update for game object id ", mId);
    }
}

void KvGameObject::RegisterHandlers() {
    RegisterObjectHandler(kMsgID_GameObjectName, this, &KvGameObject::OnNameMessage);
}

void KvGameObject::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_GameObjectName);
}

void KvGameObject::Read(KvBinaryReader& in) {
    const int32_t id = in.ReadI32();
    // A failed read keeps the id the object already had.
    if (in.Ok()) {
        mId = id;
    }
}

void KvGameObject::Write(KvBinaryWriter& out) const {
    out.WriteI32(mId);
}

void KvGameObject::RegisterOwnedObjectHandler(uint16_t messageId, IKvGameObjectMessageHandler* handler) {
    if (!gKvGameObjectMgr) {
        // The caller has given the handler away, so it is deleted when there is no manager to take
        // it.
        delete handler;
        return;
    }
    gKvGameObjectMgr->RegisterObjectHandler(messageId, mId, handler, 1);
}

void KvGameObject::UnregisterObjectHandler(uint16_t messageId) {
    if (gKvGameObjectMgr) {
        gKvGameObjectMgr->UnregisterObjectHandler(messageId, mId);
    }
}
