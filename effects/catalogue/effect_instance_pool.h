#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effects/catalogue/effect_instance.h"
#include "foundation/memory/memory_pool.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;

// The live instances of one type, oldest first, linked through their own links. Appending and
// removing allocate nothing; finding an address walks the list.
class EffectLiveList {
public:
    EffectLiveList() = default;
    EffectLiveList(const EffectLiveList&) = delete;
    EffectLiveList& operator=(const EffectLiveList&) = delete;

    // The oldest; then each instance's mNextLive, null after the newest.
    EffectInstance* Begin() const { return mHead; }
    EffectInstance* GetTail() const { return mTail; }
    int32_t GetCount() const { return mCount; }
    // The instance must be in no list.
    void Append(EffectInstance* instance);
    // The instance must be in this list or in none; one in none is left as it is.
    void Remove(EffectInstance* instance);
    // Compares addresses only, so it answers for a pointer that is no instance at all.
    bool Contains(const EffectInstance* instance) const;

private:
    EffectInstance* mHead = nullptr;
    EffectInstance* mTail = nullptr;
    int32_t mCount = 0;
};

// The objects of one instance type: its pool, its live list (oldest first) and what the effect
// manager does with all of them at once. The type's own behaviour is its class's
// (EffectInstancePool below).
class EffectInstanceType {
public:
    static constexpr int32_t kObjectsPerBlock = 16;
    // More instances than any frame makes; a saved section counting more is damaged.
    static constexpr uint32_t kMaxSectionCount = 1u << 16;

    explicit EffectInstanceType(uint32_t type) : mType(type) {}
    virtual ~EffectInstanceType() = default;
    EffectInstanceType(const EffectInstanceType&) = delete;
    EffectInstanceType& operator=(const EffectInstanceType&) = delete;

    uint32_t GetType() const { return mType; }
    const EffectLiveList& GetLive() const { return mLive; }
    int32_t GetLiveCount() const { return mLive.GetCount(); }
    // Compares addresses only, so it answers for a pointer that is no instance at all.
    bool IsLive(const EffectInstance* instance) const;
    virtual int32_t GetBlockCount() const = 0;

    virtual void UpdateAll(float timeMs, KvCamera* camera) = 0;
    virtual void DrawAll(KvCamera* camera) = 0;
    // The instance must be of this type and taken from this pool, in the live list or unlisted;
    // it must not be used afterwards.
    virtual void Release(EffectInstance* instance) = 0;
    // With onlyUnkept the kept instances stay.
    void ReleaseAll(bool onlyUnkept);
    // Off the live list, still taken from the pool: its maker updates, draws and releases it.
    void Unlist(EffectInstance* instance) { mLive.Remove(instance); }
    // Releases the live instances after the first `kept`, the newest.
    void ReleaseAfter(int32_t kept);

    // The enabled instances: their count, then each record, oldest first.
    void WriteSection(KvBinaryWriter& out) const;
    // Appends the saved instances to the live list. A count the bytes left cannot hold, a record
    // that falls short, names another type or a class index of `classCount` or above is logged,
    // the instances of this section go back and the reader fails.
    bool ReadSection(KvBinaryReader& in, uint32_t classCount);

protected:
    // An object from the pool, appended to the live list.
    virtual EffectInstance* Take() = 0;
    virtual void WriteFields(const EffectInstance& instance, KvBinaryWriter& out) const = 0;
    virtual void ReadFields(EffectInstance& instance, KvBinaryReader& in) = 0;
    virtual size_t GetFieldBytes() const = 0;

    EffectLiveList mLive;

private:
    uint32_t mType;
};

// The instance type of class T: T derives from EffectInstance, sets `kType`, may replace the
// pool sizes and the hooks of EffectInstance, and ends with `T* mNextFree`.
template <class T> class EffectInstancePool final : public EffectInstanceType {
public:
    EffectInstancePool()
        : EffectInstanceType(T::kType), mPool("", T::kPoolBlocks, kObjectsPerBlock, T::kPoolGrowth) {}
    // What the live instances hold is freed; the objects go with the pool.
    ~EffectInstancePool() override { ReleaseAll(false); }

    // An object from the pool (grown when it has none free) at the tail of the live list. Its
    // fields are those its last release left; the creator fills them.
    T* Create() {
        T* instance = mPool.Get();
        instance->mType = T::kType;
        mLive.Append(instance);
        return instance;
    }

    int32_t GetBlockCount() const override { return mPool.GetBlockCount(); }

    void UpdateAll(float timeMs, KvCamera* camera) override {
        T::BeginUpdate(timeMs);
        // An update may end its instance: the next one is taken first.
        for (EffectInstance* at = mLive.Begin(); at;) {
            EffectInstance* next = at->mNextLive;
            if constexpr (std::is_same_v<decltype(static_cast<T*>(at)->Update(timeMs, camera)), bool>) {
                // A type that cannot reach its pool says it has ended.
                if (static_cast<T*>(at)->Update(timeMs, camera)) {
                    Release(at);
                }
            } else {
                static_cast<T*>(at)->Update(timeMs, camera);
            }
            at = next;
        }
    }

    void DrawAll(KvCamera* camera) override {
        T::BeginDraw(camera);
        for (EffectInstance* at = mLive.Begin(); at; at = at->mNextLive) {
            static_cast<T*>(at)->Draw(camera);
        }
        T::EndDraw(camera);
    }

    void Release(EffectInstance* instance) override {
        T* typed = static_cast<T*>(instance);
        typed->Clear();
        typed->mClassIndex = 0;
        typed->mKeep = 0;
        typed->mEnabled = 1;
        mLive.Remove(instance);
        mPool.GiveBack(typed);
    }

private:
    EffectInstance* Take() override { return Create(); }
    void WriteFields(const EffectInstance& instance, KvBinaryWriter& out) const override {
        static_cast<const T&>(instance).WriteFields(out);
    }
    void ReadFields(EffectInstance& instance, KvBinaryReader& in) override {
        static_cast<T&>(instance).ReadFields(in);
    }
    size_t GetFieldBytes() const override { return T::kFieldBytes; }

    KvMemoryPool<T> mPool;
};
