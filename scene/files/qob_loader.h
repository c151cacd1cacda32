#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"

class KvGeometryObject;

// The reader of QOB model files. The file is found and opened here; its chunks are read by the
// world scene's model reader, which is not built yet, so every found file fails to load.
class KvQOBLoader {
public:
    KvQOBLoader() = default;
    virtual ~KvQOBLoader() = default;

    // Reads one model file into the given new, empty object; `textureCategory` goes on to the
    // model's textures. With `useDataSources` the name is looked up through the data sources.
    virtual bool Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
                      uint8_t useDataSources);

protected:
    // The reader's own name at the start of its log lines.
    virtual const char* GetLogName() const { return "KvQOBLoader"; }
};
