#pragma once

// Header-only: it builds world objects, so only tests that link the world library include it.

#include <memory>
#include <vector>

#include "testsupport/world/map_records.h"
#include "world/scene/sim_scene.h"

// A scene built from a hand-made description: the rooms read their map records, their floors,
// walls and level grids are filled as the room's derivation will fill them, and their
// partitions take their faces and portals. When
// `install` is set it is the global scene for its lifetime.
class TsBuiltScene {
public:
    explicit TsBuiltScene(const TsMapScene& description, bool install = false) : mInstalled(install) {
        mScene = std::make_unique<KvSimScene>();
        gKvSimRoomCounter = 0;
        for (const TsMapRoom& source : description.mRooms) {
            BuildRoom(source);
        }
        for (const TsMapPortal& source : description.mPortals) {
            auto* portal = new KvSimPortal();
            portal->mName = source.mName.c_str();
            portal->mRoomA = mScene->mRooms[source.mRoomA];
            portal->mRoomB = mScene->mRooms[source.mRoomB];
            portal->Setup(source.mCorners.data(), source.mCentre);
            portal->mRoomA->AddPortal(portal);
            if (portal->mRoomB != portal->mRoomA) {
                portal->mRoomB->AddPortal(portal);
            }
            mScene->AddPortal(portal);
        }
        for (KvSimRoom* room : mScene->mRooms) {
            mAllPartitioned = room->BuildPartition() && mAllPartitioned;
            room->ComputeReference();
        }
        if (mInstalled) {
            mPrevious = gKvSimScene;
            gKvSimScene = mScene.get();
        }
    }
    ~TsBuiltScene() {
        if (mInstalled) {
            gKvSimScene = mPrevious;
        }
    }
    TsBuiltScene(const TsBuiltScene&) = delete;
    TsBuiltScene& operator=(const TsBuiltScene&) = delete;

    KvSimScene& Scene() { return *mScene; }
    KvSimRoom& Room(int32_t index) { return *mScene->mRooms[index]; }
    // Whether every room record read cleanly.
    bool AllRecordsRead() const { return mAllRead; }
    // Whether every face found a voxel.
    bool AllPartitioned() const { return mAllPartitioned; }

    // The geometry the map loader would hand over for one room description.
    static std::unique_ptr<KvMapRoomGeometry> MakeGeometry(const TsMapRoom& source) {
        auto geometry = std::make_unique<KvMapRoomGeometry>();
        geometry->mName = source.mName.c_str();
        for (const TsMapMesh& sourceMesh : source.mMeshes) {
            KvCollisionMesh mesh;
            mesh.mName = sourceMesh.mName.c_str();
            mesh.mFlags = sourceMesh.mFlags;
            mesh.mHasMaterial = sourceMesh.mHasMaterial;
            mesh.mMaterial.mMaterialId = sourceMesh.mMaterialId;
            mesh.mVertices = sourceMesh.mVertices;
            for (const auto& corners : sourceMesh.mFaces) {
                KvCollisionFace face;
                // Stored the map's way round, clockwise seen from the front, so that the
                // normal (v2 - v0) x (v1 - v0) of the stored face is the described one.
                face.mIndexA = corners[0];
                face.mIndexB = corners[2];
                face.mIndexC = corners[1];
                face.mPlaneIndex = static_cast<uint16_t>(mesh.mFaces.size());
                const KvVector3& v0 = mesh.mVertices[corners[0]];
                KvVector3 n =
                    KvVector3::Cross(mesh.mVertices[corners[1]] - v0, mesh.mVertices[corners[2]] - v0);
                n.Normalize();
                mesh.mPlanes.push_back(KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, v0)));
                mesh.mFaces.push_back(face);
            }
            geometry->mMeshes.push_back(std::move(mesh));
        }
        geometry->LinkFaces();
        return geometry;
    }

    // A wall as the wall builder makes one: its box from bottom to top, its plane facing front.
    static KvWallSegment MakeWall(const TsMapWall& source) {
        KvWallSegment wall;
        wall.mFlags = source.mFlags;
        wall.mFootprint.mFacing = KvVector3(source.mFacing.x, source.mFacing.y, 0.0f);
        wall.mFootprint.SetFromCorners(KvVector3(source.mA.x, source.mA.y, source.mBottom),
                                       KvVector3(source.mB.x, source.mB.y, source.mTop));
        KvVector3 n(source.mFacing.x, source.mFacing.y, 0.0f);
        n.Normalize();
        wall.mPlane = KvPlane(n.x, n.y, n.z, -(n.x * source.mA.x + n.y * source.mA.y));
        wall.ComputeLine();
        return wall;
    }

private:
    void BuildRoom(const TsMapRoom& source) {
        mGeometries.push_back(MakeGeometry(source));
        KvMapRoomGeometry* geometry = mGeometries.back().get();
        auto* room = new KvSimRoom();
        room->mMapRoom = geometry;
        room->CreatePartitionForName();
        room->BuildBounds();
        const std::vector<uint8_t> bytes = TsRoomRecordBytes(source.mRecord);
        KvBinaryReader in(bytes.data(), bytes.size(), "test map");
        mAllRead = room->LoadFromMap(in, source.mRecord.mVersion) && mAllRead;
        for (const TsFloorRef& ref : source.mFloors) {
            const KvCollisionMesh& mesh = geometry->mMeshes[static_cast<size_t>(ref.mMesh)];
            KvFloorTriangle triangle;
            triangle.Set(&mesh.mFaces[static_cast<size_t>(ref.mFace)], static_cast<uint16_t>(ref.mFace));
            triangle.mMeshFlags = mesh.mFlags;
            if (ref.mLevel >= room->mLevels.GetCount()) {
                continue;
            }
            KvSimLevel* level = room->mLevels[ref.mLevel];
            if (ref.mWater) {
                level->AddWaterTriangle(room->mObjects.mWater.Add(triangle));
            } else {
                level->AddFloorTriangle(room->mObjects.mFloors.Add(triangle));
            }
        }
        for (const TsMapWall& wallSource : source.mWalls) {
            const int32_t index = room->mObjects.mWalls.Add(MakeWall(wallSource));
            if (wallSource.mLevel < room->mLevels.GetCount()) {
                room->mLevels[wallSource.mLevel]->mWalls.Add(static_cast<uint16_t>(index));
            }
        }
        for (KvSimLevel* level : room->mLevels) {
            level->BuildGrid();
            level->AddFloorTrianglesToGrid();
            level->AddWaterTrianglesToGrid();
            level->AddWallsToGrid();
        }
        room->mNeedsData = 0;
        mScene->AddRoom(room);
    }

    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometries;
    std::unique_ptr<KvSimScene> mScene;
    bool mInstalled = false;
    bool mAllRead = true;
    bool mAllPartitioned = true;
    KvSimScene* mPrevious = nullptr;
};
