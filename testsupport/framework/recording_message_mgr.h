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
};
