/*
 * Counts the users of each loaded model: a successful Acquire adds one and a matching Release
 * takes one off, destroying the model at zero, so a caller gives each pointer back once.
 */
#include "display/inventory_model_cache.h"

#include "foundation/diagnostics/log_stream.h"

OruInventoryModel* OruInventoryModelCache::Acquire(const KvString& fileName) {
    // File names are found without regard to case, so the key is the lower-cased name.
    KvString lowered = fileName.IsAllocated() ? fileName : KvString("");
    lowered.MakeLower();
    const std::string key = lowered.Chars();
    auto known = mModels.find(key);
    if (known == mModels.end()) {
        // A failed model never enters the map, so the next request for that name tries the load
        // again.
        auto model = key.empty() ? nullptr : std::make_unique<OruInventoryModel>(lowered);
        if (!model || !model->GetModel()) {
            KvLog("InventoryItem: Could not load model ", key);
            return nullptr;
        }
        known = mModels.emplace(key, std::move(model)).first;
    }
    ++known->second->mUsers;
    return known->second.get();
}

void OruInventoryModelCache::Release(OruInventoryModel* model) {
    if (!model) {
        return;
    }
    // The model is read here before its address is compared.
    auto known = mModels.find(model->GetFileName().Chars());
    if (known == mModels.end() || known->second.get() != model) {
        return;
    }
    if (--known->second->mUsers <= 0) {
        mModels.erase(known);
    }
}
