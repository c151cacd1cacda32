/*
 * Answers model loads from a set of known names, noting each request in the shared record before
 * deciding whether it succeeds.
 */
#include "testsupport/render/fake_model_loader.h"

#include "render/objects/geometry_object.h"

bool TsFakeModelLoader::Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
                             uint8_t /*useDataSources*/) {
    const std::string name = fileName.Chars() ? fileName.Chars() : "";
    mRecord->push_back(Call{mReaderName, name, textureCategory});
    if (!geometry || mLoadable.count(name) == 0) {
        return false;
    }
    // The name "abc" gives three positions with x at 0, 1 and 2.
    for (size_t i = 0; i < name.size(); ++i) {
        geometry->mPositions.push_back(KvVector3(static_cast<float>(i), 0.0f, 0.0f));
    }
    return true;
}
