#pragma once

#include <cstdint>

#include "foundation/memory/object.h"
#include "framework/framework_ids.h"
#include "framework/messages/game_message.h"

// FIFO of messages chained through the messages themselves, so a message waits in one queue at
// a time and queueing allocates nothing. The queue holds one reference to each message in it.
class KvGameMessageQueue final : public KvObject {
public:
    KvGameMessageQueue() = default;
    KvGameMessageQueue(const KvGameMessageQueue&) = delete;
    KvGameMessageQueue& operator=(const KvGameMessageQueue&) = delete;
    ~KvGameMessageQueue() override { Clear(); }

    uint16_t GetClassId() const override { return kClassId_KvGameMessageQueue; }

    // Adds the queue's reference; false (nothing queued) for null, for a message already waiting
    // in a queue, or when the message cannot take one more holder.
    // Inline, as every queued message passes here; refusing is done apart.
    bool Enqueue(KvGameMessage* message) {
        if (!message || message->mInQueue || !message->AddRef()) {
            return Refuse(message);
        }
        if (mLast) {
            mLast->mQueueNext = message;
        } else {
            mFirst = message;
        }
        mLast = message;
        message->mInQueue = 1;
        ++mCount;
        return true;
    }
    // Removes the first message and drops the queue's reference: a caller that did not hold one
    // of its own gets a message that is already back in its pool. Null when empty.
    KvGameMessage* Dequeue();
    // Removes the first message and hands the queue's reference to the caller.
    KvGameMessage* TakeFirst() {
        if (mCount < 1) {
            return nullptr;
        }
        KvGameMessage* message = mFirst;
        mFirst = message->mQueueNext;
        message->mQueueNext = nullptr;
        message->mInQueue = 0;
        if (--mCount == 0) {
            mFirst = mLast = nullptr;
        }
        return message;
    }
    void Clear();

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount < 1; }

private:
    // Logs a message that already waits in a queue; false in every case.
    static bool Refuse(const KvGameMessage* message);

    KvGameMessage* mFirst = nullptr;
    KvGameMessage* mLast = nullptr;
    int32_t mCount = 0;
};
