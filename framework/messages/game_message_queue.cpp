#include "framework/messages/game_message_queue.h"

#include "foundation/diagnostics/log_stream.h"
#include "framework/messages/game_message.h"

// A message that could not take the queue's reference (AddRef logged it) is left alone here.
bool KvGameMessageQueue::Refuse(const KvGameMessage* message) {
    // Chained through the message: it cannot wait twice, here or in another queue.
    if (message && message->mInQueue) {
        KvLog("KvGameMessageQueue::Enqueue: message ", message->GetId(), " is already queued");
    }
    return false;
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
