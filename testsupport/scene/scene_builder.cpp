/*
 * Builds a small scene piece by piece: rooms are made first, and the pointers Room returns are
 * then passed to the portal, light and occluder methods, which attach their piece to those rooms.
 * Each method fills a piece in before its derived data is computed, and returns the raw pointer so
 * that a test can adjust it. Finish belongs at the end, once the rooms, portals and lights it
 * works over are there.
 */
#include "testsupport/scene/scene_builder.h"

#include "render/objects/geometry_object.h"

TsSceneBuilder::TsSceneBuilder() : mScene(new KvWorldScene) {}

TsSceneBuilder::~TsSceneBuilder() {
    // The scene is a plain owning pointer, which is why copying is barred: two builders would
    // delete the same scene.
    delete mScene;
}

KvWorldRoom* TsSceneBuilder::Room(const char* name, const KvVector3& centre, float half) {
    KvWorldRoom* room = mScene->CreateRoom();
    auto* floor = new KvGeometryObject;
    floor->mName = name;
    // Counter-clockwise seen from above. With centre 0 and half 1 the corners are (-1,-1), (1,-1),
    // (1,1), (-1,1), and the two triangles share the diagonal from corner 0 to corner 2.
    floor->mPositions = {centre + KvVector3(-half, -half, 0.0f), centre + KvVector3(half, -half, 0.0f),
                         centre + KvVector3(half, half, 0.0f), centre + KvVector3(-half, half, 0.0f)};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->SetCornerCount(4);
    for (uint32_t i = 0; i < 4; ++i) {
        mesh->SetVertexIndex(i, i);
        mesh->SetNormal(i, KvVector3(0.0f, 0.0f, 1.0f));
    }
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(0, 2, 3);
    floor->mSubMeshes.push_back(std::move(mesh));
    // The local `mesh` is empty after the move, so the sub-mesh is reached through the geometry.
    // Planes and bounds come from the positions and triangles, hence after both.
    floor->PointCorners(*floor->mSubMeshes.back());
    floor->RecomputeTrianglePlanes();
    floor->UpdateBounds();
    floor->UpdateTransform();
    room->mGeometry = floor;
    return room;
}

KvWorldPortal* TsSceneBuilder::Portal(KvWorldRoom* a, KvWorldRoom* b,
                                      std::initializer_list<KvVector3> corners, const char* name) {
    KvWorldPortal* portal = mScene->CreatePortal();
    KvVector3 quad[4];
    int i = 0;
    for (const KvVector3& c : corners) {
        // Corners past the fourth are dropped, so the array can't overflow.
        if (i < 4) {
            quad[i++] = c;
        }
    }
    portal->mName = name;
    portal->SetCorners(quad);
    portal->mRoomA = a;
    portal->mRoomB = b;
    // Both rooms get the same portal object, so a later change to it shows from either side.
    a->AddPortal(portal);
    b->AddPortal(portal);
    portal->ComputeBoundingSphere();
    return portal;
}

KvWorldPortal* TsSceneBuilder::DoorwayAlongX(KvWorldRoom* a, KvWorldRoom* b, float x0) {
    // The sill is at z = 0, level with the floor of a room whose centre has z = 0. The order of
    // the corners decides which way the plane faces, so keep it.
    return Portal(a, b, {{x0, 1.0f, 0.0f}, {x0, -1.0f, 0.0f}, {x0, -1.0f, 2.0f}, {x0, 1.0f, 2.0f}});
}

LightData* TsSceneBuilder::Light(KvWorldRoom* room, uint32_t kind, const KvVector3& position, float range,
                                 const KvColor& color) {
    LightData* light = mScene->CreateLight();
    light->mKind = kind;
    light->mPosition = position;
    light->SetRange(range);
    light->mColor = color;
    room->AddMapLight(light, true);
    // Made last, when kind, position, range and colour are set.
    light->CreateRendererLight();
    return light;
}

KvPolygonOccluder* TsSceneBuilder::Polygon(KvWorldRoom* room, uint16_t id,
                                           std::initializer_list<KvVector3> vertices) {
    auto* occluder = new KvPolygonOccluder(id);
    for (const KvVector3& v : vertices) {
        occluder->mVertices.Add(v);
    }
    // Prepare works on the finished outline, so vertices added later would need another call.
    occluder->Prepare();
    room->AddOccluder(occluder);
    return occluder;
}

KvRectOccluder* TsSceneBuilder::Rectangle(KvWorldRoom* room, uint16_t id, const KvVector3& centre,
                                          const KvVector3& axis, float height, float halfWidth) {
    auto* occluder = new KvRectOccluder(id);
    occluder->mCentre = centre;
    occluder->mAxis = axis;
    occluder->mHeight = height;
    occluder->SetHalfWidth(halfWidth);
    occluder->Prepare();
    room->AddOccluder(occluder);
    return occluder;
}

void TsSceneBuilder::Finish() {
    mScene->Finalize();
    mScene->AssignLightsToNeighbours();
    mScene->CheckSuns();
}
