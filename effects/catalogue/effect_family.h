#pragma once

#include <cstdint>

#include "foundation/containers/array.h"

class EffectInstance;
class EffectManager;

// The three parts of an effect class. The loader runs once when the shared resources load: it
// records where its shared surfaces and models start (the counts as they stand) and adds them.
// The creator makes an instance of its family's type and fills it from the arguments and the
// class's shared resources. The restorer binds an instance read from a save to them again.
using EffectClassLoader = void (*)(EffectManager& manager, int32_t surfaceBase, int32_t modelBase);
using EffectClassRestorer = void (*)(EffectManager& manager, EffectInstance& instance);

// The classes of a family by class index, the order they registered in.
class EffectFamilyBase {
public:
    EffectFamilyBase() = default;
    EffectFamilyBase(const EffectFamilyBase&) = delete;
    EffectFamilyBase& operator=(const EffectFamilyBase&) = delete;

    uint32_t GetClassCount() const { return static_cast<uint32_t>(mRestorers.GetCount()); }
    // Null past the classes.
    EffectClassRestorer GetRestorer(uint32_t classIndex) const {
        return classIndex < GetClassCount() ? mRestorers[static_cast<int32_t>(classIndex)] : nullptr;
    }

protected:
    KvArray<EffectClassRestorer> mRestorers;
};

template <class Args> class EffectFamily : public EffectFamilyBase {
public:
    using Creator = EffectInstance* (*)(EffectManager& manager, const Args& args);

    // Both or neither: false, with nothing changed, when either list cannot grow.
    bool Append(Creator creator, EffectClassRestorer restorer) {
        if (mCreators.Add(creator) < 0) {
            return false;
        }
        if (mRestorers.Add(restorer) < 0) {
            mCreators.SetSize(mCreators.GetCount() - 1);
            return false;
        }
        return true;
    }
    Creator GetCreator(uint32_t classIndex) const {
        return classIndex < GetClassCount() ? mCreators[static_cast<int32_t>(classIndex)] : nullptr;
    }
    // The classes go; the storage stays, and none is made.
    void Clear() {
        if (GetClassCount() > 0) {
            mCreators.SetSize(0);
            mRestorers.SetSize(0);
        }
    }

private:
    KvArray<Creator> mCreators;
};
