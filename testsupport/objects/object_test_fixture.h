#pragma once

// The common ground of the object tests: a game clock on a fake time source that the test moves,
// the log, the recording message and object managers, the fake sound manager, and recipient
// groups in which this machine (slot 0) is the server.

#include <gtest/gtest.h>

#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/fake_time_source.h"

// Group 1 mode 0 reaches slot 0 alone, the other modes slots 0 and 5. The server is slot 0, or
// slot 4 when mServer is cleared; this machine owns the groups only while it is slot 0 and the
// server.
class ObjTestGroups final : public IKvRecipientGroups {
public:
    ObjTestGroups() : mPrevious(gKvRecipientGroups) { gKvRecipientGroups = this; }
    ~ObjTestGroups() { gKvRecipientGroups = mPrevious; }
    ObjTestGroups(const ObjTestGroups&) = delete;
    ObjTestGroups& operator=(const ObjTestGroups&) = delete;

    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return mServer ? 0 : 4; }
    uint64_t GetGroupMask(uint8_t, uint8_t mode) const override {
        return mode == 0 ? KvSlotBit(0) : KvSlotBit(0) | KvSlotBit(5);
    }
    bool OwnsGroup(uint8_t) const override { return mServer && mLocal == 0; }

    int8_t mLocal = 0;
    bool mServer = true;

private:
    IKvRecipientGroups* mPrevious;
};

class ObjTestFixture : public ::testing::Test {
protected:
    ObjTestFixture() : mPreviousClock(gKvClock) {
        gKvClock = &mClock;
        mClock.Reset();
    }
    ~ObjTestFixture() override { gKvClock = mPreviousClock; }

    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPreviousClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    TsRecordingObjectMgr mObjects;
    TsFakeSoundMgr mSound;
    ObjTestGroups mGroups;
};
