#pragma once

// The game data of a benchmark's own installation, installed as the data manager while it lives.

#include <memory>
#include <string>

#include "data/data_mgr.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"

class HudBenchData {
public:
    HudBenchData() = default;
    HudBenchData(const HudBenchData&) = delete;
    HudBenchData& operator=(const HudBenchData&) = delete;
    // The data under the folder; false, with the reason, when it does not load.
    bool Open(const std::string& folder, std::string* error) {
        mDirectories.SetRoot(KvString(PlatGamePath(folder).c_str()));
        // The data manager's start-up registers the kit entries an inventory holds.
        gKvObjectFactory = &mObjectFactory;
        gKvObjectFactory->Initialize();
        mData = std::make_unique<OruDataMgr>();
        mData->SetDirectories(&mDirectories);
        if (mData->Initialize() != 0) {
            *error = "the benchmark's data did not load";
            return false;
        }
        mPrevious = gIOruDataMgr;
        gIOruDataMgr = mData.get();
        return true;
    }
    // Whatever was made from the data goes first; then the data, then the entries it registered.
    ~HudBenchData() {
        if (mPrevious) {
            gIOruDataMgr = mPrevious;
        }
        mData.reset();
        gKvObjectFactory = nullptr;
    }
    OruDataMgr& Get() { return *mData; }

private:
    KvDirectories mDirectories;
    KvObjectFactory mObjectFactory;
    std::unique_ptr<OruDataMgr> mData;
    IOruDataMgr* mPrevious = nullptr;
};
