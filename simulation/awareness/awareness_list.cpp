/*
 * Threads one controller's records onto several linked chains at once: a main chain and key
 * buckets that take each added record, and perceived, noise and friendly chains that take some of
 * them. Add joins the first two; the Push and Append methods join the rest. An array of slots
 * mirrors the perceived chain and must keep its order. Release wipes a record's links, so a link
 * still needed is read before the record goes back to the pool.
 */
#include "simulation/awareness/awareness_list.h"

AwarenessRecord* AwarenessRecordPool::Take() {
    AwarenessRecord* record = mPool.Get();
    // Nothing of the record's last use may stay in its flags: a sighting or a sensing only adds
    // body points, so points seen of the last source would keep the next one in sight after
    // every ray to it was blocked, and be told to the AI as visible parts of it.
    record->status = AwarenessRecord::kHostile;
    record->next = record->nextPerceived = record->nextNoise = record->nextFriendly = nullptr;
    record->nextByKey = nullptr;
    record->inPerceived = 0;
    return record;
}

void AwarenessRecordPool::Release(AwarenessRecord* record) {
    if (!record) {
        return;
    }
    record->next = record->nextPerceived = record->nextNoise = record->nextFriendly = nullptr;
    record->nextByKey = nullptr;
    record->inPerceived = 0;
    mPool.GiveBack(record);
}

// The record goes to the front of its bucket too, so Find meets the newest of several records with
// one key first. The caller fills in the remaining fields.
AwarenessRecord* AwarenessList::Add(AwarenessRecordPool& pool, int32_t key) {
    AwarenessRecord* record = pool.Take();
    ++gAwarenessEdits;
    record->key = key;
    record->next = mMainHead;
    mMainHead = record;
    AwarenessRecord*& bucket = mByKey[Bucket(key)];
    record->nextByKey = bucket;
    bucket = record;
    return record;
}

void AwarenessList::PushPerceived(AwarenessRecord* record) {
    if (!record || record->inPerceived) {
        return;
    }
    // The flag stops this record from entering twice; this search also turns away a second record
    // whose key is already perceived.
    for (const PerceivedSlot& slot : mPerceived) {
        if (slot.mKey == record->key) {
            return;
        }
    }
    record->nextPerceived = mPerceivedHead;
    mPerceivedHead = record;
    record->inPerceived = 1;
    // The slot goes in front because the chain grows there: slot i must hold the chain's record i.
    mPerceived.insert(mPerceived.begin(), PerceivedSlot{record, record->key});
}

// Needs a slot below the array's size. The slot before it holds the record whose link is to be
// mended, so no walk is needed: taking out slot 2 rewrites the link of slot 1's record, and taking
// out slot 0 rewrites the head.
void AwarenessList::UnlinkPerceivedAt(size_t slot) {
    AwarenessRecord* record = mPerceived[slot].mRecord;
    AwarenessRecord*& link = slot == 0 ? mPerceivedHead : mPerceived[slot - 1].mRecord->nextPerceived;
    link = record->nextPerceived;
    record->nextPerceived = nullptr;
    record->inPerceived = 0;
    mPerceived.erase(mPerceived.begin() + static_cast<std::ptrdiff_t>(slot));
}

void AwarenessList::UnlinkPerceived(int32_t key) {
    for (size_t i = 0; i < mPerceived.size(); ++i) {
        if (mPerceived[i].mKey == key) {
            UnlinkPerceivedAt(i);
            return;
        }
    }
}

void AwarenessList::PushFriendly(AwarenessRecord* record) {
    if (record) {
        record->nextFriendly = mFriendlyHead;
        mFriendlyHead = record;
    }
}

// The record must not be in the queue yet: clearing its link would cut off the records behind it.
void AwarenessList::AppendNoise(AwarenessRecord* record) {
    if (!record) {
        return;
    }
    record->nextNoise = nullptr;
    if (mNoiseTail) {
        mNoiseTail->nextNoise = record;
    } else {
        mNoiseHead = record;
    }
    mNoiseTail = record;
}

// Stops at the first record young enough, so the queue must run oldest first. With now 20 and
// maxAge 10, a record of time 10 goes and one of time 10.5 stays.
void AwarenessList::AgeNoises(AwarenessRecordPool& pool, float now, float maxAge) {
    while (mNoiseHead && now - mNoiseHead->time >= maxAge) {
        AwarenessRecord* record = mNoiseHead;
        mNoiseHead = record->nextNoise;
        if (record->inPerceived) {
            UnlinkPerceived(record->key);
        }
        UnlinkMain(record);
        pool.Release(record);
    }
    // Otherwise the next AppendNoise would link onto a released record.
    if (!mNoiseHead) {
        mNoiseTail = nullptr;
    }
}

// The bucket is worked out from record->key, so the key must still be the one the record was
// indexed under.
void AwarenessList::UnlinkMain(AwarenessRecord* record) {
    ++gAwarenessEdits;
    for (AwarenessRecord** link = &mMainHead; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    for (AwarenessRecord** link = &mByKey[Bucket(record->key)]; *link; link = &(*link)->nextByKey) {
        if (*link == record) {
            *link = record->nextByKey;
            break;
        }
    }
}

// The main chain holds each record once, so walking it alone releases them all; the other chains
// are simply emptied.
void AwarenessList::Clear(AwarenessRecordPool& pool) {
    ++gAwarenessEdits;
    AwarenessRecord* record = mMainHead;
    while (record) {
        AwarenessRecord* next = record->next;
        pool.Release(record);
        record = next;
    }
    mMainHead = mPerceivedHead = mNoiseHead = mFriendlyHead = mNoiseTail = nullptr;
    mPerceived.clear();
    for (AwarenessRecord*& bucket : mByKey) {
        bucket = nullptr;
    }
}

void AwarenessList::Remove(AwarenessRecordPool& pool, AwarenessRecord* record) {
    if (!record) {
        return;
    }
    for (size_t i = 0; record->inPerceived && i < mPerceived.size(); ++i) {
        if (mPerceived[i].mRecord == record) {
            UnlinkPerceivedAt(i);
            break;
        }
    }
    // Links run one way only; previous lets the tail step back when the last record goes, to null
    // if it stood alone.
    AwarenessRecord* previous = nullptr;
    for (AwarenessRecord** link = &mNoiseHead; *link; link = &(*link)->nextNoise) {
        if (*link == record) {
            *link = record->nextNoise;
            if (mNoiseTail == record) {
                mNoiseTail = previous;
            }
            break;
        }
        previous = *link;
    }
    for (AwarenessRecord** link = &mFriendlyHead; *link; link = &(*link)->nextFriendly) {
        if (*link == record) {
            *link = record->nextFriendly;
            break;
        }
    }
    UnlinkMain(record);
    pool.Release(record);
}

// The old bucket is left before the key changes, since the key picks the bucket. Keys 5 and 261
// share bucket 5 of 256, but the record still moves to its front.
void AwarenessList::Rekey(AwarenessRecord* record, int32_t key) {
    if (!record || record->key == key) {
        return;
    }
    ++gAwarenessEdits;
    for (AwarenessRecord** link = &mByKey[Bucket(record->key)]; *link; link = &(*link)->nextByKey) {
        if (*link == record) {
            *link = record->nextByKey;
            break;
        }
    }
    record->key = key;
    AwarenessRecord*& bucket = mByKey[Bucket(key)];
    record->nextByKey = bucket;
    bucket = record;
    // The slot holds its own copy of the key, which UnlinkPerceived searches by.
    for (size_t i = 0; record->inPerceived && i < mPerceived.size(); ++i) {
        if (mPerceived[i].mRecord == record) {
            mPerceived[i].mKey = key;
            break;
        }
    }
}

bool AwarenessList::IsInNoiseQueue(const AwarenessRecord* record) const {
    for (const AwarenessRecord* r = mNoiseHead; r; r = r->nextNoise) {
        if (r == record) {
            return true;
        }
    }
    return false;
}

bool AwarenessList::IsInFriendly(const AwarenessRecord* record) const {
    for (const AwarenessRecord* r = mFriendlyHead; r; r = r->nextFriendly) {
        if (r == record) {
            return true;
        }
    }
    return false;
}
