#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvString;
class MotionClip;
class MotionKeyRecord;

// The program-wide table of loaded motions by name, as the bones' play lists find their clips
// again when a saved game loads.
class IMotionTable {
public:
    // Null when no motion of that name is loaded.
    virtual MotionClip* FindMotion(const KvString& name) const = 0;

protected:
    ~IMotionTable() = default;
};

// A motion playing or queued on one bone.
struct MotionPlayInfo {
    MotionClip* clip = nullptr;
    uint8_t loop = 0;
    uint8_t immediate = 0;
    uint8_t takeOver = 0;
    uint8_t started = 0;
    float startFrame = 0.0f;
    float time = 0.0f;
    uint8_t byte16 = 0;
    float blendFrames = 0.0f;
    float elapsed = 0.0f;
    float fadeOutFrames = 0.0f;
    MotionKeyRecord* keyA = nullptr;
    MotionKeyRecord* keyB = nullptr;
    float fraction = 0.0f;
    float weight = 0.0f;
    MotionPlayInfo* next = nullptr;
    MotionPlayInfo* previous = nullptr;
    MotionPlayInfo* mNextFree = nullptr;

    static KvMemoryPool<MotionPlayInfo>& Pool();
    // Everything but the fade-out length, which a reused record keeps.
    void Reset();
    void Save(KvBinaryWriter& out) const;
    void Load(KvBinaryReader& in, const IMotionTable& motions);
    // The smallest record on the stream (an empty name and no keys).
    static constexpr size_t kMinStreamBytes = 39;
};

// A point one limb is pulled to, blending in and out.
struct LimbAnchor {
    uint8_t active = 0;
    KvVector3 point;
    float elapsed = 0.0f;
    float duration = 0.0f;
    LimbAnchor* next = nullptr;
    LimbAnchor* previous = nullptr;
    LimbAnchor* mNextFree = nullptr;

    static KvMemoryPool<LimbAnchor>& Pool();
    // The point is left as it was.
    void Reset();
    void Save(KvBinaryWriter& out) const;
    void Load(KvBinaryReader& in, const IMotionTable& motions);
    static constexpr size_t kMinStreamBytes = 21;
};

// A bone's list of pooled records, linked through their own fields.
template <typename T> class MotionRecordList {
public:
    // Records one saved list may hold; the bytes left bound it first.
    static constexpr uint32_t kMaxRecords = 4096;

    MotionRecordList() = default;
    ~MotionRecordList() { Clear(); }
    MotionRecordList(const MotionRecordList&) = delete;
    MotionRecordList& operator=(const MotionRecordList&) = delete;

    T* AddTail() {
        T* record = T::Pool().Get();
        record->Reset();
        record->next = nullptr;
        record->previous = mTail;
        if (mTail) {
            mTail->next = record;
        } else {
            mHead = record;
        }
        mTail = record;
        ++mCount;
        return record;
    }

    void RemoveHead() {
        T* record = mHead;
        if (!record) {
            return;
        }
        mHead = record->next;
        if (mHead) {
            mHead->previous = nullptr;
        } else {
            mTail = nullptr;
        }
        --mCount;
        record->next = nullptr;
        record->previous = nullptr;
        T::Pool().GiveBack(record);
    }

    void Clear() {
        while (mHead) {
            RemoveHead();
        }
        mCount = 0;
    }

    // The last record, from the tail, that has started; null unless the first one has.
    T* FindLastStarted() const {
        if (!mHead || !mHead->started) {
            return nullptr;
        }
        for (T* record = mTail; record; record = record->previous) {
            if (record->started) {
                return record;
            }
        }
        return nullptr;
    }

    void Save(KvBinaryWriter& out) const;
    // Appends the saved records; a count the bytes left cannot hold fails the read and adds
    // nothing.
    bool Load(KvBinaryReader& in, const IMotionTable& motions);

    T* GetHead() const { return mHead; }
    T* GetTail() const { return mTail; }
    uint32_t GetCount() const { return mCount; }

private:
    T* mHead = nullptr;
    T* mTail = nullptr;
    uint32_t mCount = 0;
};

using MotionPlayList = MotionRecordList<MotionPlayInfo>;
using LimbAnchorList = MotionRecordList<LimbAnchor>;
