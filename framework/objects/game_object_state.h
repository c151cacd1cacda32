#pragma once

#include <cstdint>

#include "foundation/memory/object.h"

class KvGameMessage;

// The replicable snapshot of a game object's state. Each object class has its own state class
// (with its own class id and creator) that knows its values; the object manager keeps a second
// snapshot per object, copies the object's own state into it each frame and lets it append what
// changed to a state update. The receiving machine hands the update to the object's own state.
//
// Slots, with the other name each goes by:
//   27 Copy (CopyFrom)                   32 SetSnapshotId (SetTag)
//   28 ApplyUpdate (ReadMessage)         33 SetUpdateSet (SetRecipientIndex)
//   29 CheckA                            34 SetNotDue (SetChangesOnly)
//   30 CheckMessage                      35 UpdateFrom
//   31 AppendTo (FillMessage)
class KvGameObjectState : public KvObject {
public:
    static constexpr uint16_t kUnset = 0xFFFF;

    // The object manager's own snapshots carry 1 here; an object's live state carries 0.
    void SetSnapshotId(uint16_t id) { mSnapshotId = id; }
    // Which update set the next update is for.
    void SetUpdateSet(uint16_t set) { mUpdateSet = set; }
    // Not 0 while the object's periodic update is not due, so only real changes need to go; a
    // snapshot never told (kUnset) therefore reports changes only.
    void SetNotDue(uint16_t notDue) { mNotDue = notDue; }
    uint16_t GetSnapshotId() const { return mSnapshotId; }
    uint16_t GetUpdateSet() const { return mUpdateSet; }
    uint16_t GetNotDue() const { return mNotDue; }
    float GetTimeStamp() const { return mTimeStamp; }

    // A snapshot of another class is left alone (false); otherwise UpdateFrom decides, and the
    // snapshot is stamped with the game time.
    bool Copy(const KvGameObjectState& other);
    // Reads back what AppendTo wrote, from parameter `first` on, and stamps the game time;
    // false for an update that does not fit the class (too few or wrong parameters), which then
    // changes nothing. Classes read their values first and end with this base.
    virtual bool ApplyUpdate(const KvGameMessage& message, int32_t first);
    virtual bool CheckA(int32_t argument) const {
        (void)argument;
        return true;
    }
    // Whether a received message is plausible, asked after ApplyUpdate.
    virtual bool CheckMessage(const KvGameMessage& message) const {
        (void)message;
        return true;
    }
    // Sets the message id of the class's state message (the manager's 0 otherwise) and appends
    // the values: after a Copy only the changed ones, otherwise all.
    virtual void AppendTo(KvGameMessage* message) const { (void)message; }
    // Takes over the other's values (of this class); true when a message is to go out: while
    // GetNotDue() is not 0 only for changes beyond the class's thresholds, otherwise always.
    virtual bool UpdateFrom(const KvGameObjectState& other) {
        (void)other;
        return false;
    }

protected:
    // For a class whose updates carry the sender's time instead of the time they arrive.
    void SetTimeStamp(float time) { mTimeStamp = time; }

private:
    uint16_t mSnapshotId = 0;
    uint16_t mUpdateSet = kUnset;
    uint16_t mNotDue = kUnset;
    float mTimeStamp = 0.0f;
};
