/*
 * Looks a model file up and opens it, with a log line when it is not found or does not open; every
 * path returns false and the geometry is left untouched.
 */
#include "scene/files/qob_loader.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"

bool KvQOBLoader::Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
                       uint8_t useDataSources) {
    (void)textureCategory;
    KvFileName path(fileName);
    // Without this flag the name is opened just as it was given.
    if (useDataSources) {
        path.Find();
        if (!path.IsFound() || !path.Exists()) {
            KvLog("KvQOBLoader::Load: Could not find file ", fileName);
            return false;
        }
    }
    KvMappedFile file;
    if (!file.Open(path.Chars(), false)) {
        KvLog("KvQOBLoader::Load: Could not open file ", fileName);
        return false;
    }
    if (!geometry) {
        return false;
    }
    KvLog(GetLogName(), ": model chunks are not read yet, ", fileName, " is not loaded");
    return false;
}
