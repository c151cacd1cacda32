#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "world/primitives/collision_face.h"

class KvGeometryObject;

// The sounds of every surface of the world: footsteps and spent casings by surface id, with the
// factors, flags and face code the users of collision models read. Surface ids run from -1 to 25;
// record k holds id k - 1. There is one table, which the display manager makes and frees.
class SurfaceSoundTable {
public:
    static constexpr int32_t kFirstId = -1;
    static constexpr int32_t kLastId = 25;
    static constexpr size_t kRecordCount = 27;

    // Builds the table when there is none; a second call keeps the first.
    static void Create();
    // Frees the table; lookups find nothing until it is made again.
    static void Destroy();
    static SurfaceSoundTable* Get();

    // The id's record with its used mark set; null, changing nothing, for an id outside the table.
    KvMaterialRecord* Find(int32_t surfaceId);
    // Record `index` (0 to 26) as it stands, unmarked.
    const KvMaterialRecord& GetRecord(size_t index) const { return *mRecords[index]; }

private:
    SurfaceSoundTable();

    std::array<std::unique_ptr<KvMaterialRecord>, kRecordCount> mRecords;
};

// The record of a surface: the stated id, or with -1 the id the texture of the geometry's
// sub-mesh carries in its texture-pass-C layer. Both outputs are cleared first; false when there
// is no record.
bool LookUpSurfaceSound(KvGeometryObject* geometry, int32_t surfaceId, int32_t subMeshIndex,
                        const KvMaterialRecord*& record, uint32_t& faceCode);
