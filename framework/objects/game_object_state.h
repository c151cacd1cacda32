#pragma once

#include <cstdint>

#include "foundation/memory/object.h"

class KvGameMessage;

// The replicable snapshot of a game object's state. Each object class has its own state class
// (with its own class id and creator) that knows its values; the object manager keeps a second
// snapshot per object, copies the object's own state into it each frame and lets it append what
// changed to a state update. The receiving machine hands the update to the object's own state.
class KvGameObjectState : public KvObject {
public:
    // The object manager's own snapshots carry 1 here; an object's live state carries 0.
    void SetSnapshotId(uint16_t id) { mSnapshotId = id; }
    // Which update set the next update is for.
    void SetUpdateSet(uint16_t set) { mUpdateSet = set; }
    // 1 when the object's periodic update is not due, so only real changes need to go.
    void SetNotDue(uint16_t notDue) { mNotDue = notDue; }
    uint16_t GetSnapshotId() const { return mSnapshotId; }
    uint16_t GetUpdateSet() const { return mUpdateSet; }
    uint16_t GetNotDue() const { return mNotDue; }
    float GetTimeStamp() const { return mTimeStamp; }

    // Takes over the other snapshot's values and stamps the game time; true when any value
    // changed. A snapshot of another class is left alone (false).
    virtual bool Copy(const KvGameObjectState& other);
    // Appends the values as message parameters: after a Copy only the changed ones, otherwise all.
    virtual void AppendTo(KvGameMessage* message) const { (void)message; }
    // Reads back what AppendTo wrote, from parameter `first` on; false for an update that does
    // not fit the class (too few or wrong parameters), which then changes nothing.
    virtual bool ApplyUpdate(const KvGameMessage& message, int32_t first) {
        (void)message;
        (void)first;
        return true;
    }

protected:
    // For derived Copy bodies: false when the classes differ; otherwise stamps the time.
    bool BeginCopy(const KvGameObjectState& other);

private:
    uint16_t mSnapshotId = 0;
    uint16_t mUpdateSet = 0;
    uint16_t mNotDue = 0;
    float mTimeStamp = 0.0f;
};
