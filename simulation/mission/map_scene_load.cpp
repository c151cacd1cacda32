#include "simulation/mission/map_scene_load.h"

#include <memory>
#include <utility>

#include "foundation/streams/binary_reader.h"
#include "simulation/controllers/collision_model.h"
#include "world/render/world_interface.h"
#include "world/rooms/map_room_geometry.h"
#include "world/scene/map_room_records.h"
#include "world/scene/oru_map_loader.h"
#include "world/scene/sim_scene.h"

// Every mesh of the record has its own copy of the corners and planes its faces name, so nothing
// points into storage that goes first.
uint32_t ReadMapModelExtension(KvBinaryReader& in, const KvString& name, uint32_t version,
                               KvGeometryObject* /*geometry*/) {
    if (in.Remaining() == 0) {
        return 0;
    }
    std::unique_ptr<KvCollisionModel> model = KvCollisionModel::Read(in, name, version, 0);
    if (!model) {
        return 0;
    }
    auto record = std::make_unique<KvMapRoomGeometry>();
    record->mName = name;
    for (int32_t m = 0; m < model->GetMeshCount(); ++m) {
        KvCollisionMesh mesh = model->mMeshes[static_cast<size_t>(m)];
        if (model->GetWorldMeshIndex(m) == KvCollisionModel::kStreamMesh) {
            mesh.mVertices = model->mVertices;
            mesh.mPlanes = model->mPlanes;
        }
        record->mMeshes.push_back(std::move(mesh));
    }
    record->LinkFaces();
    return KvMapRoomRecords::Add(std::move(record));
}

KvCollisionModel* MapModelCollisionModel(KvMapRoomGeometry& record) {
    if (!record.mObjectModel) {
        record.mObjectModel = KvCollisionModel::FromGeometry(record, record.mName);
    }
    return static_cast<KvCollisionModel*>(record.mObjectModel.get());
}

bool LoadMapScene(const KvString& path) {
    KvSimMAPLoader::SetModelExtensionReader(&ReadMapModelExtension);
    GetWorldInterface().SetNodeMeshLookup(&MapModelCollisionModel);
    // The loader lives only for the load: the scene build is the last to read the map through it.
    OruMAPLoader loader;
    if (!loader.Load(path) || !gKvSimScene) {
        return false;
    }
    gKvSimScene->Build(loader, KvFileName(path), false);
    return true;
}
