/*
 * Reads a map stream section by section into a world scene: materials, geometries, portals,
 * occluders, lights, fog and objects, in that fixed order. The geometries make the rooms, which
 * the portals, occluders, lights and objects then look up by the number in the name of a room's
 * geometry, so they must load first. BeginMap sets the map version that decides whether the
 * occluder and fog lists are read at all. LoadMap fills the global scene and LoadScene a separate
 * one; both finish with Finalize, and both drop the scene when a section fails.
 */
#include "scene/files/map_loader.h"

#include <cstdlib>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/plane.h"
#include "foundation/streams/binary_reader.h"
#include "render/models/chunk.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/occluder.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "world/rooms/map_room_geometry.h"
#include "world/scene/map_room_records.h"

namespace {

// The smallest records of each list: a chunk header with an empty tag and the fixed fields.
constexpr size_t kChunkHeaderBytes = 12;
constexpr size_t kSmallestGeometry = kChunkHeaderBytes;
// Corner count (4) and two room numbers (8) after the header, 24 bytes in all; the corners are
// left out, which keeps the figure a lower bound.
constexpr size_t kSmallestPortal = kChunkHeaderBytes + 4 + 8;
// The six bytes are the 2-byte id and 4-byte room number that LoadOccluder reads for every
// version.
constexpr size_t kSmallestOccluder = kChunkHeaderBytes + 6;
constexpr size_t kSmallestLight = kChunkHeaderBytes;
// An empty name takes 4 bytes and the ten values LoadFogVolume skips take 40, so 56 with the
// header.
constexpr size_t kSmallestFog = kChunkHeaderBytes + 4 + 40;
// Objects have a chunk header of their own only from list version 5, so no larger minimum holds
// for older lists.
constexpr size_t kSmallestObject = 1;
constexpr uint32_t kPortalCorners = 4;
// Room numbers and counts are written as text and read back by these two.
KvString DecimalText(int64_t value) {
    // The text has no leading zeros: 1 becomes "1", which an exact name lookup does not match with
    // a room named "01".
    return KvString(std::to_string(value).c_str());
}

// Leading decimal digits after an optional sign; 0 when there are none.
int64_t LeadingNumber(const char* text) {
    if (!text) {
        return 0;
    }
    // "07_crate" gives 7, "-3x" gives -3 and "chair" gives 0.
    int64_t sign = 1;
    if (*text == '-' || *text == '+') {
        sign = *text == '-' ? -1 : 1;
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits past this limit are read but ignored. The value stays below ten times 2^40, so a
        // long run of digits cannot overflow 64 bits.
        if (value < (int64_t{1} << 40)) {
            value = value * 10 + (*text - '0');
        }
    }
    return sign * value;
}

// Null without a renderer. Callers then make geometries outside the cache and find no attached
// models.
KvModelCache* ModelCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

// The version is the last three characters as a decimal number: "BeginMap" alone gives 0.
float MapVersionOf(const KvString& text) {
    const uint32_t length = text.Length();
    // The length is unsigned, so a shorter text would make the subtraction below wrap.
    if (length < 3) {
        return 0.0f;
    }
    const std::string tail(text.Chars() + length - 3);
    char* end = nullptr;
    const float value = std::strtof(tail.c_str(), &end);
    // A tail of "4.0" gives 4, while "Map" has nothing to convert and gives 0, which turns off the
    // occluder and fog sections.
    return end == tail.c_str() ? 0.0f : value;
}

} // namespace

MAPLoader::MAPLoader() = default;

MAPLoader::~MAPLoader() = default;

// Guards the loops over list entries: the count must fit the bytes left at the smallest entry size
// and stay within kMaxEntries. On failure the stream is marked failed too, so later Ok checks
// agree with the false returned here.
bool MAPLoader::ReadCount(KvBinaryReader& in, size_t smallest, uint32_t& count, const char* what) {
    const size_t at = in.Position();
    count = in.ReadU32();
    if (!in.Ok() || !in.CheckCount(count, smallest, kMaxEntries)) {
        KvLog("MAPLoader: the ", what, " list in [", in.Source(), "] at offset ", at, " claims ", count,
              " entries, more than its bytes hold");
        in.SetFailed();
        return false;
    }
    return true;
}

// The marker only has to be contained in the text, since the version follows it. Must run before
// LoadSections, because LoadOccluders and LoadFogVolumes test mMapVersion.
bool MAPLoader::BeginMap(KvBinaryReader& in) {
    KvString text;
    ReadKvString(in, text);
    if (!in.Ok() || !text.Contains("BeginMap")) {
        return false;
    }
    mMapVersion = MapVersionOf(text);
    return true;
}

// Both entry points call this, so a load starts with a new object reader; an override can supply
// another kind.
void MAPLoader::CreateObjectReader() {
    mObjectReader = std::make_unique<POBLoader>();
}

uint32_t MAPLoader::ReadHeaderValue(KvBinaryReader& in, KvWorldScene& /*scene*/) {
    return in.ReadU32();
}

// Without a cache the geometry is a plain allocation. LoadGeometries tells the two apart with Owns
// when it has to discard one.
KvGeometryObject* MAPLoader::CreateGeometry() {
    KvModelCache* cache = ModelCache();
    return cache ? cache->CreateGeometry() : new KvGeometryObject;
}

KvWorldPortal* MAPLoader::CreatePortal(KvWorldScene& /*scene*/, const KvString& name) {
    auto* portal = new KvWorldPortal;
    portal->mName = name;
    return portal;
}

LightData* MAPLoader::CreateLight() {
    return new LightData;
}

// Called once the rooms, corners, plane and edge planes of the portal are set, so an override may
// rely on them.
void MAPLoader::OnPortalMeasured(KvWorldScene& /*scene*/, KvWorldPortal& portal) {
    portal.ComputeBoundingSphere();
}

bool MAPLoader::LoadMap(const KvString& fileName, KvBinaryReader& in, uint32_t& headerValue,
                        uint32_t textureCategory) {
    if (!BeginMap(in)) {
        KvLog("KvSimMAPLoader: Map ", fileName, " is not a valid map file");
        // A scene from an earlier load goes as well, so a false return means the same at every
        // step.
        if (gKvWorldScene) {
            delete gKvWorldScene;
        }
        return false;
    }
    // A scene that already exists is loaded into again: rooms and named objects are matched,
    // portals are kept and lights are replaced.
    if (!gKvWorldScene) {
        // The result is not kept because the constructor itself stores the first scene in
        // gKvWorldScene, which is dereferenced next.
        new KvWorldScene;
    }
    KvWorldScene& scene = *gKvWorldScene;
    // The texture manager keeps no usage marks yet, so there are none to clear.
    headerValue = ReadHeaderValue(in, scene);
    CreateObjectReader();
    if (!in.Ok() || !LoadSections(in, scene, textureCategory, fileName, true)) {
        delete gKvWorldScene;
        return false;
    }
    scene.Finalize();
    return true;
}

// Differs from LoadMap in where the scene lives and in logging no map-level lines. Geometries
// still go through the renderer's model cache, and callbacks that are set still fire.
std::unique_ptr<KvWorldScene> MAPLoader::LoadScene(const KvString& fileName, KvBinaryReader& in,
                                                   uint32_t textureCategory) {
    if (!BeginMap(in)) {
        return nullptr;
    }
    // A scene made while the map's exists is not made the global one.
    auto scene = std::make_unique<KvWorldScene>();
    CreateObjectReader();
    // The value is not wanted here, but reading it moves the stream on to the material list.
    ReadHeaderValue(in, *scene);
    if (!in.Ok() || !LoadSections(in, *scene, textureCategory, fileName, false)) {
        return nullptr;
    }
    scene->Finalize();
    return scene;
}

bool MAPLoader::LoadSections(KvBinaryReader& in, KvWorldScene& scene, uint32_t textureCategory,
                             const KvString& fileName, bool mapLines) {
    // Returns false in every case, so a section can log and leave in one statement; the line
    // itself appears only for LoadMap.
    const auto failed = [&](const char* what) {
        if (mapLines) {
            KvLog("KvSimMAPLoader: Failed to load ", what, " for map ", fileName);
        }
        return false;
    };
    if (!LoadShaderList(in, textureCategory)) {
        return failed("materials");
    }
    if (!LoadGeometries(in, scene)) {
        return failed("geometries");
    }
    if (!LoadPortals(in, scene)) {
        return failed("portals");
    }
    if (!LoadOccluders(in, scene)) {
        return failed("occluders");
    }
    if (!LoadLights(in, scene)) {
        return failed("lights");
    }
    if (!LoadFogVolumes(in, scene)) {
        return false;
    }
    if (!LoadObjects(in, scene)) {
        return failed("objects");
    }
    return true;
}

// Ties the room to the record found through the geometry's extension handle. The callback runs
// even when there is no record and then gets null; what it returns becomes the room's user data.
void MAPLoader::ReportRoom(KvWorldRoom& room, KvGeometryObject& geometry) {
    KvMapRoomGeometry* record = KvMapRoomRecords::Find(geometry.mExtensionHandle);
    if (record) {
        record->mRoomModel = &geometry;
    }
    if (mRoomCallback) {
        room.mUserData = mRoomCallback(record, &room);
    }
}

// Takes each geometry from the model cache when its tag is known there and reads it from the
// stream otherwise. Either way a room chunk also gets a room in the scene, which is then reported.
bool MAPLoader::LoadGeometries(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kGeometryListChunk || size == 0) {
        KvLog("MAPLoader: Error loading geometry chunk header");
        return false;
    }
    uint32_t count = 0;
    if (!ReadCount(in, kSmallestGeometry, count, "geometry")) {
        return false;
    }
    KvModelCache* cache = ModelCache();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Position();
        // The size is checked here because both paths below trust it, one to skip the record and
        // the other to read the model.
        if (!ReadChunkHeader(in, size, id, tag, version) || size > in.Remaining()) {
            KvLog("MAPLoader: geometry ", i, " in [", in.Source(), "] at offset ", at, " runs past the end");
            return false;
        }
        // Lower case comes before the lookup, so tags differing only in case share one model, and
        // new geometries carry the lower-case name.
        tag.MakeLower();
        KvGeometryObject* cached = cache ? cache->Find(tag) : nullptr;
        if (cached) {
            // The size counts the bytes after the header, so this lands on the next record.
            in.Skip(size);
            if (id == kRoomGeometryChunk) {
                KvWorldRoom* room = FindOrCreateRoom(scene, cached);
                if (!room) {
                    return false;
                }
                ReportRoom(*room, *cached);
            }
            continue;
        }
        KvGeometryObject* geometry = CreateGeometry();
        geometry->mName = tag;
        mModelTag = tag;
        if (!LoadModelChunk(in, geometry, size, version)) {
            // A geometry made by the cache has to be released through it; only one allocated
            // without it may be deleted directly.
            if (cache && cache->Owns(geometry)) {
                cache->ReleaseModel(geometry);
            } else {
                delete geometry;
            }
            return false;
        }
        // Bounds and transform are brought up to date before the model is registered or handed to
        // the room callback.
        geometry->UpdateBounds();
        geometry->UpdateTransform();
        if (cache) {
            cache->RegisterModel(geometry);
        }
        if (id == kRoomGeometryChunk) {
            KvWorldRoom* room = FindOrCreateRoom(scene, geometry);
            if (!room) {
                return false;
            }
            ReportRoom(*room, *geometry);
        }
    }
    return true;
}

// Matches rooms by geometry name, so loading the same map again finds the rooms it made before. A
// room found with a different geometry object of that name is switched to the new one.
KvWorldRoom* MAPLoader::FindOrCreateRoom(KvWorldScene& scene, KvGeometryObject* geometry) {
    for (KvWorldRoom* room : scene.mRooms) {
        if (room->mGeometry && room->mGeometry->mName.EqualsString(geometry->mName)) {
            if (room->mGeometry != geometry) {
                // The old pointer is saved and the new geometry referenced before the release, so
                // the room does not point at a model being let go.
                KvGeometryObject* old = room->mGeometry;
                room->mGeometry = geometry;
                ++geometry->mRefCount;
                if (KvModelCache* cache = ModelCache(); cache && cache->Owns(old)) {
                    cache->ReleaseModel(old);
                }
            }
            return room;
        }
    }
    KvWorldRoom* room = scene.CreateRoom();
    if (!room) {
        return nullptr;
    }
    room->mGeometry = geometry;
    // The room holds its own reference: the cache keeps the one it made for the model.
    ++geometry->mRefCount;
    return room;
}

KvWorldRoom* MAPLoader::FindRoomByName(const KvWorldScene& scene, const KvString& name) {
    for (KvWorldRoom* room : scene.mRooms) {
        if (room->mGeometry && room->mGeometry->mName.EqualsString(name)) {
            return room;
        }
    }
    return nullptr;
}

KvWorldRoom* MAPLoader::FindRoomByValue(const KvWorldScene& scene, int64_t number) {
    for (KvWorldRoom* room : scene.mRooms) {
        // Names are compared as numbers here, so 1 finds a room named "01". A name without leading
        // digits counts as 0.
        if (room->mGeometry && LeadingNumber(room->mGeometry->mName.Chars()) == number) {
            return room;
        }
    }
    return nullptr;
}

bool MAPLoader::LoadPortals(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kPortalListChunk) {
        KvLog("MAPLoader: Error reading portal list.");
        return false;
    }
    const size_t at = in.Position();
    const int32_t count = in.ReadI32();
    // Portals already in the scene stay, with their links to rooms; the count is signed, so a
    // negative one is treated as an empty list.
    if (scene.GetPortalCount() > 0 || count <= 0) {
        // Only a scene without portals takes the list.
        const size_t used = in.Position() - at;
        // The size includes the count just read: of a size of 100, 4 bytes are used and 96
        // skipped, leaving the stream at the next section. The comparison comes first to keep the
        // subtraction from wrapping.
        if (size < used || !in.Skip(size - used)) {
            KvLog("MAPLoader: the portal list in [", in.Source(), "] at offset ", at, " runs past the end");
            return false;
        }
        return true;
    }
    if (!in.CheckCount(static_cast<uint32_t>(count), kSmallestPortal, kMaxEntries)) {
        KvLog("MAPLoader: the portal list in [", in.Source(), "] at offset ", at, " claims ", count,
              " entries, more than its bytes hold");
        return false;
    }
    // Numbering starts over with each list read, since the counter becomes part of the portal
    // names.
    mPortalCounter = 0;
    for (int32_t i = 0; i < count; ++i) {
        KvWorldPortal* portal = LoadPortal(in, scene);
        if (!portal) {
            return false;
        }
    }
    return true;
}

// Reads one portal, adds it to the scene early, then links it to its two rooms. Null means the
// whole list fails, though the portal may already be in the scene by then.
KvWorldPortal* MAPLoader::LoadPortal(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    const size_t at = in.Position();
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kPortalChunk) {
        KvLog("MAPLoader: Error reading portal header.");
        return nullptr;
    }
    // The position in the list keeps equal tags apart: two portals tagged "door" become "0door"
    // and "1door".
    KvString name = DecimalText(mPortalCounter++);
    name += tag;
    const uint32_t corners = in.ReadU32();
    if (!in.Ok() || corners != kPortalCorners) {
        // Every later step takes four corners.
        KvLog("MAPLoader: portal ", name, " in [", in.Source(), "] at offset ", at, " has ", corners,
              " corners instead of 4");
        return nullptr;
    }
    KvWorldPortal* portal = CreatePortal(scene, name);
    // The scene owns it from here, so a failure below loses nothing.
    if (scene.mPortals.Add(portal) < 0) {
        KvLog("MAPLoader: the portal table could not grow past ", scene.GetPortalCount());
        delete portal;
        return nullptr;
    }
    // At this point the portal has its name but no corners, rooms or model from the file yet.
    // Listeners that need the rooms use the link callback below.
    if (mPortalCallback) {
        mPortalCallback(name, portal);
    }
    for (KvVector3& corner : portal->mCorners) {
        ReadVector3(in, corner);
    }
    const uint32_t numberA = in.ReadU32();
    const uint32_t numberB = in.ReadU32();
    KvString modelName;
    uint8_t hasModel = 0;
    // Records from version 2 on carry a flag byte, and a model name follows only when the flag is
    // 1.
    if (version >= 2) {
        hasModel = in.ReadU8();
        if (hasModel == 1) {
            ReadKvString(in, modelName);
        }
    }
    if (!in.Ok()) {
        KvLog("MAPLoader: portal ", name, " in [", in.Source(), "] at offset ", at, " runs past the end");
        return nullptr;
    }
    // The numbers become text for an exact match, so 3 finds the room "3". The cast to signed
    // turns 0xFFFFFFFF into "-1".
    KvWorldRoom* a = FindRoomByName(scene, DecimalText(static_cast<int32_t>(numberA)));
    KvWorldRoom* b = FindRoomByName(scene, DecimalText(static_cast<int32_t>(numberB)));
    if (!a || !b) {
        KvLog("MAPLoader: portal ", name, " names rooms ", static_cast<int32_t>(numberA), " and ",
              static_cast<int32_t>(numberB), ", and the map has ", (a ? "no second" : "no first"));
        return nullptr;
    }
    portal->mRoomA = a;
    portal->mRoomB = b;
    b->AddPortal(portal);
    // A portal with the same room on both sides is listed in it once.
    if (a != b) {
        a->AddPortal(portal);
    }
    if (hasModel == 1) {
        KvModelCache* cache = ModelCache();
        portal->mModel = cache ? cache->Find(modelName) : nullptr;
        // A missing model is logged but does not fail the load; the portal stays without one.
        if (!portal->mModel) {
            KvLog("MapLoader: Portal ", name, " couldn't find attached model ", modelName);
        }
    }
    // The plane comes from the first three corners; the fourth has no influence on it.
    portal->mPlane.SetFromPoints(portal->mCorners[0], portal->mCorners[1], portal->mCorners[2]);
    portal->BuildEdgePlanes();
    OnPortalMeasured(scene, *portal);
    if (mPortalLinkCallback) {
        mPortalLinkCallback(name, a->mIndex, b->mIndex, portal->mCorners, 4);
    }
    return portal;
}

bool MAPLoader::LoadOccluders(KvBinaryReader& in, KvWorldScene& scene) {
    // Older maps have no occluder section, so nothing may be read from the stream here.
    if (mMapVersion < 3.0f) {
        return true;
    }
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kOccluderListChunk) {
        KvLog("MAPLoader: Error reading occluder list.");
        return false;
    }
    uint32_t count = 0;
    if (!ReadCount(in, kSmallestOccluder, count, "occluder")) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!LoadOccluder(in, scene)) {
            return false;
        }
    }
    return true;
}

bool MAPLoader::LoadOccluder(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    const size_t at = in.Position();
    if (!ReadChunkHeader(in, size, id, tag, version)) {
        KvLog("MAPLoader: Error reading occluder header.");
        return false;
    }
    const uint16_t index = in.ReadU16();
    const uint32_t number = in.ReadU32();
    // The id and room number took 6 of the size's bytes. Testing for that first keeps size - 6
    // from wrapping, both here and in the skip below.
    if (!in.Ok() || size < 6 || size - 6 > in.Remaining()) {
        KvLog("MAPLoader: occluder ", tag, " in [", in.Source(), "] at offset ", at, " runs past the end");
        return false;
    }
    KvWorldRoom* room = FindRoomByName(scene, DecimalText(static_cast<int32_t>(number)));
    if (!room) {
        KvLog("MAPLoader: Couldn't find room for occluder: ", tag);
        return false;
    }
    // An id the room already has is passed over whole, so neither a repeated record nor a second
    // load adds the occluder twice.
    if (room->FindOccluder(index)) {
        in.Skip(size - 6);
        return true;
    }
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    float value = 0.0f;
    KvSceneObject* model = nullptr;
    if (version >= 2) {
        // The second flag and the value are present only when the first flag is set; otherwise
        // both stay zero.
        flagA = in.ReadU8();
        if (flagA) {
            flagB = in.ReadU8();
            value = in.ReadF32();
        }
        if (in.ReadU8()) {
            KvString modelName;
            ReadKvString(in, modelName);
            KvModelCache* cache = ModelCache();
            model = cache ? cache->Find(modelName) : nullptr;
        }
    }
    std::unique_ptr<KvOccluder> occluder;
    // The chunk id picks the shape, and each shape has its own layout from here on.
    if (id == kPolygonOccluderChunk) {
        auto polygon = std::make_unique<KvPolygonOccluder>(index);
        if (version >= 2) {
            polygon->mOneSided = in.ReadU8();
        }
        const uint32_t points = in.ReadU32();
        // A point is three 4-byte floats, 12 bytes. The count is checked before the loop, so it
        // cannot ask for more points than the bytes left hold.
        if (!in.Ok() || !in.CheckCount(points, 12, kMaxOccluderPoints)) {
            KvLog("MAPLoader: occluder ", tag, " in [", in.Source(), "] at offset ", at, " claims ", points,
                  " points, more than its bytes hold");
            return false;
        }
        for (uint32_t p = 0; p < points; ++p) {
            KvVector3 point;
            ReadVector3(in, point);
            polygon->mVertices.Add(point);
        }
        occluder = std::move(polygon);
    } else if (id == kRectOccluderChunk || id == kTaperOccluderChunk) {
        std::unique_ptr<KvTaperOccluder> taper;
        if (id == kRectOccluderChunk) {
            taper = std::make_unique<KvRectOccluder>(index);
        } else {
            taper = std::make_unique<KvTaperOccluder>(index);
        }
        ReadVector3(in, taper->mCentre);
        ReadVector3(in, taper->mAxis);
        taper->mHeight = in.ReadF32();
        taper->mTopHalfWidth = in.ReadF32();
        // A rectangle stores one half width, used at top and bottom; a taper stores a second one.
        taper->mBottomHalfWidth = id == kTaperOccluderChunk ? in.ReadF32() : taper->mTopHalfWidth;
        occluder = std::move(taper);
    } else {
        KvLog("MAPLoader: Error reading occluder header.");
        return false;
    }
    if (!in.Ok()) {
        KvLog("MAPLoader: occluder ", tag, " in [", in.Source(), "] at offset ", at, " runs past the end");
        return false;
    }
    occluder->SetDistanceRule(flagA, flagB, value);
    occluder->mModel = model;
    // Prepare follows once shape, distance rule and model are all set. The room then takes over
    // the occluder, which the unique pointer frees on every earlier return.
    occluder->Prepare();
    room->AddOccluder(occluder.release());
    return true;
}

bool MAPLoader::LoadLights(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kLightListChunk) {
        KvLog("MAPLoader: Error reading light list.");
        return false;
    }
    uint32_t count = 0;
    if (!ReadCount(in, kSmallestLight, count, "light")) {
        return false;
    }
    // A reload replaces the lights: the old ones leave their rooms and go first.
    for (KvWorldRoom* room : scene.mRooms) {
        room->mMapLights.SetSize(0);
    }
    for (LightData* light : scene.mLights) {
        delete light;
    }
    scene.mLights.SetSize(0);
    for (uint32_t i = 0; i < count; ++i) {
        if (!LoadLight(in, scene, static_cast<int32_t>(i))) {
            return false;
        }
    }
    // Waits until every light has found its own room, since the neighbours' share is worked out
    // from the complete list.
    if (count >= 1) {
        scene.AssignLightsToNeighbours();
    }
    return true;
}

// Reads one light into the scene and attaches it to the room whose number stands in its tag. A tag
// without an underscore, or with a number no room has, fails the load.
bool MAPLoader::LoadLight(KvBinaryReader& in, KvWorldScene& scene, int32_t index) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    const size_t at = in.Position();
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kLightChunk) {
        KvLog("MAPLoader: Error reading light header.");
        return false;
    }
    if (version > kMaxLightVersion) {
        KvLog("MAPLoader: light ", tag, " in [", in.Source(), "] at offset ", at, " is of version ", version,
              ", newer than ", kMaxLightVersion, " that the reader knows");
        return false;
    }
    LightData* light = CreateLight();
    // Once added, the light belongs to the scene, so the failures further down return without
    // deleting it.
    if (scene.mLights.Add(light) < 0) {
        KvLog("MAPLoader: the light table could not grow past ", index);
        delete light;
        return false;
    }
    // Versions up to 3 use the old layout, 4 and 5 the current one.
    const bool read = version <= 3 ? light->ReadOld(in) : light->Read(in);
    // The record's tag names the light and, by it, its room.
    light->mName = tag;
    if (!read || !in.Ok()) {
        KvLog("MAPLoader: light ", tag, " in [", in.Source(), "] at offset ", at, " runs past the end");
        return false;
    }
    uint32_t underscore = 0;
    if (!tag.FindChar(0, '_', &underscore)) {
        KvLog("** LightData named ", tag, " is labeled improperly!");
        return false;
    }
    // The number runs from the sixth character to the underscore: "light12_x" has its underscore
    // at 7, so two characters from 5 give "12". The first five characters are not compared with
    // anything.
    const KvString digits = underscore > 5 ? tag.Mid(5, underscore - 5) : KvString("");
    KvWorldRoom* room = FindRoomByValue(scene, LeadingNumber(digits.Chars()));
    if (!room) {
        KvLog("** LightData named ", tag, " : Could not find its room!");
        return false;
    }
    room->AddMapLight(light, true);
    light->CreateRendererLight();
    return true;
}

bool MAPLoader::LoadFogVolumes(KvBinaryReader& in, KvWorldScene& scene) {
    // A 3.0 map has occluders but no fog section, so the stream must stay where it is.
    if (mMapVersion < 4.0f) {
        return true;
    }
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kFogListChunk) {
        KvLog("MAPLoader: Error reading volumetric fog list.");
        return false;
    }
    uint32_t count = 0;
    if (!ReadCount(in, kSmallestFog, count, "volumetric fog")) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!LoadFogVolume(in, scene)) {
            return false;
        }
    }
    return true;
}

bool MAPLoader::LoadFogVolume(KvBinaryReader& in, KvWorldScene& /*scene*/) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kFogChunk) {
        KvLog("MAPLoader: Error reading volumetric fog header.");
        return false;
    }
    // Read and dropped: nothing of a fog volume reaches the scene.
    KvString name;
    ReadKvString(in, name);
    // Ten 4-byte values follow the name. They have to be consumed for the next record or the
    // object list to be read from the right place.
    in.Skip(10 * 4);
    return in.Ok();
}

bool MAPLoader::LoadObjects(KvBinaryReader& in, KvWorldScene& scene) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kObjectListChunk) {
        KvLog("MAPLoader: Error reading object list header.");
        return false;
    }
    uint32_t count = 0;
    if (!ReadCount(in, kSmallestObject, count, "object")) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The version is that of the list header and applies to every object in it.
        if (!LoadObject(in, scene, version)) {
            return false;
        }
    }
    return true;
}

bool MAPLoader::LoadObject(KvBinaryReader& in, KvWorldScene& scene, uint32_t listVersion) {
    // From version 5 each object has a header whose tag and size let a known object be recognised
    // and skipped without reading its nodes.
    if (listVersion >= 5) {
        uint32_t size = 0;
        uint32_t id = 0;
        uint32_t version = 0;
        KvString tag;
        const size_t at = in.Position();
        if (!ReadChunkHeader(in, size, id, tag, version) || size > in.Remaining()) {
            KvLog("MAPLoader: object in [", in.Source(), "] at offset ", at, " runs past the end");
            return false;
        }
        for (KvWorldObject* known : scene.mObjects) {
            if (known->mName.EqualsString(tag)) {
                // The room is looked up again from the name, while the object keeps the node it
                // has.
                known->SetRoom(FindRoomByName(scene, RoomNameFromObjectName(tag)));
                in.Skip(size);
                if (mObjectCallback) {
                    mObjectCallback(known);
                }
                return true;
            }
        }
    }
    // Covers a call made without LoadMap or LoadScene, which create the reader beforehand.
    if (!mObjectReader) {
        CreateObjectReader();
    }
    KvNode* node = mObjectReader->LoadNodeTree(in, listVersion, 0, nullptr);
    if (!node) {
        KvLog("MAPLoader: an object in [", in.Source(), "] at offset ", in.Position(), " did not read");
        return false;
    }
    node->UpdateWorld();
    KvWorldObject* object = scene.CreateObject();
    if (!object) {
        delete node;
        return false;
    }
    // The map places the node in world space: the object uses it as it stands.
    object->SetPlacementMode(KvWorldObject::kNodeAsIs);
    // Until SetNode below, the node is still held here, so a missing room means freeing it and the
    // object separately.
    const KvString roomName = RoomNameFromObjectName(node->mName);
    KvWorldRoom* room = FindRoomByName(scene, roomName);
    if (!room) {
        KvLog("MAPLoader::LoadObject: Could not find room ", roomName, " for object ", node->mName);
        delete node;
        scene.DestroyObject(object);
        return false;
    }
    object->SetName(node->mName);
    object->SetRoom(room);
    object->SetNode(node);
    // Reported last, when the object has its name, room and node.
    if (mObjectCallback) {
        mObjectCallback(object);
    }
    return true;
}

KvString MAPLoader::RoomNameFromObjectName(const KvString& name) {
    uint32_t underscore = 0;
    if (!name.FindChar(0, '_', &underscore)) {
        KvLog("MAPLoader: Could not find room name in ", name);
        // No decimal room number can equal this text, so LoadObject finds no room and rejects a
        // new object with such a name.
        return KvString("NONE");
    }
    const KvString prefix = name.Left(underscore);
    // Going through a number drops leading zeros: "01_x" asks for room "1" and misses a room named
    // "01", which a light would find by value.
    return DecimalText(LeadingNumber(prefix.Chars()));
}
