#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/memory/memory_pool.h"

// Rises with every change that could alter which record a list's Find returns or that record's
// kind: a record added, removed or rekeyed, or given another kind. A reader that remembers such
// answers (a fire team remembers which mates see an enemy already) trusts them only while the
// count stands where it stood when it asked.
inline uint64_t gAwarenessEdits = 0;

// What one controller knows of one source: a sighting, a sensing, a lost sight or a noise.
struct alignas(32) AwarenessRecord {
    // status: kind in bits 0-2, level 3-4, stimulus type 5-8, then single flags.
    static constexpr uint32_t kKindMask = 0x7u;
    static constexpr uint32_t kLevelShift = 3;
    static constexpr uint32_t kLevelMask = 0x3u << kLevelShift;
    static constexpr uint32_t kStimulusShift = 5;
    static constexpr uint32_t kStimulusMask = 0xFu << kStimulusShift;
    static constexpr uint32_t kHandled = 1u << 9;
    static constexpr uint32_t kUpdated = 1u << 10;
    static constexpr uint32_t kHostile = 1u << 11;
    static constexpr uint32_t kAiFlag = 1u << 12;
    static constexpr uint32_t kVisibleShift = 13;
    static constexpr uint32_t kVisibleMask = 0x3Fu << kVisibleShift;

    enum Kind : uint32_t { kLost = 1, kReported = 2, kSensed = 3, kSaved = 4, kSeen = 5 };

    uint32_t GetKind() const { return status & kKindMask; }
    void SetKind(uint32_t kind) {
        const uint32_t to = (status & ~kKindMask) | (kind & kKindMask);
        gAwarenessEdits += to != status ? 1 : 0;
        status = to;
    }
    uint32_t GetLevel() const { return (status & kLevelMask) >> kLevelShift; }
    // Levels only rise.
    void RaiseLevel(uint32_t level) {
        if (level > GetLevel()) {
            status = (status & ~kLevelMask) | ((level << kLevelShift) & kLevelMask);
        }
    }
    uint32_t GetStimulusType() const { return (status & kStimulusMask) >> kStimulusShift; }
    void SetStimulusType(uint32_t type) {
        status = (status & ~kStimulusMask) | ((type << kStimulusShift) & kStimulusMask);
    }
    static uint32_t VisibleBit(uint32_t frameCounter) { return 1u << (kVisibleShift + frameCounter % 6); }
    bool HasVisiblePoint() const { return (status & kVisibleMask) != 0; }

    // What a walk of the records reads comes first, in the record's first 32 bytes, which the
    // alignment keeps within one cache line.
    uint32_t status = 0;
    int32_t key = 0;
    int32_t sourceId = 0;
    float acquiredTime = 0.0f;
    KvVector3 position;
    float time = 0.0f;
    float value = 0.0f;
    AwarenessRecord* next = nullptr;
    AwarenessRecord* nextPerceived = nullptr;
    AwarenessRecord* nextNoise = nullptr;
    AwarenessRecord* nextFriendly = nullptr;
    // The list's key index; kept in memory only.
    AwarenessRecord* nextByKey = nullptr;
    uint8_t inPerceived = 0;
    AwarenessRecord* mNextFree = nullptr;
};

// The shared store of records: 1,860 at start, five more each time it runs dry.
class AwarenessRecordPool {
public:
    static constexpr int32_t kInitialBlocks = 372;
    static constexpr int32_t kRecordsPerBlock = 5;

    AwarenessRecordPool() : mPool("", kInitialBlocks, kRecordsPerBlock, 1) {}

    // A constructed record: every flag clear but hostile, links null.
    AwarenessRecord* Take();
    void Release(AwarenessRecord* record);
    int32_t GetBlockCount() const { return mPool.GetBlockCount(); }

private:
    KvMemoryPool<AwarenessRecord> mPool;
};

// One controller's records. The main chain runs newest first and is what iteration and saving
// follow; a small key index beside it finds a record without walking the noise records.
class AwarenessList {
public:
    // Room for the 200 or so records of a soldier's list in a fight, each found in a step or two.
    static constexpr int32_t kBuckets = 256;

    // A new list may stand where a freed one stood: what was remembered of that one is void.
    AwarenessList() { ++gAwarenessEdits; }
    AwarenessList(const AwarenessList&) = delete;
    AwarenessList& operator=(const AwarenessList&) = delete;

    // The newest record of the key, or null. Inline: the AI asks it for every sighting it
    // passes on.
    AwarenessRecord* Find(int32_t key) const {
        for (AwarenessRecord* record = mByKey[Bucket(key)]; record; record = record->nextByKey) {
            if (record->key == key) {
                return record;
            }
        }
        return nullptr;
    }
    // A fresh record of the key at the head of the main chain.
    AwarenessRecord* Add(AwarenessRecordPool& pool, int32_t key);
    // Into the perceived chain once; a record already there stays where it is.
    void PushPerceived(AwarenessRecord* record);
    // Out of the perceived chain: the first record of the key found there.
    void UnlinkPerceived(int32_t key);
    void PushFriendly(AwarenessRecord* record);
    void ClearFriendly() { mFriendlyHead = nullptr; }
    void AppendNoise(AwarenessRecord* record);
    // Takes a record out of every chain it is in and gives it back to the pool.
    void Remove(AwarenessRecordPool& pool, AwarenessRecord* record);
    // A record found by another key from now on.
    void Rekey(AwarenessRecord* record, int32_t key);
    bool IsInNoiseQueue(const AwarenessRecord* record) const;
    bool IsInFriendly(const AwarenessRecord* record) const;
    // Releases the noise records updated `maxAge` or longer before `now`, oldest first.
    void AgeNoises(AwarenessRecordPool& pool, float now, float maxAge);
    // Every record back to the pool.
    void Clear(AwarenessRecordPool& pool);

    // The perceived chain once more, head first, each record with its key. A walk along the
    // links waits for every record before it can ask for the next, and a soldier's couple of
    // hundred records lie all over the shared pool; along this array the reads are known ahead.
    struct PerceivedSlot {
        AwarenessRecord* mRecord = nullptr;
        int32_t mKey = 0;
    };
    const PerceivedSlot* GetPerceived() const { return mPerceived.data(); }
    size_t GetPerceivedCount() const { return mPerceived.size(); }

    AwarenessRecord* GetMainHead() const { return mMainHead; }
    AwarenessRecord* GetPerceivedHead() const { return mPerceivedHead; }
    AwarenessRecord* GetNoiseHead() const { return mNoiseHead; }
    AwarenessRecord* GetNoiseTail() const { return mNoiseTail; }
    AwarenessRecord* GetFriendlyHead() const { return mFriendlyHead; }

private:
    static int32_t Bucket(int32_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key) % kBuckets); }
    // Out of the main chain and the index; the other chains are the caller's.
    void UnlinkMain(AwarenessRecord* record);
    // Out of the perceived chain and its array: the slot's record, whose link before it is the
    // slot before.
    void UnlinkPerceivedAt(size_t slot);

    AwarenessRecord* mMainHead = nullptr;
    AwarenessRecord* mPerceivedHead = nullptr;
    AwarenessRecord* mNoiseHead = nullptr;
    AwarenessRecord* mFriendlyHead = nullptr;
    AwarenessRecord* mNoiseTail = nullptr;
    AwarenessRecord* mByKey[kBuckets] = {};
    std::vector<PerceivedSlot> mPerceived;
};
