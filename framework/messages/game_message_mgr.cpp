#include "framework/messages/game_message_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "framework/objects/object_factory.h"

KvGameMessageMgr* gKvGameMessageMgr = nullptr;

KvGameMessageMgr::KvGameMessageMgr() : mRecordPool("KvGameMessageMgr::ProcessorRec", 8, 128, 1) {}

KvGameMessageMgr::~KvGameMessageMgr() {
    if (gKvGameMessageMgr == this) {
        gKvGameMessageMgr = nullptr;
    }
    mDispatchDepth = 0;
    ClearProcessors();
}

void KvGameMessageMgr::RegisterProcessor(uint16_t id, IKvGameMessageHandler* handler, int32_t priority,
                                         uint8_t owned) {
    if (!handler) {
        return;
    }
    if (id >= mTableSize) {
        KvLog("KvGameMessageMgr::RegisterProcessor: message id ", id,
              mTableSize ? " above the highest id, handler dropped"
                         : " registered before initialisation, handler dropped");
        if (owned) {
            delete handler;
        }
        return;
    }
    UnregisterProcessor(id, handler->GetObject());

    ProcessorRec* record = mRecordPool.Get();
    record->mHandler = handler;
    record->mPriority = priority;
    record->mOwned = owned;
    record->mRemoved = 0;

    ProcessorRec* previous = &mProcessors[id];
    while (previous->mNext && previous->mNext->mPriority > priority) {
        previous = previous->mNext;
    }
    record->mNext = previous->mNext;
    previous->mNext = record;
}

void KvGameMessageMgr::UnregisterProcessor(uint16_t id, const void* object) {
    if (id >= mTableSize) {
        return;
    }
    ProcessorRec* head = &mProcessors[id];
    for (ProcessorRec* record = head->mNext; record; record = record->mNext) {
        if (!record->mRemoved && record->mHandler->IsBoundTo(object)) {
            Unlink(head, record);
            return;
        }
    }
}

void KvGameMessageMgr::UnregisterObject(const void* object) {
    for (int32_t id = 0; id < mTableSize; ++id) {
        UnregisterProcessor(static_cast<uint16_t>(id), object);
    }
}

bool KvGameMessageMgr::IsRegistered(const void* object) const {
    for (int32_t id = mTableSize - 1; id >= 0; --id) {
        for (const ProcessorRec* record = mProcessors[id].mNext; record; record = record->mNext) {
            if (!record->mRemoved && record->mHandler->IsBoundTo(object)) {
                return true;
            }
        }
    }
    return false;
}

// While a dispatch runs, a record only gets marked: the running loop may stand on it, and the
// records after it must still be reachable.
void KvGameMessageMgr::Unlink(ProcessorRec* head, ProcessorRec* record) {
    if (mDispatchDepth > 0) {
        record->mRemoved = 1;
        mSweepPending = true;
        return;
    }
    ProcessorRec* previous = head;
    while (previous->mNext != record) {
        previous = previous->mNext;
    }
    previous->mNext = record->mNext;
    Reclaim(record);
}

void KvGameMessageMgr::Reclaim(ProcessorRec* record) {
    if (record->mOwned) {
        delete record->mHandler;
    }
    record->mHandler = nullptr;
    record->mPriority = 0;
    record->mOwned = 0;
    record->mRemoved = 0;
    record->mNext = nullptr;
    mRecordPool.GiveBack(record);
}

void KvGameMessageMgr::SweepRemoved() {
    mSweepPending = false;
    for (int32_t id = 0; id < mTableSize; ++id) {
        ProcessorRec* previous = &mProcessors[id];
        while (ProcessorRec* record = previous->mNext) {
            if (record->mRemoved) {
                previous->mNext = record->mNext;
                Reclaim(record);
            } else {
                previous = record;
            }
        }
    }
}

void KvGameMessageMgr::Dispatch(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id >= mTableSize) {
        KvLog("KvGameMessageMgr::Dispatch: message id ", id, " has no handler table, dropped");
        return;
    }
    ++mDispatchDepth;
    for (ProcessorRec* record = mProcessors[id].mNext; record; record = record->mNext) {
        if (!record->mRemoved) {
            record->mHandler->Invoke(message);
        }
    }
    if (--mDispatchDepth == 0 && mSweepPending) {
        SweepRemoved();
    }
}

void KvGameMessageMgr::ClearProcessors() {
    for (int32_t id = 0; id < mTableSize; ++id) {
        ProcessorRec* head = &mProcessors[id];
        for (ProcessorRec* record = head->mNext; record;) {
            ProcessorRec* next = record->mNext;
            if (!record->mRemoved) {
                Unlink(head, record);
            }
            record = next;
        }
    }
}

void KvGameMessageMgr::Terminate() {
    if (IsTerminated()) {
        return;
    }
    ClearProcessors();
    KvManager::Terminate();
}

int32_t KvGameMessageMgr::RegisterBaseHandlers() {
    if (mTableSize == 0) {
        mTableSize = mMaxId + 1;
        mProcessors = std::make_unique<ProcessorRec[]>(static_cast<size_t>(mTableSize));
        for (int32_t id = 0; id < mTableSize; ++id) {
            mProcessors[id].mPriority = -1;
        }
    }
    // Its own base handlers go to itself, whichever manager the global pointer names.
    RegisterProcessor(kMsgID_GameStateChanging,
                      new KvGameMessageHandler<KvManager>(this, &KvManager::OnGameStateChanging), 0, 1);
    RegisterProcessor(kMsgID_GameStateChanged,
                      new KvGameMessageHandler<KvManager>(this, &KvManager::OnGameStateChanged), 0, 1);
    RegisterProcessor(kMsgID_ReturnedToShell,
                      new KvGameMessageHandler<KvManager>(this, &KvManager::OnMessage125), 0, 1);
    return 0;
}

int32_t KvGameMessageMgr::RegisterBaseCreators() {
    if (gKvObjectFactory) {
        gKvObjectFactory->Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    }
    return 0;
}
