#pragma once

#include "world/scene/sim_map_loader.h"

// The game's map loader, made by the map-load step and kept until the scene is built.
class OruMAPLoader : public KvSimMAPLoader {
public:
    // Tagged model nodes become objects of layers above this one: the composition root gives a
    // hook that registers their node callbacks with the display manager, run by every new loader.
    using NodeCallbackHook = void (*)();
    static void SetNodeCallbackHook(NodeCallbackHook hook) { Hook() = hook; }

    OruMAPLoader() {
        if (Hook()) {
            Hook()();
        }
    }

    // True when the map at the full path loaded.
    bool Load(const KvString& fullPath) { return LoadMap(KvFileName(fullPath)); }

private:
    static NodeCallbackHook& Hook() {
        static NodeCallbackHook hook = nullptr;
        return hook;
    }
};
