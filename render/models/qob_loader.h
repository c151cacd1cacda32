#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/materials/material_colors.h"

class KvBinaryReader;
class KvGeometryObject;
class KvSubMesh;
class KvSurface;

// One texture of a model's shader list and the stage values its layers take.
struct KvShaderRecord {
    KvSurface* mSurface = nullptr;
    uint32_t mStageValue1 = 3;
    // 0 to 3.
    uint32_t mStageValue2 = 0;
    // 5 for a surface with an alpha channel.
    uint32_t mStageValue3 = 1;
    float mTintLevel = 0.0f;
    uint8_t mExtended = 0;
    // 0: a cube from six face images; otherwise a cube the texture manager generates.
    uint8_t mCubeKind = 0;
    uint8_t mGeneratedCubeByte = 0;
    uint32_t mGeneratedCubeValue1 = 0;
    uint32_t mGeneratedCubeValue2 = 0;
    float mGeneratedCubePoint[3] = {0.0f, 0.0f, 0.0f};
    KvFileName mFaceNames[6];
    // What the file held, so the writer stores the record again.
    KvString mTextureName;
    uint32_t mRecordVersion = 0;
    // The reference the texture manager counted for this record, given back once the layers of
    // the load hold their own.
    uint8_t mHeld = 0;
};

// The index fields of a sub-mesh header as the file held them; -1 for none.
struct KvQOBSubMeshHeader {
    int32_t mMaterial = -1;
    std::vector<int32_t> mTextures;
    int32_t mPassA = -1;
    int32_t mPassB = -1;
    int32_t mPassD = -1;
};

// What a model file holds beside its geometry: the shader list and the index fields of every
// sub-mesh header, with the versions and tags of their chunks. The reader fills it; the writer
// stores it again with a geometry object.
struct KvQOBParts {
    std::vector<KvMaterialColors> mMaterials;
    std::vector<KvShaderRecord> mShaderRecords;
    uint32_t mShaderListVersion = 2;
    KvString mShaderListTag;
    uint32_t mModelVersion = 7;
    KvString mModelTag;
    std::vector<KvQOBSubMeshHeader> mSubMeshHeaders;
};

// The reader of the chunked model form: a "BeginModel" marker, the shader list (material colour
// blocks and textures), the geometry chunk with one model and an "EndModel" marker. It builds
// the positions, sub-meshes with their render layers, and mount points of a geometry object.
// Every count and index is checked against the bytes left and the arrays it selects from; a
// damaged file logs one line with the file and offset and fails the load.
class KvQOBLoader : public KvQOBParts {
public:
    // Texture indices one sub-mesh header may hold, and coordinate sets a corner carries.
    static constexpr uint32_t kMaxTextureIndices = 4;
    static constexpr uint32_t kMaxCoordinateSets = 2;
    static constexpr uint32_t kMaxMaterials = 4096;
    static constexpr uint32_t kMaxMountPoints = 4096;

    KvQOBLoader();
    virtual ~KvQOBLoader();
    KvQOBLoader(const KvQOBLoader&) = delete;
    KvQOBLoader& operator=(const KvQOBLoader&) = delete;

    // Reads one model file into the given new, empty object; `textureCategory` goes on to the
    // model's textures. With `useDataSources` the name is looked up through the data sources.
    virtual bool Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
                      uint8_t useDataSources);
    // The model from the stream's position on: what a file that embeds a model record calls.
    bool ParseModel(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t textureCategory);

    virtual bool BeginModel(KvBinaryReader& in);
    virtual bool EndModel(KvBinaryReader& in);
    virtual bool LoadShaderList(KvBinaryReader& in, uint32_t textureCategory);
    // The old form's material entry, into material and shader record `index`.
    virtual bool LoadMaterialEntry(KvBinaryReader& in, uint32_t index, uint32_t textureCategory);
    virtual bool LoadGeometry(KvBinaryReader& in, KvGeometryObject* geometry);

    bool LoadNewMaterialEntry(KvBinaryReader& in, uint32_t index);
    bool LoadTextureRecord(KvBinaryReader& in, uint32_t index, uint32_t version, uint32_t textureCategory);
    bool LoadModelBody(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t version);
    bool LoadSubMesh(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t index, uint32_t version);
    bool LoadMountPoints(KvBinaryReader& in, KvGeometryObject* geometry);
    // Gives back the references the records of the last shader list hold; a reader that builds
    // layers after ParseModel returns calls it when they are built.
    void ReleaseHeldSurfaces();
    // The plane of a triangle as the reader computes it from the corner positions.
    static KvPlane TrianglePlane(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2);

    uint8_t mQueueSurfaces = 1;

protected:
    // The reader's own name at the start of its log lines.
    virtual const char* GetLogName() const { return "KvQOBLoader"; }
    // Logs `what` with the stream's source and offset and fails the stream.
    void ReportDamage(KvBinaryReader& in, const char* what);

private:
    bool ReadSubMeshHeader(KvBinaryReader& in, KvSubMesh& mesh, uint32_t version, KvQOBSubMeshHeader& header);
    bool CheckIndices(KvBinaryReader& in, const KvQOBSubMeshHeader& header);
    void BuildLayers(KvSubMesh& mesh, const KvQOBSubMeshHeader& header, uint32_t version);
    bool ReadTriangles(KvBinaryReader& in, KvGeometryObject& geometry, KvSubMesh& mesh, uint32_t version,
                       uint32_t textureCount);
    KvSurface* Keep(KvShaderRecord& record, KvSurface* surface, bool giveBack, uint32_t textureCategory);
};
