#pragma once

#include <memory>
#include <vector>

#include "foundation/maths/matrix44.h"

class KvGeometryObject;
class KvRenderBatch;

// Puts every sub-mesh of the geometry that can share a buffer into the batch of its material and
// vertex kind, a new batch made when none takes it; `matrix` places the sub-mesh's vertices. The
// geometry is drawn by its owner from then on: its own draws only mark its sub-meshes. A geometry
// some owner batched already is left alone (false). The caller rebuilds the batches' buffers.
bool KvBatchOwnedGeometry(std::vector<std::unique_ptr<KvRenderBatch>>& batches, KvGeometryObject& geometry,
                          const KvMatrix44& matrix);
// The owner gives the geometry back its own drawing, once its batches are gone.
void KvUnbatchOwnedGeometry(KvGeometryObject& geometry);
