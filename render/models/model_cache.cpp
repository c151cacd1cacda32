/*
 * Keeps models in an owning list and finds the named ones through a separate table of bare
 * pointers. A request by file name is turned into a key, looked up, and on a miss loaded, named
 * after the key and entered in both. The acquiring methods then add the reference; ReleaseModel
 * takes it away and, at the last one, removes the table entry before the model. Whatever drops a
 * model has to keep that order, since the table does not own what it points at.
 */
#include "render/models/model_cache.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "render/models/qob_loader.h"
#include "render/models/rob_loader.h"
#include "render/objects/geometry_object.h"
#include "render/objects/textured_model.h"

namespace {

KvString Lowered(const KvString& text) {
    KvString lowered(text);
    lowered.MakeLower();
    return lowered;
}

// The text after the last '.', in the case it was given.
KvString ExtensionOf(const KvString& fileName) {
    const char* text = fileName.Chars() ? fileName.Chars() : "";
    const char* dot = nullptr;
    for (const char* c = text; *c; ++c) {
        if (*c == '.') {
            dot = c;
        }
    }
    return KvString(dot ? dot + 1 : "");
}

} // namespace

KvModelCache::KvModelCache() : KvModelCache(std::make_unique<KvQOBLoader>(), std::make_unique<ROBLoader>()) {}

KvModelCache::KvModelCache(std::unique_ptr<KvQOBLoader> qobLoader, std::unique_ptr<KvQOBLoader> robLoader)
    : mQOBLoader(std::move(qobLoader)), mROBLoader(std::move(robLoader)) {}

KvModelCache::~KvModelCache() {
    DestroyAllModels();
}

// The folder is dropped, so two files of one name in different folders share a key, and the one
// loaded first answers for both.
KvString KvModelCache::FileKey(const KvString& fileName) {
    KvFileName name;
    name.SetPath(fileName);
    return Lowered(name.GetFileName());
}

KvGeometryObject* KvModelCache::Adopt(std::unique_ptr<KvGeometryObject> model) {
    mModels.push_back(std::move(model));
    return mModels.back().get();
}

// Leaves the name table alone: a model that is in it has to be taken out first, or the table keeps
// a dangling pointer. A pointer the list does not hold is ignored.
void KvModelCache::Destroy(KvGeometryObject* model) {
    auto it =
        std::find_if(mModels.begin(), mModels.end(),
                     [model](const std::unique_ptr<KvGeometryObject>& held) { return held.get() == model; });
    if (it != mModels.end()) {
        mModels.erase(it);
    }
}

KvGeometryObject* KvModelCache::LoadModel(const KvString& fileName, uint32_t performanceType) {
    const KvString extension = ExtensionOf(fileName);
    KvQOBLoader* loader = nullptr;
    if (extension.EqualsChars("qob") || extension.EqualsChars("QOB")) {
        loader = mQOBLoader.get();
    } else if (extension.EqualsChars("rob") || extension.EqualsChars("ROB")) {
        loader = mROBLoader.get();
    }
    if (!loader) {
        return nullptr;
    }
    auto model = std::make_unique<KvGeometryObject>();
    KvFileName name;
    name.SetPath(fileName);
    // On failure the unique_ptr takes the unfinished model with it; only a loaded one reaches the
    // list.
    if (!loader->Load(name, model.get(), performanceType, 1)) {
        return nullptr;
    }
    return Adopt(std::move(model));
}

KvGeometryObject* KvModelCache::LoadAndCache(const KvString& fileName, const KvString& key,
                                             uint32_t performanceType, const char* caller) {
    KvGeometryObject* model = LoadModel(fileName, performanceType);
    if (!model) {
        return nullptr;
    }
    // ReleaseModel finds the table entry through this name, so a cached model has to keep it,
    // apart from case, until it goes. No reference is added here; the callers do that.
    model->mName = key;
    if (!mNames.Add(key, model)) {
        KvLog(caller, ": no room to cache ", key);
        Destroy(model);
        return nullptr;
    }
    return model;
}

// The performance type matters only on a miss: a model already in the table is shared as it was
// first loaded.
KvGeometryObject* KvModelCache::AcquireModel(const KvString& fileName, uint32_t performanceType) {
    const KvString key = FileKey(fileName);
    KvGeometryObject* model = mNames.Find(key);
    if (!model) {
        model = LoadAndCache(fileName, key, performanceType, "KvModelCache::AcquireModel");
        if (!model) {
            return nullptr;
        }
    }
    model->mInUse = 1;
    ++model->mRefCount;
    return model;
}

KvGeometryObject* KvModelCache::AcquireModelInstance(const KvString& fileName, uint32_t performanceType) {
    const KvString key = FileKey(fileName);
    KvGeometryObject* model = mNames.Find(key);
    // Of three requests in a row for a file not yet loaded, the first gets the cached object and
    // the other two get a copy each. Copies take the name but not a table entry, so later lookups
    // still find the original.
    if (model && model->mInUse) {
        KvGeometryObject* copy = Adopt(KvGeometryObject::Clone(*model));
        copy->mName = model->mName;
        ++copy->mRefCount;
        return copy;
    }
    if (!model) {
        model = LoadAndCache(fileName, key, performanceType, "KvModelCache::AcquireModelInstance");
        if (!model) {
            return nullptr;
        }
    }
    model->mInUse = 1;
    ++model->mRefCount;
    return model;
}

KvGeometryObject* KvModelCache::CreateGeometry() {
    KvGeometryObject* model = Adopt(std::make_unique<KvGeometryObject>());
    model->mName = "no name";
    model->mRefCount = 1;
    return model;
}

namespace {
KvModelCache::GeometryMaker sMorphGeometryMaker = nullptr;
} // namespace

void KvModelCache::SetMorphGeometryMaker(GeometryMaker maker) {
    sMorphGeometryMaker = maker;
}

KvModelCache::GeometryMaker KvModelCache::GetMorphGeometryMaker() {
    return sMorphGeometryMaker;
}

KvGeometryObject* KvModelCache::CreateMorphGeometry() {
    std::unique_ptr<KvGeometryObject> made = sMorphGeometryMaker ? sMorphGeometryMaker() : nullptr;
    if (!made) {
        KvLog("KvModelCache::CreateMorphGeometry: no morph geometry can be made");
        return nullptr;
    }
    KvGeometryObject* model = Adopt(std::move(made));
    model->mName = "no name";
    model->mRefCount = 1;
    return model;
}

KvGeometryObject* KvModelCache::CreateTexturedModel() {
    KvGeometryObject* model = Adopt(std::make_unique<KvTexturedModel>());
    model->mName = "no name";
    model->mRefCount = 1;
    return model;
}

bool KvModelCache::RegisterModel(KvGeometryObject* model) {
    if (!model) {
        return false;
    }
    if (!mNames.Add(Lowered(model->mName), model)) {
        KvLog("KvModelCache::RegisterModel: no room to cache ", model->mName);
        return false;
    }
    return true;
}

void KvModelCache::ReleaseModel(KvGeometryObject* model) {
    if (!model) {
        return;
    }
    if (model->mRefCount != 1) {
        // An extra release wraps the count and keeps the model until everything goes.
        --model->mRefCount;
        return;
    }
    // The pointer goes along because copies share the name of a cached model, and the name alone
    // would not say which entry to remove. mName is read before Destroy ends the model.
    mNames.Remove(Lowered(model->mName), model);
    model->mRefCount = 0;
    Destroy(model);
}

void KvModelCache::DestroyAllModels() {
    mNames.Clear();
    mModels.clear();
}

void KvModelCache::ReleaseAllDeviceBuffers() {
    for (const auto& model : mModels) {
        model->ReleaseDeviceBuffers();
    }
}

KvGeometryObject* KvModelCache::Find(const KvString& fileName) const {
    return mNames.Find(FileKey(fileName));
}

KvGeometryObject* KvModelCache::FindByName(const KvString& name) const {
    return mNames.Find(Lowered(name));
}

// Compares addresses and never reads through the pointer, so it can be asked about a model that
// may already be gone.
bool KvModelCache::Owns(const KvGeometryObject* model) const {
    return model && std::any_of(mModels.begin(), mModels.end(),
                                [model](const std::unique_ptr<KvGeometryObject>& held) {
                                    return held.get() == model;
                                });
}
