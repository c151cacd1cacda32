#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/files/file_name.h"
#include "render/models/rob_loader.h"
#include "scene/objects/node.h"

class KvBinaryReader;
class KvNode;
class KvTransformObject;

// A geometry of a POB file's list as the file held it, so the writer stores it again.
struct KvPOBGeometryEntry {
    KvString mName;
    uint32_t mEntryId = 35;
    uint32_t mEntryVersion = 0;
    KvROBChunkParts mChunk;
    std::vector<KvQOBSubMeshHeader> mSubMeshHeaders;
    const KvGeometryObject* mGeometry = nullptr;
};

// What a POB file holds beside its node tree: the header values, the shader list, the
// geometries and the node list's chunk. The reader fills it; the writer stores it again.
struct KvPOBParts {
    uint32_t mHeaderValue1 = 0;
    uint32_t mHeaderValue2 = 0;
    KvQOBParts mShaders;
    std::vector<KvPOBGeometryEntry> mGeometries;
    uint32_t mNodeListVersion = 5;
    KvString mNodeListTag;
    // From version 5 on a further header follows the node list's count.
    uint32_t mExtraId = 0;
    KvString mExtraTag;
    uint32_t mExtraVersion = 0;
};

// The reader of POB files: a shader list, a list of geometries (each a ROB model chunk, kept in
// the model cache) and one tree of nodes, model references, lights and particle systems.
class POBLoader {
public:
    // Record ids of the node tree.
    enum Record : uint32_t {
        kModelReference = 46,
        kNodeRecord = 47,
        kBillboardRecord = 48,
        kLodRecord = 49,
        kAnimatedRecord = 50,
        kParticleRecord = 51,
        kMapGeometryRecord = 52,
        kLightRecord = 53,
        kProjectorRecord = 54,
    };
    static constexpr uint32_t kNodeListChunk = 10;
    // Geometries one list, and children one node, may name; the bytes left bound them first.
    static constexpr uint32_t kMaxGeometries = 4096;
    static constexpr uint32_t kMaxChildren = 4096;

    // The animated node and the particle system are made by libraries above this one: the game
    // installs what makes them. Without one such a record is skipped with a line.
    using NodeMaker = std::unique_ptr<KvNode> (*)();
    using ObjectReader = std::unique_ptr<KvTransformObject> (*)(KvBinaryReader& in, uint32_t listVersion,
                                                                uint32_t recordVersion);
    static void SetAnimatedNodeMaker(NodeMaker maker);
    static void SetParticleSystemReader(ObjectReader reader);

    POBLoader() = default;
    virtual ~POBLoader() = default;
    POBLoader(const POBLoader&) = delete;
    POBLoader& operator=(const POBLoader&) = delete;

    // The root of the file's tree, its world placement updated; null, with a line, on every
    // failure. The flag is not used.
    std::unique_ptr<KvNode> Load(const KvFileName& fileName, uint8_t flag, uint32_t textureCategory);
    // The same from bytes in memory, `path` naming them in the lines.
    std::unique_ptr<KvNode> Parse(KvBinaryReader& in, const KvString& path, uint32_t textureCategory);
    // One record and its children. A node made is returned: the parent owns it when one is
    // given, else the caller. Other records go to the parent and return null; without a parent
    // they are refused with a line.
    KvNode* LoadNodeTree(KvBinaryReader& in, uint32_t listVersion, uint32_t textureCategory, KvNode* parent);
    bool LoadGeometryList(KvBinaryReader& in, uint32_t textureCategory);
    // The node class of a node record, named and placed; null when its placement does not read.
    virtual std::unique_ptr<KvNode> CreateNode(KvBinaryReader& in, uint32_t id, const KvString& name,
                                               uint32_t listVersion, uint32_t recordVersion);

    ROBLoader mROBLoader;
    // The last file's parts; its geometries point into the model cache.
    KvPOBParts mParts;

private:
    KvNode* LoadNodeTreeAt(KvBinaryReader& in, uint32_t listVersion, uint32_t textureCategory, KvNode* parent,
                           int depth);
};
