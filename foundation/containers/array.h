#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

// Growable array whose storage is always a whole multiple of its growth step. Add grows it
// geometrically (at least one step, at least doubling), so filling an array one element at a
// time stays linear whatever step its owner picked; SetSize grows to the step-rounded size
// asked for and SetSizeExact also shrinks to it. Indices are the caller's business: release
// builds check none, debug builds assert.
//
// The capacity an array is given is only made when the first element needs it: the world keeps
// hundreds of thousands of small lists that stay empty, and an allocation for each of them made
// start-up mostly malloc and free. Until then GetData() is null.
template <typename T> class KvArray {
public:
    explicit KvArray(int32_t n = 0) : mCapacity(n > 0 ? n : 0), mGrowthStep(n < 1 ? 1 : n) {}

    KvArray(const KvArray& other) : mGrowthStep(other.mGrowthStep) { CopyFrom(other); }

    KvArray(KvArray&& other) noexcept
        : mData(other.mData), mCapacity(other.mCapacity), mCount(other.mCount),
          mGrowthStep(other.mGrowthStep), mLent(other.mLent) {
        other.mData = nullptr;
        other.mCapacity = 0;
        other.mCount = 0;
        other.mLent = false;
    }

    // Builds the copy before the own storage goes, so a failed allocation loses nothing.
    KvArray& operator=(const KvArray& other) {
        if (this != &other) {
            KvArray copy(other);
            if (!other.mData || copy.mData) {
                Swap(copy);
            }
        }
        return *this;
    }

    KvArray& operator=(KvArray&& other) noexcept {
        if (this != &other) {
            KvArray moved(std::move(other));
            Swap(moved);
        }
        return *this;
    }

    ~KvArray() { Release(); }

    // Takes the n elements at data as its contents, in storage that its owner made for many
    // arrays at once, keeps alive longer than the array and frees itself: reading thousands of
    // small lists then costs one allocation. The array never frees that storage; growing past n
    // moves the elements to storage of its own. n below 1 leaves the array empty.
    void UseLentStorage(T* data, int32_t n) {
        Release();
        mLent = n > 0 && data;
        mData = mLent ? data : nullptr;
        mCapacity = mLent ? n : mGrowthStep;
        mCount = mLent ? n : 0;
    }
    bool UsesLentStorage() const { return mLent; }

    // Index of the new element, or -1 when the storage could not grow (nothing is stored).
    int32_t Add(const T& value) {
        if (mCount < mCapacity && mData) {
            mData[mCount] = value;
            return mCount++;
        }
        return AddGrowing(value);
    }

    // Grows the storage when n needs more; never shrinks it. Elements past the old count keep
    // whatever the storage held.
    bool SetSize(int32_t n) {
        // Emptying, the usual call, within storage of at least one step.
        if (n <= 0 && mGrowthStep <= mCapacity) {
            mCount = 0;
            return true;
        }
        return SetSizeGrowing(n);
    }

    // Moves the storage to exactly the chosen capacity for n (one step at least), growing or
    // shrinking; elements past n are dropped.
    bool SetSizeExact(int32_t n) {
        if (n < 0) {
            n = 0;
        }
        const int64_t capacity = ChosenCapacity(n);
        if (n == 0 && capacity != mCapacity) {
            // Nothing is kept, so the smaller storage can wait for the next element too.
            Replace(nullptr, static_cast<int32_t>(capacity));
        } else if (capacity != mCapacity) {
            if (!Reallocate(capacity, mCount < n ? mCount : n)) {
                return false;
            }
        } else if (n > 0 && !mData && !MakeStorage()) {
            return false;
        }
        mCount = n;
        return true;
    }

    T& operator[](int32_t index) {
        assert(index >= 0 && index < mCount);
        return mData[index];
    }
    const T& operator[](int32_t index) const {
        assert(index >= 0 && index < mCount);
        return mData[index];
    }

    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetGrowthStep() const { return mGrowthStep; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }

    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

private:
    // Apart from Add and SetSize, so that their usual cases stay a few instructions wherever
    // they are inlined.
    [[gnu::noinline]] int32_t AddGrowing(const T& value) {
        if (mCount == std::numeric_limits<int32_t>::max()) {
            return -1;
        }
        if (mCount >= mCapacity) {
            const int64_t capacity = GrownCapacity(mCount + 1);
            if (capacity <= mCount) {
                return -1;
            }
            T* data = Allocate(static_cast<int32_t>(capacity));
            if (!data) {
                return -1;
            }
            // The value may live in the old storage: store it before that storage goes.
            data[mCount] = value;
            MoveElements(data, mCount);
            Replace(data, static_cast<int32_t>(capacity));
        } else {
            if (!mData && !MakeStorage()) {
                return -1;
            }
            mData[mCount] = value;
        }
        return mCount++;
    }

    [[gnu::noinline]] bool SetSizeGrowing(int32_t n) {
        if (n < 0) {
            n = 0;
        }
        const int64_t capacity = ChosenCapacity(n);
        if (capacity > mCapacity) {
            if (!Reallocate(capacity, mCount)) {
                return false;
            }
        } else if (n > 0 && !mData && !MakeStorage()) {
            return false;
        }
        mCount = n;
        return true;
    }

    // Zero-initialised so bytes that later leave the process through a stream are defined.
    static T* Allocate(int32_t n) { return new (std::nothrow) T[static_cast<std::size_t>(n)](); }

    // In 64 bits: a step times the rounded-up step count can pass the 32-bit range.
    int64_t ChosenCapacity(int32_t n) const {
        const int64_t steps = n <= 0 ? 1 : (static_cast<int64_t>(n) + mGrowthStep - 1) / mGrowthStep;
        return steps * mGrowthStep;
    }

    // Twice the current storage (or what n needs, if more), in whole steps, capped at the
    // largest whole-step count that still fits the 32-bit range.
    int64_t GrownCapacity(int32_t n) const {
        const int64_t doubled = static_cast<int64_t>(mCapacity) * 2;
        int64_t capacity = ChosenCapacity(n);
        if (doubled > capacity) {
            capacity = (doubled + mGrowthStep - 1) / mGrowthStep * mGrowthStep;
        }
        const int64_t limit =
            std::numeric_limits<int32_t>::max() / mGrowthStep * static_cast<int64_t>(mGrowthStep);
        if (capacity > limit) {
            capacity = limit;
        }
        return capacity;
    }

    // The storage of the capacity the array already has, made at the first element.
    bool MakeStorage() {
        mData = Allocate(mCapacity);
        return mData != nullptr;
    }

    bool Reallocate(int64_t capacity, int32_t keep) {
        if (capacity > std::numeric_limits<int32_t>::max()) {
            return false;
        }
        T* data = Allocate(static_cast<int32_t>(capacity));
        if (!data) {
            return false;
        }
        MoveElements(data, keep);
        Replace(data, static_cast<int32_t>(capacity));
        return true;
    }

    void MoveElements(T* to, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            to[i] = std::move(mData[i]);
        }
    }

    void Release() {
        if (!mLent) {
            delete[] mData;
        }
        mData = nullptr;
        mLent = false;
    }

    void Replace(T* data, int32_t capacity) {
        Release();
        mData = data;
        mCapacity = capacity;
    }

    void CopyFrom(const KvArray& other) {
        if (!other.mData) {
            mCapacity = other.mCapacity;
            return;
        }
        mData = Allocate(other.mCapacity);
        if (!mData) {
            return;
        }
        mCapacity = other.mCapacity;
        mCount = other.mCount;
        for (int32_t i = 0; i < mCount; ++i) {
            mData[i] = other.mData[i];
        }
    }

    void Swap(KvArray& other) noexcept {
        std::swap(mData, other.mData);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mCount, other.mCount);
        std::swap(mGrowthStep, other.mGrowthStep);
        std::swap(mLent, other.mLent);
    }

    T* mData = nullptr;
    int32_t mCapacity = 0;
    int32_t mCount = 0;
    int32_t mGrowthStep;
    // mData belongs to someone else (UseLentStorage).
    bool mLent = false;
};
