#pragma once

#include <cstdint>

#include "foundation/containers/slist.h"
#include "render/layers/render_layer.h"

// The layers of a material, in the order they were added; at most one per type.
using KvLayerList = KvSList<KvRenderLayer*>;

// The render state in force, by layer type: the current layer, the layer last handed to the
// renderer, and how many pushes a held (locked) current layer refused. Slots 13 and 14 stay
// null. Materials push their layers over it while the scene walks, take snapshots of it, and
// apply those snapshots to the renderer, which then sees only the layers that changed.
class KvRenderStateDefaults {
public:
    static constexpr uint32_t kSlotCount = 15;

    KvRenderStateDefaults();

    // Every current and applied layer back to its type's prototype; nothing is sent.
    void Reset();
    // Reset, then every prototype to the renderer (nothing while there is no renderer).
    void Apply();
    // Makes each layer of the list current, unless the current one of its type is held: the
    // list then keeps the layers it replaced, which PopLayers puts back. Pushes and pops nest
    // (a node's, then its children's), each pop undoing the push of the same list.
    void PushLayers(KvLayerList& list);
    void PopLayers(KvLayerList& list);
    // Hands the renderer every layer of `layers` that differs from the one applied last.
    void ApplyChanged(KvRenderLayer* const layers[kSlotCount]);
    // A layer that goes: a later layer at the same address must not pass for it.
    void Forget(const KvRenderLayer* layer);

    KvRenderLayer* mCurrent[kSlotCount] = {};
    KvRenderLayer* mApplied[kSlotCount] = {};
    uint32_t mHeld[kSlotCount] = {};
};

// Made before main; the prototypes it points at live as long.
extern KvRenderStateDefaults gKvRenderStateDefaults;

// The renderer's setter for one layer, its values turned into the device's codes.
void KvSendLayer(KvRenderLayer* layer);
