#pragma once

#include "framework/interfaces/display_mgr_interface.h"
#include "world/scene/sim_map_loader.h"

// The game's map loader, made by the map-load step and kept until the scene is built.
class OruMAPLoader : public KvSimMAPLoader {
public:
    // The tagged model nodes become objects of a layer above this one: the composition root hands
    // their callbacks here, and every loader gives them to the display manager.
    static void SetTaggedNodeCallbacks(IOruDisplayMgr::PrepareNodeCallback prepare,
                                       IOruDisplayMgr::CreateNodeCallback create) {
        TaggedPrepare() = prepare;
        TaggedCreate() = create;
    }

    OruMAPLoader() { gIOruDisplayMgr->SetNodeCallbacks(TaggedPrepare(), TaggedCreate()); }

    // True when the map at the full path loaded.
    bool Load(const KvString& fullPath) { return LoadMap(KvFileName(fullPath)); }

private:
    static IOruDisplayMgr::PrepareNodeCallback& TaggedPrepare() {
        static IOruDisplayMgr::PrepareNodeCallback callback = nullptr;
        return callback;
    }
    static IOruDisplayMgr::CreateNodeCallback& TaggedCreate() {
        static IOruDisplayMgr::CreateNodeCallback callback = nullptr;
        return callback;
    }
};
