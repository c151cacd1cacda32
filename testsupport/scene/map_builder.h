#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/geometry_object.h"
#include "scene/files/map_writer.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"

struct TsSynthMap;
struct TsSynthRoom;

// Builds a map file in code: room floors and models, portals, occluders, lights, fog volumes and
// placed objects, each with the record form the writer takes. What it makes is its own and goes
// with it.
class TsMapBuilder {
public:
    explicit TsMapBuilder(const char* begin = "BeginMap4.0");

    // A room whose geometry (named `name`) is a floor over [x0, x1] x [y0, y1] at height z,
    // facing up, its corners white, with the extension bytes after its model body.
    KvGeometryObject& Room(const char* name, float x0, float y0, float x1, float y1, float z = 0.0f,
                           std::vector<uint8_t> extension = {});
    // A model the map places: a box of half size `half`, kept under its name.
    KvGeometryObject& Model(const char* name, float half);
    // A model the map places, shared by the objects that name it, its sub-meshes drawn by the
    // given headers of the shader list and its collision section after its body.
    KvGeometryObject& Model(std::unique_ptr<KvGeometryObject> model, std::vector<KvQOBSubMeshHeader> headers,
                            std::vector<uint8_t> extension);
    KvMapFile::Portal& Portal(const char* tag, uint32_t roomA, uint32_t roomB,
                              std::initializer_list<KvVector3> corners);
    KvMapFile::Occluder& PolygonOccluder(const char* tag, uint16_t index, uint32_t room,
                                         std::initializer_list<KvVector3> points);
    LightData& Light(const char* name, uint32_t kind, const KvVector3& position, float range,
                     const KvColor& color = {1.0f, 1.0f, 1.0f, 1.0f}, uint32_t version = 5);
    // A placed object: a node of that name, holding a reference to the model when one is named.
    KvNode& Object(const char* name, const KvGeometryObject* model = nullptr);

    // The rooms of a synthetic map whose rooms are named by numbers: each room's meshes as its
    // render geometry (one white sub-mesh over every face, with texture coordinates when the shader list has
    // a texture) and as the collision section after it, its helper nodes as the geometry's mount points, its
    // portals between the rooms they join, and the simulation's sections after the object list.
    // When the shader list has several sub-mesh headers, each room's geometry has one sub-mesh per
    // header, holding the faces of the meshes whose surface names it, each face textured from the
    // plane it lies most in, a texture every `repeat` metres.
    void AddSynthMap(const TsSynthMap& map, float repeat = 4.0f);

    std::vector<uint8_t> Bytes() const;

    KvMapFile mFile;

private:
    void AddSurfacedRoom(const TsSynthRoom& room, uint32_t surfaces, float repeat);
    void AddRoomGeometry(const TsSynthRoom& room, std::unique_ptr<KvGeometryObject> geometry);

    std::vector<std::unique_ptr<KvGeometryObject>> mGeometries;
    std::vector<std::unique_ptr<LightData>> mLights;
    std::vector<std::unique_ptr<KvNode>> mNodes;
};

// The whole map file of a synthetic map, made by AddSynthMap.
std::vector<uint8_t> TsWholeMapBytes(const TsSynthMap& map, const char* begin = "BeginMap4.0");
// The collision section of the meshes, in the form of chunk version 8.
std::vector<uint8_t> TsCollisionExtension(const std::vector<struct TsMapMesh>& meshes);
