#pragma once

// Header-only: it builds world objects, so only tests and benchmarks that link the world library
// include it.

#include <algorithm>
#include <memory>
#include <vector>

#include "testsupport/world/grid_doorway.h"
#include "testsupport/world/portal_world.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// An indoor room of `geometry`, whose faces it links first, added to `scene` with the next id. The
// geometry must outlive the room.
inline KvSimRoom* TsAddIndoorRoom(KvSimScene& scene, KvMapRoomGeometry& geometry) {
    geometry.LinkFaces();
    auto* room = new KvSimRoom();
    room->mId = static_cast<uint16_t>(scene.mRooms.GetCount());
    room->mMapRoom = &geometry;
    room->CreateIndoorPartition();
    room->BuildBounds();
    scene.AddRoom(room);
    return room;
}

// Builds the faces of a collision mesh from quads.
class TsRoomMesh {
public:
    explicit TsRoomMesh(KvCollisionMesh& mesh) : mMesh(mesh) {}
    // Two faces whose normal is (p1 - p0) x (p2 - p0): the front is where p0 .. p3 go round
    // counter-clockwise. Each face is stored the map's way round, clockwise from its front.
    void Quad(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2, const KvVector3& p3) {
        const auto base = static_cast<uint16_t>(mMesh.mVertices.size());
        for (const KvVector3& p : {p0, p1, p2, p3}) {
            mMesh.mVertices.push_back(p);
        }
        Face(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
        Face(base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3));
    }
    // An upright strip from a to b between two heights, facing n.
    void Upright(KvVector2 a, KvVector2 b, float low, float high, const KvVector2& n) {
        const KvVector2 along(-n.y, n.x);
        if (KvVector2::Dot(b - a, along) < 0.0f) {
            std::swap(a, b);
        }
        Quad(KvVector3(a.x, a.y, low), KvVector3(b.x, b.y, low), KvVector3(b.x, b.y, high),
             KvVector3(a.x, a.y, high));
    }

private:
    void Face(uint16_t a, uint16_t b, uint16_t c) {
        KvCollisionFace face;
        face.mIndexA = a;
        face.mIndexB = c;
        face.mIndexC = b;
        face.mPlaneIndex = static_cast<uint16_t>(mMesh.mPlanes.size());
        const KvVector3& v0 = mMesh.mVertices[a];
        KvVector3 n = KvVector3::Cross(mMesh.mVertices[b] - v0, mMesh.mVertices[c] - v0);
        n.Normalize();
        mMesh.mPlanes.push_back(KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, v0)));
        mMesh.mFaces.push_back(face);
    }
    KvCollisionMesh& mMesh;
};

// A map of square rooms side by side, columns along x and rows along y, floor at z 0 and
// ceiling at 3. Neighbours are joined by a doorway 1 wide and 2.2 high in the middle of their
// shared wall (centre at z 1.1); a room may get a screen across its middle that blocks the
// straight line between its west and east doorways. Rooms are numbered row by row and take their
// number as id. The grid is the global scene for its lifetime.
class TsRoomGrid {
public:
    static constexpr float kHeight = 3.0f;
    static constexpr float kDoorHalfWidth = 0.5f;
    static constexpr float kDoorTop = 2.2f;

    TsRoomGrid(int columns, int rows, float side = 8.0f, std::vector<int> screened = {}, bool joinRows = true)
        : mColumns(columns), mRows(rows), mSide(side) {
        mScene = std::make_unique<KvSimScene>();
        gKvSimRoomCounter = 0;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                const int index = j * columns + i;
                AddRoom(i, j, std::find(screened.begin(), screened.end(), index) != screened.end(), joinRows);
            }
        }
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                if (i + 1 < columns) {
                    AddDoorway(i, j, i + 1, j);
                }
                if (joinRows && j + 1 < rows) {
                    AddDoorway(i, j, i, j + 1);
                }
            }
        }
        for (KvSimRoom* room : mScene->mRooms) {
            room->BuildPartition();
        }
        mWorld = std::make_unique<TsPortalWorld>(*mScene);
        mPrevious = gKvSimScene;
        gKvSimScene = mScene.get();
    }
    ~TsRoomGrid() { gKvSimScene = mPrevious; }
    TsRoomGrid(const TsRoomGrid&) = delete;
    TsRoomGrid& operator=(const TsRoomGrid&) = delete;

    KvSimScene& Scene() { return *mScene; }
    KvSimRoom* Room(int i, int j = 0) { return mScene->mRooms[j * mColumns + i]; }
    // The doorway between two neighbouring rooms; null when they share none.
    KvSimPortal* Doorway(const KvSimRoom* a, const KvSimRoom* b) {
        for (KvSimPortal* portal : mScene->mPortals) {
            if ((portal->mRoomA == a && portal->mRoomB == b) ||
                (portal->mRoomA == b && portal->mRoomB == a)) {
                return portal;
            }
        }
        return nullptr;
    }
    // A point in a room by its offset from the room's south-west floor corner.
    KvVector3 At(int i, int j, float dx, float dy, float z) const {
        return KvVector3(static_cast<float>(i) * mSide + dx, static_cast<float>(j) * mSide + dy, z);
    }

private:
    using Mesh = TsRoomMesh;

    void Wall(Mesh& mesh, KvVector2 a, KvVector2 b, const KvVector2& inward, bool doorway) const {
        if (!doorway) {
            mesh.Upright(a, b, 0.0f, kHeight, inward);
            return;
        }
        const KvVector2 d = (b - a) * (1.0f / mSide);
        const KvVector2 low = a + d * (mSide * 0.5f - kDoorHalfWidth);
        const KvVector2 high = a + d * (mSide * 0.5f + kDoorHalfWidth);
        mesh.Upright(a, low, 0.0f, kHeight, inward);
        mesh.Upright(high, b, 0.0f, kHeight, inward);
        mesh.Upright(low, high, kDoorTop, kHeight, inward);
    }

    void AddRoom(int i, int j, bool screened, bool joinRows) {
        const float x0 = static_cast<float>(i) * mSide;
        const float y0 = static_cast<float>(j) * mSide;
        const float x1 = x0 + mSide;
        const float y1 = y0 + mSide;
        auto geometry = std::make_unique<KvMapRoomGeometry>();
        geometry->mName = "room";
        geometry->mMeshes.resize(1);
        Mesh mesh(geometry->mMeshes[0]);
        mesh.Quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
        mesh.Quad({x0, y1, kHeight}, {x1, y1, kHeight}, {x1, y0, kHeight}, {x0, y0, kHeight});
        Wall(mesh, {x0, y0}, {x0, y1}, {1, 0}, i > 0);
        Wall(mesh, {x1, y0}, {x1, y1}, {-1, 0}, i + 1 < mColumns);
        Wall(mesh, {x0, y0}, {x1, y0}, {0, 1}, joinRows && j > 0);
        Wall(mesh, {x0, y1}, {x1, y1}, {0, -1}, joinRows && j + 1 < mRows);
        if (screened) {
            const float xm = x0 + mSide * 0.5f;
            mesh.Upright({xm, y0 + mSide * 0.25f}, {xm, y0 + mSide * 0.75f}, 0.0f, kHeight, {-1, 0});
            mesh.Upright({xm, y0 + mSide * 0.25f}, {xm, y0 + mSide * 0.75f}, 0.0f, kHeight, {1, 0});
        }
        TsAddIndoorRoom(*mScene, *geometry);
        mGeometries.push_back(std::move(geometry));
    }

    void AddDoorway(int i, int j, int ni, int nj) {
        TsAddGridDoorway(*mScene, Room(i, j), Room(ni, nj), "doorway", i, j, ni, nj, mSide,
                         mSide * 0.5f - kDoorHalfWidth, mSide * 0.5f + kDoorHalfWidth, kDoorTop);
    }

    int mColumns = 0;
    int mRows = 0;
    float mSide = 8.0f;
    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometries;
    std::unique_ptr<KvSimScene> mScene;
    std::unique_ptr<TsPortalWorld> mWorld;
    KvSimScene* mPrevious = nullptr;
};
