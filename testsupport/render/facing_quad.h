#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvCamera;
class KvRenderer;

// Draws a kind-4 quad of half-size `half` around `centre`, facing `camera`, with lighting mode
// `lighting` (0 unlit, 3 lit), through the renderer's primitive drawer under the transforms set.
void TsDrawFacingQuad(KvRenderer& renderer, const KvCamera& camera, const KvVector3& centre, float half,
                      uint32_t argb, uint32_t lighting);
