#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
class KvRenderBatch;

// The render batches one instance type draws its models through: models that share a material and a
// vertex kind are one draw however many there are. The models are the instances'; the batches only
// point at their sub-meshes, and a batch goes as soon as it holds none.
class EffectModelBatches {
public:
    EffectModelBatches();
    ~EffectModelBatches();
    EffectModelBatches(const EffectModelBatches&) = delete;
    EffectModelBatches& operator=(const EffectModelBatches&) = delete;

    // The model is drawn by these batches from now on, placed by its world matrix.
    void Add(KvGeometryObject& model);
    // Before the model is deleted.
    void Remove(KvGeometryObject& model);
    // Before the frame's models mark what they show.
    void BeginFrame();
    // The marked members, vertices already in world space; a member changed since is refilled first.
    void Draw(int category);
    size_t GetCount() const { return mBatches.size(); }
    const KvRenderBatch& Get(size_t index) const { return *mBatches[index]; }

private:
    std::vector<std::unique_ptr<KvRenderBatch>> mBatches;
};

// A model carried by a saved record: the geometry's own stream form. Null, logged by the geometry,
// with the reader failed, when it does not read; otherwise the model's bounds, placement and
// textures are made ready to draw.
std::unique_ptr<KvGeometryObject> ReadEffectModel(KvBinaryReader& in);
// What a model is given back before it goes.
void FreeEffectModel(std::unique_ptr<KvGeometryObject>& model);
