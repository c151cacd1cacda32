#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "foundation/strings/string.h"
#include "render/models/name_table.h"

class KvGeometryObject;
class KvQOBLoader;

// Shares the models of the QOB and ROB files: the first request for a file loads it, later
// requests share that object, and its reference count decides when it goes. A user that changes
// its model asks for an instance: the cached object while nobody uses it, a copy after that. The
// cache owns every model it makes, cached or not.
class KvModelCache {
public:
    KvModelCache();
    // The readers to load with; tests give doubles.
    KvModelCache(std::unique_ptr<KvQOBLoader> qobLoader, std::unique_ptr<KvQOBLoader> robLoader);
    virtual ~KvModelCache();
    KvModelCache(const KvModelCache&) = delete;
    KvModelCache& operator=(const KvModelCache&) = delete;

    // Shared access by file name (any folder and case): one more reference. Null when the file
    // does not load or the name table cannot take it.
    virtual KvGeometryObject* AcquireModel(const KvString& fileName, uint32_t performanceType);
    // New empty objects named "no name" with one reference, not yet in the name table.
    virtual KvGeometryObject* CreateGeometry();
    virtual KvGeometryObject* CreateTexturedModel();
    // Morph geometry belongs to a library above this one, so the game installs what makes it.
    // Without a maker there is none: null, and a line.
    using GeometryMaker = std::unique_ptr<KvGeometryObject> (*)();
    static void SetMorphGeometryMaker(GeometryMaker maker);
    static GeometryMaker GetMorphGeometryMaker();
    virtual KvGeometryObject* CreateMorphGeometry();
    virtual KvGeometryObject* AcquireModelInstance(const KvString& fileName, uint32_t performanceType);
    // Enters the model under its lower-cased name, beside any other entry of that name. False when
    // the table cannot take it.
    virtual bool RegisterModel(KvGeometryObject* model);
    // One reference less; the last one takes the model out of the table and destroys it. Null
    // is ignored.
    virtual void ReleaseModel(KvGeometryObject* model);
    // Every model the cache made, whatever its references.
    virtual void DestroyAllModels();
    // Every model's vertex and index buffers go; each model builds them again when next drawn.
    void ReleaseAllDeviceBuffers();
    // Loads a file of the extension "qob" or "rob" (all lower or all upper case) without
    // naming or caching the model.
    virtual KvGeometryObject* LoadModel(const KvString& fileName, uint32_t performanceType);

    // Neither lookup changes a reference or the in-use flag.
    KvGeometryObject* Find(const KvString& fileName) const;
    KvGeometryObject* FindByName(const KvString& name) const;

    // The model is one the cache made and still holds.
    bool Owns(const KvGeometryObject* model) const;

    uint32_t GetModelCount() const { return static_cast<uint32_t>(mModels.size()); }
    const KvNameTable<KvGeometryObject>& GetNameTable() const { return mNames; }

    // The key of a file name: its last part, lower-cased.
    static KvString FileKey(const KvString& fileName);

private:
    // Loads the file and files it under `key`; null (logged under `caller`) when either fails.
    KvGeometryObject* LoadAndCache(const KvString& fileName, const KvString& key, uint32_t performanceType,
                                   const char* caller);
    KvGeometryObject* Adopt(std::unique_ptr<KvGeometryObject> model);
    void Destroy(KvGeometryObject* model);

    KvNameTable<KvGeometryObject> mNames;
    std::list<std::unique_ptr<KvGeometryObject>> mModels;
    std::unique_ptr<KvQOBLoader> mQOBLoader;
    std::unique_ptr<KvQOBLoader> mROBLoader;
};
