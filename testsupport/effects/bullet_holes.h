#pragma once

#include <vector>

#include "scene/objects/node.h"

// The bullet-hole squares hanging directly under the node, in child order.
inline std::vector<KvTransformObject*> TsBulletHoles(const KvNode& node) {
    std::vector<KvTransformObject*> holes;
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        if (node.GetChild(i)->mName.EqualsChars("bullethole")) {
            holes.push_back(node.GetChild(i));
        }
    }
    return holes;
}
