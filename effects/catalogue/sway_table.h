#pragma once

#include "render/batches/render_batch.h"

// How the foliage sways this frame, one row per sway channel: the direction its tops bend and
// how far. The catalogue's update writes it every frame; the render batches' sway reads it.
extern KvFoliageWind SwayTable[kKvFoliageWindGroups];
