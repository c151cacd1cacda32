#pragma once

#include <cstdint>
#include <memory>

#include "render/objects/named_object.h"

class KvRenderLayer;

// What a scene object asks of its material. The named part streams as any named object's; the
// layered material is the one implementation.
class KvMaterial : public KvNamedObject {
public:
    KvMaterial() = default;
    ~KvMaterial() override = default;

    // Compares what the material would put on the device, not its name.
    virtual bool IsEqual(const KvMaterial& other) const = 0;
    // The name and the object type code.
    virtual void Assign(const KvMaterial& other) { KvNamedObject::operator=(other); }
    virtual std::unique_ptr<KvMaterial> Clone() const = 0;
    virtual void RestoreStateDefaults() {}
    virtual void ApplyDefaults() {}
    virtual KvRenderLayer* FindLayer(uint32_t type) const = 0;
    virtual void AddLayer(KvRenderLayer* layer) = 0;
    virtual void RemoveLayerOfType(uint32_t type) = 0;
    virtual void RemoveLayer(KvRenderLayer* layer) = 0;
    virtual void ClearLayers() = 0;
    virtual KvRenderLayer* GetSnapshotEntry(uint32_t index) const = 0;
    virtual void SetSnapshotEntry(uint32_t index, KvRenderLayer* layer) = 0;
    virtual void ApplyLayers() {}
    virtual void Snapshot() = 0;
    virtual void PushLayers() {}
    virtual void PopLayers() {}
    virtual void AcquireTextures(uint32_t /*performanceType*/) {}
    virtual void ReleaseTextures() {}

    // Set whenever the layers change: the scene must take a new snapshot.
    uint8_t mChanged = 0;
};
