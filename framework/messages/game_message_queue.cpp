#include "framework/messages/game_message_queue.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"

bool KvGameMessageQueue::Enqueue(KvGameMessage* message) {
    if (!message) {
        return false;
    }
    // Chained through the message: it cannot wait twice, here or in another queue.
    if (message->mInQueue) {
        KvLog("KvGameMessageQueue::Enqueue: message ", message->GetId(), " is already queued");
        return false;
    }
    if (!message->AddRef()) {
        return false;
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

KvGameMessage* KvGameMessageQueue::TakeFirst() {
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

KvGameMessage* KvGameMessageQueue::Dequeue() {
    KvGameMessage* message = TakeFirst();
    if (message) {
        message->RemoveRef();
    }
    return message;
}

void KvGameMessageQueue::Clear() {
    while (mCount > 0) {
        Dequeue();
    }
}
