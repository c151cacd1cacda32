#include "simulation/awareness/awareness_list.h"

AwarenessRecord* AwarenessRecordPool::Take() {
    AwarenessRecord* record = mPool.Get();
    record->status &= ~(AwarenessRecord::kKindMask | AwarenessRecord::kLevelMask | AwarenessRecord::kUpdated |
                        AwarenessRecord::kAiFlag);
    record->status |= AwarenessRecord::kHostile;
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
    for (AwarenessRecord* other = mPerceivedHead; other; other = other->nextPerceived) {
        if (other->key == record->key) {
            return;
        }
    }
    record->nextPerceived = mPerceivedHead;
    mPerceivedHead = record;
    record->inPerceived = 1;
}

void AwarenessList::UnlinkPerceived(int32_t key) {
    for (AwarenessRecord** link = &mPerceivedHead; *link; link = &(*link)->nextPerceived) {
        if ((*link)->key == key) {
            AwarenessRecord* record = *link;
            *link = record->nextPerceived;
            record->nextPerceived = nullptr;
            record->inPerceived = 0;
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
    if (!mNoiseHead) {
        mNoiseTail = nullptr;
    }
}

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

void AwarenessList::Clear(AwarenessRecordPool& pool) {
    ++gAwarenessEdits;
    AwarenessRecord* record = mMainHead;
    while (record) {
        AwarenessRecord* next = record->next;
        pool.Release(record);
        record = next;
    }
    mMainHead = mPerceivedHead = mNoiseHead = mFriendlyHead = mNoiseTail = nullptr;
    for (AwarenessRecord*& bucket : mByKey) {
        bucket = nullptr;
    }
}

void AwarenessList::Remove(AwarenessRecordPool& pool, AwarenessRecord* record) {
    if (!record) {
        return;
    }
    for (AwarenessRecord** link = &mPerceivedHead; *link; link = &(*link)->nextPerceived) {
        if (*link == record) {
            *link = record->nextPerceived;
            break;
        }
    }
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
