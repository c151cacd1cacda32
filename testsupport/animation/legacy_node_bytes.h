#pragma once

#include "animation/nodes/animated_node.h"
#include "foundation/streams/binary_writer.h"

// The model files' forms of an animated node, which the game reads but never writes: the
// controller's compact form and the two tracks as count and keys.
void TsWriteAnimationLegacy(KvBinaryWriter& out, const AnimatedNode& node);
// The same after a placement record of the model name, an unscaled, unturned placement at the
// node's local position.
void TsWritePlacementLegacy(KvBinaryWriter& out, const AnimatedNode& node, const char* modelName);
