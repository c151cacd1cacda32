#pragma once

#include "render/batches/render_batch.h"

// The wind on the foliage, one row per wind group, which the render batches' sway reads. The
// catalogue's wind update writes it; until that exists it stays still (all zero).
extern KvFoliageWind gKvFoliageWindTable[kKvFoliageWindGroups];
