#pragma once

#include "scene/objects/node.h"

// The simple sky of a map: one sky model drawn around the eye, first in every frame, with no
// depth test and no depth writes, so the colour buffer need not be cleared.
class KvSkyBoxNode : public KvNode {
public:
    // False, and the node left empty, when the model cache cannot load the model.
    bool Load(const KvString& fileName);
    // The node stands at the camera; its first drawable is drawn. An empty node draws nothing.
    void Draw(KvCamera* camera, uint32_t category) override;
};
