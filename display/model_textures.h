#pragma once

#include "foundation/strings/string.h"

class KvGeometryObject;
class KvNode;
class KvSubMesh;
class KvSurface;

// A material of a model is named by the texture file it shows ("head.kvb"): the file's name without
// folder or extension, in any letter case.
KvSurface* OruSubMeshTexture(const KvSubMesh& mesh);
bool OruSubMeshShows(const KvSubMesh& mesh, const KvString& materialName);
// The first sub-mesh of the geometry (of the tree below the node, depth first) showing that
// material; null for none.
KvSubMesh* OruFindTexturedSubMesh(const KvGeometryObject& geometry, const KvString& materialName);
KvSubMesh* OruFindTexturedSubMesh(const KvNode& node, const KvString& materialName);
// The mesh shows the surface in place of its texture; the mesh keeps a reference of its own.
void OruShowSurface(KvSubMesh& mesh, KvSurface& surface);
