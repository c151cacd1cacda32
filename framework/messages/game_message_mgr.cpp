/*
 * Routes messages to the handlers registered for their id on this machine and, through the network
 * hand-off, to other machines. Post either parks a message while dispatching is deferred or passes
 * it to Send, which splits the recipient mask into remote and local parts; Queue holds a message
 * until DrainFrameQueue. Handlers hang as pooled records from one list head per id, in falling
 * priority. Dispatching and unregistering share mDispatchDepth: while it is above zero, removed
 * records are only marked, and the outermost dispatch reclaims them on its way out.
 * RegisterBaseHandlers creates the table, so registrations made before it are refused.
 */
#include "framework/messages/game_message_mgr.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"
#include "framework/messages/network_hand_off.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/object_factory.h"

KvGameMessageMgr* gKvGameMessageMgr = nullptr;

namespace {
// What a record unregistered during a dispatch calls until it is reclaimed, so the dispatch
// loop needs no test of its own.
void KvSkipRemovedHandler(const KvHandlerCall&, KvGameMessage*) {}
} // namespace

KvGameMessageMgr::KvGameMessageMgr() : mRecordPool("KvGameMessageMgr::ProcessorRec", 8, 128, 1) {}

KvGameMessageMgr::~KvGameMessageMgr() {
    if (gKvGameMessageMgr == this) {
        gKvGameMessageMgr = nullptr;
    }
    mDeferredQueue.Clear();
    mFrameQueue.Clear();
    // With the depth at zero, Unlink takes records out and reclaims them at once instead of
    // marking them for a later sweep.
    mDispatchDepth = 0;
    ClearProcessors();
}

// Runs the local handlers without looking at recipients or deferral. Until the table exists
// mTableSize is 0, so every id is dropped with a log line.
inline void KvGameMessageMgr::DispatchHere(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id >= mTableSize) {
        KvLog("KvGameMessageMgr::Dispatch: message id ", id, " has no handler table, dropped");
        return;
    }
    // Handlers may dispatch further messages, so this is a depth and not a flag. If a handler at
    // depth 2 unregisters something, the inner loop ends at depth 1 without sweeping, because the
    // outer loop may still stand on the marked record; the sweep waits for 0.
    ++mDispatchDepth;
    for (ProcessorRec* record = mProcessors[id].mNext; record; record = record->mNext) {
        record->mCall.Run(message);
    }
    if (--mDispatchDepth == 0 && mSweepPending) {
        SweepRemoved();
    }
}

void KvGameMessageMgr::Post(KvGameMessage* message, uint8_t flush) {
    if (!message) {
        return;
    }
    // The resume itself must get through, or it would wait behind the deferral it ends.
    if (mDeferralCount > 0 && message->GetId() != kMsgID_DeferDispatch) {
        // The queue's reference is the only one kept: the resume hands it over to the send.
        mDeferredQueue.Enqueue(message);
        return;
    }
    Send(message, flush);
}

void KvGameMessageMgr::Send(KvGameMessage* message, uint8_t flush) {
    if (!message) {
        return;
    }
    // A message that came from the network goes to local handlers only and is not sent out again.
    if (message->IsFromNetwork()) {
        DispatchHere(message);
        return;
    }
    // The local slot is asked for once: it is a call to the rules manager.
    const uint64_t localBit = KvSlotBit(KvLocalPlayerSlot());
    // With local slot 2 and recipients 0b0111, localBit is 0b0100: the hand-off gets the message
    // with mask 0b0011, then it is dispatched here. The mask stays narrowed, so local handlers no
    // longer find their own bit in it. If the local slot has no bit, nothing is dispatched here.
    const uint64_t recipients = message->GetRecipients();
    const bool local = (recipients & localBit) != 0;
    if ((recipients & ~localBit) != 0) {
        message->SetRecipients(recipients & ~localBit);
        if (gKvNetworkHandOff) {
            gKvNetworkHandOff->SendGameMessage(message, flush);
        }
    }
    if (local) {
        DispatchHere(message);
    }
}

void KvGameMessageMgr::Queue(KvGameMessage* message) {
    mFrameQueue.Enqueue(message);
}

// Uses up the caller's reference. A deferred message survives this, as the queue holds its own.
void KvGameMessageMgr::PostAndRelease(KvGameMessage* message) {
    if (!message) {
        return;
    }
    Post(message, 0);
    message->RemoveRef();
}

void KvGameMessageMgr::PostIfGroupOwner(uint8_t group, KvGameMessage* message, uint8_t flush) {
    if (KvOwnsGroup(group)) {
        (gKvGameMessageMgr ? gKvGameMessageMgr : this)->Post(message, flush);
    }
}

void KvGameMessageMgr::SendIfGroupOwner(uint8_t group, KvGameMessage* message, uint8_t flush) {
    if (!message || !KvOwnsGroup(group)) {
        return;
    }
    // Unlike Post, this path ignores deferral. The local handlers run at the next drain, whatever
    // the mask says about the local slot.
    if (message->HasRemoteRecipients() && gKvNetworkHandOff) {
        gKvNetworkHandOff->SendGameMessage(message, flush);
    }
    (gKvGameMessageMgr ? gKvGameMessageMgr : this)->Queue(message);
}

// Messages queued by handlers during the drain are taken in the same pass, so the cap is what ends
// a chain of handlers that keep queueing. Reaching the cap with an empty queue is not logged.
void KvGameMessageMgr::DrainFrameQueue() {
    int32_t dispatched = 0;
    while (KvGameMessage* message = mFrameQueue.TakeFirst()) {
        DispatchHere(message);
        message->RemoveRef();
        if (++dispatched >= kMaxDrainPerFrame && !mFrameQueue.IsEmpty()) {
            KvLog("KvGameMessageMgr::DrainFrameQueue: ", dispatched, " messages dispatched this frame, ",
                  mFrameQueue.GetCount(), " left for the next");
            return;
        }
    }
}

// Deferrals nest: two defers bring the count to 2, and only the second resume reaches 0 and sends
// the backlog. A missing parameter reads as false and so counts as a resume.
void KvGameMessageMgr::OnDeferDispatch(KvGameMessage* message) {
    if (message->GetParamBool(0)) {
        ++mDeferralCount;
        return;
    }
    if (mDeferralCount <= 0) {
        // A stray resume must not leave the counter below zero, or the next defer would not defer.
        KvLog("KvGameMessageMgr::OnDeferDispatch: resume without a deferral, ignored");
        mDeferralCount = 0;
        return;
    }
    if (--mDeferralCount == 0) {
        SendDeferred();
    }
}

// In posting order; a handler that defers again meanwhile keeps the rest waiting, in order.
void KvGameMessageMgr::SendDeferred() {
    while (mDeferralCount == 0) {
        KvGameMessage* message = mDeferredQueue.TakeFirst();
        if (!message) {
            return;
        }
        // The flush value given to Post was not kept with the message, so it goes out with 0.
        Send(message, 0);
        message->RemoveRef();
    }
}

// An owned handler belongs to the manager from this call on, even when the id is refused.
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
    // Keeps at most one live record per object and id: registering again replaces the earlier
    // handler.
    UnregisterProcessor(id, handler->GetObject());

    ProcessorRec* record = mRecordPool.Get();
    record->mHandler = handler;
    record->mCall = handler->GetCall();
    record->mPriority = priority;
    record->mOwned = owned;
    record->mRemoved = 0;

    ProcessorRec* previous = &mProcessors[id];
    // Stops at the first record of equal or lower priority, so a newcomer runs before its equals:
    // 3 added to 5, 3, 1 lands straight after the 5.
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
    // The handler is not deleted yet, since it may be the one now running.
    if (mDispatchDepth > 0) {
        record->mRemoved = 1;
        record->mCall.mThunk = &KvSkipRemovedHandler;
        mSweepPending = true;
        return;
    }
    // The record must be in this head's list, or the walk would run past the end.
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
    record->mCall = KvHandlerCall();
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
                // The previous record stays put after a removal, so neighbouring marked records
                // are all caught.
                previous->mNext = record->mNext;
                Reclaim(record);
            } else {
                previous = record;
            }
        }
    }
}

void KvGameMessageMgr::Dispatch(KvGameMessage* message) {
    DispatchHere(message);
}

void KvGameMessageMgr::ClearProcessors() {
    for (int32_t id = 0; id < mTableSize; ++id) {
        ProcessorRec* head = &mProcessors[id];
        for (ProcessorRec* record = head->mNext; record;) {
            // Read before Unlink, because reclaiming clears mNext and returns the record to the
            // pool.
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
    // Built once only: a second call keeps the existing lists, and the registrations below then
    // replace their earlier records.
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
    RegisterProcessor(kMsgID_DeferDispatch,
                      new KvGameMessageHandler<KvGameMessageMgr>(this, &KvGameMessageMgr::OnDeferDispatch), 0,
                      1);
    return 0;
}

int32_t KvGameMessageMgr::RegisterBaseCreators() {
    if (gKvObjectFactory) {
        gKvObjectFactory->Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    }
    return 0;
}
