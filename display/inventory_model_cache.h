#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/strings/string.h"

// One model of the inventory views, shared by every entry that shows it.
class OruInventoryModel {
public:
    explicit OruInventoryModel(const KvString& fileName) : mFileName(fileName) {}

    const KvString& GetFileName() const { return mFileName; }
    int32_t GetUserCount() const { return mUsers; }

private:
    friend class OruInventoryModelCache;

    KvString mFileName;
    int32_t mUsers = 0;
};

// The inventory models by file name. There is no renderer yet, so a model is a handle to a file
// the data sources hold and nothing is drawn; a file they do not hold gives no model.
class OruInventoryModelCache {
public:
    // The same handle for every request of one file until the last user gives it back.
    OruInventoryModel* Acquire(const KvString& fileName);
    // Null and handles the cache did not give out are ignored.
    void Release(OruInventoryModel* model);
    int32_t GetModelCount() const { return static_cast<int32_t>(mModels.size()); }

private:
    std::map<std::string, std::unique_ptr<OruInventoryModel>> mModels;
};
