/*
 * Assembles a map file in memory for tests and turns it into bytes through KvMAPWriter. Parts can
 * be added one at a time, or AddSynthMap can convert a whole synthetic map into rooms with drawn
 * meshes and collision data, then portals, then the simulation sections. mFile refers to
 * geometries, lights and objects by raw pointer while the builder's own lists keep them alive, so
 * the builder must outlive any use of mFile. The shader list in mFile has to be filled before
 * AddSynthMap, which reads it to decide how rooms are split and textured.
 */
#include "testsupport/scene/map_builder.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "foundation/maths/plane.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/world/collision_section.h"
#include "testsupport/world/synthetic_map.h"

TsMapBuilder::TsMapBuilder(const char* begin) {
    mFile.mBegin = begin;
}

// Makes a room that is a single floor quad at height z with its normals pointing up. Pass x0 < x1
// and y0 < y1: the corners then run anticlockwise seen from above, which agrees with those
// normals. The geometry is held by pointer, so the returned reference stays good when more rooms
// are added.
KvGeometryObject& TsMapBuilder::Room(const char* name, float x0, float y0, float x1, float y1, float z,
                                     std::vector<uint8_t> extension) {
    auto floor = std::make_unique<KvGeometryObject>();
    floor->mName = name;
    floor->mPositions = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        mesh->SetVertexIndex(i, i);
        mesh->SetNormal(i, KvVector3(0.0f, 0.0f, 1.0f));
        mesh->SetTexCoord(i, u[i], v[i], 0);
    }
    mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(0, 2, 3);
    floor->mSubMeshes.push_back(std::move(mesh));
    // The positions must be complete by now, because corners refer to them by pointer and a
    // growing vector would move them. The planes and bounds are worked out after the shape is
    // final.
    floor->PointCorners(*floor->mSubMeshes.back());
    floor->RecomputeTrianglePlanes();
    floor->UpdateBounds();
    KvMapFile::Geometry entry;
    // Rooms are entered under chunk id 4, and both Model overloads use 3.
    entry.mChunkId = 4;
    // Only a raw pointer goes into the file entry; ownership moves to mGeometries below.
    entry.mGeometry = floor.get();
    entry.mParts.mExtension = std::move(extension);
    mFile.mGeometries.push_back(std::move(entry));
    mGeometries.push_back(std::move(floor));
    return *mGeometries.back();
}

KvGeometryObject& TsMapBuilder::Model(const char* name, float half) {
    auto box = std::make_unique<KvGeometryObject>();
    box->BuildBox(half, half, half);
    box->mName = name;
    // Objects hold it by name only.
    box->mShared = 1;
    KvMapFile::Geometry entry;
    entry.mChunkId = 3;
    entry.mGeometry = box.get();
    mFile.mGeometries.push_back(entry);
    mGeometries.push_back(std::move(box));
    return *mGeometries.back();
}

// Takes over a model the caller has built, together with its sub-mesh headers and extension bytes,
// which go into the entry unchecked. The headers should therefore already match the model's
// sub-meshes. The returned reference is the same object, so it can still be changed until Bytes is
// called.
KvGeometryObject& TsMapBuilder::Model(std::unique_ptr<KvGeometryObject> model,
                                      std::vector<KvQOBSubMeshHeader> headers,
                                      std::vector<uint8_t> extension) {
    model->mShared = 1;
    KvMapFile::Geometry entry;
    entry.mChunkId = 3;
    entry.mChunkVersion = 8;
    entry.mGeometry = model.get();
    entry.mParts.mExtension = std::move(extension);
    entry.mSubMeshHeaders = std::move(headers);
    mFile.mGeometries.push_back(std::move(entry));
    mGeometries.push_back(std::move(model));
    return *mGeometries.back();
}

KvMapFile::Portal& TsMapBuilder::Portal(const char* tag, uint32_t roomA, uint32_t roomB,
                                        std::initializer_list<KvVector3> corners) {
    KvMapFile::Portal portal;
    portal.mTag = tag;
    portal.mRoomA = roomA;
    portal.mRoomB = roomB;
    portal.mCorners = corners;
    mFile.mPortals.push_back(std::move(portal));
    // Refers to the entry inside the list, so finish with it before adding another portal, which
    // may move the entries.
    return mFile.mPortals.back();
}

// As with Portal, the returned reference is to an entry in the list and should not be kept across
// the next call.
KvMapFile::Occluder& TsMapBuilder::PolygonOccluder(const char* tag, uint16_t index, uint32_t room,
                                                   std::initializer_list<KvVector3> points) {
    KvMapFile::Occluder occluder;
    occluder.mChunkId = 41;
    occluder.mTag = tag;
    occluder.mIndex = index;
    occluder.mRoom = room;
    occluder.mPoints = points;
    mFile.mOccluders.push_back(std::move(occluder));
    return mFile.mOccluders.back();
}

LightData& TsMapBuilder::Light(const char* name, uint32_t kind, const KvVector3& position, float range,
                               const KvColor& color, uint32_t version) {
    auto light = std::make_unique<LightData>();
    light->mName = name;
    light->mKind = kind;
    light->mPosition = position;
    light->SetRange(range);
    light->mColor = color;
    // The version is stored beside the light in the file's list, not in the light itself.
    mFile.mLights.push_back({version, light.get()});
    mLights.push_back(std::move(light));
    return *mLights.back();
}

KvNode& TsMapBuilder::Object(const char* name, const KvGeometryObject* model) {
    auto node = std::make_unique<KvNode>();
    node->mName = name;
    if (model) {
        // The cast is there because AddChild takes a non-const pointer. A null model gives a node
        // without children.
        node->AddChild(const_cast<KvGeometryObject*>(model));
    }
    mFile.mObjects.push_back(node.get());
    mNodes.push_back(std::move(node));
    return *mNodes.back();
}

// Writes the whole file afresh on each call, reading through mFile's pointers, so changes made
// through the returned references are included. The bytes are copied out because the writer's
// buffer ends with this function.
std::vector<uint8_t> TsMapBuilder::Bytes() const {
    KvBinaryWriter out;
    KvMAPWriter::Write(out, mFile);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// Merges the meshes into one section with common vertex and plane tables. Each mesh counts its
// faces from its own vertex 0, so they are shifted by the vertices already stored: after a mesh of
// 8 vertices, the next one's face 0 1 2 becomes 8 9 10.
std::vector<uint8_t> TsCollisionExtension(const std::vector<TsMapMesh>& meshes) {
    KvCollisionSection section;
    for (const TsMapMesh& mesh : meshes) {
        // Indices have 16 bits here, so the meshes of one section together may hold at most 65536
        // vertices, and the same goes for planes.
        const auto base = static_cast<uint16_t>(section.mVertices.size());
        KvCollisionSection::StreamMesh stream;
        stream.mName = mesh.mName.c_str();
        stream.mFlags = mesh.mFlags;
        // The file states the surface id, one less than the record the mesh names.
        stream.mMaterial = mesh.mHasMaterial ? static_cast<int32_t>(mesh.mMaterialId) - 1 : -1;
        for (const KvVector3& v : mesh.mVertices) {
            section.mVertices.push_back({v.x, v.y, v.z});
        }
        for (const auto& face : mesh.mFaces) {
            KvPlane plane;
            plane.SetFromPoints(mesh.mVertices[face[0]], mesh.mVertices[face[1]], mesh.mVertices[face[2]]);
            // Each face gets a plane of its own, even when neighbours lie in the same one; its
            // index is the table's size before the push.
            const auto planeIndex = static_cast<uint16_t>(section.mPlanes.size());
            section.mPlanes.push_back({plane.a, plane.b, plane.c, plane.d});
            stream.mFaces.push_back({static_cast<uint16_t>(base + face[0]),
                                     static_cast<uint16_t>(base + face[1]),
                                     static_cast<uint16_t>(base + face[2]), planeIndex});
        }
        section.mStreamMeshes.push_back(std::move(stream));
    }
    return TsCollisionSectionBytes(section, 8).Bytes();
}

namespace {

// Texture coordinates of a point on a face: the plane the face lies most in, a texture every
// `repeat` metres.
void MapBuilderFaceCoords(const KvVector3& normal, const KvVector3& p, float repeat, float& u, float& v) {
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    // A tie goes to the horizontal case, so a 45-degree slope is mapped from above. With the
    // normal (0, 0.6, 0.8), z is largest and the coordinates are x / repeat and y / repeat.
    // `repeat` must not be zero.
    if (az >= ax && az >= ay) {
        u = p.x / repeat;
        v = p.y / repeat;
    } else if (ax >= ay) {
        // For a face turned towards x. The minus makes v grow downwards: at y 6 and z 2 with a
        // repeat of 4, u is 1.5 and v is -0.5.
        u = p.y / repeat;
        v = -p.z / repeat;
    } else {
        u = p.x / repeat;
        v = -p.z / repeat;
    }
}

} // namespace

// Builds a room with one sub-mesh per surface, all drawing on one list of positions. A surface the
// room does not use still gets an empty sub-mesh, so a sub-mesh's place in the list equals its
// surface number. Faces whose surface number is `surfaces` or more are not drawn, though
// AddRoomGeometry still puts them in the collision data.
void TsMapBuilder::AddSurfacedRoom(const TsSynthRoom& room, uint32_t surfaces, float repeat) {
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mName = room.mName.c_str();
    // All positions are gathered before any sub-mesh is made, since PointCorners ties corners to
    // this list and it must not grow afterwards.
    for (const TsMapMesh& source : room.mMeshes) {
        geometry->mPositions.insert(geometry->mPositions.end(), source.mVertices.begin(),
                                    source.mVertices.end());
    }
    for (uint32_t surface = 0; surface < surfaces; ++surface) {
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = 1;
        uint32_t base = 0;
        std::vector<std::array<uint32_t, 3>> faces;
        std::vector<KvVector3> normals;
        for (const TsMapMesh& source : room.mMeshes) {
            if (source.mSurface == surface) {
                for (const auto& face : source.mFaces) {
                    faces.push_back({base + face[0], base + face[1], base + face[2]});
                    KvPlane plane;
                    // Uses the mesh's own numbering, without `base`, because it reads the source
                    // vertices and not the merged list.
                    plane.SetFromPoints(source.mVertices[face[0]], source.mVertices[face[1]],
                                        source.mVertices[face[2]]);
                    normals.emplace_back(plane.a, plane.b, plane.c);
                }
            }
            // Advances for skipped meshes too, because the merged list holds every mesh's
            // vertices. If the first mesh has 8 vertices and another surface, the second one's
            // face 0 1 2 still becomes 8 9 10.
            base += static_cast<uint32_t>(source.mVertices.size());
        }
        // Every face has corners of its own, so each takes its coordinates from its own plane.
        mesh->SetCornerCount(static_cast<uint32_t>(faces.size() * 3));
        for (size_t f = 0; f < faces.size(); ++f) {
            for (uint32_t k = 0; k < 3; ++k) {
                const auto corner = static_cast<uint32_t>(f * 3 + k);
                const KvVector3& p = geometry->mPositions[faces[f][k]];
                float u = 0.0f;
                float v = 0.0f;
                MapBuilderFaceCoords(normals[f], p, repeat, u, v);
                mesh->SetVertexIndex(corner, faces[f][k]);
                mesh->SetTexCoord(corner, u, v, 0);
                // The face's own side, towards the room, is what its lights bake.
                mesh->SetNormal(corner, normals[f]);
            }
            // The collision faces turn clockwise about their plane's normal; the renderer's front
            // faces turn the other way round as the camera sees them.
            const auto first = static_cast<uint32_t>(f * 3);
            // Swapping the last two corners reverses the turn: face 2 owns corners 6, 7 and 8 and
            // is added as 6, 8, 7.
            mesh->AddTriangle(first, first + 2, first + 1);
        }
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        geometry->mSubMeshes.push_back(std::move(mesh));
        geometry->PointCorners(*geometry->mSubMeshes.back());
    }
    geometry->RecomputeTrianglePlanes();
    AddRoomGeometry(room, std::move(geometry));
}

// The last step for both kinds of synthetic room: adds the mount points, takes the bounds and
// files the geometry. It expects sub-meshes and planes to be finished, and it takes ownership of
// the geometry.
void TsMapBuilder::AddRoomGeometry(const TsSynthRoom& room, std::unique_ptr<KvGeometryObject> geometry) {
    for (const TsFakeWorldInterface::HelperNode& node : room.mHelperNodes) {
        KvMountPoint point;
        point.mName = node.mName.c_str();
        point.mPosition = node.mPosition;
        point.mRotation = node.mRotation;
        geometry->mMountPoints.push_back(point);
    }
    geometry->UpdateBounds();
    KvMapFile::Geometry entry;
    entry.mChunkId = 4;
    entry.mChunkVersion = 8;
    entry.mGeometry = geometry.get();
    // Made from the same meshes as the drawn geometry, so the two shapes agree.
    entry.mParts.mExtension = TsCollisionExtension(room.mMeshes);
    mFile.mGeometries.push_back(std::move(entry));
    mGeometries.push_back(std::move(geometry));
}

void TsMapBuilder::AddSynthMap(const TsSynthMap& map, float repeat) {
    // Two or more headers send each room through AddSurfacedRoom; with none or one, a room becomes
    // a single sub-mesh and `repeat` is not used.
    const auto surfaces = static_cast<uint32_t>(mFile.mShaders.mSubMeshHeaders.size());
    for (const TsSynthRoom& room : map.mRooms) {
        if (surfaces > 1) {
            AddSurfacedRoom(room, surfaces, repeat);
            continue;
        }
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->mName = room.mName.c_str();
        auto mesh = std::make_unique<KvSubMesh>();
        std::vector<std::array<uint16_t, 3>> faces;
        for (const TsMapMesh& source : room.mMeshes) {
            // Faces are kept in 16 bits on this path, which limits the vertices of one room just
            // as the collision section does.
            const auto base = static_cast<uint16_t>(geometry->mPositions.size());
            geometry->mPositions.insert(geometry->mPositions.end(), source.mVertices.begin(),
                                        source.mVertices.end());
            for (const auto& face : source.mFaces) {
                faces.push_back({static_cast<uint16_t>(base + face[0]), static_cast<uint16_t>(base + face[1]),
                                 static_cast<uint16_t>(base + face[2])});
            }
        }
        // Coordinates only where the shader list gives a texture: a texture repeats every 4 m.
        const bool textured = !mFile.mShaders.mShaderRecords.empty();
        mesh->mTexCoordSetCount = textured ? 1 : 0;
        // One corner per position, shared by the faces that meet there, whereas AddSurfacedRoom
        // gives each face three of its own.
        mesh->SetCornerCount(static_cast<uint32_t>(geometry->mPositions.size()));
        for (uint32_t i = 0; i < geometry->mPositions.size(); ++i) {
            mesh->SetVertexIndex(i, i);
            if (textured) {
                // Mapped from above on every face: x 6 and y 2 give 1.5 and 0.5, and height plays
                // no part.
                mesh->SetTexCoord(i, geometry->mPositions[i].x / 4.0f, geometry->mPositions[i].y / 4.0f, 0);
            }
        }
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        // The collision faces turn clockwise about their plane's normal; the renderer's front
        // faces turn the other way round as the camera sees them.
        for (const auto& face : faces) {
            mesh->AddTriangle(face[0], face[2], face[1]);
        }
        geometry->mSubMeshes.push_back(std::move(mesh));
        geometry->PointCorners(*geometry->mSubMeshes.back());
        geometry->RecomputeTrianglePlanes();
        AddRoomGeometry(room, std::move(geometry));
    }
    for (const TsMapPortal& portal : map.mPortals) {
        // Portals name rooms by their index in mRooms, but the file wants the number in the room's
        // name: if room 0 is called "12", the portal gets 12. The index must be in range, and a
        // name that does not begin with a number makes stoul throw.
        const auto number = [&](int32_t room) {
            return static_cast<uint32_t>(std::stoul(map.mRooms[static_cast<size_t>(room)].mName));
        };
        Portal(portal.mName.c_str(), number(portal.mRoomA), number(portal.mRoomB),
               {portal.mCorners[0], portal.mCorners[1], portal.mCorners[2], portal.mCorners[3]});
    }
    // Replaces the sections where rooms and portals are appended, so after a second call only the
    // later map's sections remain.
    mFile.mSimulationSections = TsSynthMapBytes(map);
}

// Does the whole conversion in one call; the builder and its geometries live just until the bytes
// have been copied out.
std::vector<uint8_t> TsWholeMapBytes(const TsSynthMap& map, const char* begin) {
    TsMapBuilder builder(begin);
    builder.AddSynthMap(map);
    return builder.Bytes();
}
