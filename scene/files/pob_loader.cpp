/*
 * Turns a POB file into a scene tree. Load maps the file and gives its bytes to Parse, which
 * checks the markers, lets mROBLoader read the shader list, has LoadGeometryList put the
 * geometries into the model cache and then reads one root record, whose children LoadNodeTreeAt
 * reads by calling itself. The order matters: the geometry chunks are read by the same mROBLoader
 * that took the shader list, and the tree's model references ask the cache the geometries went
 * into. Damage travels as the reader's failed state, while a record of an unknown kind is stepped
 * over by its size.
 */
#include "scene/files/pob_loader.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/models/chunk.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/lod_node.h"
#include "scene/objects/node.h"
#include "scene/world/map_geometry_node.h"

namespace {

// The writer opens its geometry list chunk with the same id, so the two must change together.
constexpr uint32_t kPobGeometryListChunk = 7;
// A record is at least a chunk header: id, size and an empty tag.
constexpr size_t kPobMinRecordBytes = 12;

// One maker and one reader serve all loaders. While either is null, its records are skipped by
// size and the rest of the tree still loads.
POBLoader::NodeMaker sAnimatedNodeMaker = nullptr;
POBLoader::ObjectReader sParticleSystemReader = nullptr;

// Null while there is no renderer, so both users, the geometry list and the model references, test
// the result.
KvModelCache* PobCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

// Stands in for a null Chars(), since a std::string must not be built from a null pointer.
const char* PobText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// The record's body skipped by its size, within the bytes left.
void PobSkipRecord(KvBinaryReader& in, uint32_t size) {
    // The size comes from the file, so it is compared with the bytes left before it moves the
    // position. With 50 bytes left, a record that claims 60 is reported and the position stays.
    if (size > in.Remaining()) {
        in.ReportDamage("POBLoader record");
        return;
    }
    in.Skip(size);
}

} // namespace

void POBLoader::SetAnimatedNodeMaker(NodeMaker maker) {
    sAnimatedNodeMaker = maker;
}

void POBLoader::SetParticleSystemReader(ObjectReader reader) {
    sParticleSystemReader = reader;
}

std::unique_ptr<KvNode> POBLoader::Load(const KvFileName& fileName, uint8_t /*flag*/,
                                        uint32_t textureCategory) {
    // The search works on a copy, so the name as asked for stays at hand for the log line and for
    // the registry below.
    KvFileName path(fileName);
    path.Find();
    const KvString shown(path.IsFound() ? path : fileName);
    if (!path.IsFound() || !path.Exists()) {
        KvLog("POBLoader: could not find [", PobText(shown), "].");
        return nullptr;
    }
    KvMappedFile file;
    const uint8_t* data = file.Open(path.Chars(), false);
    if (!data) {
        return nullptr;
    }
    const std::string source(PobText(shown));
    KvBinaryReader in(data, file.GetSize(), source);
    // The reader works directly on the mapped bytes, so parsing must be over before the file is
    // closed.
    std::unique_ptr<KvNode> root = Parse(in, shown, textureCategory);
    file.Close();
    if (KvFileData* registry = GetFileData()) {
        // The registry entry is closed by the name the caller gave, not by the path the search
        // found.
        registry->CloseByName(fileName.GetFileName());
    }
    return root;
}

std::unique_ptr<KvNode> POBLoader::Parse(KvBinaryReader& in, const KvString& path, uint32_t textureCategory) {
    // Starts from empty parts, so nothing of an earlier file is left when one loader reads
    // several.
    mParts = KvPOBParts();
    KvString text;
    ReadKvString(in, text);
    mParts.mHeaderValue1 = in.ReadU32();
    mParts.mHeaderValue2 = in.ReadU32();
    // One test of Ok() covers the marker and both header values. The marker only has to occur in
    // the text here, while BeginModel and EndModel must match exactly.
    if (!in.Ok() || !text.Contains("BeginPOB")) {
        KvLog("POBLoader: file [", PobText(path), "] is not a valid POB.");
        return nullptr;
    }
    ReadKvString(in, text);
    if (!in.Ok() || !text.EqualsChars("BeginModel")) {
        KvLog("POBLoader: file [", PobText(path), "] error reading BeginModel token");
        return nullptr;
    }
    // The surfaces mROBLoader holds for the shader list are let go on the failing path too.
    if (!mROBLoader.LoadShaderList(in, textureCategory)) {
        mROBLoader.ReleaseHeldSurfaces();
        KvLog("POBLoader: file [", PobText(path), "] could not load materials.");
        return nullptr;
    }
    // The result is kept rather than tested at once, so that the surfaces are released and the
    // shader parts copied whether or not the geometries were read.
    const bool geometryRead = LoadGeometryList(in, textureCategory);
    // The layers hold their own references now.
    mROBLoader.ReleaseHeldSurfaces();
    // Copies just the KvQOBParts portion of the ROB loader. Its sub-mesh headers belong to the
    // last geometry read, and each geometry entry keeps its own, so the shared copy is emptied of
    // them.
    static_cast<KvQOBParts&>(mParts.mShaders) = static_cast<const KvQOBParts&>(mROBLoader);
    mParts.mShaders.mSubMeshHeaders.clear();
    if (!geometryRead) {
        KvLog("POBLoader: file [", PobText(path), "] could not load geometry.");
        return nullptr;
    }
    ReadKvString(in, text);
    if (!in.Ok() || !text.EqualsChars("EndModel")) {
        KvLog("POBLoader: file [", PobText(path), "] error reading of of model section");
        return nullptr;
    }
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    // The operands run in this order: the count is read only after a header with the right id and
    // a size above zero, and it must be 1, as the file has a single root.
    if (!ReadChunkHeader(in, size, id, mParts.mNodeListTag, version) || id != kNodeListChunk || size == 0 ||
        in.ReadU32() != 1 || !in.Ok()) {
        return nullptr;
    }
    mParts.mNodeListVersion = version;
    // Only the header of this chunk is consumed, and its size is not used. The root record is
    // expected straight after it.
    if (version >= 5) {
        uint32_t extraSize = 0;
        ReadChunkHeader(in, extraSize, mParts.mExtraId, mParts.mExtraTag, mParts.mExtraVersion);
    }
    // With no parent given, the root comes back as a raw pointer that the caller owns, and it is
    // taken into the unique_ptr here.
    std::unique_ptr<KvNode> root(in.Ok() ? LoadNodeTree(in, version, textureCategory, nullptr) : nullptr);
    // A root can come back although a record below it was damaged, so the reader's state is tested
    // as well. The half-built tree is then freed with the root.
    if (!root || !in.Ok()) {
        KvLog("POBLoader: file [", PobText(path), "] could not load node tree.");
        return nullptr;
    }
    root->UpdateWorld();
    return root;
}

// Reads each geometry of the list into the model cache and notes its file-side values in mParts.
// An empty list succeeds, and the first damaged entry ends the load.
bool POBLoader::LoadGeometryList(KvBinaryReader& in, uint32_t textureCategory) {
    (void)textureCategory;
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kPobGeometryListChunk || size == 0) {
        KvLog("POBLoader: Error reading geometry header.");
        return false;
    }
    const uint32_t count = in.ReadU32();
    // The count is checked before the loop relies on it. At 12 bytes a record, 100 bytes left can
    // hold no more than 8 records.
    if (!in.CheckCount(count, kPobMinRecordBytes, kMaxGeometries)) {
        in.ReportDamage("POBLoader geometry count");
        return false;
    }
    KvModelCache* cache = PobCache();
    if (!cache) {
        KvLog("POBLoader: no model cache to keep the geometry in");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        KvPOBGeometryEntry entry;
        if (!ReadChunkBodyHeader(in, size, entry.mEntryId, entry.mName, entry.mEntryVersion)) {
            in.ReportDamage("POBLoader geometry entry");
            return false;
        }
        // Names are looked up and stored in lower case, so "Box" and "BOX" mean one model.
        entry.mName.MakeLower();
        // A model the cache already has is not read again. Its record is skipped and gets no
        // entry, so mGeometries lists the geometries this load made.
        if (cache->Find(entry.mName)) {
            PobSkipRecord(in, size);
            if (!in.Ok()) {
                return false;
            }
            continue;
        }
        // Until RegisterModel succeeds, each failing path has to give the new geometry back with
        // ReleaseModel.
        KvGeometryObject* geometry = cache->CreateGeometry();
        geometry->mName = entry.mName;
        mROBLoader.mModelTag = entry.mName;
        if (!mROBLoader.LoadModelChunk(in, geometry, size, entry.mEntryVersion)) {
            cache->ReleaseModel(geometry);
            return false;
        }
        // Bounds and transform are brought up to date before the cache is asked to register the
        // model.
        geometry->UpdateBounds();
        geometry->UpdateTransform();
        if (!cache->RegisterModel(geometry)) {
            cache->ReleaseModel(geometry);
            return false;
        }
        // These two are copied out for this entry, since mROBLoader is used again for the next
        // geometry.
        entry.mChunk = mROBLoader.mChunk;
        entry.mSubMeshHeaders = mROBLoader.mSubMeshHeaders;
        entry.mGeometry = geometry;
        mParts.mGeometries.push_back(std::move(entry));
    }
    return in.Ok();
}

// Makes the object for a record id, then names it and reads its placement. An id without a class,
// or an animated node without a maker, gives null and leaves the reader as it was; a placement
// that does not read also fails the reader, which ends the whole load.
std::unique_ptr<KvNode> POBLoader::CreateNode(KvBinaryReader& in, uint32_t id, const KvString& name,
                                              uint32_t listVersion, uint32_t recordVersion) {
    std::unique_ptr<KvNode> node;
    switch (id) {
    case kNodeRecord:
        node = std::make_unique<KvNode>();
        break;
    case kBillboardRecord:
        node = std::make_unique<KvBillboardNode>();
        break;
    case kLodRecord:
        node = std::make_unique<KvLodNode>();
        break;
    case kAnimatedRecord:
        node = sAnimatedNodeMaker ? sAnimatedNodeMaker() : nullptr;
        break;
    case kMapGeometryRecord:
        node = std::make_unique<KvMapGeometryNode>();
        break;
    default:
        break;
    }
    if (!node) {
        return nullptr;
    }
    node->mName = name;
    if (!node->ReadPlacement(in, listVersion, recordVersion)) {
        in.SetFailed();
        return nullptr;
    }
    return node;
}

KvNode* POBLoader::LoadNodeTree(KvBinaryReader& in, uint32_t listVersion, uint32_t textureCategory,
                                KvNode* parent) {
    return LoadNodeTreeAt(in, listVersion, textureCategory, parent, 0);
}

// Reads one record. A node record holds its placement, a child count and then the children, which
// are read by the same method one level deeper; the other kinds are hung on the parent and give
// null. Null alone is therefore no error, and callers tell damage by in.Ok().
KvNode* POBLoader::LoadNodeTreeAt(KvBinaryReader& in, uint32_t listVersion, uint32_t textureCategory,
                                  KvNode* parent, int depth) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    // Taken before the header is read, so the depth message points at the start of the record.
    const size_t at = in.Position();
    if (!ReadChunkBodyHeader(in, size, id, tag, version)) {
        in.ReportDamage("POBLoader node record");
        return nullptr;
    }
    // Bounds the recursion, which a file could otherwise drive as deep as it liked. The root has
    // depth 0, so a record at kMaxDepth is still read and the next level fails.
    if (depth > KvNode::kMaxDepth) {
        KvLog("POBLoader: node tree deeper than ", KvNode::kMaxDepth, " in [", in.Source(), "] at offset ",
              at);
        in.SetFailed();
        return nullptr;
    }
    const bool nodeKind = id == kNodeRecord || id == kBillboardRecord || id == kLodRecord ||
                          id == kAnimatedRecord || id == kMapGeometryRecord;
    if (nodeKind) {
        // Tested before CreateNode reads anything, so the position still stands where the size
        // counts from. The children lie inside the record and are skipped with it.
        if (id == kAnimatedRecord && !sAnimatedNodeMaker) {
            KvLog("POBLoader: no animated nodes can be made, [", PobText(tag), "] is skipped");
            PobSkipRecord(in, size);
            return nullptr;
        }
        std::unique_ptr<KvNode> made = CreateNode(in, id, tag, listVersion, version);
        if (!made) {
            return nullptr;
        }
        KvNode* node = made.get();
        const uint32_t count = in.ReadU32();
        if (!in.CheckCount(count, kPobMinRecordBytes, kMaxChildren)) {
            in.ReportDamage("POBLoader child count");
            return nullptr;
        }
        // The node joins its parent before its children are read. If one of them fails, everything
        // made so far hangs in the tree and goes when the root does.
        if (parent) {
            parent->AddChild(static_cast<KvTransformObject*>(made.release()));
        }
        // The returned child is not needed, as it has already been added to the node. A skipped
        // record lets the loop go on; a failed reader ends it.
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            LoadNodeTreeAt(in, listVersion, textureCategory, node, depth + 1);
        }
        // Without a parent the caller takes the node.
        return parent ? node : made.release();
    }
    // These kinds are added to a parent further down, so a tree cannot start with one. Refusing
    // them here lets the cases below use parent without a test.
    const bool objectKind =
        id == kModelReference || id == kParticleRecord || id == kLightRecord || id == kProjectorRecord;
    if (objectKind && !parent) {
        KvLog("POBLoader: [", PobText(tag), "] of kind ", id, " stands where a node must in [", in.Source(),
              "]");
        PobSkipRecord(in, size);
        return nullptr;
    }
    switch (id) {
    case kModelReference: {
        const uint8_t shared = in.ReadU8();
        KvModelCache* cache = PobCache();
        if (!in.Ok() || !cache) {
            return nullptr;
        }
        // A nonzero byte asks the cache for the shared model, zero for an instance. The choice is
        // kept in mShared as 1 or 0, which the writer stores again.
        KvGeometryObject* model = shared ? cache->AcquireModel(tag, textureCategory)
                                         : cache->AcquireModelInstance(tag, textureCategory);
        if (!model) {
            // A model that cannot be had leaves a gap in the tree, not a failed file: the record's
            // byte is already read, so the next record follows.
            KvLog("POBLoader: could not load model [", PobText(tag), "]");
            return nullptr;
        }
        model->mShared = shared ? 1 : 0;
        parent->AddChild(model);
        return nullptr;
    }
    case kParticleRecord: {
        if (!sParticleSystemReader) {
            KvLog("POBLoader: no particle systems can be made, [", PobText(tag), "] is skipped");
            PobSkipRecord(in, size);
            return nullptr;
        }
        // The size is checked first because the reader made below takes its end from it.
        if (size > in.Remaining()) {
            in.ReportDamage("POBLoader particle record");
            return nullptr;
        }
        // The emitter reads within its record, offsets counted from the file's start; one that
        // does not read has said why, and the model loads without it.
        const size_t start = in.Position();
        // Going back by start from the current bytes gives the start of the data. With start 1000
        // and size 40, the new reader covers bytes 0 to 1040 and is moved to 1000.
        KvBinaryReader body(in.ReadView(0) - start, start + size, in.Source());
        body.Skip(start);
        // The outer reader passes the whole record now, however much of it the particle reader
        // goes on to use.
        in.Skip(size);
        // Steps over the byte the writer puts before the particle data.
        body.ReadU8();
        std::unique_ptr<KvTransformObject> system = sParticleSystemReader(body, listVersion, version);
        if (system) {
            system->mName = tag;
            parent->AddChild(std::move(system));
        }
        return nullptr;
    }
    case kLightRecord:
    case kProjectorRecord: {
        std::unique_ptr<KvLight> light =
            id == kLightRecord ? std::make_unique<KvLight>() : std::make_unique<KvProjectorLight>();
        light->mName = tag;
        // Unlike a particle system, a light that does not read fails the whole file.
        if (!light->ReadModelLight(in, listVersion, version)) {
            in.SetFailed();
            return nullptr;
        }
        light->UpdateTransform();
        parent->AddChild(std::move(light));
        return nullptr;
    }
    default:
        // The size is enough to step over a record of unknown kind, so its siblings still load.
        KvLog("MAPLoader: Unsupported object found: ", PobText(tag));
        PobSkipRecord(in, size);
        return nullptr;
    }
}
