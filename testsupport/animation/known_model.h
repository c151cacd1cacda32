#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/objects/geometry_object.h"

// A model whose vertices the test knows.
std::unique_ptr<KvGeometryObject> TsKnownModel(std::vector<KvVector3> vertices);
// `count` vertices spread over a box of 1 x 1 x 2 in a fixed pattern.
std::unique_ptr<KvGeometryObject> TsSpreadModel(int32_t count);
