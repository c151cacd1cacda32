/*
 * Records posts, sends, queued messages and handler registrations, and passes messages to the base
 * manager only when pass-through is on. Registrations reach the base either way. The constructor
 * puts the object in place of the current gKvGameMessageMgr and the destructor puts the earlier
 * one back, so nested instances must end in reverse order.
 */
#include "testsupport/framework/recording_message_mgr.h"

namespace {
constexpr uint16_t kRecordingMaxId = 515;
}

TsRecordingMessageMgr::TsRecordingMessageMgr() : mPrevious(gKvGameMessageMgr) {
    SetMaxId(kRecordingMaxId);
    // Called from this constructor's body, so a virtual RegisterProcessor call made during it
    // reaches the override here and is recorded.
    Initialize();
    gKvGameMessageMgr = this;
}

TsRecordingMessageMgr::~TsRecordingMessageMgr() {
    mMessages.clear();
    gKvGameMessageMgr = mPrevious;
}

void TsRecordingMessageMgr::Post(KvGameMessage* message, uint8_t flush) {
    // Recorded before it is passed on, while the recipient mask is still as the caller set it.
    mMessages.emplace_back("Post", message, flush);
    if (!mPassThrough) {
        return;
    }
    // The base Post would send through the virtual Send and record the message twice.
    if (GetDeferralCount() > 0) {
        KvGameMessageMgr::Post(message, flush);
    } else {
        KvGameMessageMgr::Send(message, flush);
    }
}

void TsRecordingMessageMgr::Send(KvGameMessage* message, uint8_t flush) {
    mMessages.emplace_back("Send", message, flush);
    if (mPassThrough) {
        KvGameMessageMgr::Send(message, flush);
    }
}

void TsRecordingMessageMgr::Queue(KvGameMessage* message) {
    mMessages.emplace_back("Queue", message, 0);
    if (mPassThrough) {
        KvGameMessageMgr::Queue(message);
    }
}

// The pointers lead into mMessages, so they hold only until another message is recorded or Clear
// is called.
std::vector<const TsRecordedMessage*> TsRecordingMessageMgr::WithId(uint16_t id) const {
    std::vector<const TsRecordedMessage*> found;
    for (const TsRecordedMessage& record : mMessages) {
        if (record.id == id) {
            found.push_back(&record);
        }
    }
    return found;
}

const TsRecordedMessage* TsRecordingMessageMgr::Find(uint16_t id) const {
    for (const TsRecordedMessage& record : mMessages) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

void TsRecordingMessageMgr::RegisterProcessor(uint16_t id, IKvGameMessageHandler* handler, int32_t priority,
                                              uint8_t owned) {
    // A null handler has no object to note, so it is left out of the record but still goes to the
    // base.
    if (handler) {
        mRegistrations.push_back({id, handler->GetObject(), priority, owned});
    }
    KvGameMessageMgr::RegisterProcessor(id, handler, priority, owned);
}

std::vector<uint16_t> TsRecordingMessageMgr::RegisteredIds(const void* object) const {
    std::vector<uint16_t> ids;
    for (const Registration& registration : mRegistrations) {
        if (registration.object == object) {
            ids.push_back(registration.id);
        }
    }
    return ids;
}
