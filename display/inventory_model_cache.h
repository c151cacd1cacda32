#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "animation/character/inventory_model.h"
#include "foundation/strings/string.h"

// The inventory item models by file name: one model per file, shared by every item that shows
// it until the last one gives it back.
class OruInventoryModelCache {
public:
    // The same model for every request of one file; null, logged, when the file does not load.
    OruInventoryModel* Acquire(const KvString& fileName);
    // Null and models the cache did not give out are ignored.
    void Release(OruInventoryModel* model);
    int32_t GetModelCount() const { return static_cast<int32_t>(mModels.size()); }

private:
    std::map<std::string, std::unique_ptr<OruInventoryModel>> mModels;
};
