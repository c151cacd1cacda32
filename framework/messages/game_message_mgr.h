#pragma once

#include <cstdint>
#include <memory>

#include "foundation/memory/memory_pool.h"
#include "framework/managers/manager.h"
#include "framework/messages/game_message_handler.h"

class KvGameMessage;

// The switchboard: every subsystem registers, per message id, handler objects with a priority,
// and every message handed in reaches the handlers of its id in descending priority, the newest
// first among equal priorities.
class KvGameMessageMgr : public KvManager {
public:
    static constexpr uint16_t kDefaultMaxId = 195;

    // One registration.
    struct ProcessorRec {
        IKvGameMessageHandler* mHandler = nullptr;
        int32_t mPriority = 0;
        uint8_t mOwned = 0;
        // Unregistered while a dispatch was running: skipped, and reclaimed once it ends.
        uint8_t mRemoved = 0;
        ProcessorRec* mNext = nullptr;
        ProcessorRec* mNextFree = nullptr;
    };

    KvGameMessageMgr();
    ~KvGameMessageMgr() override;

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
    void SweepRemoved();

    uint16_t mMaxId = kDefaultMaxId;
    std::unique_ptr<ProcessorRec[]> mProcessors;
    int32_t mTableSize = 0;
    int32_t mDispatchDepth = 0;
    bool mSweepPending = false;
    KvMemoryPool<ProcessorRec> mRecordPool;
};

extern KvGameMessageMgr* gKvGameMessageMgr;
