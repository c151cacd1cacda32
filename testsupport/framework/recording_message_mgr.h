#pragma once

#include <cstdint>
#include <vector>

#include "framework/messages/game_message_mgr.h"
#include "testsupport/framework/recorded_message.h"

// The message manager for tests that check which messages the code under test posts, sends or
// queues, with their parameters and recipients. It stands in as gKvGameMessageMgr for its
// lifetime and takes registrations for every game id. By default it only records; with
// pass-through on, each message then goes on as the real manager would take it.
class TsRecordingMessageMgr final : public KvGameMessageMgr {
public:
    TsRecordingMessageMgr();
    ~TsRecordingMessageMgr() override;

    void Post(KvGameMessage* message, uint8_t flush) override;
    void Send(KvGameMessage* message, uint8_t flush) override;
    void Queue(KvGameMessage* message) override;

    // Recorded, then registered as the real manager would.
    void RegisterProcessor(uint16_t id, IKvGameMessageHandler* handler, int32_t priority,
                           uint8_t owned) override;

    struct Registration {
        uint16_t id = 0;
        const void* object = nullptr;
        int32_t priority = 0;
        uint8_t owned = 0;
    };
    // Every registration in order, including those made while the manager was set up.
    const std::vector<Registration>& Registrations() const { return mRegistrations; }
    // The ids the object registered for, in order.
    std::vector<uint16_t> RegisteredIds(const void* object) const;

    void SetPassThrough(bool on) { mPassThrough = on; }

    const std::vector<TsRecordedMessage>& Messages() const { return mMessages; }
    // The records of one message id, in order.
    std::vector<const TsRecordedMessage*> WithId(uint16_t id) const;
    // The first record of the id, or null.
    const TsRecordedMessage* Find(uint16_t id) const;
    size_t Count(uint16_t id) const { return WithId(id).size(); }
    void Clear() { mMessages.clear(); }

private:
    KvGameMessageMgr* mPrevious;
    bool mPassThrough = false;
    std::vector<TsRecordedMessage> mMessages;
    std::vector<Registration> mRegistrations;
};
