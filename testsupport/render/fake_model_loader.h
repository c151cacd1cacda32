#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/models/qob_loader.h"

// A model reader that reads no file: every name it is told loads as a model with one vertex
// position per character of its name, and every load is recorded. Several loaders may share one
// record, so a test sees which reader a file went to.
class TsFakeModelLoader : public KvQOBLoader {
public:
    struct Call {
        std::string mReader;
        std::string mFileName;
        uint32_t mTextureCategory;
    };
    using Record = std::vector<Call>;

    TsFakeModelLoader(std::string readerName, std::shared_ptr<Record> record, std::set<std::string> loadable)
        : mReaderName(std::move(readerName)), mRecord(std::move(record)), mLoadable(std::move(loadable)) {}

    bool Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
              uint8_t useDataSources) override;

private:
    std::string mReaderName;
    std::shared_ptr<Record> mRecord;
    std::set<std::string> mLoadable;
};
