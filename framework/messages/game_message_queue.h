#pragma once

#include <cstdint>

#include "foundation/memory/object.h"
#include "framework/framework_ids.h"

class KvGameMessage;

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
    bool Enqueue(KvGameMessage* message);
    // Removes the first message and drops the queue's reference: a caller that did not hold one
    // of its own gets a message that is already back in its pool. Null when empty.
    KvGameMessage* Dequeue();
    // Removes the first message and hands the queue's reference to the caller.
    KvGameMessage* TakeFirst();
    void Clear();

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount < 1; }

private:
    KvGameMessage* mFirst = nullptr;
    KvGameMessage* mLast = nullptr;
    int32_t mCount = 0;
};
