#pragma once

#include "render/objects/geometry_object.h"

// The model variant that code builds and textures itself rather than loading it from a file.
class KvTexturedModel : public KvGeometryObject {
public:
    KvTexturedModel() = default;
};
