#pragma once

#include <cstdint>
#include <memory>

#include "render/layers/render_state_defaults.h"
#include "render/materials/material.h"

// A material as a list of shared layers, at most one per type, each held by one reference, and
// the snapshot of the render state taken while the scene walks (PushLayers, Snapshot, the
// children, PopLayers). Two materials with equal snapshots draw alike, so batches group by it.
class KvLayeredMaterial : public KvMaterial {
public:
    // The stream numbering this code writes; older streams number their layer codes otherwise.
    static constexpr uint32_t kCurrentVersion = 2;

    KvLayeredMaterial() = default;
    // The empty material a new scene object starts with.
    static KvMaterial* MakeEmpty() { return new KvLayeredMaterial(); }
    ~KvLayeredMaterial() override;
    KvLayeredMaterial(const KvLayeredMaterial&) = delete;
    KvLayeredMaterial& operator=(const KvLayeredMaterial&) = delete;

    // The named part, the layer count, then each layer's type and body. A damaged stream is
    // logged and fails the read; the layers read before the damage stay.
    bool Read(KvBinaryReader& in) override;
    // Always in the current numbering, under the current version.
    bool Write(KvBinaryWriter& out) const override;

    bool IsEqual(const KvMaterial& other) const override;
    // Adds the other's layers to this one's (meant for a new material) and takes its snapshot.
    void Assign(const KvMaterial& other) override;
    std::unique_ptr<KvMaterial> Clone() const override;
    void RestoreStateDefaults() override { gKvRenderStateDefaults.Reset(); }
    void ApplyDefaults() override { gKvRenderStateDefaults.Apply(); }
    KvRenderLayer* FindLayer(uint32_t type) const override;
    // Replaces (and releases) a layer of the same type; the very same layer again changes nothing.
    void AddLayer(KvRenderLayer* layer) override;
    void RemoveLayerOfType(uint32_t type) override;
    void RemoveLayer(KvRenderLayer* layer) override;
    void ClearLayers() override;
    KvRenderLayer* GetSnapshotEntry(uint32_t index) const override;
    void SetSnapshotEntry(uint32_t index, KvRenderLayer* layer) override;
    // The snapshot to the renderer: only what differs from the layers applied last is set.
    void ApplyLayers() override { gKvRenderStateDefaults.ApplyChanged(mSnapshot); }
    void Snapshot() override;
    // No other list operation may come between a push and its pop: the list holds the layers
    // it replaced meanwhile.
    void PushLayers() override { gKvRenderStateDefaults.PushLayers(mLayers); }
    void PopLayers() override { gKvRenderStateDefaults.PopLayers(mLayers); }
    void AcquireTextures(uint32_t performanceType) override;
    void ReleaseTextures() override;

    const KvLayerList& GetLayers() const { return mLayers; }

private:
    KvLayerList mLayers;
    KvRenderLayer* mSnapshot[KvRenderStateDefaults::kSlotCount] = {};
};
