#pragma once

#include <cstdint>
#include <memory>

#include "foundation/memory/memory_pool.h"
#include "framework/managers/manager.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_queue.h"

class KvGameMessage;

// The switchboard: every subsystem registers, per message id, handler objects with a priority,
// and every message handed in reaches the handlers of its id in descending priority, the newest
// first among equal priorities. Messages for players on other machines go to the network
// hand-off first. A flush argument goes unchanged to the network, where non-zero makes the
// server push its outgoing data out at once.
//
// Messages for one game object carry its object id as their first parameter; the game object
// manager registers its router here for such ids like any other handler.
class KvGameMessageMgr : public KvManager {
public:
    static constexpr uint16_t kDefaultMaxId = 195;
    // A drain that dispatches more than this many messages leaves the rest for the next frame:
    // a handler that queues a message for every one it gets would otherwise hang the frame.
    static constexpr int32_t kMaxDrainPerFrame = 100000;

    // One registration. What a dispatch reads comes first.
    struct ProcessorRec {
        // The handler's call, taken when it was registered.
        KvHandlerCall mCall;
        ProcessorRec* mNext = nullptr;
        // Unregistered while a dispatch was running: its call does nothing, and it is reclaimed once
        // the dispatch ends.
        uint8_t mRemoved = 0;
        uint8_t mOwned = 0;
        int32_t mPriority = 0;
        IKvGameMessageHandler* mHandler = nullptr;
        ProcessorRec* mNextFree = nullptr;
    };

    KvGameMessageMgr();
    ~KvGameMessageMgr() override;

    KvManager* AsManager() { return this; }

    // Sends at once unless dispatch is deferred; then the message waits for the resume.
    virtual void Post(KvGameMessage* message, uint8_t flush);
    // Hands the message to the network when a recipient is on another machine (without the local
    // player's bit), then dispatches it here when the local player is a recipient. A message
    // that came from the network is only dispatched here.
    virtual void Send(KvGameMessage* message, uint8_t flush);
    // Dispatched here, without the network, at the start of the next frame.
    virtual void Queue(KvGameMessage* message);
    // Post, then drop the caller's reference: the usual way to give a message away.
    virtual void PostAndRelease(KvGameMessage* message);
    // Through the global message manager, and only on the machine that owns the group.
    virtual void PostIfGroupOwner(uint8_t group, KvGameMessage* message, uint8_t flush);
    virtual void SendIfGroupOwner(uint8_t group, KvGameMessage* message, uint8_t flush);

    // The frame step: dispatches the frame queue, including what its handlers queue meanwhile.
    void DrainFrameQueue();
    void Update() override { DrainFrameQueue(); }
    // Message 156: parameter 0 true defers posting, false resumes; deferrals nest.
    void OnDeferDispatch(KvGameMessage* message);

    int32_t GetDeferralCount() const { return mDeferralCount; }
    int32_t GetDeferredCount() const { return mDeferredQueue.GetCount(); }
    int32_t GetQueuedCount() const { return mFrameQueue.GetCount(); }

    // Replaces an earlier registration of the same object for the id (deleting that handler
    // when it was owned). An owned handler is deleted when its registration ends.
    virtual void RegisterProcessor(uint16_t id, IKvGameMessageHandler* handler, int32_t priority,
                                   uint8_t owned);
    virtual void RegisterProcessorUnowned(uint16_t id, IKvGameMessageHandler* handler, int32_t priority) {
        RegisterProcessor(id, handler, priority, 0);
    }
    // `object` is the identity of the handler's target (KvHandlerIdentity); the overloads below
    // take any pointer to the object and find it.
    virtual void UnregisterProcessor(uint16_t id, const void* object);
    virtual bool IsRegistered(const void* object) const;
    template <typename T> void UnregisterProcessor(uint16_t id, const T* object) {
        UnregisterProcessor(id, KvHandlerIdentity(object));
    }
    template <typename T> bool IsRegistered(const T* object) const {
        return IsRegistered(KvHandlerIdentity(object));
    }
    // Every registration of the object, whatever the id.
    void UnregisterObject(const void* object);
    virtual uint16_t GetMaxId() const { return mMaxId; }

    // Calls the id's handlers with the message; the caller keeps it alive for the call.
    void Dispatch(KvGameMessage* message);
    void ClearProcessors();

    void Terminate() override;
    int32_t RegisterBaseHandlers() override;
    int32_t RegisterBaseCreators() override;
    uint16_t GetClassId() const override { return kClassId_KvGameMessageMgr; }

protected:
    // Must be final before Initialize builds the processor table.
    void SetMaxId(uint16_t maxId) { mMaxId = maxId; }

private:
    void Unlink(ProcessorRec* head, ProcessorRec* record);
    void Reclaim(ProcessorRec* record);
    // Apart from Dispatch, which then keeps to a few registers.
    [[gnu::noinline]] void SweepRemoved();
    void SendDeferred();
    // Dispatch's body, in the send and the frame drain without a call of its own.
    [[gnu::always_inline]] inline void DispatchHere(KvGameMessage* message);

    KvGameMessageQueue mDeferredQueue;
    KvGameMessageQueue mFrameQueue;
    int32_t mDeferralCount = 0;
    uint16_t mMaxId = kDefaultMaxId;
    std::unique_ptr<ProcessorRec[]> mProcessors;
    int32_t mTableSize = 0;
    int32_t mDispatchDepth = 0;
    bool mSweepPending = false;
    KvMemoryPool<ProcessorRec> mRecordPool;
};

extern KvGameMessageMgr* gKvGameMessageMgr;
