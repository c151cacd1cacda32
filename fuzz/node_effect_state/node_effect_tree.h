#pragma once

// The fixed tree and the options the node-effect-state target reads into, shared with the seed
// writer so the seeds fit the tree.
#include <memory>

#include "framework/options/options.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "state/default_state_mgr.h"

// A ring of 8 holes.
class FzNodeEffectState final : public OruDefaultStateMgr {
public:
    FzNodeEffectState() { mOptions.mBulletHoleMax = 8; }
    OruOptions* GetOruOptions() const override { return &mOptions; }
    mutable OruOptions mOptions;
};

inline void FzNodeEffectModel(KvNode& node, const char* name) {
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mName = name;
    geometry->mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->mCorners[k].mPosition = &geometry->mPositions[k];
    }
    mesh->AddTriangle(0, 1, 2);
    geometry->mSubMeshes.push_back(std::move(mesh));
    node.AddChild(std::move(geometry));
}

// A room with a model, a door below it with its own model, and a marked effect node below the door.
inline std::unique_ptr<KvNode> FzNodeEffectTree() {
    auto room = std::make_unique<KvNode>();
    room->mName = "room";
    FzNodeEffectModel(*room, "floor");
    auto door = std::make_unique<KvNode>();
    door->mName = "door";
    FzNodeEffectModel(*door, "leaf");
    auto mark = std::make_unique<KvNode>();
    mark->mName = "mark";
    mark->SetDecalMark(true);
    door->AddChild(std::move(mark));
    room->AddChild(std::move(door));
    return room;
}
