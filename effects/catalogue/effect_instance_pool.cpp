/*
 * Keeps the live effects of one type in a linked list and does the work that is the same for every
 * type: releasing in bulk, saving and loading. Storage and the type's own fields are reached
 * through the virtual Take, Release, WriteFields and ReadFields. New instances join at the tail,
 * so the order is by age, and a failed load can be undone by releasing from the tail end.
 */
#include "effects/catalogue/effect_instance_pool.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void EffectLiveList::Append(EffectInstance* instance) {
    instance->mNextLive = nullptr;
    instance->mPreviousLive = mTail;
    if (mTail) {
        mTail->mNextLive = instance;
    } else {
        mHead = instance;
    }
    mTail = instance;
    ++mCount;
}

void EffectLiveList::Remove(EffectInstance* instance) {
    // No previous link and not the head means the instance is in no list; going on would overwrite
    // the head and tail and miscount.
    if (!instance || (!instance->mPreviousLive && mHead != instance)) {
        return;
    }
    (instance->mPreviousLive ? instance->mPreviousLive->mNextLive : mHead) = instance->mNextLive;
    (instance->mNextLive ? instance->mNextLive->mPreviousLive : mTail) = instance->mPreviousLive;
    // Cleared links are what lets a second Remove see that the instance is unlisted.
    instance->mNextLive = nullptr;
    instance->mPreviousLive = nullptr;
    --mCount;
}

bool EffectLiveList::Contains(const EffectInstance* instance) const {
    for (const EffectInstance* at = mHead; at; at = at->mNextLive) {
        if (at == instance) {
            return true;
        }
    }
    return false;
}

bool EffectInstanceType::IsLive(const EffectInstance* instance) const {
    return instance && mLive.Contains(instance);
}

void EffectInstanceType::ReleaseAll(bool onlyUnkept) {
    for (EffectInstance* at = mLive.Begin(); at;) {
        // Taken before the release, which clears the instance's links.
        EffectInstance* next = at->mNextLive;
        if (!onlyUnkept || at->mKeep == 0) {
            Release(at);
        }
        at = next;
    }
}

void EffectInstanceType::ReleaseAfter(int32_t kept) {
    EffectInstance* at = mLive.Begin();
    for (int32_t i = 0; at && i < kept; ++i) {
        at = at->mNextLive;
    }
    while (at) {
        EffectInstance* next = at->mNextLive;
        Release(at);
        at = next;
    }
}

void EffectInstanceType::WriteSection(KvBinaryWriter& out) const {
    // The count stands in front of the records, so it takes a pass of its own, with the same test
    // as the writing pass.
    uint32_t enabled = 0;
    for (const EffectInstance* at = mLive.Begin(); at; at = at->mNextLive) {
        enabled += at->mEnabled != 0 ? 1 : 0;
    }
    out.WriteU32(enabled);
    for (const EffectInstance* at = mLive.Begin(); at; at = at->mNextLive) {
        if (at->mEnabled != 0) {
            at->WriteHeader(out);
            WriteFields(*at, out);
        }
    }
}

bool EffectInstanceType::ReadSection(KvBinaryReader& in, uint32_t classCount) {
    const size_t start = in.Position();
    const uint32_t count = in.ReadU32();
    // Checked before any instance is taken, so a damaged count cannot make the pool grow.
    if (!in.CheckCount(count, EffectInstance::kHeaderSize + GetFieldBytes(), kMaxSectionCount)) {
        KvLog("EffectManager::ReadInstances: the section of instance type ", mType, " in [", in.Source(),
              "] at offset ", start, " counts ", count, " records that cannot be there; the load fails");
        return false;
    }
    const int32_t before = mLive.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Position();
        EffectInstance* instance = Take();
        instance->ReadHeader(in);
        ReadFields(*instance, in);
        // The short read is tested first, since the fields mean nothing after one.
        const char* fault = !in.Ok()                              ? "falls short"
                            : instance->mType != mType            ? "names another instance type"
                            : instance->mClassIndex >= classCount ? "names a class its family does not have"
                                                                  : nullptr;
        if (fault) {
            KvLog("EffectManager::ReadInstances: record ", i, " of instance type ", mType, " in [",
                  in.Source(), "] at offset ", at, " ", fault, "; the load fails");
            // The type field may be anything now: the release must not go by it.
            instance->mType = mType;
            // Take has already listed the faulty instance, so it goes too: with 5 live before and
            // the third record at fault, 8 become 5 again.
            ReleaseAfter(before);
            in.SetFailed();
            return false;
        }
    }
    return true;
}
