// The state updates that keep the copies of each game object on the other machines in step.
#include "foundation/diagnostics/log_stream.h"
#include "framework/framework_ids.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/game_object_state.h"
#include "framework/objects/object_factory.h"

namespace {
constexpr uint8_t kReplicationGroup = 1;
} // namespace

void KvGameObjectMgr::GameObjectRec::SetUpdateTargets(uint64_t serverMask, uint64_t othersMask, bool server) {
    for (uint64_t& set : mUpdateSets) {
        set = 0;
    }
    if (!mObject) {
        return;
    }
    if (mObject->IsLocalAuthority()) {
        mUpdateSets[0] = server ? othersMask : serverMask;
    } else if (server) {
        mUpdateSets[0] = othersMask & ~KvSlotBit(mObject->GetOwner());
    }
}

void KvGameObjectMgr::GameObjectRec::SetTracking(bool on) {
    if (on == (mTracking != 0)) {
        return;
    }
    if (!on) {
        if (mSnapshot) {
            mSnapshot->RemoveRef();
            mSnapshot = nullptr;
        }
        mTracking = 0;
        return;
    }
    KvGameObjectState* state = mObject ? mObject->GetState() : nullptr;
    if (!state) {
        return;
    }
    KvObject* made = gKvObjectFactory ? gKvObjectFactory->Create(state->GetClassId()) : nullptr;
    auto* snapshot = dynamic_cast<KvGameObjectState*>(made);
    if (!snapshot) {
        if (made) {
            made->RemoveRef();
        }
        KvLog("KvGameObjectMgr: no snapshot of state class ", state->GetClassId(), " for game object id ",
              mObject->GetId());
        return;
    }
    snapshot->SetSnapshotId(1);
    mSnapshot = snapshot;
    mTracking = 1;
}

bool KvGameObjectMgr::GameObjectRec::CheckUpdateDue(float now) {
    if (!mLive || !mTracking || !mObject || !mObject->IsUpdateDue(now)) {
        return false;
    }
    mObject->ScheduleNextUpdate();
    return true;
}

KvGameMessage* KvGameObjectMgr::GameObjectRec::BuildStateUpdate(int32_t set, uint16_t notDue) {
    if (!mLive || !mObject || set < 0 || set >= kUpdateSetCount) {
        return nullptr;
    }
    if (mUpdateSets[set] == 0 && !mObject->IsPeriodicUpdate()) {
        return nullptr;
    }
    KvGameObjectState* own = mObject->GetState();
    if (!mSnapshot || !own) {
        return nullptr;
    }
    mSnapshot->SetUpdateSet(static_cast<uint16_t>(set));
    mSnapshot->SetNotDue(notDue);
    if (!mSnapshot->Copy(*own)) {
        return nullptr;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectStateUpdate);
    message->SetRecipients(mUpdateSets[set]);
    if (KvOwnsGroup(kReplicationGroup) && mObject->IsPeriodicUpdate()) {
        message->AddRecipient(mObject->GetOwner());
        mObject->SetPeriodicUpdate(false);
    }
    message->AddLong(mObject->GetId());
    mSnapshot->AppendTo(message);
    return message;
}

KvGameMessage* KvGameObjectMgr::GameObjectRec::BuildFullState() {
    KvGameObjectState* own = mLive && mObject ? mObject->GetState() : nullptr;
    if (!own) {
        return nullptr;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectStateUpdate);
    message->AddLong(mObject->GetId());
    own->AppendTo(message);
    return message;
}

void KvGameObjectMgr::GameObjectRec::SetPlayerUpdateSet(int8_t slot, int16_t k) {
    const uint64_t bit = KvSlotBit(slot);
    bool remote = false;
    for (int32_t i = kUpdateSetCount - 1; i >= 0; --i) {
        if (i == k) {
            mUpdateSets[i] |= bit;
        } else {
            mUpdateSets[i] &= ~bit;
        }
        remote = remote || (mUpdateSets[i] & ~KvSlotBit(KvLocalPlayerSlot())) != 0;
    }
    if (remote) {
        SetTracking(true);
    }
}

void KvGameObjectMgr::GameObjectRec::SetOwner(int8_t owner) {
    if (!mObject || mObject->GetOwner() == owner) {
        return;
    }
    SetPlayerUpdateSet(mObject->GetOwner(), -1);
    SetPlayerUpdateSet(owner, 0);
    mObject->SetOwner(owner);
}

void KvGameObjectMgr::GameObjectRec::BorrowOwnership(int8_t slot) {
    if (!mLive || !mObject) {
        return;
    }
    mBorrowedOwner = mObject->GetOwner();
    mObject->SetOwner(slot);
}

void KvGameObjectMgr::GameObjectRec::RestoreOwnership() {
    if (!mLive || !mObject) {
        return;
    }
    if (mBorrowedOwner != kNoSlot) {
        mObject->SetOwner(mBorrowedOwner);
        mBorrowedOwner = kNoSlot;
    }
    mObject->OnOwnershipRestored();
}

void KvGameObjectMgr::UpdateReplicationTargets(bool on) {
    const uint64_t serverMask = KvGroupMask(kReplicationGroup, 2);
    const uint64_t othersMask = KvGroupMask(kReplicationGroup, 1) & ~KvSlotBit(KvLocalPlayerSlot());
    const bool server = KvOwnsGroup(kReplicationGroup);
    for (int32_t i = LastIndex(); i >= 0; --i) {
        GameObjectRec* record = Record(i);
        if (record && record->mLive) {
            record->SetUpdateTargets(serverMask, othersMask, server);
            record->SetTracking(on);
        }
    }
    mReplicating = on ? 1 : 0;
}

void KvGameObjectMgr::SendStateUpdates() {
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    for (int32_t i = LastIndex(); i >= 0; --i) {
        GameObjectRec* record = Record(i);
        if (!record) {
            continue;
        }
        const bool due = record->CheckUpdateDue(now);
        KvGameMessage* message = record->BuildStateUpdate(0, due ? 0 : 1);
        if (!message) {
            continue;
        }
        message->RemoveLocalPlayer();
        if (message->GetRecipients() != 0 && gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(message, 0);
        }
        message->RemoveRef();
    }
}

void KvGameObjectMgr::BroadcastFullState() {
    if (!KvOwnsGroup(kReplicationGroup)) {
        return;
    }
    for (int32_t i = LastIndex(); i >= 0; --i) {
        GameObjectRec* record = Record(i);
        KvGameMessage* message = record && record->mLive ? record->BuildFullState() : nullptr;
        if (!message) {
            continue;
        }
        message->SetRecipientsMode3(kReplicationGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kReplicationGroup, message, 0);
        }
        message->RemoveRef();
    }
}

void KvGameObjectMgr::SetPlayerUpdateSetAll(int8_t slot, int16_t k) {
    for (int32_t i = LastIndex(); i >= 0; --i) {
        GameObjectRec* record = Record(i);
        if (record && record->mLive) {
            record->SetPlayerUpdateSet(slot, k);
        }
    }
}

void KvGameObjectMgr::SetObjectOwner(int32_t objectId, int8_t owner) {
    GameObjectRec* record = Record(objectId);
    if (record && record->mLive) {
        record->SetOwner(owner);
    }
}

void KvGameObjectMgr::BorrowOwnershipAll(int8_t slot) {
    for (int32_t i = LastIndex(); i >= 0; --i) {
        if (GameObjectRec* record = Record(i)) {
            record->BorrowOwnership(slot);
        }
    }
}

void KvGameObjectMgr::RestoreOwnershipAll() {
    for (int32_t i = LastIndex(); i >= 0; --i) {
        if (GameObjectRec* record = Record(i)) {
            record->RestoreOwnership();
        }
    }
}

void KvGameObjectMgr::OnPlayerJoinedGroup(KvGameMessage* message) {
    if (message->GetParamCount() < 3 || message->GetParam(1)->GetUChar() != kReplicationGroup) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const uint8_t mode = message->GetParam(2)->GetUChar();
    const bool server = KvOwnsGroup(kReplicationGroup);
    if (mode == 3) {
        if (server) {
            SetPlayerUpdateSetAll(slot, 0);
            if (slot == kJournalSlot && KvModeValue() == 1) {
                UpdateReplicationTargets(true);
            }
        } else if (slot == kJournalSlot) {
            SetPlayerUpdateSetAll(slot, 0);
        }
    } else if (slot == kLocalGameSlot) {
        BorrowOwnershipAll(kLocalGameSlot);
        UpdateReplicationTargets(true);
    } else if (!server) {
        SetPlayerUpdateSetAll(slot, 0);
    }
}

void KvGameObjectMgr::OnPlayerLeftGroup(KvGameMessage* message) {
    if (message->GetParamCount() < 3 || message->GetParam(1)->GetUChar() != kReplicationGroup) {
        return;
    }
    const int8_t slot = message->GetParam(0)->GetChar();
    const uint8_t mode = message->GetParam(2)->GetUChar();
    SetPlayerUpdateSetAll(slot, -1);
    if (mode != 3) {
        if (slot == kLocalGameSlot) {
            RestoreOwnershipAll();
        }
        UpdateReplicationTargets(false);
    }
}

void KvGameObjectMgr::OnStateUpdate(KvGameMessage* message) {
    const int32_t objectId = message->GetObjectIdParam();
    KvGameObject* object = IsObjectActive(objectId) ? GetObject(objectId) : nullptr;
    if (!object) {
        KvLog("KvGameObjectMgr::OnStateUpdate: state update for invalid game object id: ", objectId);
        return;
    }
    object->ApplyStateMessage(message);
}
