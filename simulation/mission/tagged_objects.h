#pragma once

#include <cstdint>

class IKvNode;

// The model-node callbacks of a map load: a node whose name carries an object tag is flagged by
// the first and becomes an object (with the enclosing tagged object as its parent) by the second.
void PrepareTaggedMapNode(void* model, IKvNode* node);
void CreateTaggedMapObject(void* model, IKvNode* node, bool mapFlag, void* parent);
// Hands both callbacks to the display manager; each map loader does it when it is made.
void RegisterTaggedNodeCallbacks();
// The class id of the first tag the name carries; 0 for "<pid>" or no tag.
uint16_t TaggedNodeClassId(const char* name);
